// The encodings text comes in, their byte-order marks, and the rule that tells which one a
// text is written in. The window's file commands, sorina-tr and the web page decoder all
// decide by these functions.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sorina::text {

enum class Encoding { Cp932, EucJp, Utf8, Utf16LE, Utf16BE, Iso2022Jp };

// Each encoding's names, all in one table: the one messages use; those sorina-tr's command
// line takes, in any case (the first leads in its list, the rest are what iconv, Python and
// browsers call the same bytes); and the labels of the Encoding Standard that web pages
// declare it by (a page that says "utf-16" is read as UTF-16LE, as browsers read it).
struct EncodingNames {
    Encoding encoding;
    std::string_view message;
    std::array<std::string_view, 6> command_line;  // unused ones are empty
    std::string_view page_labels;                  // lower case, one blank between them
};

inline constexpr std::array<EncodingNames, 6> kEncodingNames{{
    {Encoding::Utf8, "UTF-8", {"utf-8", "utf8"},
     "unicode-1-1-utf-8 unicode11utf8 unicode20utf8 utf-8 utf8 x-unicode20utf8"},
    {Encoding::Cp932, "code page 932", {"cp932", "sjis", "shift_jis", "shift-jis", "windows-31j", "ms932"},
     "csshiftjis ms932 ms_kanji shift-jis shift_jis sjis windows-31j x-sjis"},
    {Encoding::EucJp, "EUC-JP", {"euc-jp", "eucjp"}, "cseucpkdfmtjapanese euc-jp x-euc-jp"},
    {Encoding::Iso2022Jp, "ISO-2022-JP", {"iso-2022-jp", "iso2022jp", "jis"}, "csiso2022jp iso-2022-jp"},
    {Encoding::Utf16LE, "UTF-16LE", {"utf-16le", "utf16le"},
     "csunicode iso-10646-ucs-2 ucs-2 unicode unicodefeff utf-16 utf-16le"},
    {Encoding::Utf16BE, "UTF-16BE", {"utf-16be", "utf16be"}, "unicodefffe utf-16be"},
}};

constexpr const EncodingNames& NamesOf(Encoding e) {
    for (const EncodingNames& names : kEncodingNames)
        if (names.encoding == e) return names;
    return kEncodingNames[0];
}

// "code page 932", "EUC-JP", "UTF-8", "UTF-16LE", "UTF-16BE", "ISO-2022-JP": for messages.
constexpr std::string_view EncodingName(Encoding e) { return NamesOf(e).message; }

struct ByteOrderMark {
    Encoding encoding;
    std::size_t size;  // in bytes
};

// The mark bytes start with: EF BB BF (UTF-8), FF FE (UTF-16LE) or FE FF (UTF-16BE).
std::optional<ByteOrderMark> FindByteOrderMark(std::string_view bytes);

// Whether bytes, too short to hold a whole mark, could still grow into one.
bool CouldBecomeByteOrderMark(std::string_view bytes);

// The rule for text without a mark, in this order:
//  - for a text that begins as HTML does (LooksLikeHtml), the encoding its <meta> declares
//    (CharsetOfMeta, the web page decoder's prescan), when it is one of these;
//  - ISO-2022-JP when every byte is 7-bit and one of its escape sequences (ESC $ B, ESC $ @,
//    ESC ( B, ESC ( J, ESC ( I) is there;
//  - UTF-8 when it holds a byte above 7F and few bad sequences: with v valid multi-byte
//    sequences and b bad ones, b * 8 <= v, a bad one being a run of bytes that do not decode
//    (a line of Japanese with a stray byte is UTF-8; code page 932 and EUC-JP text has a bad
//    run for every few sequences that happen to be valid UTF-8);
//  - else EUC-JP when its reading has at most one bad run in a thousand valid multi-byte
//    characters and either code page 932's has more or EUC-JP's text scores
//    higher as Japanese (kana most, then JIS level-1 kanji; symbols, level-2 kanji and
//    half-width kana less; Greek, Cyrillic, box drawing and vendor rows against; each bad
//    run costs), code page 932 when even;
//  - else, and for pure ASCII too, code page 932.
// With complete false the bytes are the start of a longer text: a sequence or escape cut off
// at their end counts as neither valid nor bad. A streamed text is judged by its first
// stretch, a whole buffer by all of it; both by this one rule.
Encoding GuessEncoding(std::string_view bytes, bool complete = true);

// The rule for a stream whose leading ASCII has gone on already: head is that ASCII (its
// first kMetaScanBytes are enough), window the stretch from the first other byte on. An
// HTML head's <meta> decides as in GuessEncoding, else the window by the rule.
Encoding GuessStreamEncoding(std::string_view head, std::string_view window, bool complete);

// The phases of judging a stream's encoding as its bytes come, which sorina-tr's stream and
// its kanji reading pass both go through (each holding the bytes its own way): a byte-order
// mark at the start; else the leading ASCII, which reads alike in every encoding but UTF-16
// and goes on before the decision, its start kept for an HTML file's <meta>; then a window
// from the first other byte, judged by GuessStreamEncoding.
class StreamDetector {
public:
    // How much of the stream from its first byte that is not ASCII decides.
    static constexpr std::size_t kWindow = std::size_t{1} << 20;
    // The longest byte-order mark, UTF-8's.
    static constexpr std::size_t kLongestMark = 3;

    // Whether the first bytes of the stream (all of it so far) must wait for more before a
    // byte-order mark is told from none.
    static bool WaitsForMark(std::string_view first, bool final) {
        return !final && CouldBecomeByteOrderMark(first);
    }
    // How many bytes at the start of bytes, the stream's next while only ASCII came before,
    // can go on before the decision: ASCII up to the first other byte or ESC, which may begin
    // ISO-2022-JP's escape sequences. Notes them for the <meta> of an HTML file.
    std::size_t PassAscii(std::string_view bytes);
    // The encoding of the window, the stream from the first byte PassAscii did not pass, once
    // it is kWindow long or the stream has ended (final); nullopt while more is needed. guessed
    // tells that it was judged from its window alone, the stream going on past it.
    std::optional<Encoding> Judge(std::string_view window, bool final, bool& guessed) const;

    // Whether the window that begins with the byte first is read as UTF-8 when Utf8Count's
    // count of it qualifies: the leading ASCII is no HTML and the window begins above 7F.
    bool CountDecides(char first) const;

private:
    std::string head_;  // the leading ASCII, up to kMetaScanBytes of it
};

// UTF-8's count of the rule, taken over a window that comes in pieces: for an input that can
// be read again from where its window begins (a file), which then need not hold the window.
class Utf8Count {
public:
    // The next bytes of the window.
    void Add(std::string_view bytes);
    // Whether the count qualifies the window as UTF-8, complete as GuessEncoding has it.
    bool Qualifies(bool complete) const;
    // Whether no more bytes of a window could make it qualify.
    bool CannotQualify() const;

private:
    std::size_t bad_ = 0, valid_ = 0;
    bool in_bad_ = false;
    std::string cut_;  // a sequence cut off at the end of the bytes so far
};

struct Detected {
    Encoding encoding;
    std::size_t mark_size;  // the byte-order mark's bytes to skip; 0 when there is none
};

// A whole text: its byte-order mark, else GuessEncoding.
Detected DetectEncoding(std::string_view bytes);

// The text of bytes read as detected, its mark (detected.mark_size bytes) left out: bad
// bytes become U+FFFD.
std::u16string DecodeText(std::string_view bytes, Detected detected);

struct DecodedText {
    std::u16string text;
    std::size_t bad_bytes;  // bytes that did not decode, each run made U+FFFD
};
DecodedText DecodeTextCounting(std::string_view bytes, Detected detected);

}  // namespace sorina::text
