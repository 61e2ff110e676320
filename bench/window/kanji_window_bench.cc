// The kanji reading mode through the real window: a 1-million-character text of the manual
// page corpus translated to ソリナ語 with the menu entry checked, the run's time and the longest
// time the window went without events. Prints its figures; run offscreen with SORINA_CORPUS set.
// The same text as one line follows. Argument: the number of runs (default 3).
#include <QAction>
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/engine/corpus.h"
#include "bench/window/gap_watch.h"
#include "engine/kana.h"
#include "engine/reading/kanji_reader.h"
#include "engine/reading/reading_run.h"
#include "engine/result_page.h"
#include "web/qt_text.h"
#include "window/app_startup.h"
#include "window/frm_main.h"
#include "window/testing/scripted_platform.h"

using namespace sorina;
using namespace sorina::window;

namespace {

using Steady = bench::Clock;
using bench::GapWatch;
using bench::Median;
using bench::Ms;

void OneText(const std::u16string& text, const char* label, int reps) {
    // The stages on their own, without the window: reading, the longest unit, mapping, the page.
    auto reader = std::make_unique<reading::KanjiReader>(reading::Dictionary::Load());
    std::size_t unread = 0;
    (void)reading::ReadKanji(text, *reader, unread);  // the dictionary's pages in memory first
    unread = 0;
    double longestUnit = 0;
    auto last = Steady::now();
    const auto r0 = Steady::now();
    const std::u16string read = reading::ReadKanji(text, *reader, unread, [&](std::size_t) {
        const auto now = Steady::now();
        longestUnit = std::max(longestUnit, Ms(now - last));
        last = now;
    });
    const double readMs = Ms(Steady::now() - r0);
    const auto m0 = Steady::now();
    std::u16string mapped(read.size(), u'\0');
    mapped.resize(MapCharsJoiningMarks(Direction::JtoA, read, 0, read.size(), mapped.data(), 0));
    const double mapMs = Ms(Steady::now() - m0);

    QTemporaryDir dir;
    testing::ScriptedPlatform platform;
    platform.realBrowser = true;
    frmMain window(platform.Get(), dir.path());
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    window.SetSourceText(FromU16(text));
    window.findChild<QAction*>(QStringLiteral("mnuHonyakuKanji"))->setChecked(true);
    QAction* jtoa = window.findChild<QAction*>(QStringLiteral("mnuHonyakuJtoA"));

    std::vector<double> runs;
    double worstGap = 0, worstAt = 0;
    GapWatch gaps;
    for (int r = 0; r < reps; ++r) {
        QCoreApplication::processEvents();
        gaps.Start();
        const auto t0 = Steady::now();
        jtoa->trigger();
        runs.push_back(Ms(Steady::now() - t0));
        if (const double gap = gaps.Stop(); gap > worstGap) worstGap = gap, worstAt = gaps.WorstAt();
    }
    const bool same = strResult == mapped;

    const auto w0 = Steady::now();
    WriteResultPage(window.Access(), strResult, kDirectionJtoA, u"0時間0分0",
                    static_cast<std::int32_t>(strResult.size()));
    const double writer = Ms(Steady::now() - w0);

    std::printf("%s, %zu characters with kanji read, median of %d runs:\n", label, text.size(), reps);
    std::printf("  through the real window   %8.1f ms  (result %s the reader's alone)\n", Median(runs),
                same ? "the same as" : "DIFFERENT from");
    std::printf("  longest time without window events: %.1f ms, from %.1f ms into its run (goal 50 ms)\n", worstGap,
                worstAt);
    std::printf("  the stages alone: reading %.1f ms (longest unit %.1f ms), mapping %.1f ms, page %.1f ms\n", readMs,
                longestUnit, mapMs, writer);
    std::printf("  kanji left unread: %zu\n", unread);
}

}  // namespace

int main(int argc, char** argv) {
    PrepareApplication();
    QApplication app(argc, argv);
    const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::u16string& text = bench::Corpus(1'000'000);
    OneText(text, "manual pages", reps);
    // The same text as one line, as a file without line breaks gives: read in cut units.
    std::u16string line;
    line.reserve(text.size());
    for (char16_t c : text)
        if (c != u'\r' && c != u'\n') line += c;
    OneText(line, "one line", reps);
    return 0;
}
