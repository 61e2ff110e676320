#include "engine/result_page.h"

#include <algorithm>
#include <array>
#include <atomic>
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
bool IsKnownElement(const std::string& name) {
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

struct ViewChanges {
    Comments comments;     // in the order of the page
    std::size_t shown_to;  // nothing after it shows
    // Where the cells' texts are, each wholly shown: the lines the blocks may gather.
    std::vector<std::pair<std::size_t, std::size_t>> cells;
};

// The changes the view's copy of a page filled from the template for one direction takes,
// or nullopt when the page is not such a page or a cell holds other markup.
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
        if (part.kind == Part::Cell) {
            const CellEnd end = ScanCell(page, at, next, changes.comments);
            if (end.page_shown_to_here) {
                changes.shown_to = end.at;
                return changes;
            }
            if (end.at != std::string_view::npos) changes.cells.emplace_back(at, end.at);
            at = end.at;
        } else {
            at = page.find('<', at);
        }
        if (at == std::string_view::npos) return std::nullopt;
    }
    if (at != page.size()) return std::nullopt;
    return changes;
}

}  // namespace

namespace {

// A cell's lines as the long-cells script reads them: the text between two line breaks, its
// width in em by the script's estimate (full-width characters one em, the rest by their
// shape) and its widest piece that cannot break (the engine may break after a space, "/",
// "-" or "?", and around any kana or kanji).
struct CellLine {
    double em = 0, unbroken = 0, piece = 0;
};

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
constexpr std::size_t kCellFrom = 20000;  // characters; shorter cells are laid out whole, which is quick
constexpr double kMostly = 0.9;           // of a cell's characters in blocks, or it is left whole
constexpr std::size_t kWidest = 16;       // lines measured for the cell's width, by each of the two widths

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

    // The lines that may be the widest, by either width, as the script picks them.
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
    std::size_t tail = line_ends.back();
    while (tail < cell.size() && (cell[tail] == ' ' || cell[tail] == '\t' || cell[tail] == '\r' || cell[tail] == '\n'))
        ++tail;

    std::string out;
    out.reserve(cell.size() + lines.size() * 6 + lines.size() / kLinesPerBlock * 300);
    std::size_t from = 0, w = 0;
    char number[32];
    for (std::size_t first = 0; first < lines.size(); first += kLinesPerBlock) {
        const std::size_t last = std::min(first + kLinesPerBlock, lines.size());
        // Inline blocks, a line each: the text read or copied off the page keeps its lines
        // (a block would add a line break of its own), and aligned at the top, a line holds
        // nothing below them. As wide as the cell but asking no width of it, shown or not:
        // the hidden row of the widest lines asks it.
        out.append(
            "<div class=\"sorina-lines\" style=\"display:inline-block;vertical-align:top;width:0;min-width:100%;"
            "content-visibility:auto;contain-intrinsic-width:0px\" data-em=\"");
        for (std::size_t k = first; k < last; ++k) {
            const int n = std::snprintf(number, sizeof number, k == first ? "%.1f" : " %.1f", lines[k].em);
            out.append(number, static_cast<std::size_t>(n));
        }
        out.append("\" data-widest=\"");
        for (bool space = false; w < widest.size() && widest[w] < last; ++w, space = true) {
            const int n = std::snprintf(number, sizeof number, space ? " %zu" : "%zu", widest[w] - first);
            out.append(number, static_cast<std::size_t>(n));
        }
        out.append("\">");
        const std::size_t to = last == lines.size() ? tail : line_ends[last - 1];
        out.append(cell, from, to - from);
        out.append("</div>");
        from = to;
    }
    out.append(cell, from);
    return out;
}

}  // namespace

std::optional<std::string> PageForTheView(std::string_view page, CellLines cell_lines) {
    for (const bool atoj : {false, true}) {
        const std::optional<ViewChanges> changes = ChangesForTheView(page, atoj);
        if (!changes) continue;
        const bool blocks = cell_lines == CellLines::InBlocks && !changes->cells.empty();
        if (changes->comments.empty() && changes->shown_to == page.size() && !blocks) return std::nullopt;
        std::string out;
        out.reserve(changes->shown_to + changes->comments.size() * kEmptyComment.size());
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
            for (const auto& [cell_at, cell_end] : changes->cells) {
                copy_to(out, cell_at, false);
                std::string cell;
                copy_to(cell, cell_end, true);
                out.append(LinesInBlocks(std::move(cell)));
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
