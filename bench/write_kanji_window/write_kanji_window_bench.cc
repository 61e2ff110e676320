// The kana-to-kanji mode through the real window with Mozc: a ソリナ語 text (argument: a UTF-8
// file, repeated to about 100 K characters) translated to Japanese with the entry checked,
// the run's time and the longest time the window went without events; then the same run
// cancelled with Esc after a second, and how long the window took to answer it with the kana
// result. Prints its figures; run offscreen as a user Mozc accepts.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "bench/window/gap_watch.h"
#include "engine/kana.h"
#include "engine/run.h"
#include "web/qt_text.h"
#include "window/app_startup.h"
#include "window/frm_main.h"
#include "window/testing/scripted_platform.h"

using namespace sorina;
using namespace sorina::window;
using bench::GapWatch;
using bench::Ms;
using Steady = bench::Clock;

int main(int argc, char** argv) {
    PrepareApplication();
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CIPHER_TEXT [CHARACTERS]\n", argv[0]);
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) return 1;
    const QString piece = QString::fromUtf8(file.readAll());
    const qsizetype want = argc > 2 ? QString::fromLatin1(argv[2]).toLongLong() : 100000;
    QString text;
    while (text.size() < want) text += piece;
    text.truncate(want);

    QTemporaryDir dir;
    testing::ScriptedPlatform platform;
    frmMain window(platform.Get(), dir.path());
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    window.SetSourceText(text);
    window.findChild<QAction*>(QStringLiteral("mnuHonyakuWrite"))->setChecked(true);
    QAction* atoj = window.findChild<QAction*>(QStringLiteral("mnuHonyakuAtoJ"));
    const std::u16string source = ToU16(text);
    std::u16string kana(source.size(), u'\0');
    kana.resize(MapCharsJoiningMarks(Direction::AtoJ, source, 0, source.size(), kana.data(), 0));

    // The converter starts with the first run: a short one first, so that the rows time the mode.
    window.SetSourceText(text.left(20));
    atoj->trigger();
    window.SetSourceText(text);

    GapWatch gaps;
    QCoreApplication::processEvents();
    gaps.Start();
    auto t0 = Steady::now();
    atoj->trigger();
    const double whole = Ms(Steady::now() - t0);
    const double gap = gaps.Stop();
    std::printf("%lld characters written as Japanese through the window: %.0f ms (%.4f MB/s of decoded text as UTF-8)\n",
                static_cast<long long>(text.size()), whole, QString::fromStdU16String(strResult).toUtf8().size() / whole / 1000.0);
    std::printf("  longest time without window events: %.1f ms, from %.0f ms into the run (goal 50 ms)\n", gap,
                gaps.WorstAt());
    std::printf("  boxes: %lld\n", static_cast<long long>(platform.Entries(QStringLiteral("box")).size()));

    // Cancelled after a second: from the Esc to the run's end, the kana result shown.
    Steady::time_point escAt;
    QTimer::singleShot(1000, &window, [&] {
        escAt = Steady::now();
        QTest::keyClick(&window, Qt::Key_Escape);
    });
    gaps.Start();
    atoj->trigger();
    const auto ended = Steady::now();
    const double cancelGap = gaps.Stop();
    if (escAt == Steady::time_point{}) {
        // The Esc never came during the run: there is no answer to time.
        std::printf("cancelled with Esc after 1 s: the run ended before the second was over; longest time without "
                    "events %.1f ms\n",
                    cancelGap);
        return 0;
    }
    const double answered = Ms(ended - escAt);
    std::printf("cancelled with Esc after 1 s: answered in %.1f ms (goal 100 ms), result %s; longest time without events %.1f ms\n",
                answered, strResult == kana ? "the kana" : "NOT the kana",
                cancelGap);
    return 0;
}
