// The web page writer: web.html is the translated page with the base tag in place of every
// <head> (ASCII letters in any case), or the page untouched when it has a base address of its own.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "engine/run.h"
#include "engine/text/cp932.h"
#include "engine/text/utf.h"
#include "fuzz/check.h"
#include "web/web_commands.h"

namespace sorina::fuzz {
namespace {

// Filled once by LLVMFuzzerInitialize and shared by all inputs; a global because the exit handler,
// a lambda without captures, must reach it too.
std::string g_folder;

// Swaps characters one for one, so the length stays the same and an offset found in the lowered
// text is valid in the original.
std::u16string AsciiLowered(std::u16string_view t) {
    std::u16string out(t);
    for (char16_t& c : out)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 0x20);
    return out;
}

std::u16string ExpectedPage(std::u16string_view page, std::u16string_view address) {
    const std::u16string lowered = AsciiLowered(page);
    if (lowered.find(u"<base href=") != std::u16string::npos) return std::u16string(page);
    const std::u16string tag = u"<head><base href=\"" + std::u16string(address) + u"/\">";
    std::u16string out;
    std::size_t from = 0;
    // Finds tags in the lowered copy but copies from the page, so other text keeps its case. For
    // "a<HEAD>b", at is 1: "a" and the tag go out, from becomes 7, and "b" follows after the loop.
    for (std::size_t at; (at = lowered.find(u"<head>", from)) != std::u16string::npos; from = at + 6) {
        out += page.substr(from, at - from);
        out += tag;
    }
    out += page.substr(from);
    return out;
}

}  // namespace
}  // namespace sorina::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string tmpl = sorina::fuzz::ScratchPattern("sorina-fuzz-web");
    // mkdtemp writes the real folder name over the pattern in tmpl, so g_folder can only be set
    // afterwards.
    if (!mkdtemp(tmpl.data())) std::abort();
    sorina::fuzz::g_folder = tmpl;
    std::atexit([] { std::filesystem::remove_all(sorina::fuzz::g_folder); });
    sorina::strDQ = u"\"";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sorina;
    using namespace sorina::fuzz;
    Input in(data, size);
    const bool utf8 = in.Byte() & 1;
    auto text = [&](std::string_view b) { return utf8 ? text::DecodeUtf8(b) : text::DecodeCp932(b); };
    // At most 63 bytes go to the address; this must come before Rest, which gives the page what
    // remains.
    const std::u16string address = text(in.Take(in.Byte() % 64));
    strResult = text(in.Rest());

    web::WriteWebPage(g_folder, address);

    std::ifstream f(g_folder + std::string(web::kWebPageName), std::ios::binary);
    const std::string page{std::istreambuf_iterator<char>(f), {}};
    const std::string expected =
        text::EncodeCp932WithCharRefs(ExpectedPage(strResult, address), text::Cp932Changed::kCharRef) + "\r\n";
    if (page != expected) {
        // Stops at the first differing byte or at the end of the shorter text, where substr still
        // gives an empty string.
        std::size_t at = 0;
        while (at < page.size() && at < expected.size() && page[at] == expected[at]) ++at;
        std::fprintf(stderr, "web.html differs at byte %zu: got %s, expected %s\n", at,
                     Hex(std::string_view(page).substr(at, 16)).c_str(),
                     Hex(std::string_view(expected).substr(at, 16)).c_str());
    }
    FUZZ_CHECK(page == expected);
    return 0;
}
