#include "engine/reading/reading_run.h"

#include <cstdint>
#include <vector>

#include "engine/kana.h"
#include "engine/reading/kanji_text.h"
#include "engine/result_page.h"
#include "engine/run.h"
#include "engine/text/utf.h"

namespace sorina::reading {
namespace {

// Appends to utf8 the code units of line from `from` up to about `to`, and for each byte the
// code unit it came from; returns where it stopped (past `to` by one if a pair straddles it).
std::size_t AppendUtf8(std::u16string_view line, std::size_t from, std::size_t to, std::string& utf8,
                       std::vector<std::uint32_t>& unit_at) {
    std::size_t i = from;
    while (i < to) {
        auto [cp, len] = text::CodePointAt(line, i);
        if (text::IsHighSurrogate(cp) || text::IsLowSurrogate(cp)) cp = text::kReplacement;
        std::uint8_t buf[4];
        const std::uint8_t* end = text::EncodeUtf8Char(cp, buf);
        for (const std::uint8_t* b = buf; b != end; ++b) {
            utf8 += static_cast<char>(*b);
            unit_at.push_back(static_cast<std::uint32_t>(i));
        }
        i += len;
    }
    return i;
}

// A line is turned into UTF-8 only as far as its next unit needs, a step at a time, so that
// a line of millions of characters does not keep the window from its events.
constexpr std::size_t kConvertStep = 1024;

}  // namespace

std::u16string ReadKanji(std::u16string_view text, KanjiReader& reader, std::size_t& unread,
                         const std::function<void(std::size_t)>& progress) {
    std::u16string out;
    out.reserve(text.size() + text.size() / 4);
    std::string utf8;
    std::vector<std::uint32_t> unit_at;
    LineReading reading;
    std::string next_utf8;  // the start of the next line, for a word a hard wrap split
    std::vector<std::uint32_t> next_at;
    std::size_t skip = 0;  // bytes of this line's start a reading of the line before took
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t lf = text.find(u'\n', start);
        const std::size_t end = lf == std::u16string_view::npos ? text.size() : lf;
        const std::u16string_view line = text.substr(start, end - start);
        utf8.clear();
        unit_at.clear();
        std::size_t converted = 0;  // code units of line in utf8 or read before it
        std::size_t copied = 0;     // code units of line already in out
        // The code unit a byte of utf8 came from; its end stands for converted.
        auto unit_of = [&](std::size_t byte) { return byte < unit_at.size() ? unit_at[byte] : converted; };
        for (;;) {
            // Cut as the whole line would be: the rest of it, or enough to settle the cut.
            while (converted < line.size() && !FirstUnitSettled(utf8))
                converted = AppendUtf8(line, converted, std::min(line.size(), converted + kConvertStep), utf8, unit_at);
            if (utf8.empty()) break;
            const std::size_t n = FirstUnitLength(utf8);
            reading.Clear();
            std::string_view head;
            if (n == utf8.size() && converted == line.size() && lf != std::u16string_view::npos) {
                // The line's last unit: the next line's first characters after its blanks.
                const std::u16string_view next = text.substr(lf + 1, 64);
                next_utf8.clear();
                next_at.clear();
                AppendUtf8(next, 0, next.size() - (next.size() > 0 && text::IsHighSurrogate(next.back()) ? 1 : 0),
                           next_utf8, next_at);
                head = WrapHead(next_utf8);
            }
            const std::size_t taken = reader.ReadUnit(std::string_view(utf8).substr(0, n), 0, reading, head, skip);
            skip = head.empty() ? 0 : taken;
            unread += reading.unread.size();
            for (const Reading& r : reading.readings) {
                out.append(line.substr(copied, unit_of(r.begin) - copied));
                out += text::DecodeUtf8(r.kana);
                copied = unit_of(r.end);
            }
            const std::size_t done = unit_of(n);
            utf8.erase(0, n);
            unit_at.erase(unit_at.begin(), unit_at.begin() + static_cast<std::ptrdiff_t>(n));
            if (progress) progress(start + done);
        }
        out.append(line.substr(copied));
        if (line.empty()) skip = 0;
        if (lf != std::u16string_view::npos) out += u'\n';
        start = end + 1;
        if (progress) progress(std::min(start, text.size()));
    }
    return out;
}

std::size_t TranslateJtoAReadingKanji(WindowAccess& window, KanjiReader& reader, const Clock& clock) {
    const LocalSeconds start = clock.Now();
    RunProgress progress(window);
    SetInputLocked(window, true);

    const std::u16string_view source = window.SourceText();
    const auto n = static_cast<std::int64_t>(source.size());
    std::size_t unread = 0;
    const std::u16string read = ReadKanji(source, reader, unread, [&](std::size_t consumed) {
        const auto i = static_cast<std::int64_t>(consumed);
        progress.At(PercentAt(i, n), i == n);
    });

    std::u16string result(read.size(), u'\0');
    result.resize(MapCharsJoiningMarks(Direction::JtoA, read, 0, read.size(), result.data(), 0));
    strResult = std::move(result);

    const LocalSeconds end = clock.Now();
    WriteResultPage(window, strResult, kDirectionJtoA, FormatElapsed(start, end), static_cast<std::int32_t>(n));

    SetInputLocked(window, false);
    return unread;
}

}  // namespace sorina::reading
