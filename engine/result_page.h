// The result page temp.html, filled from the page template after every run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/run.h"

namespace sorina {

// The author's web site in the page footer, fixed when the program is built.
std::u16string_view FooterAddress();

// The 23-line page template, CR LF between the lines and none after the last.
std::u16string ResultPageTemplate();

inline constexpr std::string_view kResultPageName = "/temp.html";

// The path of the result page in the window's folder.
std::string ResultPagePath(WindowAccess& window);

// Fills the template from the window with the direction's labels, the source text, result,
// elapsed time and count, writes temp.html, then puts the plain title back and beeps.
// A failure to write is thrown; title and beep are then left alone.
void WriteResultPage(WindowAccess& window, std::u16string_view result, std::string_view direction,
                     std::u16string_view elapsed, std::int32_t count);

}  // namespace sorina
