/*
 * Builds the report's time and the bad-byte notice as UTF-16 with plain integer arithmetic and
 * snprintf, taking the time as already local.
 */
#include "browser/report_text.h"

#include <cstdio>

#include "engine/text/encoding.h"

namespace sorina::browser {

namespace {

// Widens each char on its own, so the input must be ASCII; UTF-8 multibyte sequences would come
// out as wrong units.
std::u16string Ascii(std::string_view s) { return {s.begin(), s.end()}; }

// Days since 1970-01-01 to a proleptic Gregorian date.
void CivilFromDays(std::int64_t z, int& y, unsigned& m, unsigned& d) {
    // Counting from 1 March of year 0 puts the leap day last in each year; day 0 gives era 4, yoe
    // 369, doy 306 and mp 10, hence 1970/01/01.
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

}  // namespace

std::u16string FormatReportTime(LocalSeconds t) {
    // Division truncates toward zero, so negative times are shifted to round down: -1 gives day -1
    // and second 86399, 1969/12/31 23:59:59.
    const std::int64_t days = (t >= 0 ? t : t - 86399) / 86400;
    const std::int64_t secs = t - days * 86400;
    int y;
    unsigned m, d;
    CivilFromDays(days, y, m, d);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d/%02u/%02u", y, m, d);
    std::u16string out = Ascii(buf);
    if (secs == 0) return out;
    std::snprintf(buf, sizeof buf, " %d:%02d:%02d", static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60),
                  static_cast<int>(secs % 60));
    return out + Ascii(buf);
}

std::u16string BadBytesNotice(text::Encoding encoding, std::size_t bad_bytes) {
    if (bad_bytes == 0) return {};
    const std::u16string name = encoding == text::Encoding::Cp932 ? u"Shift_JIS" : Ascii(text::EncodingName(encoding));
    return u"ファイルを" + name + u"として読みました。読めないバイト " + Ascii(std::to_string(bad_bytes)) +
           u" 個を置き換えました。";
}

}  // namespace sorina::browser
