#include "engine/result_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/test_support.h"
#include "engine/text/cp932.h"

namespace sorina {
namespace {

using namespace sorina::testing;

// The page as it must come out, written out independently of the engine's template.
std::u16string ExpectedPage(std::u16string_view which, std::u16string_view from, std::u16string_view source,
                            std::u16string_view to, std::u16string_view result, std::u16string_view time,
                            std::u16string_view count) {
    // The address is fixed at build time and differs between builds, so it is the one part of the
    // page taken from the engine instead of being spelled out.
    const std::u16string address(FooterAddress());
    std::u16string p;
    p += u"<HTML>\r\n<HEAD>\r\n<TITLE>";
    p += which;
    p += u"への翻訳結果</TITLE>\r\n<STYLE><!--\r\nbody{font-size:14px;}\r\n"
         u"table{border-style:solid;font-size:14px;}\r\nth{border-style:solid;background:#F9F9F9;}\r\n"
         u"td{border-style:solid;border-color:#E5EAEC;}\r\n--></STYLE>\r\n</HEAD>\r\n"
         u"<BODY BGCOLOR=\"#FFFFFF\">\r\n<B>";
    p += which;
    p += u"への翻訳結果</B>\r\n<HR SIZE=\"2\" COLOR=\"#3778FF\">\r\n<TABLE border=\"1\">\r\n<TR><TH>";
    p += from;
    p += u"：</TH><TD>";
    p += source;
    p += u"</TD></TR>\r\n<TR><TH>";
    p += to;
    p += u"：</TH><TD>";
    p += result;
    p += u"</TD></TR></TABLE>\r\n<br>\r\n<FONT SIZE=\"2\" COLOR=\"#D1D3D9\">翻訳所要時間：<B>";
    p += time;
    p += u"</B>秒<br>\r\n文字数：<B>";
    p += count;
    // The template has no line break after its last line; the one after </HTML> is added by
    // WriteResultPage.
    p += u"</B>文字</FONT>\r\n<HR SIZE=\"2\" COLOR=\"#3778FF\">\r\nby rumak\u3000URL： <a href=\"" + address + u"\">" +
         address + u"</a>\r\n</BODY>\r\n</HTML>\r\n";
    return p;
}

class ResultPageTest : public ::testing::Test {
protected:
    // Every call overwrites the same temp.html and uses the same window, so a test that calls this
    // several times sees titles and beeps add up.
    std::string Write(std::u16string_view source, std::u16string_view result, std::string_view direction,
                      std::int32_t count) {
        window.source = source;
        WriteResultPage(window, result, direction, u"0時間0分1", count);
        return ReadBytes(window.PagePath());
    }
    TempDir dir;
    // Must stay below dir: members are built in the order they are declared, and the window needs
    // the folder's path.
    FakeWindow window{dir.path()};
};

TEST_F(ResultPageTest, TemplateHasItsLinesAndPlaceholders) {
    const std::u16string t = ResultPageTemplate();
    std::size_t breaks = 0;
    for (std::size_t i = 0; (i = t.find(u"\r\n", i)) != std::u16string::npos; i += 2) ++breaks;
    // 23 lines have 22 breaks between them.
    EXPECT_EQ(breaks, 22u);
    EXPECT_FALSE(t.ends_with(u"\r\n"));
    EXPECT_TRUE(FooterAddress().starts_with(u"https://"));
}

TEST_F(ResultPageTest, BytesForBothDirections) {
    struct Case {
        std::string_view direction;
        std::u16string_view which, from, to, source, result;
    } cases[] = {
        {"jtoa", u"日本語からソリナ語", u"日本語", u"ソリナ語", u"こんにちは", u"ヨンシヒマ"},
        {"atoj", u"ソリナ語から日本語", u"ソリナ語", u"日本語", u"ヨンシヒマ", u"こんにちは"},
    };
    for (const Case& c : cases) {
        const std::string bytes = Write(c.source, c.result, c.direction, 5);
        EXPECT_EQ(bytes, IconvCp932(ExpectedPage(c.which, c.from, c.source, c.to, c.result, u"0時間0分1", u"5")))
            << c.direction;
        EXPECT_TRUE(bytes.ends_with("</HTML>\r\n"));
    }
    // One title for each of the two pages and nothing else: writing a short page sets no title but
    // the plain one at its end.
    EXPECT_EQ(window.titles, std::vector<std::u16string>(2, std::u16string(kPlainTitle)));
    EXPECT_EQ(window.beeps, 2);
}

// What the texts hold reaches the page as it is, but for CR LF, which gains a <br>.
TEST_F(ResultPageTest, TextsAreInsertedUnchangedButForLineBreaks) {
    struct Case {
        const char* name;
        std::u16string_view source, result;
        std::u16string_view source_cell, result_cell;
    } cases[] = {
        {"crlf", u"あ\r\nい", u"ワ\r\nミ", u"あ<br>\r\nい", u"ワ<br>\r\nミ"},
        {"trailing crlf", u"あ\r\n", u"ワ\r\n", u"あ<br>\r\n", u"ワ<br>\r\n"},
        {"lone lf and cr", u"a\nb\rc", u"a\nb\rc", u"a\nb\rc", u"a\nb\rc"},
        {"markup", u"<b>太字</b> &amp; <i>", u"<b>太字</b>", u"<b>太字</b> &amp; <i>", u"<b>太字</b>"},
        {"placeholder words", u"statistics bm bottoms tis sts which tps tops TIS Bm", u"statistics bm tis sts",
         u"statistics bm bottoms tis sts which tps tops TIS Bm", u"statistics bm tis sts"},
        {"empty", u"", u"", u"", u""},
    };
    for (const Case& c : cases) {
        // The placeholder words would catch a second replacement inside inserted text:
        // "statistics" contains "tis", so searching the source again would turn it into
        // "sta0時間0分1tics". Replace looks only at template pieces, which prevents this.
        const std::string bytes = Write(c.source, c.result, "jtoa", 1234);
        EXPECT_EQ(bytes, IconvCp932(ExpectedPage(u"日本語からソリナ語", u"日本語", c.source_cell, u"ソリナ語",
                                                 c.result_cell, u"0時間0分1", u"1234")))
            << c.name;
    }
}

TEST_F(ResultPageTest, CountIsPlainDigits) {
    struct Case {
        std::int32_t count;
        const char* text;
    } cases[] = {{0, "<B>0</B>"}, {1234567, "<B>1234567</B>"}, {-5, "<B>-5</B>"}};
    // Both texts are empty here, which shows that the count is printed as passed in and not
    // measured from the source.
    for (const Case& c : cases) EXPECT_NE(Write(u"", u"", "atoj", c.count).find(c.text), std::string::npos) << c.text;
}

TEST_F(ResultPageTest, CharactersOutsideCodePage932BecomeReferences) {
    const std::string bytes = Write(u"😀𠮷\u00A9", u"😀", "jtoa", 5);
    // A surrogate pair gives one reference for the whole character, not one for each half, in
    // capital hex digits without leading zeros.
    EXPECT_NE(bytes.find("<TD>&#x1F600;&#x20BB7;&#xA9;</TD>"), std::string::npos);
    EXPECT_NE(bytes.find("<TD>&#x1F600;</TD>"), std::string::npos);
}

// 〜 and the others whose Windows bytes read back as another character keep themselves as
// references; their look-alikes that do read back are the same bytes as ever. A long result
// is encoded apart from the rest of the page and must do the same.
TEST_F(ResultPageTest, CharactersThatReadBackAsAnotherBecomeReferences) {
    // With the 〜 added later the result is just over the 1 << 20 code units from which it is
    // encoded on its own thread. Each ア is two bytes, so the tail fills the first write of 2 << 20
    // bytes exactly and the reference for 〜 goes out alone in a second one.
    const std::u16string long_tail = std::u16string(1 << 20, u'ア');
    std::u16string long_lines, long_lines_cell;
    // 400,000 lines of three code units make 1,200,000, enough for the page to count as long while
    // the result stays short. The source then goes through the writer thread's ordinary Write,
    // line breaks included.
    for (int i = 0; i < 400'000; ++i) {
        long_lines += u"ア\r\n";
        long_lines_cell += u"ア<br>\r\n";
    }
    struct Case {
        const char* name;
        std::u16string source, result;
        std::u16string source_cell, result_cell;
    } cases[] = {
        {"wave dash and minus", u"〜−", u"a〜b\r\n−", u"&#x301C;&#x2212;", u"a&#x301C;b<br>\r\n&#x2212;"},
        {"the rest", u"‖¢£¬—", u"¥‾", u"&#x2016;&#xA2;&#xA3;&#xAC;&#x2014;", u"&#xA5;&#x203E;"},
        {"look-alikes unchanged", u"～－∥￠￡￢―", u"\\~", u"～－∥￠￡￢―", u"\\~"},
        {"long result", u"〜", long_tail + u"〜", u"&#x301C;", long_tail + u"&#x301C;"},
        {"long source", long_lines + u"〜", u"−", long_lines_cell + u"&#x301C;", u"&#x2212;"},
    };
    for (const Case& c : cases) {
        const std::string bytes = Write(c.source, c.result, "jtoa", 7);
        // Compared inside EXPECT_TRUE so that a failure does not print megabytes of page.
        EXPECT_TRUE(bytes == IconvCp932(ExpectedPage(u"日本語からソリナ語", u"日本語", c.source_cell, u"ソリナ語",
                                                     c.result_cell, u"0時間0分1", u"7")))
            << c.name;
    }
    EXPECT_NE(Write(u"〜", u"−", "atoj", 2).find("<TD>&#x301C;</TD>"), std::string::npos);
}

// The run keeps the input locked while a long page is written, and the window's events run
// meanwhile. A window closed then (its close deletes the page) ends the writing: no page is
// left under the name, no plain title, no beep.
TEST_F(ResultPageTest, EventsRunWhileALongPageIsWritten) {
    const std::u16string source(20'000'000, u'あ'), result(20'000'000, u'ワ');
    window.source = source;
    WriteResultPage(window, result, "jtoa", u"0時間0分1", 20'000'000);
    // How often events run depends on how long the writing takes, so only a lower bound can be
    // checked.
    EXPECT_GE(window.pumps, 1);
    // Each of the 40,000,000 characters takes two bytes, which gives the 80,000,000; the rest is
    // the size of the same page with empty cells. Comparing sizes avoids building a second page
    // this large.
    EXPECT_EQ(std::filesystem::file_size(window.PagePath()),
              80'000'000u + IconvCp932(ExpectedPage(u"日本語からソリナ語", u"日本語", u"", u"ソリナ語", u"",
                                                    u"0時間0分1", u"20000000"))
                                .size());
    EXPECT_EQ(window.beeps, 1);

    // Uses the same folder, so the page from the first half is still there when this run opens it.
    FakeWindow closing(dir.path());
    closing.source = source;
    // Stands for the user closing the window during the first pump. By then the page is already
    // open, so removing its name is final: later writes go to the open file and do not create the
    // name again.
    closing.on_pump = [&] {
        std::filesystem::remove(closing.PagePath());
        throw ProgramClosing();
    };
    // The exception comes out of the pump on the calling thread. WriteResultPage tells the writer
    // to stop and waits for it before passing the exception on, because the writer uses locals of
    // that call.
    EXPECT_THROW(WriteResultPage(closing, result, "jtoa", u"0時間0分1", 20'000'000), ProgramClosing);
    EXPECT_EQ(closing.pumps, 1);
    EXPECT_FALSE(std::filesystem::exists(closing.PagePath()));
    EXPECT_TRUE(closing.titles.empty());
    EXPECT_EQ(closing.beeps, 0);
}

TEST_F(ResultPageTest, FailedWriteLeavesTitleAndBeep) {
    WriteBytes(dir.path() / "file", "x");
    // A regular file stands where the window's folder should be, so temp.html cannot be opened
    // beneath it. The title and beep come after all writing and are never reached.
    FakeWindow blocked(dir.path() / "file");
    EXPECT_THROW(WriteResultPage(blocked, u"ア", "jtoa", u"0時間0分0", 1), IoError);
    EXPECT_TRUE(blocked.titles.empty());
    EXPECT_EQ(blocked.beeps, 0);
}

// The template is read from the window at each call, not from a copy of the engine's.
TEST_F(ResultPageTest, TemplateComesFromTheWindow) {
    // "tops" appears twice to show that every occurrence of a placeholder is filled, not just the
    // first.
    window.page_template = u"which|tps|tops|bm|bottoms|tis|sts|tops";
    window.source = u"x\r\ny";
    WriteResultPage(window, u"r", "atoj", u"T", 3);
    EXPECT_EQ(ReadBytes(window.PagePath()),
              IconvCp932(u"ソリナ語から日本語|ソリナ語|x<br>\r\ny|日本語|r|T|3|x<br>\r\ny\r\n"));
}

// The web view is handed the page with the stray tags in its cells as empty comments, which
// show the same and nest nothing, but only a page filled from the template whose cells
// hold nothing but text, line breaks and such tags.
TEST_F(ResultPageTest, ViewIsHandedStrayTagsAsEmptyComments) {
    struct Case {
        const char* what;
        std::u16string_view text;                 // both cells
        std::vector<std::u16string_view> stray;  // as in the page, line breaks written
    } cases[] = {
        {"addresses and words in brackets",
         u"作者 <nabe@debian.or.jp>\r\n詳しくは <https://www.gnu.org/software/coreutils/id> を\r\n<Tab> <host name> <FILE>",
         {u"<nabe@debian.or.jp>", u"<https://www.gnu.org/software/coreutils/id>", u"<Tab>", u"<host name>",
          u"<FILE>"}},
        {"values that show nothing, a closing slash",
         u"<x a=1 b='2' c=\"3\"d title=\"\" dir=''>あ<y/>い", {u"<x a=1 b='2' c=\"3\"d title=\"\" dir=''>", u"<y/>"}},
        {"a \"<\" read as text stays", u"a < b, <1>, <あ>, x<\r\n<file>", {u"<file>"}},
        {"a tag ends at the first \">\", the line break's", u"<foo.zip や gunzip\r\nで>あ", {u"<foo.zip や gunzip<br>"}},
        {"a reference is not joined across a tag", u"&am<x>p; x", {u"<x>"}},
        {"known elements", u"<b>太字</b>", {}},
        {"a known void element", u"cp <source file> <dest>", {}},
        {"a line break of another form", u"<x>a<br/>b", {}},
        {"hidden", u"<x hidden>a", {}},
        {"a style", u"<x style=\"color:red\">a", {}},
        {"a title", u"<x title=t>a", {}},
        {"a language, even empty", u"<x lang>a", {}},
        {"editable", u"<x contenteditable>a", {}},
        {"a handler", u"<x onclick=a>a", {}},
        {"an end tag", u"<x>a</x>", {}},
        {"a comment", u"<x>a<!-- c -->", {}},
        {"a tag the cell does not close", u"a <x", {}},
        {"the page's own markup in a text", u"x</TD></TR>\r\n<TR><TH>ソリナ語：</TH><TD><y>", {}},
        {"nothing to change", u"a < b\r\nc", {}},
    };
    // A single unfit piece leaves the whole page as it is: "source" is a known element, so <dest>
    // beside it is not replaced either. An empty value counts as none, which is why title="" is a
    // stray tag's attribute but title=t is not.
    for (const Case& c : cases) {
        // PageForTheView tries the Japanese-to-ソリナ語 labels first, so a page of the other direction
        // is recognised only on its second attempt.
        for (const std::string_view direction : {kDirectionJtoA, kDirectionAtoJ}) {
            const std::string page = Write(c.text, c.text, direction, 5);
            const std::optional<std::string> shown = PageForTheView(page);
            if (c.stray.empty()) {
                EXPECT_FALSE(shown.has_value()) << c.what << " " << direction;
                continue;
            }
            std::string expected = page;
            for (const std::u16string_view tag : c.stray) {
                const std::string bytes = IconvCp932(tag);
                std::size_t found = 0;
                for (std::size_t at; (at = expected.find(bytes)) != std::string::npos; ++found)
                    expected.replace(at, bytes.size(), "<!---->");
                // The text is in both cells, so each tag must be found once in each.
                EXPECT_EQ(found, 2u) << c.what << ": " << bytes;
            }
            EXPECT_EQ(shown.value_or("(as it is)"), expected) << c.what << " " << direction;
        }
    }
    // If the tag were dropped instead of replaced, "&am" and "p;" would join into "&amp;" and show
    // as a lone "&". The empty comment keeps them apart.
    const std::string page = Write(u"&am<x>p;", u"r", kDirectionJtoA, 5);
    EXPECT_NE(PageForTheView(page).value_or("").find("&am<!---->p;"), std::string::npos);
}

// A template, script or title in a text that nothing closes hides the rest of the page: the
// view's copy ends after it, the stray tags before it as comments.
TEST_F(ResultPageTest, ViewCopyEndsWhereNothingMoreShows) {
    struct Case {
        const char* what;
        std::u16string_view source, result;
        std::u16string_view ends_after;  // the first such tag; empty: not cut
    } cases[] = {
        {"a template", u"<x>a\r\n<template> <y>b", u"c", u"<template>"},
        {"a script", u"<x>a <script> b", u"c", u"<script>"},
        {"a title, in capitals", u"<x>a <TITLE>b", u"c", u"<TITLE>"},
        {"in the result", u"<x>a", u"b <template> <i>c</i>", u"<template>"},
        {"closed in the other text", u"<x>a <template> b", u"</template> c", {}},
        {"with attributes", u"<x>a <template id=t> b", u"c", {}},
        {"a longer name is a stray tag", u"<templates>a", u"c", {}},
    };
    for (const Case& c : cases) {
        const std::string page = Write(c.source, c.result, kDirectionJtoA, 5);
        const std::optional<std::string> shown = PageForTheView(page);
        if (c.ends_after.empty()) {
            // A closing tag in the other cell, or an attribute on the template tag, makes it
            // ordinary known markup, and no copy is made. <templates> is an unknown element, so
            // there is a copy, but it runs to the end of the page.
            EXPECT_TRUE(!shown || shown->ends_with("</HTML>\r\n")) << c.what;
            continue;
        }
        const std::string tag = IconvCp932(c.ends_after);
        // The search starts at the first cell because the page's head has a <TITLE> of its own.
        // The copy keeps the tag that hides the rest.
        std::string expected = page.substr(0, page.find(tag, page.find("<TD>")) + tag.size());
        // Only stray tags before the cut are left to replace; the <y> of the first case is gone
        // with the rest.
        for (std::size_t at; (at = expected.find("<x>")) != std::string::npos;) expected.replace(at, 3, "<!---->");
        EXPECT_EQ(shown.value_or("(as it is)"), expected) << c.what;
    }
}

std::u16string Repeated(std::u16string_view piece, std::size_t times) {
    std::u16string s;
    for (std::size_t i = 0; i < times; ++i) s += piece;
    return s;
}

// A text of one long line (a file with no line breaks) reaches the view in pieces of a few
// thousand bytes with empty comments between them: the same text, read back, and every cut
// between two characters, outside any reference, never before a half-width sound mark or
// between CR and LF.
TEST_F(ResultPageTest, ViewIsHandedLongLinesInPieces) {
    struct Case {
        const char* what;
        std::u16string text;                     // both cells
        std::vector<std::u16string_view> stray;  // in the text
    };
    const Case cases[] = {
        {"kana", Repeated(u"あいうえおかきくけこ", 10000), {}},
        {"words and spaces", Repeated(u"lorem ipsum dolor ", 6000), {}},
        {"one unbroken word", std::u16string(50000, u'x'), {}},
        {"references, surrogate pairs and combining marks",
         Repeated(u"か\u3099abc&amp;def AT&T x&#12354;y 😀 e\u0301 ", 4000),
         {}},
        {"half-width kana and their sound marks", Repeated(u"ｶﾞｷﾞｸﾞﾊﾟﾋﾟ", 8000), {}},
        {"lone line feeds and CR LF", Repeated(u"あいう\nえお\rか\r\n", 6000) + Repeated(u"き\r", 20000), {}},
        {"a \"<\" read as text", Repeated(u"a < b, <1>, <あ> ", 5000), {}},
        {"long lines among short ones, stray tags",
         // Fewer stray tags than the parser nests: past its depth the page moves line breaks.
         u"短い行\r\n" + Repeated(u"詳しくは <file> を見よ。", 400) + Repeated(u"詳しくは、を見よ。", 4600) +
             u"\r\n<host name>\r\n" +
             Repeated(u"日本語の文。", 9000) + u"\r\n終わり",
         {u"<file>", u"<host name>"}},
    };
    static constexpr std::u16string_view kComment = u"<!---->";
    for (const Case& c : cases) {
        for (const std::string_view direction : {kDirectionJtoA, kDirectionAtoJ}) {
            const std::string page = Write(c.text, c.text, direction, 5);
            const std::optional<std::string> shown = PageForTheView(page);
            ASSERT_TRUE(shown.has_value()) << c.what << " " << direction;

            // Read back without its comments, the view's copy is the file without its stray tags.
            std::u16string expected = text::DecodeCp932(page);
            for (const std::u16string_view tag : c.stray)
                for (std::size_t at; (at = expected.find(tag)) != std::u16string::npos;) expected.erase(at, tag.size());
            const std::u16string view = text::DecodeCp932(*shown);
            std::u16string read;
            std::size_t from = 0, cuts = 0;
            for (std::size_t at; (at = view.find(kComment, from)) != std::u16string::npos;
                 from = at + kComment.size()) {
                read.append(view, from, at - from);
                const char16_t after = at + kComment.size() < view.size() ? view[at + kComment.size()] : u'\0';
                ++cuts;
                // Never before what belongs to the character or reference before it.
                EXPECT_TRUE(after != u'&' && after != u'\r' && after != u'\n' && after != u';' && after != u'#' &&
                            after != u'\uFF9E' && after != u'\uFF9F')
                    << c.what << ": before U+" << std::hex << static_cast<int>(after) << " at " << std::dec << at;
                const std::u16string_view tail =
                    std::u16string_view(read).substr(read.size() - std::min<std::size_t>(read.size(), 40));
                const std::size_t amp = tail.rfind(u'&');
                const bool in_reference =
                    amp != std::u16string::npos &&
                    std::all_of(tail.begin() + static_cast<std::ptrdiff_t>(amp) + 1, tail.end(), [](char16_t ch) {
                        return (ch >= u'0' && ch <= u'9') || (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') ||
                               ch == u'#';
                    });
                const bool continues = (after >= u'0' && after <= u'9') || (after >= u'a' && after <= u'z') ||
                                       (after >= u'A' && after <= u'Z');
                EXPECT_FALSE(in_reference && continues) << c.what << ": inside a reference at " << at;
            }
            read.append(view, from);
            EXPECT_EQ(read, expected) << c.what << " " << direction;
            EXPECT_GT(cuts, 2 * c.stray.size() + 10) << c.what;

            // No run of text in the view's copy longer than a few thousand bytes.
            std::size_t longest = 0, run = 0;
            for (const char b : *shown) run = b == '<' ? 0 : run + 1, longest = std::max(longest, run);
            EXPECT_LE(longest, 10000u) << c.what << " " << direction;
        }
    }
}

// The pane's copy comes with the lines of a long cell gathered in blocks of 64 whole lines,
// each telling the estimated widths of its lines and whether it may hold the cell's widest:
// without the blocks' markup it is the copy as it is otherwise; a short cell and one whose
// last line (with no break after it) is most of it get none.
TEST_F(ResultPageTest, ViewIsHandedLongCellsInBlocksOfLines) {
    const auto lines = [](std::u16string_view line, std::size_t n, std::size_t wide_at = SIZE_MAX,
                          std::u16string_view wide = {}) {
        std::u16string s;
        for (std::size_t i = 0; i < n; ++i) {
            if (i > 0) s += u"\r\n";
            s += i == wide_at ? wide : line;
        }
        return s;
    };
    const std::u16string url = u"see https://lines.example/" + std::u16string(90, u'x') + u" there";
    struct Case {
        const char* what;
        std::u16string text;  // both cells
        std::size_t blocks;   // in each cell
        std::size_t widest;   // a line that must be among the widest, or SIZE_MAX
    };
    const Case cases[] = {
        {"plain lines, one long URL", lines(u"plain line of the manual", 1500, 700, url), 24, 700},
        {"exactly four blocks' worth", lines(Repeated(u"ワミフ ソリナの行", 10), 257), 4, SIZE_MAX},
        {"kana lines, a wide one", lines(u"ソリナの行です", 3000, 2998, Repeated(u"長い行の文、", 30)), 47, 2998},
        {"stray tags past the parser's depth", lines(u"see <file> and <user1@example.org> よみかたの行", 1500), 24,
         SIZE_MAX},
        {"long runs cut in pieces", lines(u"短い行", 40, 20, Repeated(u"長い行の文、", 5000)), 1, 20},
        {"short", lines(u"short", 300), 0, SIZE_MAX},
        // The copy's blocks must not be confused with markup of the text's own.
        {"the text writes a block's start tag", lines(u"c <file<div class=\"sorina-lines\"2\">c <host name> line", 1500),
         0, SIZE_MAX},
        {"the text names the blocks' class in another case", lines(u"plain line of Sorina-Lines", 1500), 0, SIZE_MAX},
        {"the text names another sorina- word", lines(u"plain sorina-tr --to-sorina line", 1500), 24, SIZE_MAX},
        {"the text names the class of the pane's rule while blocks go in", lines(u"plain line of sorina-WAIT", 1500), 0,
         SIZE_MAX},
        {"the last line most of the cell", lines(u"a", 10) + u"\r\n" + std::u16string(40000, u'z'), 0, SIZE_MAX},
    };
    static constexpr std::string_view kOpen = "<div class=\"sorina-lines\"", kClose = "</div class=\"sorina-lines\">";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string page = Write(c.text, c.text, kDirectionJtoA, 5);
        const std::string as_it_is = PageForTheView(page).value_or(page);
        const std::string shown = PageForTheView(page, CellLines::InBlocks).value_or(page);
        if (c.blocks == 0) {
            EXPECT_EQ(shown, as_it_is) << "no block";
            continue;
        }

        std::string without;
        std::size_t blocks = 0, from = 0;
        std::size_t widest_found = 0;
        for (std::size_t at; (at = shown.find(kOpen, from)) != std::string::npos; ++blocks) {
            without.append(shown, from, at - from);
            const std::size_t body = shown.find("\">", at) + 2;
            const std::size_t end = shown.find(kClose, body);
            ASSERT_NE(end, std::string::npos);
            const std::string_view tag = std::string_view(shown).substr(at, body - at);
            const std::string_view inside = std::string_view(shown).substr(body, end - body);
            // A block's lines: each but the cell's last ends at a break of its own.
            std::size_t breaks = 0;
            for (std::size_t b = inside.find("<br>"); b != std::string::npos; b = inside.find("<br>", b + 4)) ++breaks;
            const std::size_t ems_at = tag.find("data-em=\"") + 9;
            const std::string_view ems = tag.substr(ems_at, tag.find('"', ems_at) - ems_at);
            EXPECT_EQ(static_cast<std::size_t>(std::count(ems.begin(), ems.end(), ' ')) + 1, breaks);
            EXPECT_EQ(inside.rfind("<br>"), inside.find_last_not_of(" \t\r\n") - 3) << "block " << blocks;
            if (shown.compare(end + kClose.size(), kOpen.size(), kOpen) == 0) {
                EXPECT_EQ(breaks, 64u);
            }
            // The block that holds the widest line measures that line.
            const std::size_t measure_at = tag.find(" data-measure=\"");
            if (c.widest != SIZE_MAX && blocks % c.blocks == c.widest / 64 && measure_at != std::string_view::npos) {
                const std::size_t list_at = measure_at + 15;
                const std::string measured(tag.substr(list_at, tag.find('"', list_at) - list_at));
                if ((" " + measured + " ").find(" " + std::to_string(c.widest % 64) + " ") != std::string::npos)
                    ++widest_found;
            }
            without.append(inside);
            from = end + kClose.size();
        }
        without.append(shown, from);
        EXPECT_EQ(blocks, 2 * c.blocks);
        EXPECT_EQ(widest_found, c.widest == SIZE_MAX ? 0u : 2u) << "the widest line in both cells";
        EXPECT_EQ(without, as_it_is);
    }
    // A cell with markup of its own: ViewIsHandedCellsWithMarkupInBlocks.
}

// The view's copy of a page with its blocks' markup taken out, and how many blocks each kind
// had, or nullopt when a block does not end as it opened.
struct WithoutBlocks {
    std::string copy;
    std::size_t divs = 0, spans = 0;
};
std::optional<WithoutBlocks> TakeBlocksOut(std::string_view shown) {
    WithoutBlocks out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t div = shown.find("<div class=\"sorina-lines\"", from);
        const std::size_t span = shown.find("<span class=\"sorina-lines\"", from);
        const std::size_t at = std::min(div, span);
        if (at == std::string_view::npos) break;
        const bool is_span = at == span;
        out.copy.append(shown, from, at - from);
        const std::size_t body = shown.find("\">", shown.find("data-em=", at)) + 2;
        const std::string_view close = is_span ? "</span class=\"sorina-lines\">" : "</div class=\"sorina-lines\">";
        const std::size_t end = shown.find(close, body);
        const std::size_t next = std::min(shown.find("<div class=\"sorina-lines\"", body),
                                          shown.find("<span class=\"sorina-lines\"", body));
        if (end == std::string_view::npos || next < end) return std::nullopt;
        out.copy.append(shown, body, end - body);
        ++(is_span ? out.spans : out.divs);
        from = end + close.size();
    }
    out.copy.append(shown, from);
    // And the letters that tell the script before the text after a block.
    for (std::size_t at; (at = out.copy.find("<span class=\"sorina-s\"")) != std::string::npos;) {
        const std::size_t end = out.copy.find("></span>", at);
        if (end == std::string::npos) return std::nullopt;
        out.copy.erase(at, end + 8 - at);
    }
    return out;
}

// A cell whose text holds markup of its own keeps it; its lines come in blocks where the
// parser builds the same page around them: between two line breaks where the same element is
// open (the cell, a paragraph, an element the text left open), never around what a block
// would change (an end tag that would close it, a style that could float out of it, an item
// of a list outside it), and not past what the parser does that the copy does not follow.
TEST_F(ResultPageTest, ViewIsHandedCellsWithMarkupInBlocks) {
    const auto lines = [](std::u16string_view line, std::size_t n, std::size_t every = 0,
                          std::u16string_view odd = {}) {
        std::u16string s;
        for (std::size_t i = 0; i < n; ++i) {
            if (i > 0) s += u"\r\n";
            s += every != 0 && i % every == every - 1 ? odd : line;
        }
        return s;
    };
    const auto names = [&](std::size_t n) {
        // As the window benchmark's text: a name the engine knows every 40 lines, none closed.
        static constexpr std::u16string_view kNames[] = {u"<b>", u"<p>", u"<slot>", u"<i>", u"<span>", u"<div>",
                                                          u"<em>"};
        std::u16string s;
        for (std::size_t i = 0; i < n; ++i) {
            if (i > 0) s += u"\r\n";
            if (i % 40 == 39) s += kNames[i / 40 % std::size(kNames)];
            s += u"マニュアルの行 manual line";
        }
        return s;
    };
    struct Case {
        const char* what;
        std::u16string text;           // both cells
        std::size_t divs, spans;       // blocks in both cells; SIZE_MAX: some
    };
    constexpr std::size_t kSome = SIZE_MAX;
    const Case cases[] = {
        {"elements closed on their lines", lines(u"<b>太字</b> and <i>it</i> <code>c</code> &amp; <a href=x>l</a>", 1500),
         2 * 24, 0},
        {"names left open as in manual pages", names(2000), kSome, kSome},
        {"a list, a table and preformatted text on few lines",
         lines(u"plain line of the manual", 1500, 50,
               u"<ul><li>one<br>\r\n<li>two</ul><table><tr><td>a<td><b>b</b></table><pre>x\r\n y</pre>"),
         kSome, 0},
        {"an element open over many lines", u"<blockquote>" + lines(u"引用の行です。a quoted line of text", 1500) + u"</blockquote>", kSome, 0},
        {"end tags that close nothing", lines(u"a line </div> of text", 1500), 0, 0},
        {"a span's end tag that closes nothing", lines(u"a line </span> of text", 1500), 0, 0},
        {"a style that could float out", lines(u"<span style=\"float:left\">a</span> line", 1500), 0, 0},
        {"items of a list outside the lines", u"<ul>" + lines(u"<li>an item", 1500) + u"</ul>", 0, 0},
        {"a style sheet that could style a block", u"<style>div{margin:1em}</style>" + lines(u"<b>a</b> line of the manual", 1500),
         0, 0},
        {"a style sheet that could float", u"<style>.x{float:left}</style>" + lines(u"<b>a</b> line of the manual", 1500), 0, 0},
        {"a style sheet of sibling selectors", u"<style>.x+.y{color:red}</style>" + lines(u"<b>a</b> line of the manual", 1500),
         0, 0},
        {"a style sheet of classes and children",
         u"<style>/* c */.note{color:red}@media(max-width:600px){.a>.b{float:none;margin:0 0 1em auto}}</style>" +
             lines(u"<b>a</b> line of the manual", 1500),
         kSome, 0},
        {"svg, ended by a line break as the parser ends it",
         lines(u"a line <svg class=i><path d=\"M0 0\"/></svg> of text", 1500, 100, u"<svg><g>"), kSome, 0},
        {"short", lines(u"<b>a</b> line", 100), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string page = Write(c.text, c.text, kDirectionJtoA, 5);
        const std::string shown = PageForTheView(page, CellLines::InBlocks).value_or(page);
        const std::optional<WithoutBlocks> without = TakeBlocksOut(shown);
        ASSERT_TRUE(without.has_value());
        EXPECT_EQ(without->copy, PageForTheView(page).value_or(page));
        if (c.divs == kSome)
            EXPECT_GT(without->divs, 2u);
        else
            EXPECT_EQ(without->divs, c.divs);
        if (c.spans == kSome)
            EXPECT_GT(without->spans, 2u);
        else
            EXPECT_EQ(without->spans, c.spans);
    }

    // Where the copy stops following the parser in the first cell, the second still gets its
    // blocks when nothing left in the first could take the second along; else it is as written.
    const std::u16string markup = lines(u"<b>太字</b> a line of the manual", 1500);
    const struct {
        const char* what;
        std::u16string source;
        bool blocks;
    } next[] = {
        {"an element the copy does not follow", u"<ruby>a<rt>b</ruby>" + markup, true},
        {"a table left open", u"<table><tr><td>a" + markup, false},
        {"a text area left open after it", u"<ruby>a</ruby>" + markup + u"<textarea>", false},
        {"a tag left open after it", u"<ruby>a</ruby>" + markup + u"<x title=\"", false},
    };
    for (const auto& c : next) {
        SCOPED_TRACE(c.what);
        const std::string page = Write(c.source, markup, kDirectionJtoA, 5);
        const std::string shown = PageForTheView(page, CellLines::InBlocks).value_or(page);
        const std::size_t second = shown.find("<TR><TH>", shown.find("<TR><TH>") + 8);
        ASSERT_NE(second, std::string::npos);
        const std::optional<WithoutBlocks> blocks = TakeBlocksOut(std::string_view(shown).substr(second));
        ASSERT_TRUE(blocks.has_value());
        EXPECT_EQ(blocks->divs > 2, c.blocks);
    }

    // Past the parser's depth the pane's script moves a cell's lines into blocks itself: the
    // copy keeps the engine from building any box until it has, and only then.
    std::u16string deep;
    static constexpr std::u16string_view kOpen[] = {u"<b>", u"<p>", u"<slot>", u"<i>", u"<span>", u"<div>", u"<em>"};
    for (std::size_t i = 0; i < 2500; ++i) {
        if (i > 0) deep += u"\r\n";
        deep += kOpen[i % std::size(kOpen)];
        deep += u"マニュアルの行 a manual line, long enough to count";
    }
    static constexpr std::string_view kWait = "<style class=\"sorina-wait\">html{display:none!important}</style>";
    const struct {
        const char* what;
        std::u16string text;
        bool waits;
    } waits[] = {
        {"element names on every line, past the parser's depth", deep, true},
        {"element names every 40 lines, well inside it", names(2000), false},
        {"plain lines", lines(u"plain line of the manual", 1500), false},
    };
    for (const auto& c : waits) {
        SCOPED_TRACE(c.what);
        const std::string page = Write(c.text, u"short", kDirectionJtoA, 5);
        const std::string shown = PageForTheView(page, CellLines::InBlocks).value_or(page);
        EXPECT_EQ(shown.starts_with(kWait), c.waits);
        EXPECT_EQ(shown.find("sorina-wait", c.waits ? kWait.size() : 0), std::string::npos);
        EXPECT_EQ(PageForTheView(page).value_or(page).find("sorina-wait"), std::string::npos);
    }
}

TEST_F(ResultPageTest, ViewIsHandedOtherPagesAsTheyAre) {
    std::string page = Write(u"<file>", u"<file>", kDirectionJtoA, 5);
    // Shows that the unaltered page does get a copy, so the altered ones below are refused because
    // of their alteration.
    ASSERT_TRUE(PageForTheView(page).has_value());
    // In order: a page not made from the template, one changed letter in the fixed markup, the
    // final line break missing, text after the end, and an empty page. The fixed parts must match
    // byte for byte and the last one must end the page.
    const std::string cases[] = {
        "<html><body><table><tr><td><file>a</td></tr></table></body></html>",
        std::string(page).replace(page.find("BGCOLOR"), 1, "C"),
        page.substr(0, page.size() - 2),
        page + "<file>",
        "",
    };
    for (const std::string& c : cases) EXPECT_FALSE(PageForTheView(c).has_value()) << c.substr(0, 80);
}

}  // namespace
}  // namespace sorina
