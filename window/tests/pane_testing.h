// What the web engine tests of the pane do to a page: wait for it, run a script beside it,
// select it all as a user does.
#pragma once

#include <QSignalSpy>
#include <QString>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

namespace sorina::window::testing {

// Whether the load the spy follows ended, and ended well.
inline bool WaitForLoad(QSignalSpy& loaded, int timeoutMs = 60000) {
    return QTest::qWaitFor([&] { return !loaded.isEmpty(); }, timeoutMs) && loaded.takeFirst().at(0).toBool();
}

// Runs in the test's own script world, which the page's settings do not switch off.
inline QString Evaluate(QWebEngineView* view, const QString& script, int timeoutMs = 30000) {
    QString value = QStringLiteral("<no answer>");
    bool done = false;
    view->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
        value = v.toString();
        done = true;
    });
    (void)QTest::qWaitFor([&] { return done; }, timeoutMs);
    return value;
}

// What a user selecting the whole page copies, as a user does it: in the pane.
inline QString AllSelected(QWebEngineView* view, int timeoutMs = 20000) {
    view->setFocus();
    view->page()->triggerAction(QWebEnginePage::Unselect);
    view->page()->triggerAction(QWebEnginePage::SelectAll);
    QString text;
    (void)QTest::qWaitFor(
        [&] {
            text = view->page()->selectedText();
            return !text.isEmpty();
        },
        timeoutMs);
    return text;
}

}  // namespace sorina::window::testing
