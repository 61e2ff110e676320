#include "engine/result_page.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/run.h"
#include "engine/text/cp932.h"
#include "engine/text/html.h"
#include "engine/textfile.h"

namespace sorina {

namespace {
// The page shows each line of the source and the result as a line of its own.
constexpr std::string_view kLineBreak = "<br>\r\n";
}  // namespace

std::u16string_view FooterAddress() { return SORINA_FOOTER_URL; }

std::u16string ResultPageTemplate() {
    const std::u16string_view address = FooterAddress();
    std::u16string footer = u"by rumak　URL： <a href=\"";
    footer += address;
    footer += u"\">";
    footer += address;
    footer += u"</a>";

    const std::u16string_view lines[] = {
        u"<HTML>",
        u"<HEAD>",
        u"<TITLE>whichへの翻訳結果</TITLE>",
        u"<STYLE><!--",
        u"body{font-size:14px;}",
        u"table{border-style:solid;font-size:14px;}",
        u"th{border-style:solid;background:#F9F9F9;}",
        u"td{border-style:solid;border-color:#E5EAEC;}",
        u"--></STYLE>",
        u"</HEAD>",
        u"<BODY BGCOLOR=\"#FFFFFF\">",
        u"<B>whichへの翻訳結果</B>",
        u"<HR SIZE=\"2\" COLOR=\"#3778FF\">",
        u"<TABLE border=\"1\">",
        u"<TR><TH>tps：</TH><TD>tops</TD></TR>",
        u"<TR><TH>bm：</TH><TD>bottoms</TD></TR></TABLE>",
        u"<br>",
        u"<FONT SIZE=\"2\" COLOR=\"#D1D3D9\">翻訳所要時間：<B>tis</B>秒<br>",
        u"文字数：<B>sts</B>文字</FONT>",
        u"<HR SIZE=\"2\" COLOR=\"#3778FF\">",
        footer,
        u"</BODY>",
        u"</HTML>",
    };
    static_assert(std::size(lines) == 23);
    std::u16string page;
    for (std::size_t i = 0; i < std::size(lines); ++i) {
        if (i > 0) page += u"\r\n";
        page += lines[i];
    }
    return page;
}

std::string ResultPagePath(WindowAccess& window) { return window.AppFolder() + std::string(kResultPageName); }

namespace {

// A piece of the page being filled. Only template pieces are searched for placeholders, so
// nothing a replacement put in (nor the footer address) is ever replaced again.
struct Piece {
    enum Kind { Template, Inserted, InsertedWithBreaks };
    std::u16string_view text;
    Kind kind;
};

void Replace(std::vector<Piece>& pieces, std::u16string_view placeholder, std::u16string_view with, Piece::Kind kind) {
    if (placeholder.empty()) return;  // a footer address built empty: nothing to protect
    std::vector<Piece> out;
    out.reserve(pieces.size() + 4);
    for (const Piece& p : pieces) {
        if (p.kind != Piece::Template) {
            out.push_back(p);
            continue;
        }
        std::size_t from = 0;
        for (std::size_t at; (at = p.text.find(placeholder, from)) != std::u16string_view::npos;) {
            out.push_back({p.text.substr(from, at - from), Piece::Template});
            out.push_back({with, kind});
            from = at + placeholder.size();
        }
        out.push_back({p.text.substr(from), Piece::Template});
    }
    pieces = std::move(out);
}

std::u16string Decimal(std::int32_t v) {
    const std::string s = std::to_string(v);
    return {s.begin(), s.end()};
}

// The template's pieces with the direction's labels and the given texts put in.
std::vector<Piece> FillTemplate(std::u16string_view page_template, bool atoj, std::u16string_view source,
                                std::u16string_view result, std::u16string_view elapsed,
                                std::u16string_view count_text) {
    const std::u16string_view which = atoj ? u"ソリナ語から日本語" : u"日本語からソリナ語";
    const std::u16string_view from_label = atoj ? u"ソリナ語" : u"日本語";
    const std::u16string_view to_label = atoj ? u"日本語" : u"ソリナ語";

    std::vector<Piece> pieces{{page_template, Piece::Template}};
    Replace(pieces, FooterAddress(), FooterAddress(), Piece::Inserted);
    Replace(pieces, u"which", which, Piece::Inserted);
    Replace(pieces, u"tps", from_label, Piece::Inserted);
    Replace(pieces, u"tops", source, Piece::InsertedWithBreaks);
    Replace(pieces, u"bm", to_label, Piece::Inserted);
    Replace(pieces, u"bottoms", result, Piece::InsertedWithBreaks);
    Replace(pieces, u"tis", elapsed, Piece::Inserted);
    Replace(pieces, u"sts", count_text, Piece::Inserted);
    return pieces;
}

}  // namespace

void WriteResultPage(WindowAccess& window, std::u16string_view result, std::string_view direction,
                     std::u16string_view elapsed, std::int32_t count) {
    const std::u16string page_template = window.PageTemplate();
    const std::u16string_view source = window.SourceText();
    const std::u16string count_text = Decimal(count);
    const std::vector<Piece> pieces =
        FillTemplate(page_template, direction == kDirectionAtoJ, source, result, elapsed, count_text);

    // The file is opened here, before any event runs: a window closed meanwhile deletes it, and
    // nothing written afterwards shows up again under its name.
    Cp932FileWriter file(ResultPagePath(window));

    // A long page is written by a second thread while this one lets the window's events run;
    // a long result is encoded by a third meanwhile. A write can wait on the disk for tens of
    // milliseconds, which the window would otherwise wait too.
    // A build without threads (the browser's, which runs the whole run in a worker) writes in one piece.
#ifdef SORINA_NO_THREADS
    constexpr std::size_t kParallelFrom = SIZE_MAX;
#else
    constexpr std::size_t kParallelFrom = 1 << 20;
#endif
    const bool long_page = source.size() + result.size() >= kParallelFrom;
    const bool result_shown = std::any_of(pieces.begin(), pieces.end(), [&](const Piece& p) {
        return p.kind == Piece::InsertedWithBreaks && p.text.data() == result.data();
    });
    std::atomic<bool> stop{false};
    struct Stopped {};
    const std::function<void()> stop_here = [&stop] {
        if (stop) throw Stopped{};
    };
    auto write_page = [&] {
        std::future<std::string> encoded_result;
        if (result_shown && result.size() >= kParallelFrom)
            encoded_result = std::async(std::launch::async, [result] {
                std::string bytes;
                text::AppendCp932(result, bytes, kLineBreak, text::Cp932Changed::kCharRef);
                return bytes;
            });
        std::string result_bytes;
        for (const Piece& p : pieces) {
            if (p.kind == Piece::InsertedWithBreaks && encoded_result.valid() && p.text.data() == result.data()) {
                if (result_bytes.empty()) result_bytes = encoded_result.get();
                constexpr std::size_t kBytesPerWrite = 2 << 20;
                for (std::size_t at = 0; at < result_bytes.size(); at += kBytesPerWrite) {
                    stop_here();
                    file.WriteEncoded(std::string_view(result_bytes).substr(at, kBytesPerWrite));
                }
            } else if (p.kind == Piece::InsertedWithBreaks) {
                file.Write(p.text, kLineBreak, stop_here);
            } else {
                file.Write(p.text);
            }
        }
        file.Write(u"\r\n");
        file.Close();
    };
    if (!long_page) {
        write_page();
    } else {
        EventPump pump(window);
        std::future<void> writing = std::async(std::launch::async, write_page);
        try {
            pump.Until(writing);
        } catch (...) {
            // The window is closing: the writer stops at its next piece; what it leaves is gone
            // with the file's name.
            stop = true;
            writing.wait();
            throw;
        }
        writing.get();
    }

    window.SetTitle(kPlainTitle);
    window.Beep();
}

namespace {

// Every element a browser's parser or renderer knows, current and obsolete: only a name
// outside it is an element that shows nothing of its own.
bool IsKnownElement(std::string_view name) {
    static constexpr std::string_view kKnown[] = {
        "a", "abbr", "acronym", "address", "applet", "area", "article", "aside", "audio", "b", "base", "basefont",
        "bdi", "bdo", "bgsound", "big", "blink", "blockquote", "body", "br", "button", "canvas", "caption",
        "center", "cite", "code", "col", "colgroup", "data", "datalist", "dd", "del", "details", "dfn", "dialog",
        "dir", "div", "dl", "dt", "em", "embed", "fencedframe", "fieldset", "figcaption", "figure", "font",
        "footer", "form", "frame", "frameset", "h1", "h2", "h3", "h4", "h5", "h6", "head", "header", "hgroup",
        "hr", "html", "i", "iframe", "ilayer", "image", "img", "input", "ins", "isindex", "kbd", "keygen",
        "label", "layer", "legend", "li", "link", "listing", "main", "map", "mark", "marquee", "math", "menu",
        "menuitem", "meta", "meter", "multicol", "nav", "nextid", "nobr", "noembed", "noframes", "nolayer",
        "noscript", "object", "ol", "optgroup", "option", "output", "p", "param", "permission", "picture",
        "plaintext", "portal", "pre", "progress", "q", "rb", "rp", "rt", "rtc", "ruby", "s", "samp", "script",
        "search", "section", "select", "selectedcontent", "slot", "small", "source", "spacer", "span",
        "strike", "strong", "style", "sub", "summary", "sup", "svg", "table", "tbody", "td", "template",
        "textarea", "tfoot", "th", "thead", "time", "title", "tr", "track", "tt", "u", "ul", "var", "video",
        "wbr", "xmp",
    };
    return std::find(std::begin(kKnown), std::end(kKnown), name) != std::end(kKnown);
}

// Whether an attribute can make an element show, hide, take focus or text, or speak another
// language. Most do nothing without a value, as in "<https://www.gnu.org/software/id>",
// whose "attributes" are the parts of the address; these do even empty.
bool ShowsSomething(const std::string& attribute, bool has_value) {
    static constexpr std::string_view kEvenEmpty[] = {
        "hidden", "inert", "autofocus", "contenteditable", "popover", "lang", "xml:lang",
    };
    static constexpr std::string_view kWithValue[] = {
        "style", "class", "id", "dir", "title", "tabindex", "draggable", "slot", "is", "part", "exportparts",
        "accesskey", "translate", "spellcheck", "nonce", "autocapitalize", "writingsuggestions",
    };
    const auto in = [&](const auto& names) {
        return std::find(std::begin(names), std::end(names), attribute) != std::end(names);
    };
    return attribute.starts_with("on") || in(kEvenEmpty) || (has_value && in(kWithValue));
}

// The start tag at `at` ("<" and a letter), read as a browser's tokenizer reads it: its name
// up to a space, "/" or ">", then attributes with or without values, quoted or not, up to
// the ">" that ends it. Gives its length when it is a tag of an element no browser knows
// with no attribute that could make it show ("<file>", "<host name>",
// "<https://www.gnu.org/software/>"), else 0, also when the page ends inside it.
std::size_t StrayTagLength(std::string_view page, std::size_t at) {
    std::size_t i = at + 1;
    while (i < page.size() && !text::IsHtmlSpace(page[i]) && page[i] != '/' && page[i] != '>') ++i;
    if (IsKnownElement(text::AsciiLower(page.substr(at + 1, i - at - 1)))) return 0;
    text::HtmlAttribute attribute;
    while (text::NextHtmlAttribute(page, i, attribute))
        if (ShowsSomething(attribute.name, !attribute.value.empty())) return 0;
    return i < page.size() ? i + 1 - at : 0;  // at its ">", or the page ends inside it
}

// A "<template>", "<script>" or "<title>" at `lt` that no end tag of its name follows anywhere
// in the page: nothing after it is ever shown (a template's content, a script's or a
// title's text), and nothing after it can change what came before. Gives the end of the
// tag, or 0.
std::size_t EndOfWhatShows(std::string_view page, std::size_t lt) {
    for (const std::string_view name : {"template", "script", "title"}) {
        const std::size_t end = lt + name.size() + 2;
        if (end > page.size() || text::AsciiLower(page.substr(lt + 1, name.size())) != name || page[end - 1] != '>')
            continue;
        for (std::size_t close = page.find("</", end); close != std::string_view::npos;
             close = page.find("</", close + 2))
            if (text::AsciiLower(page.substr(close + 2, name.size())) == name) return 0;
        return end;
    }
    return 0;
}

// Where a cell's text ends: where the page's own markup goes on, or where nothing more of
// the page shows.
struct CellEnd {
    std::size_t at;  // npos when the text holds other markup
    bool page_shown_to_here;
};

constexpr std::string_view kEmptyComment = "<!---->";
constexpr std::string_view kBreak = "<br>";

// What the view's copy has instead of `length` bytes at `at`: `breaks` line breaks, then
// `with`. An empty comment for a stray tag or between two pieces of a long run of text (length
// 0); line breaks moved to where the parser puts them (see ScanCell).
struct Edit {
    std::size_t at;
    std::size_t length;
    std::string_view with;
    std::size_t breaks = 0;
};
using Comments = std::vector<Edit>;

// A text of one line of a million characters is one text of the page, which the engine lays
// out several times slower than the same text in pieces of a few thousand bytes, and one of
// tens of millions ends its renderer. The pieces, cut by empty comments, are one line as
// before: the engine breaks and shapes the text of a paragraph as a whole, whatever nodes
// hold it. A cut falls only before a character of two bytes, a half-width kana other than
// the sound marks, or a space, letter or digit that no "&" reads as part of a reference:
// never inside a character, a reference (which also holds any character beyond the code
// page, a surrogate pair or a combining mark), between a character and the half-width sound
// mark after it, or between CR and LF.
constexpr std::size_t kLongRunBytes = 8192;
constexpr std::size_t kPieceBytes = 4096;

void CutLongRun(std::string_view page, std::size_t from, std::size_t to, Comments& comments) {
    if (to - from <= kLongRunBytes) return;
    std::size_t piece = from;
    bool in_reference = false;
    for (std::size_t i = from; i < to;) {
        const auto b = static_cast<std::uint8_t>(page[i]);
        const bool lead = text::IsCp932Lead(b);
        const bool alnum = text::IsAsciiLetter(static_cast<char>(b)) || (b >= '0' && b <= '9');
        const bool kana = b >= 0xA1 && b <= 0xDD;  // 0xDE and 0xDF, the sound marks, belong to the kana before
        if (i - piece >= kPieceBytes && to - i >= kPieceBytes / 2 &&
            (lead || kana || (!in_reference && (alnum || b == ' ')))) {
            comments.push_back({i, 0, kEmptyComment});
            piece = i;
        }
        if (lead) {
            in_reference = false;
            i += 2;
            continue;
        }
        in_reference = b == '&' || (in_reference && (alnum || b == '#'));
        ++i;
    }
}

// The parser nests elements at most this deep: one opened deeper goes beside the element
// it would have gone into, and so does a line break, while text still goes into the element
// opened last. A cell's text starts inside html, body, table, tbody, tr and td.
constexpr std::size_t kParserDepth = 512;
constexpr std::size_t kCellDepth = 6;

// A cell's text from `at` up to where `next` follows it. Gives the position of that end, or
// npos when the text holds markup other than line breaks and stray tags, whose places and
// lengths are added to `comments`, with the cuts of its long runs of text. A "<" the parser
// reads as text ("a < b", "<1>") is text. Every stray tag opens an element that stays open,
// so past the parser's depth the text after a line break goes into the element before it,
// ahead of the break: the page shows each stretch of text between two stray tags first and
// its line breaks after it, which the copy does as well.
CellEnd ScanCell(std::string_view page, std::size_t at, std::string_view next, Comments& comments) {
    constexpr CellEnd kOtherMarkup{std::string_view::npos, false};
    std::size_t opened = 0, moved_breaks = 0;
    const auto put_moved_breaks = [&](std::size_t lt) {
        if (moved_breaks != 0) comments.push_back({lt, 0, {}, moved_breaks});
        moved_breaks = 0;
    };
    for (std::size_t run = at;;) {
        const std::size_t lt = page.find('<', at);
        if (lt == std::string_view::npos) return kOtherMarkup;
        if (page.substr(lt).starts_with(next)) {
            CutLongRun(page, run, lt, comments);
            put_moved_breaks(lt);
            return {lt, false};
        }
        const char after = lt + 1 < page.size() ? page[lt + 1] : '\0';
        if (text::AsciiLower(page.substr(lt, 4)) == kBreak) {
            CutLongRun(page, run, lt, comments);
            if (kCellDepth + opened > kParserDepth) {
                comments.push_back({lt, kBreak.size(), {}});
                ++moved_breaks;
            }
            at = run = lt + 4;
        } else if (const std::size_t end = EndOfWhatShows(page, lt)) {
            CutLongRun(page, run, lt, comments);
            put_moved_breaks(lt);
            return {end, true};
        } else if (text::IsAsciiLetter(after)) {
            const std::size_t length = StrayTagLength(page, lt);
            if (length == 0) return kOtherMarkup;
            CutLongRun(page, run, lt, comments);
            put_moved_breaks(lt);
            comments.push_back({lt, length, kEmptyComment});
            ++opened;
            at = run = lt + length;
        } else if (after == '/' || after == '!' || after == '?') {
            return kOtherMarkup;  // an end tag, a comment or a declaration
        } else {
            at = lt + 1;
        }
    }
}


// A cell's lines as the long-cells script reads them: the text between two line breaks, its
// width in em by the script's estimate (full-width characters one em, the rest by their
// shape) and its widest piece that cannot break (the engine may break after a space, "/",
// "-" or "?", and around any kana or kanji).
struct CellLine {
    double em = 0, unbroken = 0, piece = 0;
    char32_t script = 0;  // a letter of the script of the line's last letter, 0 if none
};

// A letter of the script the shaper gives `c`, or 0 for a character of no script of its own
// (digits, spaces, punctuation, marks), which takes the script of the letters before it.
char32_t ScriptLetter(char32_t c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) ||
        (c >= 0xFF21 && c <= 0xFF3A) || (c >= 0xFF41 && c <= 0xFF5A))
        return U'a';
    if ((c >= 0x3041 && c <= 0x3096) || (c >= 0x309D && c <= 0x309F)) return U'\u3042';
    if ((c >= 0x30A1 && c <= 0x30FA) || (c >= 0x30FD && c <= 0x30FF) || (c >= 0xFF66 && c <= 0xFF6F) ||
        (c >= 0xFF71 && c <= 0xFF9D) || (c >= 0x31F0 && c <= 0x31FF))
        return U'\u30A2';
    if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF) ||
        c >= 0x20000 || c == 0x3005 || c == 0x3007)
        return U'\u4E00';
    if (c >= 0xAC00 && c <= 0xD7A3) return U'\uAC00';
    if (c >= 0x391 && c <= 0x3C9) return U'\u03B1';
    if (c >= 0x410 && c <= 0x44F) return U'\u0430';
    return 0;
}

// A block starts a run of text of its own, where a character of no script of its own takes
// the script of the letters after it, not before it as in the cell, which can shape the
// block's first line a pixel or two wider or narrower. So the block says the script of the
// letter before it, which the pane's script puts first in the block as a letter of no size.
void AppendScriptBefore(std::string& out, char32_t letter) {
    if (letter == 0) return;
    char number[32];
    const int n = std::snprintf(number, sizeof number, " data-s=\"&#x%X;\"", static_cast<unsigned>(letter));
    out.append(number, static_cast<std::size_t>(n));
}

// The white space a line break may be followed by, which begins no line of a block.
bool IsLineSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
std::size_t AfterLineSpace(std::string_view text, std::size_t at, std::size_t to) {
    while (at < to && IsLineSpace(text[at])) ++at;
    return at;
}

bool IsWide(char32_t c) { return c >= 0x2E80 && !(c >= 0xFF61 && c <= 0xFF9F); }

double NarrowEm(char32_t c) {
    if (c == ' ' || c == '\t') return 0.3;
    if (c == '\n' || c == '\r') return 0;
    if (c < 0x80) {
        if (std::string_view("ijlI.,:;'|!()[]{}frt1").find(static_cast<char>(c)) != std::string_view::npos) return 0.35;
        if (std::string_view("mwMW@%").find(static_cast<char>(c)) != std::string_view::npos) return 0.9;
        if (c >= 'A' && c <= 'Z') return 0.7;
    }
    return 0.55;
}

void AddCharacter(CellLine& line, char32_t c) {
    if (const char32_t letter = ScriptLetter(c)) line.script = letter;
    if (IsWide(c)) {
        line.em += 1;
        line.piece = 1;
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        line.em += NarrowEm(c);
        line.piece = 0;
        return;
    } else {
        const double em = NarrowEm(c);
        line.em += em;
        line.piece += em;
    }
    line.unbroken = std::max(line.unbroken, line.piece);
    if (c == '/' || c == '-' || c == '?') line.piece = 0;
}

// The character a reference at `at` ("&...;") stands for, roughly: a named one as a narrow
// character, which is all an estimate needs. Gives its length, or 0 when it is no reference.
std::size_t Reference(std::string_view cell, std::size_t at, char32_t& c) {
    std::size_t i = at + 1;
    const bool numeric = i < cell.size() && cell[i] == '#';
    const bool hex = numeric && i + 1 < cell.size() && (cell[i + 1] == 'x' || cell[i + 1] == 'X');
    i += numeric + hex;
    std::uint32_t value = 0;
    const std::size_t digits = i;
    for (; i < cell.size() && i - at < 40; ++i) {
        const char d = cell[i];
        const bool dec = d >= '0' && d <= '9';
        const char lower = static_cast<char>(d | 0x20);
        if (hex && (dec || (lower >= 'a' && lower <= 'f')))
            value = std::min<std::uint32_t>(value * 16 + (dec ? d - '0' : lower - 'a' + 10), 0x110000);
        else if (numeric && !hex && dec)
            value = std::min<std::uint32_t>(value * 10 + (d - '0'), 0x110000);
        else if (!numeric && (text::IsAsciiLetter(d) || dec))
            continue;
        else
            break;
    }
    if (i == digits || i >= cell.size() || cell[i] != ';') return 0;
    c = numeric ? value : U'&';
    return i + 1 - at;
}

constexpr std::size_t kLinesPerBlock = 64;
// A block's end tag names its class as well, which the parser ignores: none is taken for
// one of the text's own.
constexpr std::string_view kBlockEnd = "</div class=\"sorina-lines\">";
constexpr std::string_view kSpanBlockEnd = "</span class=\"sorina-lines\">";
constexpr std::size_t kCellFrom = 20000;  // characters; shorter cells are laid out whole, which is quick
constexpr double kMostly = 0.9;           // of a cell's characters in blocks, or it is left whole
// The lines whose blocks are measured for the cell's width, by each of the two widths: a
// measured block is laid out whole, all its lines, in the hidden row.
constexpr std::size_t kWidest = 4;

// A cell's text in the view's copy (only text, line breaks and empty comments), with its
// lines gathered in blocks of whole lines as the long-cells script would gather them, or
// as it is when the cell is short or its lines are not most of it.
std::string LinesInBlocks(std::string cell) {
    std::vector<CellLine> lines;
    std::vector<std::size_t> line_ends;  // after each line's break
    CellLine line;
    std::size_t length = 0, held = 0, line_length = 0;
    for (std::size_t i = 0; i < cell.size();) {
        const auto b = static_cast<std::uint8_t>(cell[i]);
        char32_t c = b;
        std::size_t size = 1;
        if (b == '<' && text::AsciiLower(std::string_view(cell).substr(i, kBreak.size())) == kBreak) {
            lines.push_back(line);
            line = {};
            held += line_length;
            line_length = 0;
            i += kBreak.size();
            line_ends.push_back(i);
            continue;
        }
        if (b == '<' && std::string_view(cell).substr(i).starts_with(kEmptyComment)) {
            i += kEmptyComment.size();
            continue;
        }
        if (text::IsCp932Lead(b) && i + 1 < cell.size()) {
            c = text::Cp932Pair(b, static_cast<std::uint8_t>(cell[i + 1])).value_or(u'\uFFFD');
            size = 2;
        } else if (b >= 0xA1 && b <= 0xDF) {
            c = 0xFF61 + (b - 0xA1);
        } else if (b == '&') {
            if (const std::size_t n = Reference(cell, i, c)) size = n;
        }
        const std::size_t units = c > 0xFFFF ? 2 : 1;
        for (std::size_t u = 0; u < units; ++u) AddCharacter(line, c);
        line_length += units;
        length += units;
        i += size;
    }
    if (length < kCellFrom || lines.empty() || static_cast<double>(held) < kMostly * static_cast<double>(length))
        return cell;

    // The lines that may be the widest, by either width: their blocks are measured.
    std::vector<std::size_t> by_width(lines.size()), by_piece;
    for (std::size_t k = 0; k < lines.size(); ++k) by_width[k] = k;
    by_piece = by_width;
    const auto top = [&](std::vector<std::size_t>& order, double CellLine::*width) {
        const std::size_t n = std::min(kWidest, order.size());
        std::partial_sort(order.begin(), order.begin() + n, order.end(), [&](std::size_t a, std::size_t b) {
            return lines[a].*width > lines[b].*width || (lines[a].*width == lines[b].*width && a < b);
        });
        order.resize(n);
    };
    top(by_width, &CellLine::em);
    top(by_piece, &CellLine::unbroken);
    std::vector<std::size_t> widest = by_width;
    widest.insert(widest.end(), by_piece.begin(), by_piece.end());
    std::sort(widest.begin(), widest.end());

    // The white space after the last line break goes into the last block, where it begins no
    // line, rather than after it, where it would read as a space.
    const std::size_t tail = AfterLineSpace(cell, line_ends.back(), cell.size());

    std::string out;
    out.reserve(cell.size() + lines.size() * 6 + lines.size() / kLinesPerBlock * 300);
    std::size_t from = 0, w = 0, l = 0;
    char32_t letter = 0;  // of the script before the next line
    char number[32];
    for (std::size_t first = 0; first < lines.size(); first += kLinesPerBlock) {
        const std::size_t last = std::min(first + kLinesPerBlock, lines.size());
        // Inline blocks, a line each: the text read or copied off the page keeps its lines
        // (a block would add a line break of its own), and aligned at the top, a line holds
        // nothing below them. As wide as the cell but asking no width of it, shown or not:
        // the blocks that may hold the widest lines come again in a hidden row that asks it.
        for (; l < first; ++l)
            if (lines[l].script != 0) letter = lines[l].script;
        // Before white space, a letter would make it a space.
        std::size_t text = from;
        while (std::string_view(cell).substr(text).starts_with(kEmptyComment)) text += kEmptyComment.size();
        const bool text_after = text < cell.size() && cell[text] != '<' && !IsLineSpace(cell[text]);
        out.append(
            "<div class=\"sorina-lines\" style=\"display:inline-block;vertical-align:top;width:0;min-width:100%;"
            "content-visibility:auto;contain-intrinsic-width:0px\"");
        if (text_after) AppendScriptBefore(out, letter);
        // Which of its lines: the script lays out those again, not the whole block.
        std::string measured;
        for (; w < widest.size() && widest[w] < last; ++w) {
            const int n = std::snprintf(number, sizeof number, measured.empty() ? "%zu" : " %zu", widest[w] - first);
            measured.append(number, static_cast<std::size_t>(n));
        }
        if (!measured.empty()) out.append(" data-measure=\"").append(measured).append("\"");
        out.append(" data-em=\"");
        for (std::size_t k = first; k < last; ++k) {
            const int n = std::snprintf(number, sizeof number, k == first ? "%.1f" : " %.1f", lines[k].em);
            out.append(number, static_cast<std::size_t>(n));
        }
        out.append("\">");
        // The white space after a block's last line break goes into it too, so that the next
        // block begins with its text (a letter put before white space would make it a space).
        const std::size_t to = last == lines.size() ? tail : AfterLineSpace(cell, line_ends[last - 1], cell.size());
        out.append(cell, from, to - from);
        out.append(kBlockEnd);
        from = to;
    }
    out.append(cell, from);
    return out;
}

// A cell whose text holds markup of its own (known elements, end tags, comments) keeps it in
// the view's copy, and its lines go into blocks only where the parser would build the same
// page around them: the model below follows the browser's parser through the cell's text (in
// the body, inside the cell) as far as it knows how, and tells at every line break which
// element is open there. A run of lines that leaves the same element open after it as before
// it, and touches nothing outside, builds the same elements inside a block as without one.
// Whatever the model does not know ends its reading: the rest of the cell, and of the page,
// is left as written.
constexpr std::size_t kNone = SIZE_MAX;

struct MarkupLine {
    std::size_t end = 0;        // after its line break (and the white space after it, see below)
    std::size_t frame = kNone;  // the element open at the break that a block may be put in, or kNone
    std::size_t depth = 0;      // elements open at the break, the cell counted
    bool in_paragraph = false;  // a paragraph is open: a block goes in as a span, which leaves it open
    bool hazard = false;        // the line does something a block would change
    bool text_after = false;    // text follows (no tag, no white space): a letter may go before it
    std::size_t owner = kNone;  // the least depth of the list that owns an item started on the line
    CellLine width;
};

struct MarkupCell {
    std::vector<MarkupLine> lines;
    std::size_t end = kNone;       // where the page's own markup goes on
    std::size_t shown_to = kNone;  // nothing after it shows, or kNone
    bool read_whole = false;       // the model read the cell to its end
    bool next_cell_as_ever = false;  // else, what it left unread cannot take the next cell along
    bool styles_page = false;      // a style sheet or a styled body: no blocks anywhere
    bool deep = false;             // the model stopped near the parser's depth
    std::size_t characters = 0;    // of the text that shows, roughly
};

bool In(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool IsSpecial(std::string_view n) {
    return In(n, {"address", "applet", "area", "article", "aside", "base", "basefont", "bgsound", "blockquote",
                  "body", "br", "button", "caption", "center", "col", "colgroup", "dd", "details", "dir", "div",
                  "dl", "dt", "embed", "fieldset", "figcaption", "figure", "footer", "form", "frame", "frameset",
                  "h1", "h2", "h3", "h4", "h5", "h6", "head", "header", "hgroup", "hr", "html", "iframe", "img",
                  "input", "keygen", "li", "link", "listing", "main", "marquee", "menu", "meta", "nav",
                  "noembed", "noframes", "noscript", "object", "ol", "p", "param", "plaintext", "pre", "script",
                  "search", "section", "select", "source", "style", "summary", "table", "tbody", "td",
                  "template", "textarea", "tfoot", "th", "thead", "title", "tr", "track", "ul", "wbr", "xmp"});
}
bool IsFormatting(std::string_view n) {
    return In(n, {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u"});
}
bool IsHeading(std::string_view n) { return n.size() == 2 && n[0] == 'h' && n[1] >= '1' && n[1] <= '6'; }
// Start tags that close an open paragraph and open an element of their own.
bool ClosesParagraph(std::string_view n) {
    return In(n, {"address", "article", "aside", "blockquote", "center", "details", "dialog", "dir", "div", "dl",
                  "fieldset", "figcaption", "figure", "footer", "header", "hgroup", "main", "menu", "nav", "ol",
                  "p", "search", "section", "summary", "ul", "pre", "listing"});
}
// Phrasing elements the parser treats as any other element.
bool IsPlainPhrasing(std::string_view n) {
    return In(n, {"abbr", "acronym", "bdi", "bdo", "cite", "data", "del", "dfn", "ins", "kbd", "label", "mark",
                  "output", "q", "samp", "slot", "span", "sub", "sup", "time", "var", "meter", "progress",
                  "map", "menuitem", "spacer", "multicol", "layer", "ilayer", "nolayer", "nextid", "blink",
                  "canvas", "picture", "datalist"});
}
// Elements a block of lines may sit in, open around it: they give it nothing but what it
// inherits (no line of their own, decoration, font size or face). A list's items and a
// details' summary stay out of blocks (see the hazards below).
bool MayHoldBlocks(std::string_view n) {
    return In(n, {"b", "strong", "i", "em", "cite", "dfn", "var", "span", "label", "output", "data", "time", "slot",
                  "font", "div", "center", "blockquote", "section", "article", "aside", "nav", "header",
                  "footer", "main", "address", "hgroup", "figure", "figcaption", "search", "h1", "h2", "h3", "h4",
                  "h5", "h6", "p", "li", "dd", "dt", "ul", "ol", "menu", "dir", "dl", "details"}) ||
           !IsKnownElement(n);
}

// The text's own style sheets apply to the blocks as well, and a block between two elements
// parts them, as selectors see it. A sheet is let be only when nothing in it could tell: its
// selectors name a class or an id in every part (a block has neither), join parts only as
// descendants or children, and ask no place among siblings; its declarations only colour,
// space out (no negative margin), align or hide. A child selector's parent part may not be
// the element a block goes into.
struct Compound {
    std::string type, id;
    std::vector<std::string> classes;
};

struct StyleSheets {
    bool unsafe = false;
    std::vector<Compound> parents;  // the parent parts of child selectors
};

bool SafeDeclarations(std::string_view block) {
    std::size_t from = 0;
    while (from < block.size()) {
        std::size_t end = block.find(';', from);
        if (end == std::string_view::npos) end = block.size();
        const std::string_view declaration = block.substr(from, end - from);
        from = end + 1;
        const std::size_t colon = declaration.find(':');
        std::string name = text::AsciiLower(declaration.substr(0, colon));
        std::erase_if(name, [](char c) { return text::IsHtmlSpace(c); });
        if (name.empty() && colon == std::string_view::npos) continue;
        if (colon == std::string_view::npos) return false;
        std::string value = text::AsciiLower(declaration.substr(colon + 1));
        if (const std::size_t bang = value.find('!'); bang != std::string::npos) value.erase(bang);
        std::erase_if(value, [](char c) { return text::IsHtmlSpace(c); });
        if (value.find('(') != std::string::npos || value.find('\\') != std::string::npos) return false;
        const bool spacing = name.starts_with("margin") || name.starts_with("padding");
        if (spacing && value.find('-') != std::string::npos) return false;
        const bool none = value == "none";
        if (!(spacing || In(name, {"color", "font-weight", "font-style", "text-align", "cursor", "visibility",
                                   "text-transform"}) ||
              (none && In(name, {"float", "clear", "display"}))))
            return false;
    }
    return true;
}

// Reads one selector; false when it could tell a block.
bool ReadSelector(std::string_view selector, StyleSheets& sheets) {
    std::vector<Compound> parts;
    std::vector<char> joins;  // before each part after the first: ' ' or '>'
    std::size_t i = 0;
    const auto name_char = [](char c) {
        return text::IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               static_cast<unsigned char>(c) >= 0x80;
    };
    char join = 0;
    while (i < selector.size()) {
        const char c = selector[i];
        if (text::IsHtmlSpace(c)) {
            if (!parts.empty() && join == 0) join = ' ';
            ++i;
            continue;
        }
        if (c == '>') {
            if (parts.empty()) return false;
            join = '>';
            ++i;
            continue;
        }
        if (c == '+' || c == '~' || c == '(' || c == '[' || c == '*' || c == '|' || c == '\\') return false;
        // A compound: a type, classes, an id, pseudo-classes of state, pseudo-elements.
        Compound part;
        bool named = false;
        while (i < selector.size() && !text::IsHtmlSpace(selector[i]) && selector[i] != '>') {
            const char k = selector[i];
            const bool pseudo = k == ':';
            const bool element = pseudo && i + 1 < selector.size() && selector[i + 1] == ':';
            std::size_t from = i + (k == '.' || k == '#' || pseudo) + element;
            std::size_t to = from;
            while (to < selector.size() && name_char(selector[to])) ++to;
            if (to == from) return false;
            const std::string word = text::AsciiLower(selector.substr(from, to - from));
            if (k == '.') {
                if (word.starts_with("sorina-")) return false;
                part.classes.push_back(std::string(selector.substr(from, to - from)));
                named = true;
            } else if (k == '#') {
                part.id = std::string(selector.substr(from, to - from));
                named = true;
            } else if (element) {
                if (!In(word, {"before", "after", "selection", "marker", "placeholder"})) return false;
            } else if (pseudo) {
                if (!In(word, {"hover", "focus", "active", "visited", "link", "focus-visible", "focus-within"}))
                    return false;
            } else if (name_char(k)) {
                part.type = word;
            } else {
                return false;
            }
            i = to;
        }
        if (!named) return false;
        if (!parts.empty()) joins.push_back(join == 0 ? ' ' : join);
        join = 0;
        parts.push_back(std::move(part));
    }
    if (parts.empty() || join == '>') return false;
    for (std::size_t k = 0; k < joins.size(); ++k)
        if (joins[k] == '>') sheets.parents.push_back(parts[k]);
    return true;
}

// Reads the rules of a sheet (or of an @media rule in it).
bool ReadRules(std::string_view css, StyleSheets& sheets, int depth = 0) {
    if (depth > 4) return false;
    std::size_t i = 0;
    while (i < css.size()) {
        while (i < css.size() && text::IsHtmlSpace(css[i])) ++i;
        if (i >= css.size()) break;
        const std::size_t open = css.find_first_of("{;}", i);
        if (open == std::string_view::npos) return false;
        const std::string_view prelude = css.substr(i, open - i);
        if (css[open] == '}') return false;
        if (css[open] == ';') {
            // @charset or @namespace; an @import could bring any sheet.
            if (!text::AsciiLower(prelude).starts_with("@charset")) return false;
            i = open + 1;
            continue;
        }
        // The block's end, its braces nested.
        std::size_t close = open + 1;
        for (int level = 1; close < css.size() && level > 0; ++close) {
            if (css[close] == '{') ++level;
            if (css[close] == '}') --level;
        }
        if (close > css.size() || css[close - 1] != '}') return false;
        const std::string_view block = css.substr(open + 1, close - open - 2);
        const std::string at = text::AsciiLower(prelude.substr(0, prelude.find_first_of(" \t\r\n(")));
        if (at.starts_with("@")) {
            if (at == "@media") {
                if (!ReadRules(block, sheets, depth + 1)) return false;
            } else if (!In(at, {"@font-face", "@keyframes", "@-webkit-keyframes", "@page"})) {
                return false;
            }
        } else {
            std::size_t from = 0;
            for (std::size_t comma; from <= prelude.size(); from = comma + 1) {
                comma = prelude.find(',', from);
                if (comma == std::string_view::npos) comma = prelude.size();
                if (!ReadSelector(prelude.substr(from, comma - from), sheets)) return false;
            }
            if (block.find('{') != std::string_view::npos || !SafeDeclarations(block)) return false;
        }
        i = close;
    }
    return true;
}

// Every style sheet in the texts from `from` on, as the parser would find them (and any the
// text only looks like holding).
StyleSheets ReadStyleSheets(std::string_view page, std::size_t from) {
    StyleSheets sheets;
    const std::string lower = text::AsciiLower(page.substr(from));
    for (std::size_t at = lower.find("<style"); at != std::string::npos; at = lower.find("<style", at + 6)) {
        const std::size_t gt = lower.find('>', at);
        const std::size_t end = lower.find("</style", at);
        if (gt == std::string::npos || end == std::string::npos || end < gt) {
            sheets.unsafe = true;
            return sheets;
        }
        // Without its comments and the page writer's line breaks (a sheet of several lines holds them).
        const std::string_view sheet = page.substr(from + gt + 1, end - gt - 1);
        std::string css;
        for (std::size_t k = 0; k < sheet.size(); ++k) {
            if (sheet.substr(k, 2) == "/*") {
                const std::size_t e = sheet.find("*/", k + 2);
                if (e == std::string_view::npos) break;
                k = e + 1;
            } else if (sheet[k] == '<' && text::AsciiLower(sheet.substr(k, 4)) == kBreak) {
                css += ' ';
                k += 3;
            } else {
                css += sheet[k];
            }
        }
        if (css.find('<') != std::string::npos || css.find('"') != std::string::npos ||
            css.find('\'') != std::string::npos || !ReadRules(css, sheets)) {
            sheets.unsafe = true;
            return sheets;
        }
    }
    // A style sheet linked as data: is a sheet the page's rules let in, of no telling.
    for (std::size_t at = lower.find("<link"); at != std::string::npos; at = lower.find("<link", at + 5)) {
        const std::size_t gt = lower.find('>', at);
        if (gt == std::string::npos || lower.substr(at, gt - at).find("data:") != std::string::npos) {
            sheets.unsafe = true;
            return sheets;
        }
    }
    return sheets;
}

bool MayMatch(const Compound& part, std::string_view name, const std::vector<std::pair<std::string, std::string>>& attributes) {
    if (!part.type.empty() && part.type != name) return false;
    std::string_view id, classes;
    for (const auto& [n, v] : attributes) {
        if (n == "id") id = v;
        if (n == "class") classes = v;
    }
    if (!part.id.empty() && part.id != id) return false;
    for (const std::string& c : part.classes) {
        bool found = false;
        for (std::size_t at = 0; at < classes.size() && !found;) {
            while (at < classes.size() && text::IsHtmlSpace(classes[at])) ++at;
            std::size_t end = at;
            while (end < classes.size() && !text::IsHtmlSpace(classes[end])) ++end;
            found = classes.substr(at, end - at) == c;
            at = end;
        }
        if (!found) return false;
    }
    return true;
}

class CellReader {
public:
    CellReader(std::string_view page, std::size_t from, std::size_t to, const StyleSheets& sheets, Comments& cuts)
        : page_(page), to_(to), at_(from), start_(from), sheets_(sheets), cuts_(cuts) {
        stack_.push_back({0, "td", {}, true, false, true, true});
    }

    MarkupCell Read() {
        cell_.end = to_;
        while (at_ < to_ && !stopped_) Step();
        cell_.read_whole = !stopped_;
        if (stopped_) cell_.next_cell_as_ever = LeavesTheCellAsEver();
        return std::move(cell_);
    }

private:
    // Where the model stopped (at a depth it does not follow, say), the page's own end of the
    // cell still ends it, and the next cell is a cell as ever: unless an element open there
    // or a tag in the rest of the text could keep the end from ending it (a table, foreign
    // content, raw text, a comment or a tag left open, a table's own parts).
    bool LeavesTheCellAsEver() const {
        for (std::size_t k = 1; k < stack_.size(); ++k)
            if (In(stack_[k].name, {"table", "td", "th", "caption"})) return false;
        if (foreign_ != 0) return false;
        const std::size_t from = cell_.lines.empty() ? start_ : cell_.lines.back().end;
        const std::string rest = text::AsciiLower(page_.substr(from, to_ - from));
        static constexpr std::string_view kBreakers[] = {
            "table", "tbody", "thead", "tfoot", "tr", "td", "th", "caption", "col", "template", "select", "plaintext",
            "textarea", "xmp", "iframe", "noembed", "noframes", "noscript", "style", "script", "title", "frameset",
            "frame", "math", "svg", "body", "html", "head", "form", "object", "applet", "marquee", "option", "optgroup"};
        for (std::size_t lt = rest.find('<'); lt != std::string::npos; lt = rest.find('<', lt + 1)) {
            std::size_t n = lt + 1 + (lt + 1 < rest.size() && rest[lt + 1] == '/');
            if (n < rest.size() && (rest[n] == '!' || rest[n] == '?')) return false;
            std::size_t e = n;
            while (e < rest.size() && text::IsAsciiLetter(rest[e])) ++e;
            if (e == n) continue;
            const std::string_view name = std::string_view(rest).substr(n, e - n);
            if (std::find(std::begin(kBreakers), std::end(kBreakers), name) != std::end(kBreakers)) return false;
            // A tag that the cell's end would be read into, or an attribute's quote left open.
            const std::size_t gt = rest.find('>', e);
            if (gt == std::string::npos) return false;
            const std::string_view inside = std::string_view(rest).substr(e, gt - e);
            if (std::count(inside.begin(), inside.end(), '"') % 2 != 0 ||
                std::count(inside.begin(), inside.end(), '\'') % 2 != 0)
                return false;
        }
        return true;
    }

    using Attributes = std::vector<std::pair<std::string, std::string>>;
    struct Element {
        std::size_t id;
        std::string name;
        Attributes attributes;
        bool holds_blocks;  // may be open around a block
        bool nowrap;        // its lines do not wrap
        bool special;       // in the parser's special category
        bool barrier;       // ends every scope
    };
    struct Tag {
        bool end_tag = false;
        std::string name;
        Attributes attributes;
        std::size_t end = 0;  // after its ">"
    };
    static constexpr std::size_t kMarker = kNone - 1;

    void Stop() { stopped_ = true; }

    // ---- the tokenizer ----
    void Step() {
        const std::size_t lt = page_.find('<', at_);
        const std::size_t text_end = lt == std::string_view::npos || lt > to_ ? to_ : lt;
        if (text_end > at_) {
            Text(at_, text_end);
            at_ = text_end;
            return;
        }
        const char after = lt + 1 < to_ ? page_[lt + 1] : '\0';
        if (text::IsAsciiLetter(after) || (after == '/' && lt + 2 < to_ && text::IsAsciiLetter(page_[lt + 2]))) {
            Tag tag;
            if (!ReadTag(lt, tag)) return Stop();
            at_ = tag.end;
            if (tag.end_tag)
                EndTag(tag);
            else
                StartTag(tag, lt);
        } else if (page_.substr(lt, 4) == "<!--") {
            std::size_t end;
            if (page_.substr(lt + 4, 1) == ">")
                end = lt + 5;
            else if (page_.substr(lt + 4, 2) == "->")
                end = lt + 6;
            else {
                const std::size_t dashes = page_.find("--", lt + 4);
                std::size_t close = kNone;
                for (std::size_t d = dashes; d != std::string_view::npos && d + 2 < to_; d = page_.find("--", d + 1)) {
                    if (page_[d + 2] == '>') { close = d + 3; break; }
                    if (page_.substr(d + 2, 2) == "!>") { close = d + 4; break; }
                }
                end = close;
            }
            if (end == kNone || end > to_) return Stop();
            at_ = end;
        } else if (after == '!' || after == '?' || after == '/') {
            // A declaration, a processing instruction, "</>" or an end tag of no name: nothing
            // that shows, up to the next ">".
            const std::size_t gt = page_.find('>', lt + 2);
            if (gt == std::string_view::npos || gt >= to_) return Stop();
            at_ = gt + 1;
        } else {
            Text(lt, lt + 1);
            at_ = lt + 1;
        }
    }

    bool ReadTag(std::size_t lt, Tag& tag) {
        tag.end_tag = page_[lt + 1] == '/';
        std::size_t i = lt + 1 + tag.end_tag;
        const std::size_t name_from = i;
        while (i < to_ && !text::IsHtmlSpace(page_[i]) && page_[i] != '/' && page_[i] != '>') ++i;
        tag.name = text::AsciiLower(page_.substr(name_from, i - name_from));
        text::HtmlAttribute attribute;
        const std::string_view cell = page_.substr(0, to_);
        while (text::NextHtmlAttribute(cell, i, attribute)) {
            const bool seen = std::any_of(tag.attributes.begin(), tag.attributes.end(),
                                          [&](const auto& a) { return a.first == attribute.name; });
            if (!seen) tag.attributes.emplace_back(attribute.name, std::string(attribute.value));
        }
        if (i >= to_) return false;
        tag.end = i + 1;
        return true;
    }

    // ---- text and the lines' widths ----
    void Text(std::size_t from, std::size_t to) {
        Reconstruct();
        CutLongRun(page_, from, to, cuts_);
        for (std::size_t i = from; i < to;) {
            const auto b = static_cast<std::uint8_t>(page_[i]);
            char32_t c = b;
            std::size_t size = 1;
            if (text::IsCp932Lead(b) && i + 1 < to) {
                c = text::Cp932Pair(b, static_cast<std::uint8_t>(page_[i + 1])).value_or(u'\uFFFD');
                size = 2;
            } else if (b >= 0xA1 && b <= 0xDF) {
                c = 0xFF61 + (b - 0xA1);
            } else if (b == '&') {
                if (const std::size_t n = Reference(page_.substr(0, to), i, c)) size = n;
            }
            AddCharacter(line_.width, c);
            if (c != '\r' && c != '\n') ++cell_.characters;
            i += size;
        }
        if (nowrap_ != 0) line_.width.unbroken = std::max(line_.width.unbroken, line_.width.em);
    }
    void Wide(double em) {
        line_.width.em += em;
        line_.width.piece += em;
        line_.width.unbroken = std::max(line_.width.unbroken, line_.width.piece);
    }

    // A line break: what the blocks may do there.
    void LineBreak(std::size_t end) {
        const Element& top = stack_.back();
        line_.end = end;
        line_.depth = stack_.size();
        line_.in_paragraph = InScope("p", Scope::Button);
        const bool parent_part = std::any_of(sheets_.parents.begin(), sheets_.parents.end(),
                                             [&](const Compound& part) { return MayMatch(part, top.name, top.attributes); });
        line_.frame = unsafe_ == 0 && top.holds_blocks && !Pending() && stack_.size() < kDeepest && !parent_part
                          ? top.id
                          : kNone;
        // The white space after the break starts no line: it goes into the block that ends
        // here, where it reads as nothing, rather than after it, where it would read as a space.
        const std::size_t i = AfterLineSpace(page_, end, to_);
        line_.end = i;
        line_.text_after = i < to_ && page_[i] != '<' && page_[i] != '\f';
        cell_.lines.push_back(line_);
        line_ = {};
    }

    // ---- the parser's stack of open elements and list of formatting elements ----
    enum class Scope { Plain, ListItem, Button };
    bool InScope(std::string_view name, Scope scope) const {
        for (std::size_t k = stack_.size(); k-- > 0;) {
            const std::string& n = stack_[k].name;
            if (n == name) return k > 0;
            if (k == 0 || stack_[k].barrier) return false;
            if (scope == Scope::ListItem && (n == "ol" || n == "ul")) return false;
            if (scope == Scope::Button && n == "button") return false;
        }
        return false;
    }
    bool HeadingInScope() const {
        for (std::size_t k = stack_.size(); k-- > 1;) {
            if (IsHeading(stack_[k].name)) return true;
            if (In(stack_[k].name, {"table", "td", "th", "caption"})) return false;
        }
        return false;
    }
    std::size_t Find(std::size_t id) const {
        for (std::size_t k = stack_.size(); k-- > 0;)
            if (stack_[k].id == id) return k;
        return kNone;
    }
    void Pop() {
        const Element& e = stack_.back();
        if (!e.holds_blocks) --unsafe_;
        if (e.nowrap) --nowrap_;
        stack_.pop_back();
    }
    void PopUntil(std::size_t k) {
        while (stack_.size() > k) Pop();
    }
    // Pops up to and with the last element of the name.
    void PopThrough(std::string_view name) {
        while (stack_.size() > 1) {
            const bool last = stack_.back().name == name;
            Pop();
            if (last) return;
        }
        Stop();
    }
    void ImpliedEndTags(std::string_view except = {}) {
        while (stack_.size() > 1 && stack_.back().name != except &&
               In(stack_.back().name, {"dd", "dt", "li", "optgroup", "option", "p", "rb", "rp", "rt", "rtc"}))
            Pop();
    }
    void CloseParagraph() {
        ImpliedEndTags("p");
        PopThrough("p");
    }
    Element& Push(const std::string& name, Attributes attributes) {
        if (stack_.size() >= kDeepest) {
            cell_.deep = true;
            Stop();
        }
        const bool styled = std::any_of(attributes.begin(), attributes.end(), [](const auto& a) {
            return a.first == "style" || a.first == "align" || a.first == "dir";
        });
        const bool font_metrics = name == "font" && std::any_of(attributes.begin(), attributes.end(), [](const auto& a) {
                                      return a.first == "size" || a.first == "face";
                                  });
        Element e{next_id_++,
                  name,
                  std::move(attributes),
                  MayHoldBlocks(name) && !styled && !font_metrics,
                  In(name, {"pre", "listing", "textarea", "nobr", "table", "xmp"}),
                  IsSpecial(name),
                  In(name, {"applet", "caption", "html", "table", "td", "th", "marquee", "object", "template"})};
        if (!e.holds_blocks) ++unsafe_;
        if (e.nowrap) ++nowrap_;
        stack_.push_back(std::move(e));
        return stack_.back();
    }
    bool Pending() const {
        return !formatting_.empty() && formatting_.back().id != kMarker && Find(formatting_.back().id) == kNone;
    }
    void Reconstruct() {
        if (!Pending()) return;
        std::size_t k = formatting_.size() - 1;
        while (k > 0 && formatting_[k - 1].id != kMarker && Find(formatting_[k - 1].id) == kNone) --k;
        for (; k < formatting_.size(); ++k) {
            Element& e = Push(formatting_[k].name, formatting_[k].attributes);
            formatting_[k].id = e.id;
        }
    }
    struct Entry {
        std::size_t id;
        std::string name;
        Attributes attributes;
    };
    static bool SameAttributes(Attributes a, Attributes b) {
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        return a == b;
    }
    void PushFormatting(const Tag& tag) {
        // No more than three alike since the last marker: the earliest goes.
        std::size_t alike = 0, earliest = kNone;
        for (std::size_t k = formatting_.size(); k-- > 0 && formatting_[k].id != kMarker;)
            if (formatting_[k].name == tag.name && SameAttributes(formatting_[k].attributes, tag.attributes)) {
                ++alike;
                earliest = k;
            }
        if (alike >= 3) formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(earliest));
        if (formatting_.size() > 200) Stop();
        Element& e = Push(tag.name, tag.attributes);
        formatting_.push_back({e.id, tag.name, tag.attributes});
    }

    // Inside the parser's depth with a block's level and the cell's own (kCellDepth): a line
    // in a block never reaches the depth where the parser would build it otherwise.
    static constexpr std::size_t kDeepest = kParserDepth - kCellDepth - 6;

    void Hazard() { line_.hazard = true; }

    void StartTag(Tag& tag, std::size_t lt) {
        std::string& n = tag.name;
        if (n == "image") n = "img";
        const auto has = [&](std::string_view a) {
            return std::any_of(tag.attributes.begin(), tag.attributes.end(), [&](const auto& x) { return x.first == a; });
        };
        if (has("style") || has("align") || has("dir")) Hazard();
        if (n == "br") {
            Reconstruct();
            return LineBreak(tag.end);
        }
        if (In(n, {"template", "script", "title"})) {
            if (const std::size_t end = EndOfWhatShows(page_, lt)) {
                cell_.shown_to = end;
                return Stop();
            }
        }
        if (n == "style") {
            if (!sheets_.unsafe) return RawText(n);
            cell_.styles_page = true;
            return Stop();
        }
        if ((n == "body" || n == "html") && has("style")) {
            cell_.styles_page = true;
            return Stop();
        }
        if (n == "html" || n == "body" || n == "head") return;  // attributes for the page's own, or nothing
        if (In(n, {"script", "title", "textarea", "xmp", "iframe", "noembed", "noframes"})) {
            if (n == "xmp" && InScope("p", Scope::Button)) CloseParagraph();
            if (n == "xmp") Reconstruct();
            return RawText(n);
        }
        if (n == "link") {
            // A style sheet the page's rules let in (data:) would style the blocks too.
            for (const auto& [name, value] : tag.attributes)
                if (name == "href" && text::AsciiLower(value).find("data:") != std::string::npos)
                    cell_.styles_page = true;
            if (cell_.styles_page) return Stop();
            return;
        }
        if (In(n, {"meta", "base", "basefont", "bgsound", "param", "source", "track"})) return;
        if (In(n, {"area", "wbr", "embed", "img", "input", "keygen"})) {
            Reconstruct();
            Wide(n == "input" ? 11 : n == "img" ? 1.2 : 0);
            return;
        }
        if (n == "hr") {
            if (InScope("p", Scope::Button)) CloseParagraph();
            return;
        }
        if (n == "li" || n == "dd" || n == "dt") {
            for (std::size_t k = stack_.size(); k-- > 1;) {
                const std::string& m = stack_[k].name;
                if (n == "li" ? m == "li" : (m == "dd" || m == "dt")) {
                    ImpliedEndTags(m);
                    PopUntil(k);
                    break;
                }
                if (stack_[k].special && !In(m, {"address", "div", "p"})) break;
            }
            if (InScope("p", Scope::Button)) CloseParagraph();
            if (n == "li") {
                std::size_t owner = 0;
                for (std::size_t k = stack_.size(); k-- > 1;)
                    if (In(stack_[k].name, {"ul", "ol", "menu", "dir"})) {
                        owner = k;
                        break;
                    }
                line_.owner = std::min(line_.owner, owner);
            }
            Push(n, std::move(tag.attributes));
            return;
        }
        if (IsHeading(n)) {
            if (InScope("p", Scope::Button)) CloseParagraph();
            if (IsHeading(stack_.back().name)) Pop();
            Push(n, std::move(tag.attributes));
            return;
        }
        if (n == "dialog" && has("open")) Hazard();
        if (n == "summary") Hazard();  // a details' summary only as its own child
        if (ClosesParagraph(n)) {
            if (InScope("p", Scope::Button)) CloseParagraph();
            Push(n, std::move(tag.attributes));
            return;
        }
        if (n == "button") {
            if (InScope("button", Scope::Plain)) {
                ImpliedEndTags();
                PopThrough("button");
            }
            Reconstruct();
            Push(n, std::move(tag.attributes));
            return;
        }
        if (n == "table") return Table();
        if (n == "svg" || n == "math") return Foreign(tag);
        if (n == "a") {
            for (std::size_t k = formatting_.size(); k-- > 0 && formatting_[k].id != kMarker;)
                if (formatting_[k].name == "a") return Stop();  // the adoption agency's
        }
        if (n == "nobr" && InScope("nobr", Scope::Plain)) return Stop();
        if (IsFormatting(n)) {
            Reconstruct();
            return PushFormatting(tag);
        }
        if (IsPlainPhrasing(n) || !IsKnownElement(n)) {
            Reconstruct();
            Push(n, std::move(tag.attributes));
            return;
        }
        Stop();  // a form, a frame, a select, a table's own part, foreign content, ...
    }

    // An svg or math element, read up to its end tag or to a tag that ends foreign content
    // (a line break, a paragraph, most phrasing), which the parser reads as HTML again.
    void Foreign(const Tag& svg) {
        Reconstruct();
        const std::size_t base = stack_.size();
        ++foreign_;
        struct Out {
            std::size_t& count;
            ~Out() { --count; }
        } out{foreign_};
        PushForeign(svg.name, svg.end);
        while (at_ < to_ && !stopped_ && stack_.size() > base) {
            const std::size_t lt = page_.find('<', at_);
            if (lt == std::string_view::npos || lt >= to_) return Stop();
            at_ = lt;
            if (page_.substr(lt, 9) == "<![CDATA[") {
                const std::size_t end = page_.find("]]>", lt + 9);
                if (end == std::string_view::npos || end >= to_) return Stop();
                at_ = end + 3;
                continue;
            }
            const char after = lt + 1 < to_ ? page_[lt + 1] : '\0';
            if (!text::IsAsciiLetter(after) && !(after == '/' && lt + 2 < to_ && text::IsAsciiLetter(page_[lt + 2]))) {
                Step();
                continue;
            }
            Tag tag;
            if (!ReadTag(lt, tag)) return Stop();
            const std::string& n = tag.name;
            const bool breaks_out =
                tag.end_tag ? (n == "br" || n == "p")
                            : (In(n, {"b", "big", "blockquote", "body", "br", "center", "code", "dd", "div", "dl",
                                      "dt", "em", "embed", "h1", "h2", "h3", "h4", "h5", "h6", "head", "hr", "i",
                                      "img", "li", "listing", "menu", "meta", "nobr", "ol", "p", "pre", "ruby", "s",
                                      "small", "span", "strong", "strike", "sub", "sup", "table", "tt", "u", "ul",
                                      "var"}) ||
                               (n == "font" && std::any_of(tag.attributes.begin(), tag.attributes.end(), [](const auto& a) {
                                    return a.first == "color" || a.first == "face" || a.first == "size";
                                })));
            if (breaks_out) {
                PopUntil(base);  // and the tag is read again as HTML
                return;
            }
            at_ = tag.end;
            if (!tag.end_tag) {
                if (In(n, {"foreignobject", "desc", "title", "mi", "mo", "mn", "ms", "mtext", "annotation-xml"}))
                    return Stop();
                PushForeign(n, tag.end);
                continue;
            }
            std::size_t k = stack_.size();
            bool found = false;
            while (k > base && !found) found = stack_[--k].name == n;
            if (!found) return Stop();  // an end tag for the HTML around it
            PopUntil(k);
        }
    }
    void PushForeign(const std::string& name, std::size_t end) {
        Push(name, {});
        Element& e = stack_.back();
        if (e.holds_blocks) {
            e.holds_blocks = false;
            ++unsafe_;
        }
        e.special = e.barrier = false;
        if (page_[end - 2] == '/') Pop();  // self-closing, as foreign elements may be
    }

    // The text of a raw text element (a script's, a title's) up to its end tag.
    void RawText(const std::string& name) {
        for (std::size_t i = page_.find("</", at_); i != std::string_view::npos && i < to_;
             i = page_.find("</", i + 2)) {
            const std::size_t after = i + 2 + name.size();
            if (after < to_ && text::AsciiLower(page_.substr(i + 2, name.size())) == name &&
                (text::IsHtmlSpace(page_[after]) || page_[after] == '/' || page_[after] == '>')) {
                if (name == "script" && page_.substr(at_, i - at_).find("<!--") != std::string_view::npos)
                    break;  // the script's escapes
                const std::size_t gt = page_.find('>', after);
                if (gt == std::string_view::npos || gt >= to_) break;
                at_ = gt + 1;
                if (name == "textarea") Wide(13);
                return;
            }
        }
        Stop();
    }

    void EndTag(const Tag& tag) {
        const std::string& n = tag.name;
        if (n == "br" || n == "form" || n == "template" || In(n, {"applet", "marquee", "object"}) ||
            In(n, {"table", "tbody", "thead", "tfoot", "tr", "td", "th", "caption"}))
            return Stop();
        if (n == "body" || n == "html") return;  // past the cell's scope
        if (n == "p") {
            if (!InScope("p", Scope::Button)) return;  // an empty paragraph of its own
            return CloseParagraph();
        }
        if (n == "li" || n == "dd" || n == "dt") {
            if (!InScope(n, n == "li" ? Scope::ListItem : Scope::Plain)) return;
            ImpliedEndTags(n);
            return PopThrough(n);
        }
        if (IsHeading(n)) {
            if (!HeadingInScope()) return;
            ImpliedEndTags();
            while (stack_.size() > 1) {
                const bool heading = IsHeading(stack_.back().name);
                Pop();
                if (heading) return;
            }
            return;
        }
        if (ClosesParagraph(n) || n == "button") {
            if (!InScope(n, Scope::Plain)) {
                if (n == "div") Hazard();  // it would close the block
                return;
            }
            ImpliedEndTags();
            return PopThrough(n);
        }
        if (IsFormatting(n)) return Adoption(n);
        AnyOtherEndTag(n);
    }

    void AnyOtherEndTag(const std::string& n) {
        for (std::size_t k = stack_.size(); k-- > 0;) {
            if (k > 0 && stack_[k].name == n) {
                ImpliedEndTags(n);
                PopUntil(k);
                return;
            }
            if (k == 0 || stack_[k].special) {
                if (n == "span") Hazard();  // a block as a span would end here
                return;
            }
        }
    }

    // The adoption agency, as far as it goes without a special element inside the formatting one.
    void Adoption(const std::string& n) {
        if (stack_.back().name == n && std::none_of(formatting_.begin(), formatting_.end(), [&](const Entry& e) {
                return e.id == stack_.back().id;
            })) {
            Pop();
            return;
        }
        std::size_t entry = kNone;
        for (std::size_t k = formatting_.size(); k-- > 0 && formatting_[k].id != kMarker;)
            if (formatting_[k].name == n) {
                entry = k;
                break;
            }
        if (entry == kNone) return AnyOtherEndTag(n);
        const std::size_t at = Find(formatting_[entry].id);
        if (at == kNone) {
            formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(entry));
            return;
        }
        if (!InScopeAt(at)) return;
        for (std::size_t k = at + 1; k < stack_.size(); ++k)
            if (stack_[k].special) return Stop();
        PopUntil(at);
        formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(entry));
    }
    bool InScopeAt(std::size_t at) const {
        for (std::size_t k = stack_.size(); k-- > at + 1;)
            if (stack_[k].barrier) return false;
        return at > 0;
    }

    // A table in the text, read to its end: its cells' text as a cell's, and nothing between
    // them but its own parts, white space and line breaks, which is all the model follows of
    // a table. The parser puts anything else before the table.
    void Table() {
        Reconstruct();  // not done by the parser, but nothing pending goes into the table either
        if (Pending()) return Stop();
        const std::size_t base = stack_.size();
        Push("table", {});
        bool in_cell = false;
        const auto close_cell = [&] {
            ImpliedEndTags();
            while (stack_.size() > base + 1) Pop();
            while (!formatting_.empty() && formatting_.back().id != kMarker) formatting_.pop_back();
            if (!formatting_.empty()) formatting_.pop_back();
            in_cell = false;
        };
        while (at_ < to_ && !stopped_) {
            if (!in_cell) {
                // Between the table's parts: white space, line breaks, comments and the parts.
                std::size_t i = at_;
                while (i < to_ && text::IsHtmlSpace(page_[i])) ++i;
                if (i > at_) {
                    at_ = i;
                    continue;
                }
                if (page_.substr(at_, 2) == "<!") {  // a comment or a declaration
                    Step();
                    continue;
                }
                Tag tag;
                if (page_[at_] != '<' || at_ + 1 >= to_ ||
                    !(text::IsAsciiLetter(page_[at_ + 1]) || page_[at_ + 1] == '/') || !ReadTag(at_, tag))
                    return Stop();
                const std::string& n = tag.name;
                for (const auto& a : tag.attributes)
                    if (a.first == "style" || a.first == "align" || a.first == "dir") Hazard();
                if (!tag.end_tag && n == "br") {
                    at_ = tag.end;
                    LineBreak(tag.end);
                    continue;
                }
                if (In(n, {"tbody", "thead", "tfoot", "tr", "colgroup", "col"})) {
                    at_ = tag.end;
                    continue;
                }
                if (!tag.end_tag && In(n, {"td", "th", "caption"})) {
                    at_ = tag.end;
                    Push(n, {});
                    formatting_.push_back({kMarker, {}, {}});
                    in_cell = true;
                    continue;
                }
                if (tag.end_tag && n == "table") {
                    at_ = tag.end;
                    PopUntil(base);
                    return;
                }
                return Stop();
            }
            // In a cell: the body's rules, up to what closes the cell.
            const std::size_t lt = page_.find('<', at_);
            if (lt == at_) {
                Tag tag;
                if (at_ + 1 < to_ && (text::IsAsciiLetter(page_[at_ + 1]) || page_[at_ + 1] == '/') &&
                    ReadTag(at_, tag)) {
                    const std::string& n = tag.name;
                    const bool cell_part = In(n, {"td", "th", "tr", "tbody", "thead", "tfoot", "caption", "col",
                                                  "colgroup"});
                    if (cell_part || (tag.end_tag && n == "table")) {
                        close_cell();
                        if (tag.end_tag && In(n, {"td", "th", "caption"})) at_ = tag.end;
                        continue;
                    }
                    if (!tag.end_tag && n == "table") {
                        at_ = tag.end;
                        Table();
                        continue;
                    }
                }
            }
            Step();
            // Nothing inside closes the cell but what the model follows above.
            if (stack_.size() < base + 2 && !stopped_) return Stop();
        }
        Stop();
    }

    std::string_view page_;
    std::size_t to_, at_, start_;
    const StyleSheets& sheets_;
    Comments& cuts_;
    std::vector<Element> stack_;
    std::vector<Entry> formatting_;
    std::size_t next_id_ = 1, unsafe_ = 0, nowrap_ = 0, foreign_ = 0;
    bool stopped_ = false;
    MarkupLine line_;
    MarkupCell cell_;
};

// Runs of whole lines of a cell with markup that may go into blocks: each starts and ends
// where the same element is open, nothing between them does what a block would change, and
// every list item they start is in a list they hold.
struct MarkupBlock {
    std::size_t first, last;  // lines
    std::size_t from, to;     // bytes
    bool span;
};

std::vector<MarkupBlock> MarkupBlocks(const MarkupCell& cell, std::size_t cell_at) {
    std::vector<MarkupBlock> blocks;
    const std::vector<MarkupLine>& lines = cell.lines;
    constexpr std::size_t kFarthest = 4 * kLinesPerBlock;
    // Boundary b is before line b: the cell's start, or after line b - 1.
    const auto frame = [&](std::size_t b) { return b == 0 ? 0 : lines[b - 1].frame; };
    const auto depth = [&](std::size_t b) { return b == 0 ? std::size_t{1} : lines[b - 1].depth; };
    for (std::size_t b = 0; b < lines.size();) {
        if (frame(b) == kNone) {
            ++b;
            continue;
        }
        std::size_t best = kNone;
        for (std::size_t e = b + 1; e <= lines.size() && e - b <= kFarthest; ++e) {
            const MarkupLine& line = lines[e - 1];
            if (line.hazard || (line.owner != kNone && line.owner < depth(b))) break;
            if (line.frame == frame(b)) {
                best = e;
                if (e - b >= kLinesPerBlock) break;
            }
        }
        if (best == kNone) {
            ++b;
            continue;
        }
        blocks.push_back({b, best - 1, b == 0 ? cell_at : lines[b - 1].end, lines[best - 1].end,
                          b > 0 && lines[b - 1].in_paragraph});
        b = best;
    }
    return blocks;
}

struct ViewChanges {
    Comments comments;     // in the order of the page
    std::size_t shown_to;  // nothing after it shows
    // Where the cells' texts are, each wholly shown: the lines the blocks may gather, read by
    // the model when they hold markup.
    struct Cell {
        std::size_t at, end;
        std::optional<MarkupCell> markup;
    };
    std::vector<Cell> cells;
    bool styled = false;  // the page's own style sheet could style blocks too
};

// The changes the view's copy of a page filled from the template for one direction takes,
// or nullopt when the page is not such a page. A cell with markup of its own keeps it; past
// what the model follows of it, the page is left as it is.
std::optional<ViewChanges> ChangesForTheView(std::string_view page, bool atoj) {
    // Both cells are one text and both short fields another, known by where they are.
    static constexpr char16_t kCell[] = u"cell", kShort[] = u"short";
    const std::u16string page_template = ResultPageTemplate();
    const std::u16string_view cell(kCell), short_field(kShort);
    std::vector<Piece> pieces = FillTemplate(page_template, atoj, cell, cell, short_field, short_field);
    pieces.push_back({u"\r\n", Piece::Template});

    // Runs of fixed bytes between the cells and the two short fields (time and count).
    struct Part {
        enum Kind { Fixed, Cell, Short } kind;
        std::string bytes;
    };
    std::vector<Part> parts;
    for (const Piece& p : pieces) {
        const bool is_cell = p.text.data() == cell.data() && p.kind == Piece::InsertedWithBreaks;
        const bool is_short = p.text.data() == short_field.data() && p.kind == Piece::Inserted;
        if (is_cell || is_short) {
            parts.push_back({is_cell ? Part::Cell : Part::Short, {}});
        } else {
            if (parts.empty() || parts.back().kind != Part::Fixed) parts.push_back({Part::Fixed, {}});
            text::AppendCp932(p.text, parts.back().bytes, "\r\n", text::Cp932Changed::kCharRef);
        }
    }

    ViewChanges changes{{}, page.size(), {}};
    bool as_written = false;  // from here on, the page as it is
    std::optional<StyleSheets> sheets;  // the texts' own, read with the first cell with markup
    std::size_t at = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const Part& part = parts[i];
        if (part.kind == Part::Fixed) {
            if (!page.substr(at).starts_with(part.bytes)) return std::nullopt;
            at += part.bytes.size();
            continue;
        }
        if (i + 1 == parts.size() || parts[i + 1].kind != Part::Fixed || !parts[i + 1].bytes.starts_with('<'))
            return std::nullopt;
        const std::string_view next = parts[i + 1].bytes;
        if (part.kind == Part::Cell && as_written) {
            at = page.find(next, at);
        } else if (part.kind == Part::Cell) {
            const std::size_t edits = changes.comments.size();
            const CellEnd end = ScanCell(page, at, next, changes.comments);
            if (end.page_shown_to_here) {
                changes.shown_to = end.at;
                return changes;
            }
            if (end.at != std::string_view::npos) {
                changes.cells.push_back({at, end.at, std::nullopt});
                at = end.at;
            } else {
                // Markup of its own: no stray tag becomes a comment, as its element may matter.
                changes.comments.resize(edits);
                const std::size_t cell_end = page.find(next, at);
                if (cell_end == std::string_view::npos) return std::nullopt;
                if (!sheets) sheets = ReadStyleSheets(page, at);
                changes.styled = changes.styled || sheets->unsafe;
                MarkupCell read = CellReader(page, at, cell_end, *sheets, changes.comments).Read();
                changes.styled = changes.styled || read.styles_page;
                const std::size_t shown_to = read.shown_to;
                as_written = !read.read_whole && !read.next_cell_as_ever;
                changes.cells.push_back({at, cell_end, std::move(read)});
                if (shown_to != kNone) {
                    changes.shown_to = shown_to;
                    return changes;
                }
                at = cell_end;
            }
        } else {
            at = page.find('<', at);
        }
        if (at == std::string_view::npos) return std::nullopt;
    }
    if (at != page.size()) return std::nullopt;
    return changes;
}

constexpr std::string_view kWaitRule = "<style class=\"sorina-wait\">html{display:none!important}</style>";

constexpr std::string_view kLazyBlock =
    "display:inline-block;vertical-align:top;width:0;min-width:100%;content-visibility:auto;"
    "contain-intrinsic-width:0px";

// The copy of a cell with markup from `from`, with its blocks: each opens and closes as a
// div, or as a span inside an open paragraph (which a div would close).
// The blocks that may hold the cell's widest lines say which (data-measure): the pane's
// script measures those lines again, in the elements around them.
void AppendMarkupCell(const MarkupCell& cell, std::size_t cell_at, bool styled,
                      const std::function<void(std::size_t)>& copy_to, std::string& out) {
    std::vector<MarkupBlock> blocks;
    if (!styled && cell.characters >= kCellFrom) blocks = MarkupBlocks(cell, cell_at);
    // The blocks that may hold the widest lines, by either width.
    std::vector<std::size_t> in_blocks;
    for (std::size_t k = 0; k < blocks.size(); ++k)
        for (std::size_t l = blocks[k].first; l <= blocks[k].last; ++l) in_blocks.push_back(l);
    std::vector<std::string> measured(blocks.size());  // each block's lines to measure
    const auto top = [&](double CellLine::*width) {
        std::vector<std::size_t> order = in_blocks;
        const std::size_t n = std::min(kWidest, order.size());
        std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(n), order.end(),
                          [&](std::size_t a, std::size_t b) {
                              return cell.lines[a].width.*width > cell.lines[b].width.*width ||
                                     (cell.lines[a].width.*width == cell.lines[b].width.*width && a < b);
                          });
        for (std::size_t k = 0, j = 0; j < n; ++j) {
            const std::size_t line = order[j];
            for (k = 0; blocks[k].last < line; ++k) {
            }
            char at[24];
            const int w = std::snprintf(at, sizeof at, measured[k].empty() ? "%zu" : " %zu", line - blocks[k].first);
            measured[k].append(at, static_cast<std::size_t>(w));
        }
    };
    top(&CellLine::em);
    top(&CellLine::unbroken);
    char number[32];
    char32_t letter = 0;  // of the script before the next line
    for (std::size_t k = 0, l = 0; k < blocks.size(); ++k) {
        const MarkupBlock& b = blocks[k];
        for (; l < b.first; ++l)
            if (cell.lines[l].width.script != 0) letter = cell.lines[l].width.script;
        copy_to(b.from);
        out.append(b.span ? "<span" : "<div");
        out.append(" class=\"sorina-lines\" style=\"");
        out.append(kLazyBlock);
        out.append("\"");
        // Before white space or an element, a letter would make a space or a line of its own.
        if (b.first > 0 && cell.lines[b.first - 1].text_after) AppendScriptBefore(out, letter);
        if (!measured[k].empty()) out.append(" data-measure=\"").append(measured[k]).append("\"");
        out.append(" data-em=\"");
        for (std::size_t l = b.first; l <= b.last; ++l) {
            const int n = std::snprintf(number, sizeof number, l == b.first ? "%.1f" : " %.1f", cell.lines[l].width.em);
            out.append(number, static_cast<std::size_t>(n));
        }
        out.append("\">");
        copy_to(b.to);
        out.append(b.span ? kSpanBlockEnd : kBlockEnd);
        // The text that follows a block in the cell is shaped as after the block's last letter.
        for (; l <= b.last; ++l)
            if (cell.lines[l].width.script != 0) letter = cell.lines[l].width.script;
        if (letter != 0 && cell.lines[b.last].text_after && (k + 1 == blocks.size() || blocks[k + 1].from != b.to)) {
            out.append("<span class=\"sorina-s\"");
            AppendScriptBefore(out, letter);
            out.append("></span>");
        }
    }
}

}  // namespace

namespace {

// Whether the page names one of the classes the pane's blocks and its script use (any case:
// the page may be read in quirks mode). Such a page gets no blocks, so that what the copy
// builds cannot be told apart from what the text wrote.
bool NamesTheBlocksClasses(std::string_view page) {
    static constexpr std::string_view kPrefix = "sorina-";
    static constexpr std::string_view kNames[] = {"lines", "s", "widest", "break", "wait"};
    for (std::size_t at = 0; at + kPrefix.size() <= page.size(); ++at) {
        if ((page[at] | 0x20) != 's' || !text::StartsWithNoCase(page, at, kPrefix)) continue;
        std::size_t end = at + kPrefix.size();
        while (end < page.size() && (std::isalnum(static_cast<unsigned char>(page[end])) || page[end] == '-' ||
                                     page[end] == '_'))
            ++end;
        const std::string_view name = page.substr(at + kPrefix.size(), end - at - kPrefix.size());
        for (std::string_view n : kNames)
            if (name.size() == n.size() && text::StartsWithNoCase(name, 0, n)) return true;
        at = end - 1;
    }
    return false;
}

}  // namespace

std::optional<std::string> PageForTheView(std::string_view page, CellLines cell_lines) {
    for (const bool atoj : {false, true}) {
        const std::optional<ViewChanges> changes = ChangesForTheView(page, atoj);
        if (!changes) continue;
        const bool blocks =
            cell_lines == CellLines::InBlocks && !changes->cells.empty() && !NamesTheBlocksClasses(page);
        if (changes->comments.empty() && changes->shown_to == page.size() && !blocks) return std::nullopt;
        std::string out;
        out.reserve(changes->shown_to + changes->comments.size() * kEmptyComment.size());
        // Past the parser's depth the pane's script moves the lines of a cell into blocks
        // itself: until it has, the engine builds no box of the page, which it would otherwise
        // build while it parses, and again for every node moved. The script takes the rule
        // out. Elsewhere, boxes built while the rest of the page comes cost nothing.
        if (blocks && std::any_of(changes->cells.begin(), changes->cells.end(),
                                  [](const ViewChanges::Cell& c) { return c.markup && c.markup->deep; }))
            out.append(kWaitRule);
        std::size_t from = 0, e = 0;
        // The page from `from` to `to` as the copy has it; a cell's own edits include those at its end.
        const auto copy_to = [&](std::string& into, std::size_t to, bool cell) {
            const auto& edits = changes->comments;
            for (; e < edits.size() && (edits[e].at < to || (cell && edits[e].at == to)); ++e) {
                into.append(page.substr(from, edits[e].at - from));
                for (std::size_t i = 0; i < edits[e].breaks; ++i) into.append(kBreak);
                into.append(edits[e].with);
                from = edits[e].at + edits[e].length;
            }
            into.append(page.substr(from, to - from));
            from = to;
        };
        if (blocks) {
            for (const ViewChanges::Cell& cell : changes->cells) {
                copy_to(out, cell.at, false);
                if (cell.markup) {
                    AppendMarkupCell(*cell.markup, cell.at, changes->styled,
                                     [&](std::size_t to) { copy_to(out, to, false); }, out);
                    continue;
                }
                std::string lines;
                copy_to(lines, cell.end, true);
                out.append(LinesInBlocks(std::move(lines)));
            }
        }
        copy_to(out, changes->shown_to, true);
        // Blocks only add to the page: none built, and nothing else changed, it is as it is.
        if (changes->comments.empty() && changes->shown_to == page.size() && out.size() == page.size())
            return std::nullopt;
        return out;
    }
    return std::nullopt;
}
}  // namespace sorina
