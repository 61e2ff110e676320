#include "cli/scalar_loops.h"

#include <cstring>
#include <optional>

#include "engine/text/utf.h"

namespace sorina::cli {
namespace {

using text::Decoded;
using text::DecodeStatus;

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

// The byte loops with what they need bound in.
template <Direction kDirection>
struct Loops {
    static Step Cp932Same(const std::uint8_t* in, std::size_t n, bool final, std::uint8_t* o, TextPosition&) {
        return TranslateCp932Bytes(in, n, final, o, Cp932BytesFor(kDirection));
    }
    static Step Utf8Same(const std::uint8_t* in, std::size_t n, bool final, std::uint8_t* o, TextPosition&) {
        return TranslateUtf8Bytes(in, n, final, o, MappingTable(kDirection).data());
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
                    if (final) return Step::BadBytes(i, o, 1);
                    return Step::End(i, o);
                }
                const std::uint16_t form = t.pair[b << 8 | in[i + 1]];
                if (form == 0) return Step::BadBytes(i, o, 1);
                o = PutCp932(form, o);
                i += 2;
                break;
            }
            case Cp932ByteTables::kBad: return Step::BadBytes(i, o, 1);
            case Cp932ByteTables::kVoiceable: {
                // A half-width kana that DE or DF after it joins: at the end of a buffer
                // that is not the last, it waits for the byte that may be its mark.
                if (i + 1 >= n && !final) return Step::End(i, o);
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
    return Step::End(i, o);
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
        if (d.status == DecodeStatus::kIncomplete) break;
        if (d.status == DecodeStatus::kBad) return Step::BadBytes(i, o, d.length);
        std::memcpy(o, in + i, d.length);
        o += d.length;
        i += d.length;
    }
    return Step::End(i, o);
}

LoopFunction ByteLoop(Direction direction, Encoding e) {
    const bool cp932 = e == Encoding::Cp932;
    if (direction == Direction::JtoA) return cp932 ? &Loops<Direction::JtoA>::Cp932Same : &Loops<Direction::JtoA>::Utf8Same;
    return cp932 ? &Loops<Direction::AtoJ>::Cp932Same : &Loops<Direction::AtoJ>::Utf8Same;
}

}  // namespace sorina::cli
