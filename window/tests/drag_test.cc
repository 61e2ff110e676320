// Drags that start inside the program, on a real display: the offscreen platform ends every
// drag at once, before a drop could reach the window.
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTimer>
#include <QUrl>

#include "window/testing/test_main.h"
#include "window/tests/window_fixture.h"

using namespace sorina;
using namespace sorina::window;
using namespace sorina::window::testing;

class DragTest : public QObject {
    Q_OBJECT
private slots:
    void fileDraggedFromTheWindowItselfIsRefused();
};

// A link dragged from the result page carries a file: address; the page must not be able to
// pull a local file into the box. Files from other programs (no source in this one) still open.
void DragTest::fileDraggedFromTheWindowItselfIsRefused() {
    WindowUnderTest t(false, true);
    const QString file = t.Path(QStringLiteral("secret.txt"));
    QVERIFY(WriteBytes(file, "secret"));
    t.window->SetSourceText(QStringLiteral("前の文"));
    t.platform.journal.clear();
    // The page's drags start from the view's inner widget, where there is one.
    QWidget* view = t.Child<QWidget>("WB");
    QWidget* pane = view->focusProxy() ? view->focusProxy() : view;
    QWidget* box = t.Child<QPlainTextEdit>("txtS")->viewport();
    QList<bool> accepted;
    // The drop events while a drag that starts in the pane is under way, as the page's own drag
    // starts one; the drag is then called off.
    QTimer::singleShot(50, [&] {
        for (QWidget* target : {box, pane}) {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(file)});
            data.setText(QUrl::fromLocalFile(file).toString());
            const QPoint at = target->rect().center();
            QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &enter);
            QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &drop);
            QVERIFY(drop.source() == pane);
            accepted << enter.isAccepted() << drop.isAccepted();
        }
        QDrag::cancel();
    });
    auto* drag = new QDrag(pane);
    auto* carried = new QMimeData;
    carried->setUrls({QUrl::fromLocalFile(file)});
    drag->setMimeData(carried);
    drag->exec(Qt::CopyAction | Qt::LinkAction);
    QCOMPARE(accepted, (QList<bool>{false, false, false, false}));
    QTest::qWait(50);
    QCOMPARE(t.window->SourceText(), QStringLiteral("前の文"));
    QVERIFY(t.platform.journal.isEmpty());
}

SORINA_WINDOW_TEST_MAIN(DragTest)
#include "drag_test.moc"
