// What the window formats with Qt for the text report's time and an opened file's notice, in
// plain C++ for the browser edition; its tests hold it to the window's own functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/text/encoding.h"
#include "engine/window_access.h"

namespace sorina::browser {

// The local time as the window shows it on a Japanese system: "2024/03/05 9:07:03", and
// exactly midnight the date alone.
std::u16string FormatReportTime(LocalSeconds t);

// "ファイルを…として読みました。読めないバイト n 個を置き換えました。", or empty when no byte was bad.
std::u16string BadBytesNotice(text::Encoding encoding, std::size_t bad_bytes);

}  // namespace sorina::browser
