/*
 * Menu entries and zoom keys share one path: pick a neighbouring factor from kZoomSteps, or 1.0
 * for a reset, and set it on the view if it differs. No factor is kept here; each action reads the
 * view's own when it fires, so menu and keys stay in step with zooming done elsewhere. The menu is
 * built anew for each request, its entries enabled by what the engine reports and by the zoom at
 * that moment.
 */
#include "window/pane_menu.h"

#include <QAction>
#include <QKeySequence>
#include <QLocale>
#include <QMenu>
#include <QShortcut>
#include <QWebEngineContextMenuRequest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <cmath>
#include <functional>
#include <iterator>

namespace sorina::window {

namespace {

// Factors read back from the engine are not exactly the ones set.
constexpr qreal kZoomSlack = 0.001;

void Zoom(QWebEngineView* view, qreal factor) {
    if (std::abs(view->zoomFactor() - factor) > kZoomSlack) view->setZoomFactor(factor);
}

void ShowMenu(QWebEngineView* view, const QPoint& at) {
    // Without a request the flags stay empty, which greys out Copy and Select All but leaves the
    // zoom entries working.
    const QWebEngineContextMenuRequest* request = view->lastContextMenuRequest();
    const auto flags = request ? request->editFlags() : QWebEngineContextMenuRequest::EditFlags();
    const PaneMenuTexts texts = MenuTexts();
    auto* menu = new QMenu(view);
    menu->setObjectName(QStringLiteral("WBContextMenu"));
    // The view owns the menu, so without this each right click would leave one more hidden menu
    // behind until the view goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copy = menu->addAction(texts.copy, view, [view] { view->triggerPageAction(QWebEnginePage::Copy); });
    copy->setObjectName(QStringLiteral("WBCopy"));
    copy->setEnabled(flags.testFlag(QWebEngineContextMenuRequest::CanCopy));
    QAction* all =
        menu->addAction(texts.selectAll, view, [view] { view->triggerPageAction(QWebEnginePage::SelectAll); });
    all->setObjectName(QStringLiteral("WBSelectAll"));
    all->setEnabled(flags.testFlag(QWebEngineContextMenuRequest::CanSelectAll));
    menu->addSeparator();
    const qreal zoom = view->zoomFactor();
    // The step is worked out again when the entry is chosen; the zoom read above serves only to
    // enable the entries.
    QAction* in = menu->addAction(texts.zoomIn, view, [view] { Zoom(view, NextZoom(view->zoomFactor(), 1)); });
    in->setObjectName(QStringLiteral("WBZoomIn"));
    // At the top step NextZoom gives zoom back, so at 5.0 the test is 5.0 > 5.001 and the entry is
    // greyed.
    in->setEnabled(NextZoom(zoom, 1) > zoom + kZoomSlack);
    QAction* out = menu->addAction(texts.zoomOut, view, [view] { Zoom(view, NextZoom(view->zoomFactor(), -1)); });
    out->setObjectName(QStringLiteral("WBZoomOut"));
    out->setEnabled(NextZoom(zoom, -1) < zoom - kZoomSlack);
    QAction* reset = menu->addAction(texts.resetZoom, view, [view] { Zoom(view, 1.0); });
    reset->setObjectName(QStringLiteral("WBResetZoom"));
    reset->setEnabled(std::abs(zoom - 1.0) > kZoomSlack);
    menu->popup(view->mapToGlobal(at));
}

void AddZoomKey(QWebEngineView* view, const QKeySequence& keys, const char* name, std::function<qreal()> factor) {
    auto* shortcut = new QShortcut(keys, view);
    shortcut->setObjectName(QString::fromLatin1(name));
    // The keys go to the engine's widget inside the view, which has the focus.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(shortcut, &QShortcut::activated, view, [view, factor] { Zoom(view, factor()); });
}

}  // namespace

// The slack keeps a factor read back slightly off from counting as a step of its own: 1.0999 going
// up gives 1.25, not 1.1 again. Both scans rely on kZoomSteps being in ascending order.
qreal NextZoom(qreal zoom, int direction) {
    if (direction > 0) {
        for (qreal step : kZoomSteps)
            if (step > zoom + kZoomSlack) return step;
    } else {
        // Searched from the large end, so the first smaller step is the nearest one: 0.7 goes down
        // to 2/3.
        for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it)
            if (*it < zoom - kZoomSlack) return *it;
    }
    return zoom;
}

PaneMenuTexts MenuTexts() {
    if (QLocale().language() == QLocale::Japanese)
        return {QStringLiteral("コピー"), QStringLiteral("すべて選択"), QStringLiteral("拡大"), QStringLiteral("縮小"),
                QStringLiteral("元のサイズ")};
    return {QStringLiteral("Copy"), QStringLiteral("Select All"), QStringLiteral("Zoom In"),
            QStringLiteral("Zoom Out"), QStringLiteral("Reset Zoom")};
}

void InstallPaneMenu(QWebEngineView* view) {
    // Under this policy the view emits customContextMenuRequested, which the next connection
    // needs, in place of opening its default menu.
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(view, &QWidget::customContextMenuRequested, view, [view](const QPoint& at) { ShowMenu(view, at); });
    // Plus is Shift+= on many keyboards, and Ctrl+= is the same key unshifted.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal),
                                     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Plus)})
        AddZoomKey(view, keys, "WBZoomInKey", [view] { return NextZoom(view->zoomFactor(), 1); });
    AddZoomKey(view, QKeySequence(Qt::CTRL | Qt::Key_Minus), "WBZoomOutKey",
               [view] { return NextZoom(view->zoomFactor(), -1); });
    AddZoomKey(view, QKeySequence(Qt::CTRL | Qt::Key_0), "WBResetZoomKey", [] { return 1.0; });
}

}  // namespace sorina::window
