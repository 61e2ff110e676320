#include "engine/text/encoding.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "engine/text/cp932.h"
#include "engine/text/cp932_tables.h"
#include "engine/text/eucjp.h"
#include "engine/text/html.h"
#include "engine/text/iso2022jp.h"
#include "engine/text/jis.h"
#include "engine/text/utf.h"

#include "engine/cpu.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace sorina::text {

namespace {

struct Mark {
    std::string_view bytes;
    Encoding encoding;
};

constexpr std::array<Mark, 3> kMarks{{
    {"\xEF\xBB\xBF", Encoding::Utf8},
    {"\xFF\xFE", Encoding::Utf16LE},
    {"\xFE\xFF", Encoding::Utf16BE},
}};

bool HasHighByte(std::string_view bytes) {
    return std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// The tolerance of UTF-8: one bad run in eight valid multi-byte sequences. Text in code page
// 932 or EUC-JP forms a valid sequence now and then but has bad runs all along (one to five
// lines of manual pages in either came to at most four valid ones a bad run), while UTF-8
// with a stray byte has dozens. EUC-JP's reading is held to one in a thousand, as code page
// 932's text often reads as EUC-JP with few bad runs.
constexpr std::size_t kUtf8ValidPerBad = 8;
constexpr std::size_t kEucJpValidPerBad = 1000;

// Bad runs (bytes in a row that do not decode count once) and valid multi-byte characters.
struct Runs {
    std::size_t bad = 0, valid = 0;
    bool Qualifies(std::size_t valid_per_bad) const { return bad * valid_per_bad <= valid; }
};

// Walks multi-byte characters with a per-character decoder, counting runs and handing each
// valid character's first byte to on_valid. Stops once the bad runs are past the tolerance
// whatever the rest holds (a valid character takes two bytes or more): the reading then does
// not qualify, and a file in another encoding is not read to its end.
template <typename Decode, typename OnValid>
Runs CountBadRuns(std::string_view bytes, bool complete, std::size_t valid_per_bad, Decode decode, OnValid on_valid,
                  Runs runs = {}) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t n = bytes.size();
    bool in_bad = false;
    for (std::size_t i = 0; i < n;) {
        if (p[i] < 0x80) {
            in_bad = false;
            ++i;
            continue;
        }
        const Decoded d = decode(p + i, n - i, complete);
        if (d.status == DecodeStatus::kIncomplete) break;
        if (d.status == DecodeStatus::kBad) {
            if (!in_bad) {
                ++runs.bad;
                if (runs.bad * valid_per_bad > runs.valid + (n - i)) return runs;
            }
            in_bad = true;
            i += d.length;
            continue;
        }
        in_bad = false;
        ++runs.valid;
        on_valid(p[i]);
        i += d.length;
    }
    return runs;
}

#if defined(__SSE2__)
// The bytes from lo to hi of x, as a byte mask.
__m128i InRange(__m128i x, std::uint8_t lo, std::uint8_t hi) {
    return _mm_cmplt_epi8(_mm_add_epi8(x, _mm_set1_epi8(static_cast<char>(0x80 - lo))),
                          _mm_set1_epi8(static_cast<char>(hi - lo - 127)));
}

// Without the processor's own instruction, which the build does not assume, std::popcount is
// a call (a tenth of the count's time).
std::size_t Popcount(std::uint64_t x) {
    x -= x >> 1 & 0x5555555555555555ull;
    x = (x & 0x3333333333333333ull) + (x >> 2 & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<std::size_t>((x * 0x0101010101010101ull) >> 56);
}

struct Block64 {
    __m128i v[4];
};

// The bytes of the block that f marks, as bits.
template <typename F>
std::uint64_t Mask64(const Block64& b, const F& f) {
    std::uint64_t m = 0;
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k)
        m |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(f(b.v[k])))) << (16 * k);
    return m;
}
#endif

// Where the blocks of Utf8Blocks stopped at i: there, or back at the start of the character
// that crosses into the block not taken (carry), counted but not checked.
[[maybe_unused]] std::size_t BlocksEnd(const std::uint8_t* p, std::size_t i, std::uint64_t carry, std::size_t& valid) {
    if (carry == 0) return i;
    std::size_t start = i - 1;
    while (IsContinuation(p[start])) --start;
    --valid;
    return start;
}

#if defined(__x86_64__) || defined(__i386__)
// The blocks of Utf8Blocks in two AVX2 vectors each, with the same classes (and the
// processor's popcnt, which every AVX2 processor has): a third of the count's time.
[[gnu::target("avx2")]] __m256i InRange256(__m256i x, std::uint8_t lo, std::uint8_t hi) {
    return _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(hi - lo - 127)),
                             _mm256_add_epi8(x, _mm256_set1_epi8(static_cast<char>(0x80 - lo))));
}

[[gnu::target("avx2")]] std::uint64_t Bits256(__m256i a, __m256i b) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(a)) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(b))) << 32;
}

[[gnu::target("avx2")]] __m256i Rare256(__m256i x) {
    return _mm256_or_si256(_mm256_or_si256(InRange256(x, 0xC0, 0xC1), InRange256(x, 0xF0, 0xFF)),
                           _mm256_or_si256(_mm256_cmpeq_epi8(x, _mm256_set1_epi8('\xE0')),
                                           _mm256_cmpeq_epi8(x, _mm256_set1_epi8('\xED'))));
}

[[gnu::target("avx2,popcnt")]] std::size_t Utf8BlocksAvx2(const std::uint8_t* p, std::size_t n, std::size_t& valid) {
    std::size_t i = 0;
    std::uint64_t carry = 0;
    for (; i + 64 + 3 <= n; i += 64) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
        const std::uint64_t high = Bits256(a, b);
        if ((high | carry) == 0) continue;
        const __m256i rare = _mm256_or_si256(Rare256(a), Rare256(b));
        if (!_mm256_testz_si256(rare, rare)) break;
        const __m256i below_c0 = _mm256_set1_epi8('\xC0'), above_df = _mm256_set1_epi8('\xDF');
        const std::uint64_t cont = Bits256(_mm256_cmpgt_epi8(below_c0, a), _mm256_cmpgt_epi8(below_c0, b));
        const std::uint64_t lead3 = high & Bits256(_mm256_cmpgt_epi8(a, above_df), _mm256_cmpgt_epi8(b, above_df));
        const std::uint64_t lead2 = high & ~cont & ~lead3;
        if ((carry | lead2 << 1 | lead3 << 1 | lead3 << 2) != cont) break;
        valid += static_cast<std::size_t>(__builtin_popcountll(high & ~cont));
        carry = lead2 >> 63 | lead3 >> 63 | lead3 >> 62;
    }
    return BlocksEnd(p, i, carry, valid);
}
#endif

// How far valid UTF-8 from p (a character boundary) goes by in blocks of 64 bytes that hold
// ASCII, two-byte characters and three-byte ones led by E1 to EF but ED, where a character
// is valid when its continuation bytes are where its lead wants them. Ends on a character
// boundary, its characters counted into valid; 0 where there is no such block.
std::size_t Utf8Blocks(const std::uint8_t* p, std::size_t n, std::size_t& valid) {
#if defined(__x86_64__) || defined(__i386__)
    if (BestSimd() == Simd::kAvx2) return Utf8BlocksAvx2(p, n, valid);
#endif
#if defined(__SSE2__)
    std::size_t i = 0;
    std::uint64_t carry = 0;  // the bytes at the start of this block that continue the last one's
    for (; i + 64 + 3 <= n; i += 64) {
        Block64 b;
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) b.v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16 * k));
        const std::uint64_t high = Mask64(b, [](__m128i x) { return x; });
        if ((high | carry) == 0) continue;
        // Overlong and surrogate leads (C0, C1, E0, ED), four-byte forms and bad bytes are
        // left to the walk.
        __m128i rare = _mm_setzero_si128();
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
            const __m128i x = b.v[k];
            rare = _mm_or_si128(rare, _mm_or_si128(_mm_or_si128(InRange(x, 0xC0, 0xC1), InRange(x, 0xF0, 0xFF)),
                                                   _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('\xE0')),
                                                                _mm_cmpeq_epi8(x, _mm_set1_epi8('\xED')))));
        }
        if (_mm_movemask_epi8(rare) != 0) break;
        // Signed, continuation bytes are those below C0, and the high bytes from E0 lead three.
        const std::uint64_t cont = Mask64(b, [](__m128i x) { return _mm_cmplt_epi8(x, _mm_set1_epi8('\xC0')); });
        const std::uint64_t lead3 =
            high & Mask64(b, [](__m128i x) { return _mm_cmpgt_epi8(x, _mm_set1_epi8('\xDF')); });
        const std::uint64_t lead2 = high & ~cont & ~lead3;
        if ((carry | lead2 << 1 | lead3 << 1 | lead3 << 2) != cont) break;
        valid += Popcount(high & ~cont);
        carry = lead2 >> 63 | lead3 >> 63 | lead3 >> 62;
    }
    return BlocksEnd(p, i, carry, valid);
#else
    (void)p;
    (void)n;
    (void)valid;
    return 0;
#endif
}

// The walk of CountBadRuns over UTF-8 from where in_bad and runs stand, with valid text gone
// by in blocks where it can and by three-byte characters checked in place. The walk takes a
// block's worth after each stop of the blocks, then they are tried again: a manual page with
// one μ a quarter in had the rest of its megabyte walked one character at a time (a third
// of its run). Returns where it stopped: the end, a sequence cut off at the end when not
// complete, or (with give_up) where the bad runs are past the tolerance whatever follows.
std::size_t WalkUtf8(std::string_view bytes, bool complete, bool give_up, Runs& runs, bool& in_bad) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const std::size_t passed = Utf8Blocks(p + i, n - i, runs.valid);
        if (passed != 0) in_bad = false;
        i += passed;
        for (const std::size_t until = std::min(n, i + 64); i < until;) {
            // Without blocks (off x86), ASCII eight bytes at a time.
            if (n - i >= 8) {
                std::uint64_t w;
                std::memcpy(&w, p + i, 8);
                if ((w & 0x8080808080808080ull) == 0) {
                    in_bad = false;
                    i += 8;
                    continue;
                }
            }
            if (p[i] < 0x80) {
                in_bad = false;
                ++i;
                continue;
            }
            if (n - i >= 3 && (p[i] & 0xF0) == 0xE0 && IsContinuation(p[i + 2]) &&
                p[i + 1] >= (p[i] == 0xE0 ? 0xA0 : 0x80) && p[i + 1] <= (p[i] == 0xED ? 0x9F : 0xBF)) {
                in_bad = false;
                ++runs.valid;
                i += 3;
                continue;
            }
            const Decoded d = DecodeUtf8Char(p + i, n - i, complete);
            if (d.status == DecodeStatus::kIncomplete) return i;
            if (d.status == DecodeStatus::kBad) {
                if (!in_bad) {
                    ++runs.bad;
                    if (give_up && runs.bad * kUtf8ValidPerBad > runs.valid + (n - i)) return i;
                }
                in_bad = true;
            } else {
                in_bad = false;
                ++runs.valid;
            }
            i += d.length;
        }
    }
    return i;
}

Runs CountUtf8(std::string_view bytes, bool complete) {
    Runs runs;
    bool in_bad = false;
    WalkUtf8(bytes, complete, true, runs, in_bad);
    return runs;
}

}  // namespace

void Utf8Count::Add(std::string_view bytes) {
    Runs runs{bad_, valid_};
    // A sequence cut off at the end of the last bytes, with the few that settle it.
    if (!cut_.empty()) {
        const std::size_t had = cut_.size();
        cut_.append(bytes.substr(0, 4 - had));
        const std::size_t walked = WalkUtf8(cut_, false, false, runs, in_bad_);
        if (walked < had) {
            cut_.erase(0, walked);  // still cut off: bytes was that short
            bad_ = runs.bad;
            valid_ = runs.valid;
            return;
        }
        bytes.remove_prefix(walked - had);
        cut_.clear();
    }
    cut_.assign(bytes.substr(WalkUtf8(bytes, false, false, runs, in_bad_)));
    bad_ = runs.bad;
    valid_ = runs.valid;
}

bool Utf8Count::Qualifies(bool complete) const {
    Runs runs{bad_, valid_};
    bool in_bad = in_bad_;
    WalkUtf8(cut_, complete, false, runs, in_bad);
    return runs.Qualifies(kUtf8ValidPerBad);
}

bool Utf8Count::CannotQualify() const {
    // Past what the rest of a window could make up for, with room for those still to come.
    return bad_ * kUtf8ValidPerBad > valid_ + StreamDetector::kWindow / 2;
}

namespace {

// How Japanese a two-byte character looks, by its JIS X 0208 row (1-94, or more for the rows
// code page 932 adds): kana count most, then level-1 kanji, then symbols and level-2 kanji;
// Greek, Cyrillic, box drawing and the vendor rows count against.
int RowScore(unsigned row) {
    if (row == 4 || row == 5) return 12;
    if (row >= 16 && row <= 47) return 8;
    if (row <= 3) return 4;
    if (row >= 48 && row <= 84) return 2;
    return -6;
}
constexpr int kHalfWidthKanaScore = 5;
// A half-width kana of code page 932's single bytes. ｡｢｣､･ (A1-A5) count for nothing: A4 and
// A5 lead every hiragana and katakana of EUC-JP, and half-width text has few of them.
constexpr int HalfWidthByteScore(std::uint8_t b) { return b <= 0xA5 ? 0 : kHalfWidthKanaScore; }

// A reading of the bytes in EUC-JP or code page 932: bad runs, valid multi-byte
// characters and how Japanese its characters look.
struct Reading : Runs {
    long score = 0;
    long Plausibility() const { return score - 20 * static_cast<long>(bad); }
};

Reading ReadEucJp(std::string_view bytes, bool complete) {
    Reading r;
    long score = 0;
    static_cast<Runs&>(r) = CountBadRuns(bytes, complete, kEucJpValidPerBad, DecodeEucJpChar, [&](std::uint8_t lead) {
        score += lead == 0x8E ? kHalfWidthKanaScore : RowScore(lead - 0xA0u);
    });
    r.score = score;
    return r;
}

Reading ReadCp932(std::string_view bytes, bool complete) {
    const internal::Cp932Tables& t = internal::Cp932();
    Reading r;
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t n = bytes.size();
    bool in_bad = false;
    auto bad = [&] {
        if (!in_bad) ++r.bad;
        in_bad = true;
    };
    bool after_ss2_like = false;
    for (std::size_t i = 0; i < n;) {
        const std::uint8_t b = p[i];
        const char16_t c = t.single[b];
        if (c != internal::Cp932Tables::kLead) {
            if (c == internal::Cp932Tables::kNoChar) {
                bad();
            } else {
                in_bad = false;
                if (b >= 0xA1 && b <= 0xDF) {
                    ++r.valid;
                    r.score += HalfWidthByteScore(b);
                }
            }
            after_ss2_like = false;
            ++i;
            continue;
        }
        if (i + 1 >= n) {
            if (complete) bad();
            break;
        }
        const std::uint8_t trail = p[i + 1];
        if (t.pair[b << 8 | trail] == internal::Cp932Tables::kNoChar) {
            bad();
            after_ss2_like = false;
            ++i;
            continue;
        }
        in_bad = false;
        ++r.valid;
        // Lead 8E with a trail A1-DF is how EUC-JP writes a half-width kana: one such kanji
        // is common, a run of them is half-width kana in EUC-JP.
        const bool ss2_like = b == 0x8E && trail >= 0xA1 && trail <= 0xDF;
        if (!(ss2_like && after_ss2_like)) {
            const auto jis = internal::SjisToJis(static_cast<std::uint16_t>(b << 8 | trail));
            r.score += RowScore(jis ? (*jis >> 8) - 0x20u : 95u);
        }
        after_ss2_like = ss2_like;
        i += 2;
    }
    return r;
}

}  // namespace

std::optional<ByteOrderMark> FindByteOrderMark(std::string_view bytes) {
    for (const Mark& m : kMarks)
        if (bytes.starts_with(m.bytes)) return ByteOrderMark{m.encoding, m.bytes.size()};
    return std::nullopt;
}

bool CouldBecomeByteOrderMark(std::string_view bytes) {
    for (const Mark& m : kMarks)
        if (bytes.size() < m.bytes.size() && m.bytes.starts_with(bytes)) return true;
    return false;
}

// What a text that begins as HTML does declares in its <meta>, as a page says what it is
// written in; nothing for a label of an encoding read elsewhere (windows-1252).
std::optional<Encoding> DeclaredByHtml(std::string_view bytes) {
    if (!LooksLikeHtml(bytes)) return std::nullopt;
    const auto label = CharsetOfMeta(bytes);
    if (!label) return std::nullopt;
    const PageEncoding* e = PageEncodingOf(*label);
    if (e == nullptr || e->reader != Reader::Library) return std::nullopt;
    return e->library;
}

Encoding GuessStreamEncoding(std::string_view head, std::string_view window, bool complete) {
    if (LooksLikeHtml(head)) {
        std::string start(head.substr(0, kMetaScanBytes));
        start.append(window.substr(0, kMetaScanBytes - start.size()));
        if (const auto declared = DeclaredByHtml(start)) return *declared;
    }
    return GuessEncoding(window, complete);
}

std::size_t StreamDetector::PassAscii(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80 && bytes[i] != '\x1B') ++i;
    if (head_.size() < kMetaScanBytes) head_.append(bytes.substr(0, std::min(i, kMetaScanBytes - head_.size())));
    return i;
}

bool StreamDetector::CountDecides(char first) const {
    // Such a window is no HTML either, and GuessEncoding counts it first.
    return static_cast<unsigned char>(first) >= 0x80 && !LooksLikeHtml(head_);
}

std::optional<Encoding> StreamDetector::Judge(std::string_view window, bool final, bool& guessed) const {
    if (window.size() < kWindow && !final) return std::nullopt;
    const bool complete = final && window.size() <= kWindow;
    guessed = !complete;
    return GuessStreamEncoding(head_, window.substr(0, kWindow), complete);
}

Encoding GuessEncoding(std::string_view bytes, bool complete) {
    if (const auto declared = DeclaredByHtml(bytes)) return *declared;
    if (!HasHighByte(bytes)) return LooksLikeIso2022Jp(bytes) ? Encoding::Iso2022Jp : Encoding::Cp932;
    if (CountUtf8(bytes, complete).Qualifies(kUtf8ValidPerBad)) return Encoding::Utf8;
    // Code page 932 is the answer whatever it reads as, unless EUC-JP qualifies.
    const Reading euc = ReadEucJp(bytes, complete);
    if (!euc.Qualifies(kEucJpValidPerBad)) return Encoding::Cp932;
    const Reading cp932 = ReadCp932(bytes, complete);
    return !cp932.Qualifies(kEucJpValidPerBad) || euc.Plausibility() > cp932.Plausibility() ? Encoding::EucJp
                                                                                            : Encoding::Cp932;
}

Detected DetectEncoding(std::string_view bytes) {
    if (const auto mark = FindByteOrderMark(bytes)) return {mark->encoding, mark->size};
    return {GuessEncoding(bytes), 0};
}

DecodedText DecodeTextCounting(std::string_view bytes, Detected detected) {
    bytes.remove_prefix(std::min(detected.mark_size, bytes.size()));
    DecodedText out{{}, 0};
    switch (detected.encoding) {
        case Encoding::Cp932:
            out.text = DecodeCp932(bytes);
            // Code page 932 has no form of U+FFFD: every one is a bad byte.
            out.bad_bytes = static_cast<std::size_t>(std::count(out.text.begin(), out.text.end(), kReplacement));
            return out;
        case Encoding::Utf8: {
            Utf8Decoder decoder;
            DecodeInto(decoder, bytes, true, out.text, &out.bad_bytes);
            return out;
        }
        case Encoding::Utf16LE:
        case Encoding::Utf16BE:
            out.text = DecodeUtf16(bytes, detected.encoding == Encoding::Utf16BE);
            out.bad_bytes = bytes.size() % 2;
            return out;
        case Encoding::EucJp: out.text = DecodeEucJp(bytes, &out.bad_bytes); return out;
        case Encoding::Iso2022Jp: out.text = DecodeIso2022Jp(bytes, &out.bad_bytes); return out;
    }
    throw std::invalid_argument("cannot decode " + std::string(EncodingName(detected.encoding)));
}

std::u16string DecodeText(std::string_view bytes, Detected detected) {
    return DecodeTextCounting(bytes, detected).text;
}

}  // namespace sorina::text
