// The window opens within the screen's available area, whatever the scale factor, and the
// layout rules still fit the panes to the size it opens with. Run under Xvfb with a window
// manager (scripts/with_wm.sh) on a 1280 x 1024 screen, once as it is and once with
// QT_SCALE_FACTOR=2, which leaves 640 x 512 for a window of 688 x 447 and its frame.
#include <QApplication>
#include <QMenuBar>
#include <QScreen>

#include "window/screen_fit.h"
#include "window/testing/test_main.h"
#include "window/tests/window_fixture.h"

using namespace sorina;
using namespace sorina::window;
using namespace sorina::window::testing;

Q_DECLARE_METATYPE(OpeningPlace)

namespace {

QString Describe(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height());
}

}  // namespace

class ScreenFitTest : public QObject {
    Q_OBJECT
private slots:
    void fitToScreen_data();
    void fitToScreen();
    void windowOpensWithinTheScreen();
};

void ScreenFitTest::fitToScreen_data() {
    QTest::addColumn<QSize>("wanted");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<OpeningPlace>("place");
    const QSize wanted(688, 470);
    const QMargins frame(2, 26, 2, 2);
    QTest::newRow("fits: wanted size, centred")
        << wanted << frame << QRect(0, 0, 1280, 1024) << OpeningPlace{wanted, {294, 263}};
    QTest::newRow("fits, no frame known yet")
        << wanted << QMargins() << QRect(0, 0, 1280, 1024) << OpeningPlace{wanted, {296, 277}};
    QTest::newRow("fits exactly") << wanted << frame << QRect(0, 0, 692, 498) << OpeningPlace{wanted, {0, 0}};
    QTest::newRow("scale 2 on 1280 x 1024: narrower and lower")
        << wanted << frame << QRect(0, 0, 640, 512) << OpeningPlace{{636, 470}, {0, 7}};
    QTest::newRow("too low only") << wanted << frame << QRect(0, 0, 1024, 400)
                                  << OpeningPlace{{688, 372}, {166, 0}};
    QTest::newRow("a panel at the top-left takes part of the screen")
        << wanted << frame << QRect(48, 30, 592, 482) << OpeningPlace{{588, 454}, {48, 30}};
    QTest::newRow("a screen smaller than the frame keeps the title bar on it")
        << wanted << frame << QRect(10, 20, 3, 20) << OpeningPlace{{1, 1}, {10, 20}};
}

void ScreenFitTest::fitToScreen() {
    QFETCH(QSize, wanted);
    QFETCH(QMargins, frame);
    QFETCH(QRect, available);
    QFETCH(OpeningPlace, place);
    const OpeningPlace got = FitToScreen(wanted, frame, available);
    QCOMPARE(got.client, place.client);
    QCOMPARE(got.frameTopLeft, place.frameTopLeft);
}

void ScreenFitTest::windowOpensWithinTheScreen() {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) QSKIP("needs X with a window manager");
    WindowUnderTest t;
    QVERIFY(QTest::qWaitForWindowExposed(t.window.get()));
    QTRY_VERIFY(t.window->frameGeometry().height() > t.window->geometry().height());
    const QRect available = t.window->screen()->availableGeometry();
    QTRY_VERIFY2(available.contains(t.window->frameGeometry()),
                 qPrintable(Describe(t.window->frameGeometry()) + QStringLiteral(" on ") + Describe(available)));
    // Where the screen has room, the window is as large as it was made to be.
    const QSize design(688, 447 + t.window->menuBar()->height());
    const QSize frame = t.window->frameGeometry().size() - t.window->geometry().size();
    const QSize room = available.size() - frame;
    QCOMPARE(t.window->geometry().size(), design.boundedTo(room));
    const QSize outer = t.window->frameGeometry().size();
    const PaneGeometry expected =
        ApplyLayoutRules(static_cast<float>(outer.width()) * kTwipsPerPixel,
                         static_cast<float>(outer.height()) * kTwipsPerPixel, kInitialGeometry);
    QTRY_COMPARE(t.window->Geometry(), expected);
}

SORINA_WINDOW_TEST_MAIN(ScreenFitTest)
#include "screen_fit_test.moc"
