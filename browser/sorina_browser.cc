// The engine's entry points for the browser edition: the page's worker calls these through
// the module's exported functions. Everything a run does is the engine's own; this file only
// stands in for the window (its text box, title and working folder) and hands back bytes.
#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "browser/report_text.h"
#include "browser/view_blocks.h"
#include "engine/report.h"
#include "engine/result_page.h"
#include "engine/run.h"
#include "engine/textfile.h"
#include "engine/text/encoding.h"

namespace {

using namespace sorina;

// The worker passes each title on to the page at once, in both forms: only the page knows
// whether it is hidden, and the run gives the worker no chance to hear of it meanwhile.
EM_JS(void, PostTitle, (const char16_t* shown, int shown_len, const char16_t* hidden, int hidden_len), {
    postTitle(UTF16ToString(shown, shown_len * 2), UTF16ToString(hidden, hidden_len * 2));
});

constexpr const char* kFolder = "/sorina";

class PageWindow final : public WindowAccess {
public:
    std::u16string source;

    std::u16string_view SourceText() override { return source; }
    void SetEnabled(Lockable, bool) override {}  // the page locks its own controls for the run
    void SetTitle(std::u16string_view title) override {
        if (title == kPlainTitle) {
            PostTitle(title.data(), static_cast<int>(title.size()), title.data(), static_cast<int>(title.size()));
            return;
        }
        const std::u16string hidden = ProgressTitle(lngPercent, true);
        PostTitle(title.data(), static_cast<int>(title.size()), hidden.data(), static_cast<int>(hidden.size()));
    }
    bool IsMinimized() override { return false; }
    void ProcessEvents() override {}
    std::u16string PageTemplate() override { return ResultPageTemplate(); }
    void Beep() override {}
    std::string AppFolder() override { return kFolder; }
};

PageWindow window;
std::string page;       // temp.html as the last run wrote it
std::string view_page;  // the copy the frame shows, when it differs
std::string bytes_out;  // a report's or an opened file's answer
std::u16string text_out;
std::u16string notice;
std::string error;

}  // namespace

extern "C" {

// Room for the source text of n code units, which the worker fills in place.
EMSCRIPTEN_KEEPALIVE char16_t* sorina_source_buffer(std::size_t n) {
    window.source.assign(n, u'\0');
    return window.source.data();
}

// Runs one direction (0 to Japanese, 1 to ソリナ語) over the source text; 0 when done, else
// the failure is in sorina_error().
EMSCRIPTEN_KEEPALIVE int sorina_translate(int jtoa) {
    try {
        ::mkdir(kFolder, 0700);
        Translate(jtoa ? Direction::JtoA : Direction::AtoJ, window);
        page = ReadFileBytes(ResultPagePath(window));
        std::optional<std::string> view = PageForTheView(page);
        // With no "<" in either text the page's markup is the template's alone, and its two
        // cells are the text's.
        if (window.source.find(u'<') == std::u16string::npos && strResult.find(u'<') == std::u16string::npos)
            view = browser::LaidOutNearTheView(view ? *view : page);
        view_page = view ? *view : std::string();
        return 0;
    } catch (const std::exception& e) {
        error = e.what();
        return 1;
    }
}

// For the benchmark: milliseconds to map the source text in one direction, as a run maps it
// but without its title and page.
EMSCRIPTEN_KEEPALIVE double sorina_bench_map(int jtoa) {
    std::u16string out(window.source.size(), u'\0');
    const double start = emscripten_get_now();
    MapCharsJoiningMarks(jtoa ? Direction::JtoA : Direction::AtoJ, window.source, 0, window.source.size(), out.data(), 0);
    return emscripten_get_now() - start;
}

// For the tests: the source text mapped whole, as a run maps it, against the same text mapped
// in pieces of `piece` characters or fewer, which are joined across their ends as a run's
// slices are; pieces under 16 characters never reach the vector path, so they are the plain
// table loop. The first place where the two differ, or -1.
EMSCRIPTEN_KEEPALIVE int sorina_map_check(int jtoa, int piece) {
    const Direction d = jtoa ? Direction::JtoA : Direction::AtoJ;
    const std::u16string_view source = window.source;
    std::u16string whole(source.size(), u'\0'), pieces(source.size(), u'\0');
    whole.resize(MapCharsJoiningMarks(d, source, 0, source.size(), whole.data(), 0));
    std::size_t written = 0;
    for (std::size_t from = 0, step = 1; from < source.size(); from += step) {
        // Lengths 1 to piece in turn, so that piece ends fall at every place of a group.
        step = std::min<std::size_t>(source.size() - from, 1 + from % static_cast<std::size_t>(piece));
        written = MapCharsJoiningMarks(d, source, from, from + step, pieces.data(), written);
    }
    pieces.resize(written);
    const auto [at, _] = std::mismatch(whole.begin(), whole.end(), pieces.begin(), pieces.end());
    if (at == whole.end() && whole.size() == pieces.size()) return -1;
    return static_cast<int>(at - whole.begin());
}

EMSCRIPTEN_KEEPALIVE const char* sorina_page() { return page.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t sorina_page_size() { return page.size(); }
EMSCRIPTEN_KEEPALIVE const char* sorina_view_page() { return view_page.empty() ? page.data() : view_page.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t sorina_view_page_size() { return view_page.empty() ? page.size() : view_page.size(); }
EMSCRIPTEN_KEEPALIVE const char16_t* sorina_result() { return strResult.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t sorina_result_size() { return strResult.size(); }
EMSCRIPTEN_KEEPALIVE const char* sorina_error() { return error.c_str(); }

// The text report for the source text now in the buffer, strResult and a local time (seconds
// of local wall-clock time since 1970): its bytes in sorina_bytes().
EMSCRIPTEN_KEEPALIVE std::size_t sorina_report(double local_seconds) {
    bytes_out = EncodeReport(
        ComposeReport(window.source, strResult, browser::FormatReportTime(static_cast<LocalSeconds>(local_seconds))));
    return bytes_out.size();
}
EMSCRIPTEN_KEEPALIVE const char* sorina_bytes() { return bytes_out.data(); }

// Room for an opened file's n bytes, which the worker fills in place.
EMSCRIPTEN_KEEPALIVE char* sorina_file_buffer(std::size_t n) {
    bytes_out.assign(n, '\0');
    return bytes_out.data();
}

// Reads the file in the buffer as the window reads an opened file (through a file, so that
// it is the same function): its text in sorina_text(), and the notice about bytes that did
// not decode, if any, in sorina_notice(). 0 when read, else the failure is in sorina_error().
EMSCRIPTEN_KEEPALIVE int sorina_open_file() {
    try {
        ::mkdir(kFolder, 0700);
        const std::string path = std::string(kFolder) + "/opened";
        {
            Cp932FileWriter file(path);
            file.WriteEncoded(bytes_out);
            file.Close();
        }
        bytes_out.clear();
        bytes_out.shrink_to_fit();
        LoadedText loaded = LoadTextFile(path);
        ::unlink(path.c_str());
        notice = browser::BadBytesNotice(loaded.encoding, loaded.bad_bytes);
        text_out = std::move(loaded.text);
        return 0;
    } catch (const std::exception& e) {
        error = e.what();
        return 1;
    }
}
EMSCRIPTEN_KEEPALIVE const char16_t* sorina_text() { return text_out.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t sorina_text_size() { return text_out.size(); }
EMSCRIPTEN_KEEPALIVE void sorina_text_release() {
    text_out.clear();
    text_out.shrink_to_fit();
}
EMSCRIPTEN_KEEPALIVE const char16_t* sorina_notice() { return notice.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t sorina_notice_size() { return notice.size(); }

}  // extern "C"
