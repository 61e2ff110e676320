// Speed of the window around the engine: start-up until the start page shows; what a user
// waits for after Ctrl+J, the file command and Ctrl+V, up to the result page completely
// loaded; a 10-million-character translation through the real window against the engine's
// own run; a 10 MB Shift_JIS file taken through the stages of a file translation; and a
// 10-million-character text of one line in the text box; result pages of texts of one line of
// 1, 4 and 16 million characters. Prints its figures; run with SORINA_CORPUS set, offscreen or
// on a display (bench/window_bench.sh runs it under Xvfb with a window manager). Arguments for
// one part: "start", "pages [reps]", "paste [reps]", "run [reps]", "huge [characters]",
// "long-line [resizes]", "refill [reps]", "line-pages [reps]" or "curve [reps]". Every page row goes on to the
// page's end with Ctrl+End and tells whether its footer (the character count) shows there, and
// how many characters of text the page shows; its time runs until the footer is in sight.
// "curve" times texts of 10 K to 10 M characters to their footer: plain text, text with stray
// element names and a real HTML file ("curve 1 stray 10000000": one kind, one size).
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/engine/corpus.h"
#include "bench/window/gap_watch.h"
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

using bench::Clock;
using bench::GapWatch;
using bench::Median;
using bench::Ms;

// Runs the events without pause until done() holds. QTest::qWaitFor naps 10 ms between
// passes, which holds back the view's frames and makes a page load look several times faster
// than a user sees it.
bool SpinUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

// Every run's figure after a median of several, in order: a run that replaces a page as large
// as its own may take longer than the first.
std::string Each(const std::vector<double>& runs) {
    if (runs.size() < 2) return {};
    std::string each = " [";
    for (std::size_t i = 0; i < runs.size(); ++i) each += (i ? " " : "") + std::to_string(std::lround(runs[i]));
    return each + "]";
}

// Waits in a free-running event loop until the view has finished loading its page and laid
// it out whole (the page's height, asked of the renderer once the load has finished, is
// answered only after its layout). Arm it before the load starts.
class LoadWatch {
public:
    explicit LoadWatch(QWebEngineView* view) : view_(view) {
        QObject::connect(view, &QWebEngineView::loadFinished, &loop_, [this](bool ok) {
            if (!armed_) return;
            armed_ = false;
            ok_ = ok;
            if (!ok) {
                done_ = true;
                loop_.quit();
                return;
            }
            view_->page()->runJavaScript(QStringLiteral("document.documentElement.scrollHeight"),
                                         QWebEngineScript::ApplicationWorld, [this](const QVariant&) {
                                             done_ = true;
                                             loop_.quit();
                                         });
        });
    }
    void Arm() {
        armed_ = true;
        done_ = false;
        ok_ = false;
    }
    // True once loaded; false on a failed load or after the timeout.
    bool Wait(int timeoutMs) {
        if (!done_) {
            QTimer timeout;
            timeout.setSingleShot(true);
            QObject::connect(&timeout, &QTimer::timeout, &loop_, &QEventLoop::quit);
            timeout.start(timeoutMs);
            loop_.exec();
        }
        return done_ && ok_;
    }

private:
    QWebEngineView* view_;
    QEventLoop loop_;
    bool armed_ = false, done_ = false, ok_ = false;
};

// Runs a script in the view's page and waits for its answer; an invalid answer on timeout.
QVariant Evaluate(QWebEngineView* view, const QString& script, int timeoutMs) {
    QVariant answer;
    bool answered = false;
    view->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
        answer = v;
        answered = true;
    });
    (void)SpinUntil([&] { return answered; }, timeoutMs);
    return answer;
}

// The footer's character count (the bold number after "文字数："), if the page holds it: -1
// while it is out of sight, -2 when the page does not hold it (a page cut short, as by an
// element that takes in the rest of the text). The count is the last bold element of a page
// that shows its footer; a stray <b> of the text comes before it.
const QString kFooterCount = QStringLiteral(
    "(function(){var bs=document.getElementsByTagName('b'),b=bs.length?bs[bs.length-1]:null,"
    "p=b?b.previousSibling:null;"
    "if(!b||!p||p.nodeType!==3||!/\u6587\u5b57\u6570\uff1a$/.test(p.data)||!/^[0-9]+$/.test(b.textContent))"
    "return -2;"
    "var r=b.getBoundingClientRect();"
    "return r.height>0&&r.top>=0&&r.bottom<=window.innerHeight?Number(b.textContent):-1;})()");

// How many characters of text the page shows, line breaks not counted: the body's text
// without that of its scripts and styles (a template's is not in it, as it is not shown).
const QString kCharactersShown = QStringLiteral(
    "(function(){function n(t){var k=0;for(var i=0;i<t.length;i++){var c=t.charCodeAt(i);"
    "if(c!==10&&c!==13)k++;}return k;}"
    "if(!document.body)return 0;var all=n(document.body.textContent);"
    "document.body.querySelectorAll('script,style').forEach(function(e){all-=n(e.textContent);});"
    "return all;})()");

// What a page shows at its end once a user has gone there with Ctrl+End.
struct PageEnd {
    long long count = -2;  // the footer's character count; negative: not in sight
    long long shown = 0;   // characters of text the page shows
    Clock::time_point reached;  // when the footer was in sight, or when it was given up
    bool Footer() const { return count >= 0; }
};

// Once the page has loaded: Ctrl+End in the pane until the footer is in sight, or until it
// is clear that the page holds none.
PageEnd ToTheFooter(QWebEngineView* view, int timeoutMs) {
    PageEnd end;
    QElapsedTimer t;
    t.start();
    int absent = 0;
    while (t.elapsed() < timeoutMs) {
        QWidget* surface = view->focusProxy() ? view->focusProxy() : view;
        surface->setFocus();
        QTest::keyClick(surface, Qt::Key_End, Qt::ControlModifier);
        end.count = Evaluate(view, kFooterCount, timeoutMs).toLongLong();
        if (end.Footer()) break;
        // A page that holds no footer a while after its load will not get one.
        if (end.count == -2 && ++absent > 40) break;
        const auto nap = Clock::now();
        (void)SpinUntil([&] { return Clock::now() - nap > std::chrono::milliseconds(20); }, 1000);
    }
    // The count of what is shown walks the whole page: not part of the time to the footer.
    end.reached = Clock::now();
    end.shown = Evaluate(view, kCharactersShown, 60000).toLongLong();
    return end;
}

// The characters of source and result, line breaks not counted, as the page would show them
// were none taken as markup.
long long TextCharacters(const QString& source) {
    long long n = 0;
    for (QChar c : source) n += c != u'\r' && c != u'\n';
    for (char16_t c : strResult) n += c != u'\r' && c != u'\n';
    return n;
}

std::string Footer(const PageEnd& end, long long text) {
    char line[160];
    if (end.Footer())
        std::snprintf(line, sizeof line, "footer %lld, %lld chars shown (%.1f %%)", end.count, end.shown,
                      text ? 100.0 * static_cast<double>(end.shown) / static_cast<double>(text) : 0.0);
    else
        std::snprintf(line, sizeof line, "NO FOOTER, %lld chars shown (%.1f %%)", end.shown,
                      text ? 100.0 * static_cast<double>(end.shown) / static_cast<double>(text) : 0.0);
    return line;
}

// c, or for "<" and "&" their full-width forms: what a text with no markup at all holds.
char16_t NoMarkup(char16_t c) { return c == u'<' ? u'\uFF1C' : c == u'&' ? u'\uFF06' : c; }

Platform RealBrowser(testing::ScriptedPlatform& platform) {
    platform.realBrowser = true;
    return platform.Get();
}

// A window over the real web engine in a folder of its own, shown and framed, its start page
// loaded.
struct ShownWindow {
    ShownWindow()
        : window(RealBrowser(platform), dir.path()),
          view(window.findChild<QWebEngineView*>(QStringLiteral("WB"))),
          txtS(window.findChild<QPlainTextEdit*>(QStringLiteral("txtS"))),
          watch(view) {
        watch.Arm();
        window.show();
        window.activateWindow();
        (void)watch.Wait(20000);
        (void)SpinUntil([&] { return window.windowHandle()->isExposed(); }, 20000);
    }
    QTemporaryDir dir;
    testing::ScriptedPlatform platform;
    frmMain window;
    QWebEngineView* view;
    QPlainTextEdit* txtS;
    LoadWatch watch;
};

// From main() to the window exposed and to the start page loaded, in a fresh process.
void StartUp(Clock::time_point start) {
    QTemporaryDir dir;
    testing::ScriptedPlatform platform;
    platform.realBrowser = true;
    frmMain window(platform.Get(), dir.path());
    auto* view = window.findChild<QWebEngineView*>(QStringLiteral("WB"));
    bool loaded = false;
    QObject::connect(view, &QWebEngineView::loadFinished, [&] { loaded = true; });
    window.show();
    window.activateWindow();
    const bool exposed = SpinUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 20000);
    const double shown = Ms(Clock::now() - start);
    const bool ok = SpinUntil([&] { return loaded; }, 20000);
    const double page = Ms(Clock::now() - start);
    std::printf("start-up, from main():\n");
    std::printf("  the window shown          %8.1f ms%s\n", shown, exposed ? "" : " (timed out)");
    std::printf("  the start page loaded     %8.1f ms%s\n", page, ok ? "" : " (timed out)");
}

QString Cut(const std::u16string& text, std::size_t chars) {
    return FromU16(std::u16string_view(text).substr(0, std::min(chars, text.size())));
}

// What the user waits for, as the user starts it: Ctrl+J in the text box until the title is
// plain again and until the result page is completely loaded, for texts of three sizes; the
// file command on a 6-million-character file; Ctrl+V of 10 million characters into the empty
// box, and Ctrl+J on that pasted text.
void UserWaits(int reps, bool pasteOnly = false) {
    const std::u16string& corpus = bench::Corpus(10'000'000);
    ShownWindow shown;
    frmMain& window = shown.window;
    QPlainTextEdit* txtS = shown.txtS;
    LoadWatch& watch = shown.watch;
    testing::ScriptedPlatform& platform = shown.platform;
    QTemporaryDir& dir = shown.dir;
    GapWatch gaps;

    std::printf("what the user waits for, median of %d (and the longest time without window events):\n", reps);
    // Ctrl+J in the box holding text, until the title is plain, until the page is loaded and
    // until Ctrl+End shows its footer.
    const auto ctrlJ = [&](const QString& text, const char* what) {
        window.SetSourceText(text);
        QCoreApplication::processEvents();
        std::vector<double> title, loaded, footer;
        double worstRun = 0, worstLoad = 0;
        bool ok = true;
        PageEnd end;
        for (int r = 0; r < reps; ++r) {
            txtS->setFocus();
            QCoreApplication::processEvents();
            watch.Arm();
            gaps.Start();
            const auto t0 = Clock::now();
            QTest::keyClick(txtS, Qt::Key_J, Qt::ControlModifier);
            title.push_back(Ms(Clock::now() - t0));
            worstRun = std::max(worstRun, gaps.Stop());
            gaps.Start();
            ok = watch.Wait(300000) && ok;
            loaded.push_back(Ms(Clock::now() - t0));
            worstLoad = std::max(worstLoad, gaps.Stop());
            end = ToTheFooter(shown.view, 300000);
            footer.push_back(Ms(end.reached - t0));
        }
        std::printf(
            "  Ctrl+J on %9lld chars%s: title plain %8.1f ms, page loaded %9.1f ms, its footer %9.1f ms%s (gaps: run "
            "%.1f ms, load %.1f ms); %s%s\n",
            static_cast<long long>(text.size()), what, Median(title), Median(loaded), Median(footer),
            ok ? "" : " (failed or timed out)", worstRun, worstLoad, Footer(end, TextCharacters(text)).c_str(),
            Each(footer).c_str());
        std::fflush(stdout);
    };
    if (!pasteOnly)
        for (std::size_t chars : {std::size_t{1'000}, std::size_t{1'000'000}, std::size_t{10'000'000}})
            ctrlJ(Cut(corpus, chars), "");

    if (!pasteOnly) {
        const std::string all = text::EncodeCp932WithCharRefs(bench::Corpus(6'000'000));
        const QString path = dir.filePath(QStringLiteral("in.txt"));
        QFile f(path);
        (void)f.open(QIODevice::WriteOnly);
        f.write(all.data(), static_cast<qint64>(all.size()));
        f.close();
        std::vector<double> loaded;
        double worst = 0;
        bool ok = true;
        QAction* file = window.findChild<QAction*>(QStringLiteral("mnuFileJtoA"));
        std::vector<double> footer;
        PageEnd end;
        for (int r = 0; r < reps; ++r) {
            platform.fileDialogs.answers.push_back(path);
            watch.Arm();
            gaps.Start();
            const auto t0 = Clock::now();
            file->trigger();
            ok = watch.Wait(300000) && ok;
            loaded.push_back(Ms(Clock::now() - t0));
            worst = std::max(worst, gaps.Stop());
            end = ToTheFooter(shown.view, 300000);
            footer.push_back(Ms(end.reached - t0));
        }
        std::printf(
            "  a 6,000,000-character file (%zu bytes) through the file command: page loaded %9.1f ms, its footer "
            "%9.1f ms%s (gap %.1f ms); %s%s\n",
            all.size(), Median(loaded), Median(footer), ok ? "" : " (failed or timed out)", worst,
            Footer(end, TextCharacters(window.SourceText())).c_str(), Each(footer).c_str());
        std::fflush(stdout);
    }

    // The manual pages hold stray "<" (addresses such as <bug-...@gnu.org>) that open
    // elements the page's engine nests the rest in; these rows are the same text without.
    // After the other page rows, since a page this large slows the load of the page that
    // replaces it (the paste rows that follow time no page).
    if (!pasteOnly) {
        std::u16string plain = corpus.substr(0, 6'000'000);
        for (char16_t& c : plain) c = NoMarkup(c);
        for (std::size_t chars : {std::size_t{1'000'000}, std::size_t{6'000'000}})
            ctrlJ(Cut(plain, chars), " without markup");
    }

    {
        const QString text = Cut(corpus, 10'000'000);
        // On X a user pastes what another program holds, and the text comes through the X
        // selection; xclip holds it here. Elsewhere (offscreen) this process holds it.
        QProcess holder;
        const QString xclip = QStandardPaths::findExecutable(QStringLiteral("xclip"));
        QClipboard* clipboard = QGuiApplication::clipboard();
        bool external = false;
        if (QGuiApplication::platformName() == QLatin1String("xcb") && !xclip.isEmpty()) {
            const QString file = dir.filePath(QStringLiteral("paste.txt"));
            QFile f(file);
            (void)f.open(QIODevice::WriteOnly);
            f.write(text.toUtf8());
            f.close();
            clipboard->setText(QStringLiteral("x"));
            holder.start(xclip, {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                 QStringLiteral("-i"), file});
            external = SpinUntil([&] { return !clipboard->ownsClipboard(); }, 20000);
        }
        if (!external) clipboard->setText(text);
        std::vector<double> paste, run;
        double worst = 0;
        bool same = true;
        for (int r = 0; r < reps; ++r) {
            window.SetSourceText(QString());
            txtS->setFocus();
            QCoreApplication::processEvents();
            gaps.Start();
            const auto t0 = Clock::now();
            QTest::keyClick(txtS, Qt::Key_V, Qt::ControlModifier);
            QCoreApplication::processEvents();
            txtS->viewport()->repaint();
            paste.push_back(Ms(Clock::now() - t0));
            worst = std::max(worst, gaps.Stop());
            same = same && window.SourceText().size() >= text.size();
            // The run over the pasted text: the box reads it back, the page is written.
            watch.Arm();
            const auto t1 = Clock::now();
            QTest::keyClick(txtS, Qt::Key_J, Qt::ControlModifier);
            run.push_back(Ms(Clock::now() - t1));
            (void)watch.Wait(300000);
        }
        if (external) {
            clipboard->clear();
            holder.kill();
            holder.waitForFinished();
        }
        std::printf("  Ctrl+V of 10,000,000 chars (%s) into the empty box %8.1f ms%s (gap %.1f ms)\n",
                    external ? "held by another program" : "held by this one", Median(paste),
                    same ? "" : " (NOT ALL PASTED)", worst);
        std::printf("  Ctrl+J on those pasted chars: title plain %8.1f ms\n", Median(run));
    }
}

// A page beyond what the renderer can hold: what the user gets (a box, the start page again)
// and when.
void PageBeyondTheRenderer(std::size_t chars) {
    ShownWindow shown;
    frmMain& window = shown.window;
    QWebEngineView* view = shown.view;
    QPlainTextEdit* txtS = shown.txtS;
    LoadWatch& watch = shown.watch;
    testing::ScriptedPlatform& platform = shown.platform;
    {
        const std::u16string& corpus = bench::Corpus(10'000'000);
        std::u16string text;
        text.reserve(chars);
        while (text.size() < chars) text.append(corpus, 0, std::min(corpus.size(), chars - text.size()));
        window.SetSourceText(FromU16(text));
    }
    watch.Arm();
    const auto t0 = Clock::now();
    QTest::keyClick(txtS, Qt::Key_J, Qt::ControlModifier);
    const double run = Ms(Clock::now() - t0);
    const bool loaded = watch.Wait(600000);
    const double end = Ms(Clock::now() - t0);
    const QStringList boxes = platform.Entries(QStringLiteral("box:"));
    // After a box the pane shows the start page again.
    watch.Arm();
    const bool start = !boxes.isEmpty() && (view->url().scheme() == QLatin1String("data") || watch.Wait(20000));
    std::printf("a page of %zu characters: title plain %.1f ms; after %.1f ms %s%s\n", chars, run, end,
                loaded            ? "the page loaded"
                : boxes.isEmpty() ? "no page and no box"
                                  : qPrintable(boxes.first()),
                boxes.isEmpty() ? ""
                : start         ? ", then the start page"
                                : ", and NO start page");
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
    GapWatch gaps;
    for (int r = 0; r < reps; ++r) {
        QCoreApplication::processEvents();
        gaps.Start();
        const auto t0 = Clock::now();
        jtoa->trigger();
        viaWindow.push_back(Ms(Clock::now() - t0));
        worstGap = std::max(worstGap, gaps.Stop());
    }
    // The page writer alone, for its share of the run.
    const auto w0 = Clock::now();
    WriteResultPage(window.Access(), strResult, kDirectionJtoA, u"0時間0分0",
                    static_cast<std::int32_t>(strResult.size()));
    const double writer = Ms(Clock::now() - w0);
    const double e = Median(engine), w = Median(viaWindow);
    std::printf("10,000,000 characters, median of %d runs:\n", reps);
    std::printf("  engine's own run          %8.1f ms\n", e);
    std::printf("  through the real window   %8.1f ms  (%.2f x the engine's run)\n", w, w / e);
    std::printf("  longest time without window events during a run: %.1f ms\n", worstGap);
    std::printf("  the result page writer alone (it lets events run too): %.1f ms\n", writer);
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
    const PageEnd end = ToTheFooter(view, 120000);
    const double footer = shown + Ms(end.reached - t);
    const QString source = window.SourceText();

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
    std::printf("  its footer after Ctrl+End %8.1f ms; %s\n", footer, Footer(end, TextCharacters(source)).c_str());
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

    GapWatch gaps;
    gaps.Start();
    const auto t0 = Clock::now();
    window.SetSourceText(line);
    QCoreApplication::processEvents();
    box->viewport()->repaint();  // what shows is laid out and painted
    const auto t1 = Clock::now();
    const double worstGap = gaps.Stop();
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

// A file's text in txtS replaced by another file's, as the file commands and a drop read one
// in: the longest time the window went without events meanwhile (reading, the old text going
// and the new one going in), for Shift_JIS files of several sizes replacing each other.
void Refill(int reps) {
    const std::u16string& corpus = bench::Corpus(10'000'000);
    QTemporaryDir dir;
    testing::ScriptedPlatform platform;
    frmMain window(platform.Get(), dir.path());
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    auto* box = window.findChild<QPlainTextEdit*>(QStringLiteral("txtS"));
    std::printf("a file read into txtS over another as large, median of %d (the longest time without window events, "
                "and when):\n",
                reps);
    for (const std::size_t chars : {std::size_t{1'000'000}, std::size_t{6'000'000}, std::size_t{10'000'000}}) {
        QString paths[2];
        QString texts[2];
        for (int i = 0; i < 2; ++i) {
            const std::u16string text = corpus.substr(static_cast<std::size_t>(i) * 7, chars);
            const std::string bytes = text::EncodeCp932WithCharRefs(text);
            paths[i] = dir.filePath(QStringLiteral("in%1.txt").arg(i));
            QFile f(paths[i]);
            (void)f.open(QIODevice::WriteOnly);
            f.write(bytes.data(), static_cast<qint64>(bytes.size()));
            f.close();
        }
        window.OpenSourceFile(paths[0]);
        for (int i = 0; i < 2; ++i) {
            window.OpenSourceFile(paths[i]);
            texts[i] = window.SourceText();
        }
        std::vector<double> worst, at, whole;
        GapWatch gaps;
        bool same = true;
        for (int r = 0; r < reps; ++r) {
            const int next = r % 2;
            // As a user would, after a while with the text shown.
            QTest::qWait(300);
            gaps.Start();
            const auto t0 = Clock::now();
            window.OpenSourceFile(paths[next]);
            QCoreApplication::processEvents();
            box->viewport()->repaint();
            whole.push_back(Ms(Clock::now() - t0));
            worst.push_back(gaps.Stop());
            at.push_back(gaps.WorstAt());
            same = same && window.SourceText() == texts[next] && texts[0] != texts[1];
        }
        std::printf("  %9zu chars over as many: in the box after %8.1f ms, longest gap %6.1f ms (at %.1f ms)%s%s\n",
                    chars, Median(whole), Median(worst), Median(at), same ? "" : " (READS BACK WRONG)",
                    Each(worst).c_str());
        std::fflush(stdout);
    }
}

// The text of a file with no line breaks, or of one pasted, with its stray tags as the
// manual pages have them and without: Ctrl+J until the title is plain, until the result page
// is loaded, and until it shows its end (scrolled to the bottom, the footer's address in
// sight), or until the renderer ends and the pane says so in a box.
void OneLinePages(int reps) {
    ShownWindow shown;
    frmMain& window = shown.window;
    QWebEngineView* view = shown.view;
    QPlainTextEdit* txtS = shown.txtS;
    LoadWatch& watch = shown.watch;
    testing::ScriptedPlatform& platform = shown.platform;
    std::printf("a text of one line, Ctrl+J, median of %d:\n", reps);
    for (const bool markup : {true, false}) {
        for (const std::size_t chars : {std::size_t{1'000'000}, std::size_t{4'000'000}, std::size_t{16'000'000}}) {
            QString line;
            {
                const std::u16string& text = bench::Corpus(chars + chars / 8);
                line.reserve(static_cast<qsizetype>(chars));
                for (char16_t c : text) {
                    if (static_cast<std::size_t>(line.size()) == chars) break;
                    if (c == u'\r' || c == u'\n') continue;
                    line.append(QChar(markup ? c : NoMarkup(c)));
                }
            }
            window.SetSourceText(line);
            line.clear();
            txtS->setFocus();
            QCoreApplication::processEvents();
            std::vector<double> title, loaded, shownAt;
            int boxes = 0, ends = 0;
            PageEnd last;
            const QString source = window.SourceText();
            for (int r = 0; r < reps; ++r) {
                const qsizetype boxesBefore = platform.Entries(QStringLiteral("box:")).size();
                txtS->setFocus();
                QCoreApplication::processEvents();
                watch.Arm();
                const auto t0 = Clock::now();
                QTest::keyClick(txtS, Qt::Key_J, Qt::ControlModifier);
                title.push_back(Ms(Clock::now() - t0));
                bool end = watch.Wait(300000);
                loaded.push_back(Ms(Clock::now() - t0));
                auto stop = Clock::now();
                if (end) {
                    last = ToTheFooter(view, 300000);
                    end = last.Footer();
                    stop = last.reached;
                }
                shownAt.push_back(Ms(stop - t0));
                ends += end ? 1 : 0;
                if (platform.Entries(QStringLiteral("box:")).size() > boxesBefore) {
                    ++boxes;
                    // The pane shows the start page again before the next run.
                    watch.Arm();
                    (void)watch.Wait(20000);
                }
            }
            std::printf(
                "  %9zu chars%s: title plain %8.1f ms, loaded %9.1f ms, its footer %9.1f ms (%d of %d; %s)%s%s\n",
                chars, markup ? "" : " without markup", Median(title), Median(loaded), Median(shownAt), ends, reps,
                Footer(last, TextCharacters(source)).c_str(),
                boxes ? qPrintable(QStringLiteral("; the renderer ended, a box, %1 times").arg(boxes)) : "",
                Each(shownAt).c_str());
            std::fflush(stdout);
        }
    }
}

// The manual pages' text with its "<" and "&" in their full-width forms: no markup at all.
std::u16string WithoutMarkup(std::size_t chars) {
    std::u16string plain = bench::Corpus(chars);
    for (char16_t& c : plain) c = NoMarkup(c);
    return plain;
}

// The same text with names of elements the engine knows, as real manual pages hold them
// (<b>, <p>, <slot>, ...), one in every 40 lines, none closed: the cells hold markup, nested
// deeper and deeper.
std::u16string WithStrayElementNames(std::size_t chars) {
    const std::u16string plain = WithoutMarkup(chars);
    static constexpr std::u16string_view kNames[] = {u"<b>", u"<p>", u"<slot>", u"<i>", u"<span>", u"<div>", u"<em>"};
    std::u16string text;
    text.reserve(plain.size() + plain.size() / 100);
    std::size_t line = 0, name = 0;
    for (std::size_t i = 0; i < plain.size() && text.size() < chars; ++i) {
        text += plain[i];
        if (plain[i] == u'\n' && ++line % 40 == 0) text += kNames[name++ % std::size(kNames)];
    }
    return text;
}

// A real HTML file (Node.js's manual, which Debian's nodejs brings; SORINA_HTML names
// another), repeated up to the size.
std::u16string HtmlFile(std::size_t chars, QString* name) {
    QString path = qEnvironmentVariable("SORINA_HTML");
    if (path.isEmpty()) path = QStringLiteral("/usr/share/doc/nodejs/api/all.html");
    *name = path;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const std::u16string html = QString::fromUtf8(f.readAll()).toStdU16String();
    if (html.empty()) return {};
    std::u16string text;
    text.reserve(chars);
    while (text.size() < chars) text.append(html, 0, std::min(html.size(), chars - text.size()));
    return text;
}

// How the time to the footer grows with the size of the text, for plain text, text with
// stray element names and a real HTML file: Ctrl+J until Ctrl+End shows the footer. `only`
// keeps the kinds whose name holds it, `size` one size (0: all), to look at one row closely.
void SizeCurve(int reps, std::string_view only = {}, std::size_t size = 0) {
    ShownWindow shown;
    frmMain& window = shown.window;
    QPlainTextEdit* txtS = shown.txtS;
    LoadWatch& watch = shown.watch;
    constexpr std::size_t kSizes[] = {10'000, 100'000, 1'000'000, 3'000'000, 10'000'000};
    constexpr std::size_t kLargest = 10'000'000;
    QString htmlName;
    struct Kind {
        const char* name;
        std::u16string text;
    };
    Kind kinds[] = {{"plain text", WithoutMarkup(kLargest)},
                    {"stray element names", WithStrayElementNames(kLargest)},
                    {"an HTML file", HtmlFile(kLargest, &htmlName)}};
    std::printf("time to the footer by the size of the text, Ctrl+J, median of %d:\n", reps);
    for (const Kind& kind : kinds) {
        if (std::string_view(kind.name).find(only) == std::string_view::npos) continue;
        if (kind.text.empty()) {
            std::printf("  %s: %s cannot be read, left out\n", kind.name, qPrintable(htmlName));
            continue;
        }
        std::printf("  %s%s:\n", kind.name,
                    &kind == &kinds[2] ? qPrintable(QStringLiteral(" (%1)").arg(htmlName)) : "");
        for (const std::size_t chars : kSizes) {
            if (size != 0 && chars != size) continue;
            const QString text = Cut(kind.text, chars);
            window.SetSourceText(text);
            QCoreApplication::processEvents();
            std::vector<double> loaded, footer;
            PageEnd end;
            bool ok = true, all = true;
            for (int r = 0; r < reps; ++r) {
                txtS->setFocus();
                QCoreApplication::processEvents();
                watch.Arm();
                const auto t0 = Clock::now();
                QTest::keyClick(txtS, Qt::Key_J, Qt::ControlModifier);
                ok = watch.Wait(300000) && ok;
                loaded.push_back(Ms(Clock::now() - t0));
                end = ToTheFooter(shown.view, 300000);
                footer.push_back(Ms(end.reached - t0));
                all = all && end.Footer();
            }
            const double ms = Median(footer);
            std::printf("    %9zu chars: loaded %9.1f ms, its footer %9.1f ms (%6.0f ms per million)%s; %s%s%s\n",
                        chars, Median(loaded), ms, ms * 1e6 / static_cast<double>(chars),
                        ok ? "" : " (failed or timed out)", Footer(end, TextCharacters(text)).c_str(),
                        all ? "" : " (not in every run)", Each(footer).c_str());
            std::fflush(stdout);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const auto start = std::chrono::steady_clock::now();
    PrepareApplication();
    QApplication app(argc, argv);
    const char* part = argc > 1 ? argv[1] : "";
    const int count = argc > 2 ? std::atoi(argv[2]) : 0;
    // One part alone, with its count or its own default.
    const auto or_default = [count](int fallback) { return count > 0 ? count : fallback; };
    const struct {
        const char* name;
        std::function<void()> run;
    } parts[] = {
        {"start", [&] { StartUp(start); }},
        {"pages", [&] { UserWaits(or_default(3)); }},
        {"run", [&] { TenMillionCharacters(or_default(5)); }},
        {"huge", [&] { PageBeyondTheRenderer(static_cast<std::size_t>(or_default(61'000'000))); }},
        {"paste", [&] { UserWaits(or_default(3), true); }},
        {"long-line", [&] { TenMillionCharacterLine(or_default(5)); }},
        {"refill", [&] { Refill(or_default(5)); }},
        {"curve",
         [&] {
             SizeCurve(or_default(3), argc > 3 ? argv[3] : "",
                       argc > 4 ? static_cast<std::size_t>(std::atoll(argv[4])) : 0);
         }},
        {"line-pages", [&] { OneLinePages(or_default(3)); }},
    };
    for (const auto& p : parts) {
        if (std::strcmp(part, p.name) != 0) continue;
        p.run();
        return 0;
    }
    // Start-up first: only the process's first window shows what a user's start costs.
    StartUp(start);
    UserWaits(3);
    TenMillionCharacters(5);
    TenMegabyteFile();
    TenMillionCharacterLine(5);
    Refill(5);
    OneLinePages(3);
    SizeCurve(3);
    return 0;
}
