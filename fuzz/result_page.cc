// The result page writer, directly and at the end of a run: the page is the template with
// each placeholder's text put in exactly once, the source and result with "<br>" before each
// CR LF, and nothing else of the template changed.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/kana.h"
#include "engine/result_page.h"
#include "engine/run.h"
#include "engine/text/cp932.h"
#include "engine/text/utf.h"
#include "fuzz/check.h"

namespace sorina::fuzz {
namespace {

// Each input either runs a whole translation against a recording window or calls the page writer
// directly, then the file left in this folder is compared byte for byte with a page built here by
// simpler means. The folder's name is set once at start-up, handed to the engine through the
// window and used again to read the page back. Inputs share the folder, so a page has to be read
// before the next input writes its own.
std::string g_folder;

// Answers the engine from plain fields and records the calls it makes, so a test sets source,
// page_template and minimized first and looks at enabled, titles and beeps afterwards.
class Window final : public WindowAccess {
public:
    std::u16string source;
    std::u16string page_template;
    bool minimized = false;
    // The offset of one gives control 0 a sign too: locking it is -1, unlocking it 1.
    std::vector<int> enabled;  // +1 + control when unlocked, -1 - control when locked
    std::vector<std::u16string> titles;
    int beeps = 0;

    // A view into the field, not a copy, so source must stay unchanged while the engine may still
    // be reading it.
    std::u16string_view SourceText() override { return source; }
    void SetEnabled(Lockable control, bool on) override {
        enabled.push_back(on ? 1 + static_cast<int>(control) : -1 - static_cast<int>(control));
    }
    void SetTitle(std::u16string_view title) override { titles.emplace_back(title); }
    bool IsMinimized() override { return minimized; }
    void ProcessEvents() override {}
    std::u16string PageTemplate() override { return page_template; }
    void Beep() override { ++beeps; }
    std::string AppFolder() override { return g_folder; }
};

// The first call to Now gives the start and every later one the end, so the elapsed time is known
// in advance however often the clock is read after that.
class TwoTimes final : public Clock {
public:
    TwoTimes(LocalSeconds a, LocalSeconds b) : t_{a, b} {}
    LocalSeconds Now() const override { return t_[std::min<std::size_t>(next_++, 1)]; }

private:
    LocalSeconds t_[2];
    // Mutable because Now is const in the interface but has to count its calls.
    mutable std::size_t next_ = 0;
};

// Holds views only: the texts behind placeholder and value must outlive the slot.
struct Slot {
    std::u16string_view placeholder;
    std::u16string_view value;
    bool breaks;
};

// A CR or LF on its own gets no tag: "a\r\nb\n" becomes "a<br>\r\nb\n".
std::u16string WithBreakTags(std::u16string_view t) {
    std::u16string out;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == u'\r' && i + 1 < t.size() && t[i + 1] == u'\n') out += u"<br>";
        out += t[i];
    }
    return out;
}

// The page as it should be: each placeholder in turn takes the places of the template that
// no earlier one took, left to right; what goes in is never searched again.
std::string ExpectedPage(std::u16string_view tmpl, const std::vector<Slot>& slots) {
    struct Hit {
        std::size_t at, len;
        const Slot* slot;
    };
    // One flag per template character. With "tis" ahead of "sts", the template "tists" gives 0 to
    // 2 to "tis"; "sts" at 2 then overlaps a taken place, so the last "ts" stays as template text.
    std::vector<bool> taken(tmpl.size(), false);
    std::vector<Hit> hits;
    for (const Slot& s : slots) {
        const std::size_t len = s.placeholder.size();
        // An empty placeholder would match at every position and never move the search on.
        if (len == 0) continue;
        for (std::size_t at = tmpl.find(s.placeholder); at != std::u16string_view::npos;
             at = tmpl.find(s.placeholder, at)) {
            if (std::any_of(taken.begin() + at, taken.begin() + at + len, [](bool b) { return b; })) {
                // Moves on by one character only, as a free match may begin inside the one just
                // refused.
                ++at;
                continue;
            }
            std::fill(taken.begin() + at, taken.begin() + at + len, true);
            hits.push_back({at, len, &s});
            at += len;
        }
    }
    // Hits were gathered slot by slot, but the page is built from left to right. They never
    // overlap, so their starts alone give the order.
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.at < b.at; });
    // Piece by piece, as a surrogate pair split between the template and a text is two halves.
    std::string page;
    std::size_t from = 0;
    for (const Hit& h : hits) {
        page += text::EncodeCp932WithCharRefs(tmpl.substr(from, h.at - from), text::Cp932Changed::kCharRef);
        page +=
            text::EncodeCp932WithCharRefs(h.slot->breaks ? WithBreakTags(h.slot->value) : std::u16string(h.slot->value),
                                          text::Cp932Changed::kCharRef);
        from = h.at + h.len;
    }
    page += text::EncodeCp932WithCharRefs(tmpl.substr(from), text::Cp932Changed::kCharRef);
    // The page ends with one CR LF more than the template has.
    page += "\r\n";
    return page;
}

std::string ReadPage() {
    // Binary keeps each CR LF as written. A file that can't be opened reads as empty, which never
    // equals an expected page, since that holds at least the final CR LF.
    std::ifstream f(g_folder + std::string(kResultPageName), std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

std::u16string Decimal(std::int64_t v) {
    const std::string s = std::to_string(v);
    return {s.begin(), s.end()};
}

// Always gives n fields for n of 1 or more: missing ones are empty, and the last keeps any further
// separators. With n = 5, "a\xFFb" gives "a", "b" and three empty fields. The byte 0xFF is part of
// no valid UTF-8 or code page 932 character, so a cut never splits one.
std::vector<std::string_view> Fields(std::string_view rest, std::size_t n) {
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const std::size_t cut = rest.find('\xFF');
        out.push_back(rest.substr(0, cut));
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    }
    out.push_back(rest);
    return out;
}

}  // namespace
}  // namespace sorina::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string tmpl = sorina::fuzz::ScratchPattern("sorina-fuzz-page");
    // mkdtemp writes the final name over the pattern in place, so tmpl is the real folder only
    // after this call.
    if (!mkdtemp(tmpl.data())) std::abort();
    sorina::fuzz::g_folder = tmpl;
    // Registered after g_folder was constructed, so it runs before that string is destroyed.
    std::atexit([] { std::filesystem::remove_all(sorina::fuzz::g_folder); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sorina;
    using namespace sorina::fuzz;
    Input in(data, size);
    const std::uint8_t mode = in.Byte();
    const bool run = mode & 1;
    const bool atoj = mode & 2;
    const bool own_template = mode & 4;
    const bool utf8 = mode & 8;
    auto text = [&](std::string_view b) { return utf8 ? text::DecodeUtf8(b) : text::DecodeCp932(b); };

    const auto fields = Fields(in.Rest(), 5);
    Window window;
    window.minimized = mode & 16;
    window.page_template = own_template ? text(fields[0]) : ResultPageTemplate();
    window.source = text(fields[1]);
    const std::u16string result_in = text(fields[2]);
    const std::u16string elapsed_in = text(fields[3]);
    std::int32_t count_in = 0;
    for (unsigned char c : fields[4].substr(0, 4))
        count_in = static_cast<std::int32_t>(static_cast<std::uint32_t>(count_in) << 8 | c);

    std::u16string result, elapsed;
    std::int32_t count;
    std::string_view direction;
    if (run) {
        const Direction d = atoj ? Direction::AtoJ : Direction::JtoA;
        const LocalSeconds start = 1'700'000'000 + (count_in & 0xFFFF);
        const LocalSeconds end = start + ((count_in >> 16) & 0x7FFF) * 7 - 0x1000;
        const TwoTimes clock(start, end);
        Translate(d, window, clock);
        // The run maps every character by the table, a kana and the voicing mark after it as
        // the one voiced kana: the length is the source's less the marks joined. A pair that
        // spells a voiced kana the table lacks passes through as written.
        std::u16string expected_result;
        for (std::size_t i = 0; i < window.source.size(); ++i) {
            char16_t c = window.source[i];
            if (i + 1 < window.source.size()) {
                if (const auto voiced = VoicedKana(c, window.source[i + 1])) {
                    c = *voiced, ++i;
                } else if (KeepsPairAsWritten(c, window.source[i + 1])) {
                    expected_result += c;
                    expected_result += window.source[++i];
                    continue;
                }
            }
            expected_result += MappingTable(d)[c];
        }
        FUZZ_CHECK(strResult == expected_result);
        FUZZ_CHECK((window.enabled == std::vector<int>{-1, -2, -3, 1, 2, 3}));
        FUZZ_CHECK(window.titles.size() >= 1);
        for (std::size_t i = 0; i + 1 < window.titles.size(); ++i)
            FUZZ_CHECK(window.titles[i].starts_with(window.minimized ? kMinimizedTitlePrefix : kProgressTitlePrefix));
        if (!window.source.empty())
            FUZZ_CHECK(window.titles[window.titles.size() - 2] == ProgressTitle(100, window.minimized));
        result = strResult;
        elapsed = FormatElapsed(start, end);
        count = static_cast<std::int32_t>(window.source.size());
        direction = atoj ? kDirectionAtoJ : kDirectionJtoA;
    } else {
        result = result_in;
        elapsed = elapsed_in;
        count = count_in;
        direction = atoj ? kDirectionAtoJ : std::string_view(mode & 32 ? "jtoa" : "other");
        WriteResultPage(window, result, direction, elapsed, count);
        FUZZ_CHECK(window.enabled.empty());
    }
    FUZZ_CHECK(window.beeps == 1);
    FUZZ_CHECK(!window.titles.empty() && window.titles.back() == kPlainTitle);

    const bool to_japanese = direction == kDirectionAtoJ;
    const std::u16string count_text = Decimal(count);
    const std::vector<Slot> slots{
        {FooterAddress(), FooterAddress(), false},
        {u"which", to_japanese ? u"ソリナ語から日本語" : u"日本語からソリナ語", false},
        {u"tps", to_japanese ? u"ソリナ語" : u"日本語", false},
        {u"tops", window.source, true},
        {u"bm", to_japanese ? u"日本語" : u"ソリナ語", false},
        {u"bottoms", result, true},
        {u"tis", elapsed, false},
        {u"sts", count_text, false},
    };
    const std::string page = ReadPage();
    const std::string expected = ExpectedPage(window.page_template, slots);
    if (page != expected) {
        std::size_t at = 0;
        while (at < page.size() && at < expected.size() && page[at] == expected[at]) ++at;
        std::fprintf(stderr, "page differs at byte %zu of %zu (expected %zu): got %s, expected %s\n", at, page.size(),
                     expected.size(), Hex(std::string_view(page).substr(at, 16)).c_str(),
                     Hex(std::string_view(expected).substr(at, 16)).c_str());
    }
    FUZZ_CHECK(page == expected);

    // What the view is handed differs from the page only inside its cells, a tag at a time
    // as an empty comment, or ends early; any bytes at all are read safely.
    if (const std::optional<std::string> shown = PageForTheView(page)) {
        FUZZ_CHECK(!own_template || window.page_template == ResultPageTemplate());
        const std::size_t head = page.find("<TD>"), tail = page.rfind("</TD></TR></TABLE>");
        FUZZ_CHECK(head != std::string::npos && tail != std::string::npos);
        FUZZ_CHECK(shown->compare(0, head, page, 0, head) == 0);
        // Whole, or cut after a tag that hides the rest.
        if (shown->ends_with("</HTML>\r\n"))
            FUZZ_CHECK(shown->ends_with(std::string_view(page).substr(tail)) &&
                       shown->find("<!---->") != std::string::npos);
        else
            FUZZ_CHECK(shown->ends_with('>') && shown->size() < page.size());
    }
    // With its long cells' lines in blocks, the same copy once the blocks' markup is taken out.
    const std::optional<std::string> in_blocks = PageForTheView(page, CellLines::InBlocks);
    FUZZ_CHECK(in_blocks.has_value() == PageForTheView(page).has_value() ||
               (in_blocks && in_blocks->find(" class=\"sorina-lines\"") != std::string::npos));
    // A page whose text writes the blocks' own markup gets none: nothing in the copy could be
    // told from what the text wrote.
    const bool writes_blocks = page.find("class=\"sorina-lines\"") != std::string::npos ||
                               page.find("class=\"sorina-s\"") != std::string::npos;
    if (writes_blocks) FUZZ_CHECK(in_blocks == PageForTheView(page));
    if (in_blocks && !writes_blocks) {
        // A block, a div or a span, ends at an end tag that names its class.
        std::string without;
        std::size_t from = 0;
        for (;;) {
            const std::size_t div = in_blocks->find("<div class=\"sorina-lines\"", from);
            const std::size_t span = in_blocks->find("<span class=\"sorina-lines\"", from);
            const std::size_t at = std::min(div, span);
            if (at == std::string::npos) break;
            without.append(*in_blocks, from, at - from);
            const std::size_t body = in_blocks->find("\">", in_blocks->find(" data-em=\"", at)) + 2;
            const std::string_view close =
                at == span ? "</span class=\"sorina-lines\">" : "</div class=\"sorina-lines\">";
            const std::size_t end = in_blocks->find(close, body);
            FUZZ_CHECK(end != std::string::npos);
            without.append(*in_blocks, body, end - body);
            from = end + close.size();
        }
        without.append(*in_blocks, from);
        // And the rule that keeps the engine from building boxes until the pane's script is through.
        constexpr std::string_view kWait = "<style class=\"sorina-wait\">html{display:none!important}</style>";
        if (without.starts_with(kWait)) without.erase(0, kWait.size());
        // And the letters that tell the script before the text after a block.
        for (std::size_t at; (at = without.find("<span class=\"sorina-s\"")) != std::string::npos;) {
            const std::size_t end = without.find("></span>", at);
            FUZZ_CHECK(end != std::string::npos);
            without.erase(at, end + 8 - at);
        }
        FUZZ_CHECK(without == PageForTheView(page).value_or(page));
    }
    (void)PageForTheView(std::string_view(reinterpret_cast<const char*>(data), size), CellLines::InBlocks);
    return 0;
}
