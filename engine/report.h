// The text report of the text save command: its pieces and the bytes it is saved in, for the
// window and the browser edition alike.
#pragma once

#include <string>
#include <string_view>

namespace sorina {

// The ten pieces of the report, the closing CR LF included.
std::u16string ComposeReport(std::u16string_view source, std::u16string_view result, std::u16string_view time);

// Code page 932 when every character fits and reads back as itself, else UTF-8 with a mark.
std::string EncodeReport(std::u16string_view report);

}  // namespace sorina
