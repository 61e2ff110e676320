/*
 * Carries text from one encoding to another a character at a time: decode to a code point, look it
 * up in the direction's table, encode the result. Translate drives this and looks one character
 * past a kana, since a voicing mark there may join it into a single output character. The
 * ISO-2022-JP character sets last between calls, in in_mode_ for reading and iso_out_ for writing,
 * so buffers must be passed in order and WriteEnd called after the last. No output size is passed
 * in, so the caller must leave enough room for what is written.
 */
#include "cli/general_path.h"

#include <cstring>
#include <optional>

#include "engine/text/cp932.h"
#include "engine/text/cp932_tables.h"
#include "engine/text/eucjp.h"
#include "engine/text/iso2022jp.h"
#include "engine/text/utf.h"

namespace sorina::cli {
namespace {

using text::Decoded;
using text::internal::Cp932;
using text::internal::Cp932Tables;
using Mode = text::Iso2022JpDecoder::Mode;

Decoded DecodeCp932(const std::uint8_t* p, std::size_t n, bool final) {
    return text::internal::DecodeCp932Char(Cp932(), p, n, final);
}

// Writes the high byte first: form 0x8160 with two_bytes set gives 81 60. Without two_bytes only
// the low byte goes out.
std::uint8_t* PutForm(std::uint16_t form, bool two_bytes, std::uint8_t* o) {
    if (two_bytes) *o++ = static_cast<std::uint8_t>(form >> 8);
    *o++ = static_cast<std::uint8_t>(form);
    return o;
}

}  // namespace

// A character above U+FFFF counts as kept, so it is not noted as a loss; Encode then refuses it as
// having no form.
bool Cp932KeepsChar(char32_t c) { return c > 0xFFFF || text::Cp932RoundTrips(static_cast<char16_t>(c)); }

GeneralPath::GeneralPath(Direction direction, Encoding from, Encoding to)
    : map_(MappingTable(direction).data()), from_(from), to_(to) {}

Decoded GeneralPath::Decode(const std::uint8_t* in, std::size_t n, bool final, Mode& mode) {
    switch (from_) {
        case Encoding::Utf8: return text::DecodeUtf8Char(in, n, final);
        case Encoding::Utf16LE: return text::DecodeUtf16Char<false>(in, n, final);
        case Encoding::Utf16BE: return text::DecodeUtf16Char<true>(in, n, final);
        case Encoding::Cp932: return DecodeCp932(in, n, final);
        case Encoding::EucJp: return text::DecodeEucJpChar(in, n, final);
        case Encoding::Iso2022Jp: return text::DecodeIso2022JpChar(in, n, final, mode);
    }
    // Reached only if from_ holds none of the values above; a length of -1 reports one bad byte.
    return {0, -1};
}

std::uint8_t* GeneralPath::Encode(char32_t c, std::uint8_t* o) {
    switch (to_) {
        case Encoding::Utf8: return text::EncodeUtf8Char(c, o);
        case Encoding::Utf16LE: return text::EncodeUtf16Char<false>(c, o);
        case Encoding::Utf16BE: return text::EncodeUtf16Char<true>(c, o);
        case Encoding::Cp932: {
            // The table is indexed by 16-bit characters, so this check must come before the
            // lookup.
            if (c > 0xFFFF) return nullptr;
            const std::uint16_t form = Cp932().encode[c];
            if (form == Cp932Tables::kUnmapped) return nullptr;
            return PutForm(form, form >= 0x100, o);
        }
        case Encoding::EucJp: {
            if (c > 0xFFFF) return nullptr;
            const std::optional<std::uint16_t> form = text::EucJpEncode(static_cast<char16_t>(c));
            if (form) return PutForm(*form, *form >= 0x100, o);
            const std::optional<std::uint16_t> supplementary = text::EucJp0212Encode(static_cast<char16_t>(c));
            if (!supplementary) return nullptr;
            *o++ = 0x8F;
            // The JIS X 0212 form follows the prefix 8F, three bytes in all. The prefix is written
            // only once a form is found, so a refused character leaves the output untouched.
            return PutForm(*supplementary, true, o);
        }
        case Encoding::Iso2022Jp: {
            if (c > 0xFFFF) return nullptr;
            scratch_.clear();
            // A line ends in ASCII, as mail readers expect and the text library writes it.
            if (c == '\r' || c == '\n') iso_out_.Finish(scratch_);
            if (!iso_out_.EncodeChar(static_cast<char16_t>(c), scratch_)) return nullptr;
            // The encoder appends any escape sequence and the character to scratch_, which is
            // copied only after it has accepted the character.
            std::memcpy(o, scratch_.data(), scratch_.size());
            return o + scratch_.size();
        }
    }
    return nullptr;
}

Step GeneralPath::Translate(const std::uint8_t* in, std::size_t n, bool final, std::uint8_t* o, TextPosition& pos,
                            RoundTripLosses* losses, bool stop_at_losses) {
    const bool watch = losses != nullptr && to_ == Encoding::Cp932;
    std::size_t i = 0;
    while (i < n) {
        const Decoded d = Decode(in + i, n - i, final, in_mode_);
        // A sequence cut off by the end of the buffer stays unread: the result is kEnd with fewer
        // than n bytes consumed, and the caller must pass the rest again with more input.
        if (d.len == 0) break;
        if (d.len < 0) return {i, o, Step::Stop::kBadBytes, static_cast<std::uint32_t>(-d.len)};
        // An escape sequence has already changed in_mode_ inside Decode; it yields no output and
        // does not count as a column.
        if (d.cp == text::kIso2022JpEscape && from_ == Encoding::Iso2022Jp) {
            i += static_cast<std::size_t>(d.len);
            continue;
        }
        char32_t cp = d.cp < 0x10000 ? map_[d.cp] : d.cp;
        std::size_t len = static_cast<std::size_t>(d.len);
        std::uint64_t columns = 1;
        // The test and the pairing below use the character as read, not its mapped form in cp.
        if (d.cp < 0x10000 && TakesVoicingMark(static_cast<char16_t>(d.cp))) {
            // The character after a kana may be the mark that joins it (ｶﾞ is ガ): wait for it
            // whole. In ISO-2022-JP one escape sequence may stand between them (ｶ ESC ( I ﾞ);
            // a second is taken for no mark, so that at most kMaxIncomplete bytes wait.
            Mode mode = in_mode_;
            // The look-ahead moves j and the copy in mode only, so if the pair does not join, the
            // main loop reads the same bytes again in the set they were written in.
            std::size_t j = i + len;
            Decoded mark{0, 0};
            for (int k = 0; k < 2 && j < n; ++k) {
                if (k == 1 && in[j] == 0x1B) {
                    mark = {0, -1};
                    break;
                }
                mark = Decode(in + j, n - j, final, mode);
                if (from_ != Encoding::Iso2022Jp || mark.len <= 0 || mark.cp != text::kIso2022JpEscape) break;
                j += static_cast<std::size_t>(mark.len);
                mark = {0, 0};
            }
            // Nothing of the kana has been consumed or written yet, so the next call starts at it
            // again. At the final buffer no mark can follow, and the kana goes out alone.
            if (mark.len == 0 && !final) break;
            const std::optional<char16_t> voiced =
                mark.len > 0 && mark.cp < 0x10000
                    ? VoicedKana(static_cast<char16_t>(d.cp), static_cast<char16_t>(mark.cp))
                    : std::nullopt;
            if (voiced) {
                cp = map_[*voiced];
                // Covers the kana, an escape sequence if one stood between, and the mark. Two
                // characters were read, so the column moves by two.
                len = j - i + static_cast<std::size_t>(mark.len);
                columns = 2;
                in_mode_ = mode;
            } else if (mark.len > 0 && mark.cp < 0x10000 &&
                       KeepsPairAsWritten(static_cast<char16_t>(d.cp), static_cast<char16_t>(mark.cp))) {
                cp = d.cp;  // the mark, read next, follows it as written
            }
        }
        // Tested on the mapped character, before Encode, so that stopping here leaves both o and
        // the encoder's state as they were.
        if (watch && !Cp932KeepsChar(cp)) {
            if (stop_at_losses) return {i, o, Step::Stop::kUnencodable, static_cast<std::uint32_t>(cp)};
            losses->Note(cp, pos);
        }
        std::uint8_t* next = Encode(cp, o);
        if (next == nullptr) return {i, o, Step::Stop::kUnencodable, static_cast<std::uint32_t>(cp)};
        o = next;
        i += len;
        if (cp == '\n') {
            ++pos.line;
            pos.column = 0;
        } else {
            pos.column += columns;
        }
    }
    return {i, o, Step::Stop::kEnd, 0};
}

// A character without a form writes nothing, and out comes back unchanged.
std::uint8_t* GeneralPath::WriteChar(char32_t c, std::uint8_t* out) {
    std::uint8_t* end = Encode(c, out);
    return end != nullptr ? end : out;
}

std::uint8_t* GeneralPath::WriteEnd(std::uint8_t* out) {
    if (to_ != Encoding::Iso2022Jp) return out;
    // Finish may change the state of iso_out_ as well as append bytes, so this belongs after the
    // last character written.
    scratch_.clear();
    iso_out_.Finish(scratch_);
    std::memcpy(out, scratch_.data(), scratch_.size());
    return out + scratch_.size();
}

}  // namespace sorina::cli
