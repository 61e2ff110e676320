#include "engine/report.h"

#include "engine/text/cp932.h"
#include "engine/text/utf.h"

namespace sorina {

std::u16string ComposeReport(std::u16string_view source, std::u16string_view result, std::u16string_view time) {
    std::u16string r = u"-- 翻訳結果 --\r\n\r\n翻訳前：\r\n";
    r += source;
    r += u"\r\n\r\n翻訳後：\r\n";
    r += result;
    r += u"\r\n\r\nby rumak　　　TIME=　";
    r += time;
    r += u"\r\n";
    return r;
}

std::string EncodeReport(std::u16string_view report) {
    // A character whose bytes read back as another (〜 as ～) would change in the file as
    // surely as one code page 932 has no bytes for.
    if (!text::FirstCp932Loss(report)) return text::EncodeCp932WithCharRefs(report);
    return "\xEF\xBB\xBF" + text::EncodeUtf8(report);
}

}  // namespace sorina
