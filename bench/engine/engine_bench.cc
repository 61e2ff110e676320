// Speed of the mapping, the whole run and the result page, against plain copies and encodes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "bench/engine/corpus.h"
#include "engine/kana.h"
#include "engine/result_page.h"
#include "engine/run.h"
#include "engine/text/cp932.h"

namespace {

using namespace sorina;

constexpr std::size_t kRunChars = 100'000'000;
constexpr std::size_t kPageChars = 10'000'000;

std::string TempFolder() {
    static const std::string folder = [] {
        auto p = std::filesystem::temp_directory_path() / "sorina-bench";
        std::filesystem::create_directories(p);
        return p.string();
    }();
    return folder;
}

// A window that only counts what the run does to it, and the longest wait between event pumps.
class CountingWindow final : public WindowAccess {
public:
    std::u16string_view text;
    std::u16string page_template;
    std::int64_t titles = 0, pumps = 0;
    std::chrono::steady_clock::duration longest_gap{};
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();

    std::u16string_view SourceText() override { return text; }
    void SetEnabled(Lockable, bool) override {}
    void SetTitle(std::u16string_view) override { ++titles; }
    bool IsMinimized() override { return false; }
    void ProcessEvents() override {
        const auto now = std::chrono::steady_clock::now();
        longest_gap = std::max(longest_gap, now - last);
        last = now;
        ++pumps;
    }
    std::u16string PageTemplate() override { return page_template; }
    void Beep() override {}
    std::string AppFolder() override { return TempFolder(); }
};

void SetBytes(benchmark::State& state, std::size_t chars) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * chars * sizeof(char16_t)));
}

void BM_Copy(benchmark::State& state) {
    const std::u16string& in = bench::Corpus(kRunChars);
    std::u16string out(in.size(), u'\0');
    for (auto _ : state) {
        std::copy(in.begin(), in.end(), out.begin());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    SetBytes(state, in.size());
}
BENCHMARK(BM_Copy)->Unit(benchmark::kMillisecond);

void BM_Map(benchmark::State& state) {
    const auto direction = static_cast<Direction>(state.range(0));
    const std::u16string& in = bench::Corpus(kRunChars);
    std::u16string out(in.size(), u'\0');
    for (auto _ : state) {
        MapChars(direction, in.data(), out.data(), in.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    SetBytes(state, in.size());
}
BENCHMARK(BM_Map)
    ->Arg(static_cast<int>(Direction::JtoA))
    ->Arg(static_cast<int>(Direction::AtoJ))
    ->ArgName("AtoJ0_JtoA1")
    ->Unit(benchmark::kMillisecond);

// The run's own work (locks, mapping, titles, event pumps) with an empty page template, so the
// result page costs nothing here; it has its own benchmark below.
void BM_TranslateJtoA(benchmark::State& state) {
    CountingWindow window;
    window.text = bench::Corpus(kRunChars);
    for (auto _ : state) {
        window.last = std::chrono::steady_clock::now();
        TranslateJtoA(window);
        benchmark::DoNotOptimize(strResult.data());
    }
    SetBytes(state, window.text.size());
    state.counters["titles_per_run"] = static_cast<double>(window.titles) / state.iterations();
    state.counters["pumps_per_run"] = static_cast<double>(window.pumps) / state.iterations();
    state.counters["longest_pump_gap_ms"] = std::chrono::duration<double, std::milli>(window.longest_gap).count();
}
BENCHMARK(BM_TranslateJtoA)->Unit(benchmark::kMillisecond);

// The whole run as the window has it: the real page template, so the source and the result
// are written into the page too. The longest gap counts up to the run's return, the page
// writing included.
void BM_TranslateJtoAWithPage(benchmark::State& state) {
    CountingWindow window;
    window.text = bench::Corpus(kRunChars);
    window.page_template = ResultPageTemplate();
    for (auto _ : state) {
        window.last = std::chrono::steady_clock::now();
        TranslateJtoA(window);
        window.longest_gap = std::max(window.longest_gap, std::chrono::steady_clock::now() - window.last);
        benchmark::DoNotOptimize(strResult.data());
    }
    SetBytes(state, window.text.size());
    state.counters["pumps_per_run"] = static_cast<double>(window.pumps) / state.iterations();
    state.counters["longest_pump_gap_ms"] = std::chrono::duration<double, std::milli>(window.longest_gap).count();
}
BENCHMARK(BM_TranslateJtoAWithPage)->Unit(benchmark::kMillisecond);

// The same run over the corpus with a kana and its voicing mark (ｶﾞ) in place of every
// thousandth pair of characters: what joining the marks costs where there are some.
void BM_TranslateJtoAWithMarks(benchmark::State& state) {
    static const std::u16string marked = [] {
        std::u16string t(bench::Corpus(kRunChars));
        for (std::size_t i = 0; i + 1 < t.size(); i += 1000) {
            t[i] = u'ｶ';
            t[i + 1] = u'ﾞ';
        }
        return t;
    }();
    CountingWindow window;
    window.text = marked;
    for (auto _ : state) {
        window.last = std::chrono::steady_clock::now();
        TranslateJtoA(window);
        benchmark::DoNotOptimize(strResult.data());
    }
    SetBytes(state, window.text.size());
}
BENCHMARK(BM_TranslateJtoAWithMarks)->Unit(benchmark::kMillisecond);

// The page as the writer fills it, built once: the baseline is encoding it alone.
std::u16string FilledPage(std::u16string_view source, std::u16string_view result) {
    auto with_breaks = [](std::u16string_view text) {
        std::u16string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
                out += u"<br>\r\n";
                ++i;
            } else {
                out += text[i];
            }
        }
        return out;
    };
    std::u16string page = ResultPageTemplate();
    auto put = [&](std::u16string_view placeholder, std::u16string_view with) {
        page.replace(page.find(placeholder), placeholder.size(), with);
    };
    put(u"which", u"日本語からソリナ語");
    put(u"which", u"日本語からソリナ語");
    put(u"tps", u"日本語");
    const std::size_t tops = page.find(u"tops");
    const std::u16string source_cell = with_breaks(source), result_cell = with_breaks(result);
    page.replace(tops, 4, source_cell);
    page.replace(page.find(u"bottoms", tops + source_cell.size()), 7, result_cell);
    return page + u"\r\n";
}

void BM_EncodePage(benchmark::State& state) {
    const std::u16string& source = bench::Corpus(kPageChars);
    std::u16string result(source.size(), u'\0');
    MapChars(Direction::JtoA, source.data(), result.data(), source.size());
    const std::u16string page = FilledPage(source, result);
    for (auto _ : state) {
        std::string bytes = text::EncodeCp932WithCharRefs(page);
        benchmark::DoNotOptimize(bytes.data());
    }
    SetBytes(state, page.size());
}
BENCHMARK(BM_EncodePage)->Unit(benchmark::kMillisecond);

void BM_WriteResultPage(benchmark::State& state) {
    CountingWindow window;
    window.text = bench::Corpus(kPageChars);
    window.page_template = ResultPageTemplate();
    std::u16string result(window.text.size(), u'\0');
    MapChars(Direction::JtoA, window.text.data(), result.data(), window.text.size());
    for (auto _ : state) WriteResultPage(window, result, kDirectionJtoA, u"0時間0分1", 10'000'000);
    SetBytes(state, FilledPage(window.text, result).size());
}
BENCHMARK(BM_WriteResultPage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
