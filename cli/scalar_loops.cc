#include "cli/scalar_loops.h"

#include <cstring>
#include <optional>

#include "engine/text/cp932_tables.h"
#include "engine/text/eucjp.h"
#include "engine/text/utf.h"

namespace sorina::cli {
namespace {

using text::Decoded;
using text::internal::Cp932;
using text::internal::Cp932Tables;

// The UTF-8 loop writes a changed character as three bytes (MappedOnlyWithinThreeByteForms).

// The decoders and encoders of the generic loop: each encoder writes cp and returns the
// end, or nullptr when the output has no form for it.
struct Utf8Decoder {
    static Decoded Decode(const std::uint8_t* p, std::size_t n, bool final) {
        return text::DecodeUtf8Char(p, n, final);
    }
};

struct Utf8Encoder {
    static constexpr bool kAsciiRuns = true;  // ASCII is its own bytes
    static std::uint8_t* Encode(char32_t cp, std::uint8_t* o) { return text::EncodeUtf8Char(cp, o); }
};

// The tables held in a local static: the guard of its first use is a load the loop keeps
// predicted, where a call to Cp932() for every character cost some 7% of the loop.
struct Cp932Decoder {
    static Decoded Decode(const std::uint8_t* p, std::size_t n, bool final) {
        static const Cp932Tables& tables = Cp932();
        return text::internal::DecodeCp932Char(tables, p, n, final);
    }
};

// EUC-JP's two-byte characters looked up here, the rest (half-width kana, JIS X 0212, bad
// bytes) by the text library's decoder. Its ASCII goes eight bytes at a time into UTF-8.
struct EucJpDecoder {
    static constexpr bool kAsciiRuns = true;
    static Decoded Decode(const std::uint8_t* p, std::size_t n, bool final) {
        static const text::internal::Jis0208Table& jis0208 = text::internal::Jis0208();
        const std::uint8_t b = p[0];
        if (b < 0x80) return {b, 1};
        if (n >= 2 && b >= 0xA1 && b != 0xFF && p[1] >= 0xA1 && p[1] != 0xFF) {
            const char16_t c = jis0208.chars[(b << 8 | p[1]) & 0x7F7F];
            if (c != Cp932Tables::kNoChar) return {c, 2};
        }
        return text::DecodeEucJpChar(p, n, final);
    }
};

template <typename Decoder>
concept HasAsciiRuns = Decoder::kAsciiRuns;

template <bool kBigEndian>
struct Utf16Decoder {
    static Decoded Decode(const std::uint8_t* p, std::size_t n, bool final) {
        return text::DecodeUtf16Char<kBigEndian>(p, n, final);
    }
};

template <bool kBigEndian>
struct Utf16Encoder {
    static std::uint8_t* Encode(char32_t cp, std::uint8_t* o) { return text::EncodeUtf16Char<kBigEndian>(cp, o); }
};

struct Cp932Encoder {
    static std::uint8_t* Encode(char32_t cp, std::uint8_t* o) {
        if (cp > 0xFFFF) return nullptr;
        static const Cp932Tables& tables = Cp932();
        const std::uint16_t code = tables.encode[cp];
        if (code == Cp932Tables::kUnmapped) return nullptr;
        if (code >= 0x100) *o++ = static_cast<std::uint8_t>(code >> 8);
        *o++ = static_cast<std::uint8_t>(code);
        return o;
    }
};

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// Copies the eight bytes at in[i] when all are ASCII, and moves on past them.
inline bool CopyEightAscii(const std::uint8_t* in, std::size_t n, std::size_t& i, std::uint8_t*& o) {
    if (n - i < 8) return false;
    std::uint64_t w;
    std::memcpy(&w, in + i, 8);
    if ((w & kHighBits) != 0) return false;
    std::memcpy(o, &w, 8);
    o += 8;
    i += 8;
    return true;
}

// Any pair of encodings, one character at a time: decode, map, encode. A voicing mark
// rewrites the output of the kana before it when it joins it; looking back from the rare
// mark rather than ahead from every kana keeps the loop free of a branch that kana and
// kanji would mix up. A kana the last character of a buffer that is not the last waits for
// the next, which may begin with its mark.
template <typename Decoder, typename Encoder, bool kTrackPosition>
Step TranslateGeneric(const std::uint8_t* in, std::size_t n, bool final, std::uint8_t* o, TextPosition& pos,
                      const char16_t* map) {
    std::size_t i = 0;
    // The last character written: where its input and output begin, and what it was.
    std::size_t last_i = 0;
    std::uint8_t* last_o = o;
    char32_t last = 0;
    while (i < n) {
        if constexpr (HasAsciiRuns<Decoder> && HasAsciiRuns<Encoder> && !kTrackPosition) {
            if (CopyEightAscii(in, n, i, o)) {
                last = 0;  // no kana for a mark to join
                continue;
            }
        }
        const Decoded d = Decoder::Decode(in + i, n - i, final);
        if (d.len == 0) break;
        if (d.len < 0) return {i, o, Step::Stop::kBadBytes, static_cast<std::uint32_t>(-d.len)};
        if (d.cp < 0x10000 && IsVoicingMark(static_cast<char16_t>(d.cp)) && last < 0x10000) [[unlikely]] {
            const std::optional<char16_t> voiced = VoicedKana(static_cast<char16_t>(last), static_cast<char16_t>(d.cp));
            if (voiced) {
                const std::uint32_t cp = map[*voiced];
                std::uint8_t* next = Encoder::Encode(cp, last_o);
                if (next == nullptr) {
                    if constexpr (kTrackPosition) --pos.column;
                    return {last_i, last_o, Step::Stop::kUnencodable, cp};
                }
                o = next;
                i += static_cast<std::size_t>(d.len);
                last = 0;  // a second mark joins nothing
                if constexpr (kTrackPosition) ++pos.column;
                continue;
            }
            if (KeepsPairAsWritten(static_cast<char16_t>(last), static_cast<char16_t>(d.cp))) {
                // The kana goes back to its own form; the mark follows it below.
                std::uint8_t* kept = Encoder::Encode(last, last_o);
                if (kept == nullptr) {
                    if constexpr (kTrackPosition) --pos.column;
                    return {last_i, last_o, Step::Stop::kUnencodable, static_cast<std::uint32_t>(last)};
                }
                o = kept;
            }
        }
        const std::uint32_t cp = d.cp < 0x10000 ? map[d.cp] : d.cp;
        std::uint8_t* next = Encoder::Encode(cp, o);
        if (next == nullptr) return {i, o, Step::Stop::kUnencodable, cp};
        last_i = i;
        last_o = o;
        last = d.cp;
        o = next;
        i += static_cast<std::size_t>(d.len);
        if constexpr (kTrackPosition) {
            if (cp == '\n') {
                ++pos.line;
                pos.column = 0;
            } else {
                ++pos.column;
            }
        }
    }
    if (!final && last < 0x10000 && TakesVoicingMark(static_cast<char16_t>(last))) {
        if constexpr (kTrackPosition) --pos.column;
        return {last_i, last_o, Step::Stop::kEnd, 0};
    }
    return {i, o, Step::Stop::kEnd, 0};
}

inline std::uint8_t* PutCp932(std::uint16_t form, std::uint8_t* o) {
    if (form >= 0x100) {
        o[0] = static_cast<std::uint8_t>(form >> 8);
        o[1] = static_cast<std::uint8_t>(form);
        return o + 2;
    }
    *o = static_cast<std::uint8_t>(form);
    return o + 1;
}


inline char16_t Utf8Three(const std::uint8_t* p) {
    return static_cast<char16_t>((p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu));
}

inline void PutUtf8Three(unsigned c, std::uint8_t* o) {
    o[0] = static_cast<std::uint8_t>(0xE0 | c >> 12);
    o[1] = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
    o[2] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
}

// Where a UTF-8 buffer that is not the last must end so that a kana at its end, which a
// voicing mark may join, is read with the bytes after it: before that kana when only the
// start of such a mark (EF BE, E3 82) or nothing follows it.
std::size_t KeepKanaForItsMark(const std::uint8_t* in, std::size_t n) {
    for (std::size_t tail = 0; tail <= 2 && tail + 3 <= n; ++tail) {
        const std::uint8_t* k = in + n - tail - 3;
        if ((k[0] & 0xF0) != 0xE0 || !text::IsContinuation(k[1]) || !text::IsContinuation(k[2])) continue;
        const char16_t c = Utf8Three(k);
        if (!TakesVoicingMark(c)) return n;
        const std::uint8_t start[2] = {static_cast<std::uint8_t>(c >= 0xFF66 ? 0xEF : 0xE3),
                                       static_cast<std::uint8_t>(c >= 0xFF66 ? 0xBE : 0x82)};
        return std::memcmp(k + 3, start, tail) == 0 ? n - tail - 3 : n;
    }
    return n;
}

// The chosen loop, with what it needs bound in; one per (direction, from, to).
template <Direction kDirection>
struct Loops {
    static const char16_t* Map() { return MappingTable(kDirection).data(); }

    static Step Cp932Same(const std::uint8_t* in, std::size_t n, bool final, std::uint8_t* o, TextPosition&) {
        return TranslateCp932Bytes(in, n, final, o, Cp932BytesFor(kDirection));
    }
    static Step Utf8Same(const std::uint8_t* in, std::size_t n, bool final, std::uint8_t* o, TextPosition&) {
        return TranslateUtf8Bytes(in, n, final, o, Map());
    }
    template <typename Decoder, typename Encoder, bool kTrack>
    static Step Generic(const std::uint8_t* in, std::size_t n, bool final, std::uint8_t* o, TextPosition& pos) {
        return TranslateGeneric<Decoder, Encoder, kTrack>(in, n, final, o, pos, Map());
    }
    template <typename Decoder>
    static LoopFunction To(Encoding to) {
        switch (to) {
            // Only an output that can refuse a character needs to know where it stands.
            case Encoding::Cp932: return &Generic<Decoder, Cp932Encoder, true>;
            case Encoding::Utf8: return &Generic<Decoder, Utf8Encoder, false>;
            case Encoding::Utf16LE: return &Generic<Decoder, Utf16Encoder<false>, false>;
            case Encoding::Utf16BE: return &Generic<Decoder, Utf16Encoder<true>, false>;
            // These take the general path, which keeps the state of their escape sequences.
            case Encoding::EucJp:
            case Encoding::Iso2022Jp: break;
        }
        return nullptr;
    }
    static LoopFunction Choose(Encoding from, Encoding to) {
        if (from == to && from == Encoding::Cp932) return &Cp932Same;
        if (from == to && from == Encoding::Utf8) return &Utf8Same;
        switch (from) {
            case Encoding::Cp932: return To<Cp932Decoder>(to);
            case Encoding::Utf8: return To<Utf8Decoder>(to);
            case Encoding::Utf16LE: return To<Utf16Decoder<false>>(to);
            case Encoding::Utf16BE: return To<Utf16Decoder<true>>(to);
            case Encoding::EucJp:
                // Into code page 932 the general path watches what reads back as another.
                if (to == Encoding::Utf8 || to == Encoding::Utf16LE || to == Encoding::Utf16BE)
                    return To<EucJpDecoder>(to);
                break;
            case Encoding::Iso2022Jp: break;
        }
        return nullptr;
    }
};

}  // namespace

Step TranslateCp932Bytes(const std::uint8_t* in, std::size_t n, bool final, std::uint8_t* o, const Cp932ByteTables& t) {
    std::size_t i = 0;
    while (i < n) {
        // Runs of ASCII go eight at a time; code page 932 leaves every ASCII byte alone.
        if (CopyEightAscii(in, n, i, o)) continue;
        const std::uint8_t b = in[i];
        switch (t.kind[b]) {
            case Cp932ByteTables::kSingle:
                o = PutCp932(t.single[b], o);
                ++i;
                break;
            case Cp932ByteTables::kLead: {
                if (i + 1 >= n) {
                    if (final) return {i, o, Step::Stop::kBadBytes, 1};
                    return {i, o, Step::Stop::kEnd, 0};
                }
                const std::uint16_t form = t.pair[b << 8 | in[i + 1]];
                if (form == 0) return {i, o, Step::Stop::kBadBytes, 1};
                o = PutCp932(form, o);
                i += 2;
                break;
            }
            case Cp932ByteTables::kBad: return {i, o, Step::Stop::kBadBytes, 1};
            case Cp932ByteTables::kVoiceable: {
                // A half-width kana that DE or DF after it joins: at the end of a buffer
                // that is not the last, it waits for the byte that may be its mark.
                if (i + 1 >= n && !final) return {i, o, Step::Stop::kEnd, 0};
                const unsigned mark = i + 1 < n ? in[i + 1] - 0xDEu : 2u;
                const std::uint16_t form = mark < 2u ? t.voiced[mark][b] : 0;
                if (form == Cp932ByteTables::kKeptAsWritten) {
                    o[0] = b;
                    o[1] = in[i + 1];
                    o += 2;
                    i += 2;
                } else if (form != 0) {
                    o = PutCp932(form, o);
                    i += 2;
                } else {
                    o = PutCp932(t.single[b], o);
                    ++i;
                }
                break;
            }
        }
    }
    return {i, o, Step::Stop::kEnd, 0};
}

Step TranslateUtf8Bytes(const std::uint8_t* in, std::size_t n, bool final, std::uint8_t* o, const char16_t* map) {
    // Characters are read up to n, so that one before a kana kept back is not taken for an
    // incomplete one; they end before that kana, whose first byte continues none.
    const std::size_t stop = final ? n : KeepKanaForItsMark(in, n);
    std::size_t i = 0;
    while (i < stop) {
        const std::uint8_t b = in[i];
        if (b < 0x80) {
            if (CopyEightAscii(in, n, i, o)) continue;
            *o++ = b;
            ++i;
            continue;
        }
        if ((b & 0xF0) == 0xE0 && n - i >= 3) {
            const std::uint8_t b1 = in[i + 1], b2 = in[i + 2];
            const bool valid = text::IsContinuation(b1) && text::IsContinuation(b2) && (b != 0xE0 || b1 >= 0xA0) &&
                               (b != 0xED || b1 < 0xA0);
            if (valid) {
                const unsigned cp = (b & 0x0Fu) << 12 | (b1 & 0x3Fu) << 6 | (b2 & 0x3Fu);
                // A voicing mark rewrites the kana just written when it joins it. A kana
                // before i was read in this call (KeepKanaForItsMark), and a three-byte
                // character ending at i - 1 begins at i - 3.
                if (IsVoicingMark(static_cast<char16_t>(cp)) && i >= 3 && (in[i - 3] & 0xF0) == 0xE0) [[unlikely]] {
                    const std::optional<char16_t> voiced = VoicedKana(Utf8Three(in + i - 3), static_cast<char16_t>(cp));
                    if (voiced) {
                        PutUtf8Three(map[*voiced], o - 3);
                        i += 3;
                        continue;
                    }
                    if (KeepsPairAsWritten(Utf8Three(in + i - 3), static_cast<char16_t>(cp)))
                        std::memcpy(o - 3, in + i - 3, 3);
                }
                // Written from the table's answer whether or not it changed: the same bytes
                // for a character left alone, and no branch that kana and kanji would mix up.
                const unsigned m = map[cp];
                o[0] = static_cast<std::uint8_t>(0xE0 | m >> 12);
                o[1] = static_cast<std::uint8_t>(0x80 | ((m >> 6) & 0x3F));
                o[2] = static_cast<std::uint8_t>(0x80 | (m & 0x3F));
                o += 3;
                i += 3;
                continue;
            }
        }
        const Decoded d = text::DecodeUtf8Char(in + i, n - i, final);
        if (d.len == 0) break;
        if (d.len < 0) return {i, o, Step::Stop::kBadBytes, static_cast<std::uint32_t>(-d.len)};
        std::memcpy(o, in + i, static_cast<std::size_t>(d.len));
        o += d.len;
        i += static_cast<std::size_t>(d.len);
    }
    return {i, o, Step::Stop::kEnd, 0};
}

LoopFunction ScalarLoop(Direction direction, Encoding from, Encoding to) {
    return direction == Direction::JtoA ? Loops<Direction::JtoA>::Choose(from, to)
                                        : Loops<Direction::AtoJ>::Choose(from, to);
}

}  // namespace sorina::cli
