// Speed of the window around the engine: a 10-million-character translation through the real
// window against the engine's own run, and a 10 MB Shift_JIS file taken through the stages of
// a file translation, and a 10-million-character text of one line in the text box. Prints its
// figures; run offscreen with SORINA_CORPUS set (argument "long-line": that last part only).
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/engine/corpus.h"
#include "engine/result_page.h"
#include "engine/text/cp932.h"
#include "engine/textfile.h"
#include "web/qt_text.h"
#include "window/app_startup.h"
#include "window/frm_main.h"
#include "window/testing/scripted_platform.h"

using namespace sorina;
using namespace sorina::window;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void TenMillionCharacters(int reps) {
    const std::u16string& text = bench::Corpus(10'000'000);
    QTemporaryDir dir;

    std::vector<double> engine;
    bench::QuietWindow quiet(text, dir.path().toStdString());
    for (int r = 0; r < reps; ++r) {
        const auto t0 = Clock::now();
        Translate(Direction::JtoA, quiet);
        engine.push_back(Ms(Clock::now() - t0));
    }

    testing::ScriptedPlatform platform;
    platform.realBrowser = true;
    frmMain window(platform.Get(), dir.path());
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    window.SetSourceText(FromU16(text));
    QAction* jtoa = window.findChild<QAction*>(QStringLiteral("mnuHonyakuJtoA"));

    std::vector<double> viaWindow;
    double worstGap = 0;
    for (int r = 0; r < reps; ++r) {
        QCoreApplication::processEvents();
        // A timer that asks to run every 2 ms shows how long the window went without events.
        std::vector<Clock::time_point> ticks;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] { ticks.push_back(Clock::now()); });
        tick.start(2);
        const auto t0 = Clock::now();
        ticks.push_back(t0);
        jtoa->trigger();
        const auto t1 = Clock::now();
        tick.stop();
        ticks.push_back(t1);
        viaWindow.push_back(Ms(t1 - t0));
        for (std::size_t i = 1; i < ticks.size(); ++i) worstGap = std::max(worstGap, Ms(ticks[i] - ticks[i - 1]));
    }
    // The page writer lets no events run while it works; its share of the longest gap.
    const auto w0 = Clock::now();
    WriteResultPage(window.Access(), strResult, kDirectionJtoA, u"0時間0分0",
                    static_cast<std::int32_t>(strResult.size()));
    const double writer = Ms(Clock::now() - w0);
    const double e = Median(engine), w = Median(viaWindow);
    std::printf("10,000,000 characters, median of %d runs:\n", reps);
    std::printf("  engine's own run          %8.1f ms\n", e);
    std::printf("  through the real window   %8.1f ms  (%.2f x the engine's run)\n", w, w / e);
    std::printf("  longest time without window events during a run: %.1f ms\n", worstGap);
    std::printf("  of which the result page writer, which runs no events: %.1f ms\n", writer);
}

void TenMegabyteFile() {
    // About 10 MB of code page 932, cut at a line break.
    const std::string all = text::EncodeCp932WithCharRefs(bench::Corpus(6'000'000));
    std::string bytes = all.substr(0, all.rfind("\r\n", 10'000'000) + 2);
    QTemporaryDir dir;
    const std::string path = (dir.path() + QStringLiteral("/in.txt")).toStdString();
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }

    testing::ScriptedPlatform platform;
    platform.realBrowser = true;
    // The pane the window makes, to show the page through it as the commands do.
    Platform parts = platform.Get();
    BrowserPane* pane = nullptr;
    parts.makeBrowser = [make = parts.makeBrowser, &pane](QWidget* parent) {
        std::unique_ptr<BrowserPane> made = make(parent);
        pane = made.get();
        return made;
    };
    frmMain window(parts, dir.path());
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    auto* view = window.findChild<QWebEngineView*>(QStringLiteral("WB"));
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    QTest::qWait(500);

    auto t = Clock::now();
    auto lap = [&t] {
        const auto now = Clock::now();
        const double ms = Ms(now - t);
        t = now;
        return ms;
    };
    QString text = FromU16(ReadTextFile(path));
    const double read = lap();
    window.SetSourceText(text);
    text.clear();
    QCoreApplication::processEvents();  // the box lays out and paints what shows
    const double fill = lap();
    Translate(Direction::JtoA, window.Access());
    const double runAndPage = lap();
    WriteResultPage(window.Access(), strResult, kDirectionJtoA, u"0時間0分0",
                    static_cast<std::int32_t>(strResult.size()));
    const double page = lap();
    loaded.clear();
    pane->Navigate2(window.ResultPagePath());
    const bool ok = QTest::qWaitFor([&] { return !loaded.isEmpty(); }, 120000);
    const double shown = lap();

    // The same file loaded by the engine itself, to tell our transport from the engine's work.
    loaded.clear();
    lap();
    view->load(QUrl::fromLocalFile(window.ResultPagePath()));
    (void)QTest::qWaitFor([&] { return !loaded.isEmpty(); }, 120000);
    const double direct = lap();

    std::printf("%zu bytes of Shift_JIS, %zu characters:\n", bytes.size(), strResult.size());
    std::printf("  read and decode           %8.1f ms\n", read);
    std::printf("  filling txtS              %8.1f ms\n", fill);
    std::printf("  the run                   %8.1f ms\n", runAndPage - page);
    std::printf("  writing the page          %8.1f ms\n", page);
    std::printf("  the page shown            %8.1f ms%s\n", shown, ok ? "" : " (timed out)");
    std::printf("  (the same page as a file: address %8.1f ms)\n", direct);
}

// A text of one line, as a file with no line breaks gives: filling txtS with it, the longest
// time the window went without events meanwhile, and resizes of the window once it shows.
void TenMillionCharacterLine(int resizes) {
    QString line;
    {
        const std::u16string& text = bench::Corpus(11'000'000);
        line.reserve(10'000'000);
        for (char16_t c : text)
            if (c != u'\r' && c != u'\n' && line.size() < 10'000'000) line.append(QChar(c));
    }
    QTemporaryDir dir;
    testing::ScriptedPlatform platform;
    frmMain window(platform.Get(), dir.path());
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    auto* box = window.findChild<QPlainTextEdit*>(QStringLiteral("txtS"));
    QCoreApplication::processEvents();

    std::vector<Clock::time_point> ticks;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ticks.push_back(Clock::now()); });
    tick.start(2);
    const auto t0 = Clock::now();
    ticks.push_back(t0);
    window.SetSourceText(line);
    QCoreApplication::processEvents();
    box->viewport()->repaint();  // what shows is laid out and painted
    const auto t1 = Clock::now();
    tick.stop();
    ticks.push_back(t1);
    double worstGap = 0;
    for (std::size_t i = 1; i < ticks.size(); ++i) worstGap = std::max(worstGap, Ms(ticks[i] - ticks[i - 1]));
    const bool same = window.SourceText() == line;

    // Each resize changes the box's width, which lays out again what shows.
    std::vector<double> resize;
    const QSize base = window.size();
    for (int r = 0; r < resizes; ++r) {
        const auto r0 = Clock::now();
        window.resize(base.width() + (r % 2 == 0 ? 120 : 0), base.height());
        QCoreApplication::processEvents();
        box->viewport()->repaint();
        resize.push_back(Ms(Clock::now() - r0));
    }
    std::printf("one line of %lld characters in txtS:\n", static_cast<long long>(line.size()));
    std::printf("  filling txtS              %8.1f ms  (%d blocks; reads back %s)\n", Ms(t1 - t0),
                box->document()->blockCount(), same ? "the same" : "DIFFERENT");
    std::printf("  longest time without window events while it fills: %.1f ms\n", worstGap);
    std::printf("  a resize of the window    %8.1f ms  (median of %d, worst %.1f ms)\n", Median(resize), resizes,
                *std::max_element(resize.begin(), resize.end()));
}

}  // namespace

int main(int argc, char** argv) {
    PrepareApplication();
    QApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "long-line") == 0) {
        TenMillionCharacterLine(argc > 2 ? std::atoi(argv[2]) : 5);
        return 0;
    }
    TenMillionCharacters(argc > 1 ? std::atoi(argv[1]) : 5);
    TenMegabyteFile();
    TenMillionCharacterLine(5);
    return 0;
}
