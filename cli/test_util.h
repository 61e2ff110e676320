// Helpers shared by the command-line converter's tests.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "cli/translator.h"
#include "engine/kana.h"
#include "engine/text/cp932.h"
#include "engine/text/eucjp.h"
#include "engine/text/iso2022jp.h"
#include "engine/text/utf.h"

namespace sorina::cli::testing {

using text::DecodeCp932;
using text::DecodeUtf8;
using text::EncodeCp932WithCharRefs;
using text::EncodeUtf8;

// What the engine makes of bytes: decode whole, map (voicing marks joined), encode whole.
inline std::string EngineTranslate(std::string_view bytes, Direction d, Encoding from, Encoding to) {
    const std::u16string text = MapText(d, from == Encoding::Cp932 ? DecodeCp932(bytes) : DecodeUtf8(bytes));
    return to == Encoding::Cp932 ? EncodeCp932WithCharRefs(text) : EncodeUtf8(text);
}

inline std::string Encode(std::u16string_view text, Encoding e) {
    if (e == Encoding::Utf16LE || e == Encoding::Utf16BE) {
        std::string s;
        for (char16_t c : text) {
            const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
            s += e == Encoding::Utf16LE ? lo : hi;
            s += e == Encoding::Utf16LE ? hi : lo;
        }
        return s;
    }
    if (e == Encoding::EucJp) return text::EncodeEucJpWithCharRefs(text);
    if (e == Encoding::Iso2022Jp) return text::EncodeIso2022JpWithCharRefs(text);
    return e == Encoding::Cp932 ? EncodeCp932WithCharRefs(text) : EncodeUtf8(text);
}

// The text mapped as the engine maps it (voicing marks joined), in e.
inline std::string Mapped(std::u16string_view text, Direction d, Encoding e) { return Encode(MapText(d, text), e); }

// Every kana the mapping knows, in all its forms, and their neighbours that it leaves alone.
inline std::u16string AllKana() {
    std::u16string s;
    for (char16_t c = 0x3041; c <= 0x30FF; ++c) s += c;
    for (char16_t c = 0xFF61; c <= 0xFF9F; ++c) s += c;
    return s;
}

// Random running text drawn from kana, kanji, ASCII, punctuation and line breaks, all of
// which code page 932 can carry.
inline std::u16string RandomText(std::mt19937& rng, std::size_t n) {
    static const std::u16string pool =
        AllKana() + u"日本語漢字変換翻訳ＡＢＣ１２３、。「」・ー〜－①ⅰ髙" + u"abcXYZ 0123456789.,;:!?\\~\t";
    std::u16string s;
    std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
    std::uniform_int_distribution<int> kind(0, 19);
    while (s.size() < n) {
        const int k = kind(rng);
        if (k == 0) {
            s += u"\r\n";
        } else if (k < 4) {
            // A run of ASCII long enough for whole blocks of it.
            for (int i = 0; i < 70; ++i) s += static_cast<char16_t>(u'a' + i % 26);
        } else {
            s += pool[pick(rng)];
        }
    }
    return s;
}

// Drops what code page 932 cannot carry, so that both encodings hold the same text.
inline std::u16string Cp932Safe(std::u16string_view text) {
    std::u16string s;
    for (char16_t c : text)
        if (text::Cp932Encode(c)) s += c;
    return s;
}

inline std::string RandomBytes(std::mt19937& rng, std::size_t n) {
    std::string s(n, '\0');
    std::uniform_int_distribution<int> byte(0, 255);
    for (char& c : s) c = static_cast<char>(byte(rng));
    return s;
}

inline const char* Name(Encoding e) {
    return e == Encoding::Cp932     ? "cp932"
           : e == Encoding::Utf8    ? "utf-8"
           : e == Encoding::Utf16LE ? "utf-16le"
                                    : "utf-16be";
}
inline const char* Name(Direction d) { return d == Direction::JtoA ? "JtoA" : "AtoJ"; }
inline const char* Name(Simd s) { return s == Simd::kNone ? "no simd" : s == Simd::kSse2 ? "sse2" : "avx2"; }

// The byte-level paths this processor can run: each must give what the engine gives.
inline std::vector<Simd> AvailableSimd() {
    std::vector<Simd> all;
    for (Simd s : {Simd::kNone, Simd::kSse2, Simd::kAvx2})
        if (s <= BestSimd()) all.push_back(s);
    return all;
}

}  // namespace sorina::cli::testing

#include <vector>

#include "cli/stream.h"

namespace sorina::cli::testing {

struct StreamResult {
    std::string out;
    std::vector<std::string> warnings;
};

// Feeds bytes to a StreamTranslator in pieces of chunk bytes (all at once for 0).
inline StreamResult Stream(std::string_view bytes, const StreamOptions& options, std::size_t chunk = 0,
                           std::string name = "in.txt") {
    StreamResult r;
    StreamTranslator t(options, std::move(name), [&](const std::string& w) { r.warnings.push_back(w); });
    OutputBuffer out;
    if (chunk == 0) chunk = bytes.size() + 1;
    for (std::size_t i = 0; i < bytes.size(); i += chunk) t.Feed(bytes.substr(i, chunk), out);
    t.Finish(out);
    r.out = out.Text();
    return r;
}

}  // namespace sorina::cli::testing
