// A fault only a real window manager shows, on Xvfb with one (scripts/with_wm.sh): the first
// layout before the frame is known. The focus after a file dialog, the other, needs real key
// presses: tests/e2e.sh.
#include <QApplication>

#include "window/testing/test_main.h"
#include "window/tests/window_fixture.h"

using namespace sorina;
using namespace sorina::window;
using namespace sorina::window::testing;

class WmTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void panesFollowTheFramedSize();
};

void WmTest::initTestCase() {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) QSKIP("needs X with a window manager");
}

// The window manager frames the window after its first resize; the outer size the rules read
// then lacks the title bar, and the panes stood that much short until the next resize.
void WmTest::panesFollowTheFramedSize() {
    WindowUnderTest t;
    QVERIFY(QTest::qWaitForWindowExposed(t.window.get()));
    QTRY_VERIFY(t.window->frameGeometry().height() > t.window->geometry().height());
    const QSize outer = t.window->frameGeometry().size();
    const PaneGeometry expected =
        ApplyLayoutRules(static_cast<float>(outer.width()) * kTwipsPerPixel,
                         static_cast<float>(outer.height()) * kTwipsPerPixel, kInitialGeometry);
    QTRY_COMPARE(t.window->Geometry(), expected);
    QCOMPARE(t.Child<QWidget>("Frame1")->height(), qRound(expected.frame1.height / kTwipsPerPixel));
}

SORINA_WINDOW_TEST_MAIN(WmTest)
#include "wm_test.moc"
