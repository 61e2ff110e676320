#include "engine/result_page.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <vector>

#include "engine/run.h"
#include "engine/text/cp932.h"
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

}  // namespace

void WriteResultPage(WindowAccess& window, std::u16string_view result, std::string_view direction,
                     std::u16string_view elapsed, std::int32_t count) {
    const std::u16string page_template = window.PageTemplate();
    const std::u16string_view source = window.SourceText();
    const std::u16string count_text = Decimal(count);

    const bool atoj = direction == kDirectionAtoJ;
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

    // The file is opened here, before any event runs: a window closed meanwhile deletes it, and
    // nothing written afterwards shows up again under its name.
    Cp932FileWriter file(ResultPagePath(window));

    // A long page is written by a second thread while this one lets the window's events run;
    // a long result is encoded by a third meanwhile. A write can wait on the disk for tens of
    // milliseconds, which the window would otherwise wait too.
    constexpr std::size_t kParallelFrom = 1 << 20;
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
                text::AppendCp932(result, bytes, kLineBreak);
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
            while (writing.wait_for(EventPump::kInterval / 4) != std::future_status::ready) pump.RunIfDue();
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

}  // namespace sorina
