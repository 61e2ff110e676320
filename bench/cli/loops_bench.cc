// Speed of the converter's loops in memory, without the file system: each encoding's byte loop
// on every instruction set, in the buffers sorina-tr hands them, on the corpus cli_bench.sh
// builds ($SORINA_CLI_CORPUS_DIR, by default bench/corpus/cli) and on the same text with a kana
// and its voicing mark in every thousand characters.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "cli/translator.h"

namespace {

using namespace sorina;
using cli::ByteTranslator;
using cli::Encoding;

constexpr std::size_t kBuffer = 1 << 20;
constexpr std::size_t kTextBytes = 64 << 20;

std::string ReadCorpus(const char* name) {
    const char* dir = std::getenv("SORINA_CLI_CORPUS_DIR");
    const std::string path = std::string(dir != nullptr ? dir : "bench/corpus/cli") + "/" + name;
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("no corpus at " + path + " (bench/cli_bench.sh builds it)");
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (s.size() > kTextBytes) s.resize(s.rfind('\n', kTextBytes) + 1);  // whole lines
    return s;
}

// A kana and its mark after every 1000th character the corpus begins with a kana (か in
// UTF-8 written か U+3099, ｶ in code page 932 written ｶﾞ), whole characters replaced.
std::string WithMarks(std::string text, Encoding e) {
    const std::string kana = e == Encoding::Utf8 ? "\xE3\x81\x8B\xE3\x82\x99" : "\xB6\xDE";
    std::string out;
    out.reserve(text.size() + text.size() / 100);
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t len = 1;
        if (e == Encoding::Utf8) {
            len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        } else if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
            len = 2;
        }
        if (++chars % 1000 == 0 && b >= 0x80) out += kana;
        out.append(text, i, len);
        i += len;
    }
    return out;
}

const std::string& Text(Encoding e, bool marks) {
    static const std::string utf8 = ReadCorpus("ja.utf-8"), cp932 = ReadCorpus("ja.cp932");
    static const std::string utf8_marks = WithMarks(utf8, Encoding::Utf8);
    static const std::string cp932_marks = WithMarks(cp932, Encoding::Cp932);
    if (e == Encoding::Utf8) return marks ? utf8_marks : utf8;
    return marks ? cp932_marks : cp932;
}

void BM_Translate(benchmark::State& state, Encoding from, Encoding to, Simd simd, bool marks) {
    if (simd > BestSimd()) {
        state.SkipWithError("the processor lacks these instructions");
        return;
    }
    const std::string& text = Text(from, marks);
    const ByteTranslator t(Direction::JtoA, from, to, simd);
    auto out = std::make_unique<std::uint8_t[]>(t.OutputRoom(kBuffer));
    const auto* in = reinterpret_cast<const std::uint8_t*>(text.data());
    for (auto _ : state) {
        cli::TextPosition pos;
        std::size_t i = 0;
        while (i < text.size()) {
            const std::size_t n = std::min(kBuffer, text.size() - i);
            const cli::Step step = t.Translate(in + i, n, i + n == text.size(), out.get(), pos);
            if (step.stop != cli::Step::Stop::kEnd || step.consumed == 0) {
                state.SkipWithError("the corpus did not translate whole");
                return;
            }
            benchmark::DoNotOptimize(out[0]);
            i += step.consumed;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void Register() {
    struct Pair {
        const char* name;
        Encoding from, to;
    };
    const Pair pairs[] = {{"cp932", Encoding::Cp932, Encoding::Cp932},
                          {"utf8", Encoding::Utf8, Encoding::Utf8},
                          {"utf8_to_cp932", Encoding::Utf8, Encoding::Cp932},
                          {"cp932_to_utf8", Encoding::Cp932, Encoding::Utf8}};
    const std::pair<const char*, Simd> simds[] = {
        {"scalar", Simd::kNone}, {"sse2", Simd::kSse2}, {"avx2", Simd::kAvx2}};
    for (const Pair& p : pairs)
        for (bool marks : {false, true})
            for (const auto& [simd_name, simd] : simds) {
                // The loops of two encodings have no lanes.
                if (p.from != p.to && simd != Simd::kNone) continue;
                const std::string name = std::string("Translate/") + p.name + (marks ? "/marks/" : "/") + simd_name;
                benchmark::RegisterBenchmark(name.c_str(), BM_Translate, p.from, p.to, simd, marks)
                    ->Unit(benchmark::kMillisecond);
            }
}

}  // namespace

int main(int argc, char** argv) {
    Register();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
