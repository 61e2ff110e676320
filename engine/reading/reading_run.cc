#include "engine/reading/reading_run.h"

#include <chrono>
#include <cstdint>
#include <vector>

#include "engine/kana.h"
#include "engine/reading/kanji_text.h"
#include "engine/result_page.h"
#include "engine/run.h"
#include "engine/text/utf.h"

namespace sorina::reading {
namespace {

// A line in UTF-8 for the reader, and for each of its bytes the code unit it came from.
void ToUtf8(std::u16string_view line, std::string& utf8, std::vector<std::uint32_t>& unit_at) {
    utf8.clear();
    unit_at.clear();
    for (std::size_t i = 0; i < line.size();) {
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
    unit_at.push_back(static_cast<std::uint32_t>(line.size()));
}

constexpr auto kPumpInterval = std::chrono::milliseconds(16);

}  // namespace

std::u16string ReadKanji(std::u16string_view text, KanjiReader& reader, std::size_t& unread,
                         const std::function<void(std::size_t)>& progress) {
    std::u16string out;
    out.reserve(text.size() + text.size() / 4);
    std::string utf8;
    std::vector<std::uint32_t> unit_at;
    LineReading reading;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t lf = text.find(u'\n', start);
        const std::size_t end = lf == std::u16string_view::npos ? text.size() : lf;
        const std::u16string_view line = text.substr(start, end - start);
        ToUtf8(line, utf8, unit_at);
        std::size_t copied = 0;  // code units of line already in out
        for (std::size_t base = 0; base < utf8.size();) {
            const std::size_t n = FirstUnitLength(std::string_view(utf8).substr(base));
            reading.Clear();
            reader.ReadUnit(std::string_view(utf8).substr(base, n), base, reading);
            unread += reading.unread.size();
            for (const Reading& r : reading.readings) {
                out.append(line.substr(copied, unit_at[r.begin] - copied));
                out += text::DecodeUtf8(r.kana);
                copied = unit_at[r.end];
            }
            base += n;
            if (progress) progress(start + unit_at[base]);
        }
        out.append(line.substr(copied));
        if (lf != std::u16string_view::npos) out += u'\n';
        start = end + 1;
        if (progress) progress(std::min(start, text.size()));
    }
    return out;
}

std::size_t TranslateJtoAReadingKanji(WindowAccess& window, KanjiReader& reader, const Clock& clock) {
    const LocalSeconds start = clock.Now();
    window.SetEnabled(Lockable::Honyaku, false);
    window.SetEnabled(Lockable::PrintTo, false);
    window.SetEnabled(Lockable::Source, false);

    const std::u16string_view source = window.SourceText();
    const auto n = static_cast<std::int64_t>(source.size());
    std::u16string shown;
    auto pumped = std::chrono::steady_clock::now();
    auto show_title = [&] {
        std::u16string title = ProgressTitle(lngPercent, window.IsMinimized());
        if (title != shown) {
            window.SetTitle(title);
            shown = std::move(title);
        }
    };
    std::size_t unread = 0;
    const std::u16string read = ReadKanji(source, reader, unread, [&](std::size_t consumed) {
        lngPercent = PercentAt(static_cast<std::int64_t>(consumed), n);
        show_title();
        const auto now = std::chrono::steady_clock::now();
        if (now - pumped >= kPumpInterval || static_cast<std::int64_t>(consumed) == n) {
            window.ProcessEvents();
            pumped = std::chrono::steady_clock::now();
            show_title();
        }
    });

    std::u16string result(read.size(), u'\0');
    result.resize(MapCharsJoiningMarks(Direction::JtoA, read, 0, read.size(), result.data(), 0));
    strResult = std::move(result);

    const LocalSeconds end = clock.Now();
    WriteResultPage(window, strResult, kDirectionJtoA, FormatElapsed(start, end), static_cast<std::int32_t>(n));

    window.SetEnabled(Lockable::Honyaku, true);
    window.SetEnabled(Lockable::PrintTo, true);
    window.SetEnabled(Lockable::Source, true);
    return unread;
}

}  // namespace sorina::reading
