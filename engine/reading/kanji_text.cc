#include "engine/reading/kanji_text.h"

#include <cstdint>

#include "engine/text/utf.h"

namespace sorina::reading {
namespace {

// A cut falls after these: the sentence and clause ends, and a space.
bool EndsClause(char32_t c) { return c == U'。' || c == U'！' || c == U'？' || c == U'、' || c == U' ' || c == 0x3000; }

// A katakana letter as its hiragana; anything else as it stands.
void AppendAsHiragana(std::string& out, char32_t c, std::string_view bytes) {
    if (c >= 0x30A1 && c <= 0x30F6) {
        std::uint8_t buf[4];
        const std::uint8_t* end = text::EncodeUtf8Char(c - 0x60, buf);
        out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(end - buf));
    } else {
        out.append(bytes);
    }
}

}  // namespace

bool HasKanji(std::string_view utf8) {
    // Every kanji begins with a byte of E3 or above, which is never the continuation of
    // another character: the bytes below it are passed without decoding.
    const auto* p = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const std::size_t n = utf8.size();
    for (std::size_t i = 0; i < n;) {
        if (p[i] < 0xE3) {
            ++i;
            continue;
        }
        // Kana and the CJK marks (E3 81-8F): passed whole; of E3 80, only 々 〆 〇 are kanji.
        if (p[i] == 0xE3 && i + 2 < n && p[i + 1] >= 0x81 && p[i + 1] <= 0x8F && (p[i + 2] & 0xC0) == 0x80) {
            i += 3;
            continue;
        }
        const text::Decoded d = text::DecodeUtf8Char(p + i, n - i, true);
        if (d.ok() && IsKanji(d.cp)) return true;
        i += d.length;
    }
    return false;
}

std::size_t CountKanji(std::string_view utf8) {
    std::size_t n = 0;
    ForEachChar(utf8, [&](char32_t c, std::size_t, std::size_t) {
        n += IsKanji(c);
        return true;
    });
    return n;
}

std::string ToHiragana(std::string_view katakana) {
    std::string out;
    out.reserve(katakana.size());
    ForEachChar(katakana, [&](char32_t c, std::size_t i, std::size_t len) {
        AppendAsHiragana(out, c, katakana.substr(i, len));
        return true;
    });
    return out;
}

std::optional<std::string> ReadingInHiragana(std::string_view katakana) {
    if (katakana.empty()) return std::nullopt;
    // Checked and written in one pass: it runs for every kanji word.
    std::string out;
    out.reserve(katakana.size());
    bool kana = true;
    ForEachChar(katakana, [&](char32_t c, std::size_t i, std::size_t len) {
        kana = (c >= 0x30A1 && c <= 0x30FA) || c == 0x30FC || (c >= 0x3041 && c <= 0x3096);
        if (!kana) return false;
        AppendAsHiragana(out, c, katakana.substr(i, len));
        return true;
    });
    if (!kana) return std::nullopt;
    return out;
}

std::size_t TrimmedEnd(std::string_view utf8) {
    std::size_t end = utf8.size();
    while (end > 0) {
        const auto b = static_cast<std::uint8_t>(utf8[end - 1]);
        // Bytes of a multi-byte character are 0x80 or more, so this cannot cut into one.
        if (b <= 0x20) {
            --end;
        } else if (end >= 3 && utf8.substr(end - 3, 3) == "\xE3\x80\x80") {  // U+3000
            end -= 3;
        } else {
            break;
        }
    }
    return end;
}

std::size_t FirstUnitLength(std::string_view line) {
    // The trailing white space stays with the unit, so the result can exceed the limit: 8192
    // letters and 4 blanks give 8196.
    if (TrimmedEnd(line) <= kMaxUnitBytes) return line.size();
    std::size_t cut = 0, fit = 0;
    ForEachChar(line, [&](char32_t c, std::size_t i, std::size_t len) {
        // The end of the character counts, not its start: a 、 at byte 8190 ends at 8193 and is
        // left for the next unit.
        if (i + len > kMaxUnitBytes) return false;
        fit = i + len;
        if (EndsClause(c)) cut = i + len;
        return true;
    });
    // A first character longer than the limit cannot happen: characters are at most 4 bytes.
    return cut != 0 ? cut : fit;
}

// For a prefix of whole characters, added text cannot move the trimmed end back, and the cut
// depends only on characters ending within the limit, which the prefix already holds.
bool FirstUnitSettled(std::string_view prefix) { return TrimmedEnd(prefix) > kMaxUnitBytes; }

namespace {

bool IsHiragana(char32_t c) { return c >= 0x3041 && c <= 0x309F; }
bool IsBlank(char32_t c) { return c == U' ' || c == U'\t' || c == 0x3000; }

}  // namespace

std::size_t LeadingBlanks(std::string_view utf8) {
    std::size_t n = 0;
    ForEachChar(utf8, [&](char32_t c, std::size_t at, std::size_t len) {
        if (!IsBlank(c)) return false;
        n = at + len;
        return true;
    });
    return n;
}

std::string_view WrapHead(std::string_view next_line) {
    const std::size_t from = LeadingBlanks(next_line);
    std::size_t end = from, chars = 0;
    ForEachChar(next_line.substr(from), [&](char32_t c, std::size_t at, std::size_t len) {
        if (chars == 4 || !(IsKanji(c) || IsHiragana(c))) return false;
        ++chars;
        end = from + at + len;
        return true;
    });
    return next_line.substr(from, end - from);
}

bool RunsOn(std::string_view unit, std::string_view head) {
    if (head.empty() || unit.empty() || TrimmedEnd(unit) != unit.size()) return false;
    char32_t last = 0, first = 0;
    std::size_t columns = 0;
    ForEachChar(unit, [&](char32_t c, std::size_t, std::size_t) {
        columns = c == U'\t' ? (columns / 8 + 1) * 8 : columns + (c < 0x80 ? 1 : 2);
        last = c;
    });
    ForEachChar(head, [&](char32_t c, std::size_t, std::size_t) {
        first = c;
        return false;
    });
    return columns >= kWrappedColumns && (IsKanji(last) || IsHiragana(last)) && (IsKanji(last) || IsKanji(first));
}

}  // namespace sorina::reading
