#include "engine/run.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

#include "engine/result_page.h"

namespace sorina {

std::u16string strResult;
std::int32_t lngPercent = 0;
std::u16string strDQ;

namespace {

class LocalClock final : public Clock {
public:
    LocalSeconds Now() const override {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        // Wall-clock seconds: the same count for the same local date and time, whatever the zone.
        return static_cast<LocalSeconds>(now) + local.tm_gmtoff;
    }
};

std::u16string Decimal(std::int64_t v) {
    const std::string s = std::to_string(v);
    return {s.begin(), s.end()};
}

// The clock is looked at after at most this many characters.
constexpr std::int64_t kChunk = 1 << 16;
// Characters the result grows by between chances for events to run.
constexpr std::size_t kGrowStep = 1 << 20;

}  // namespace

const Clock& SystemClock() {
    static const LocalClock clock;
    return clock;
}

std::int32_t PercentAt(std::int64_t i, std::int64_t n) {
    const double p = static_cast<double>(i) / static_cast<double>(n) * 100.0;
    return static_cast<std::int32_t>(std::floor(p + 0.5));
}

std::u16string ProgressTitle(std::int32_t percent, bool minimized) {
    std::u16string title(minimized ? kMinimizedTitlePrefix : kProgressTitlePrefix);
    title += Decimal(percent);
    title += u'%';
    return title;
}

std::u16string FormatElapsed(LocalSeconds start, LocalSeconds end) {
    const LocalSeconds elapsed = std::max<LocalSeconds>(0, end - start) % 86400;
    std::u16string text = Decimal(elapsed / 3600);
    text += u"時間";
    text += Decimal(elapsed / 60 % 60);
    text += u"分";
    text += Decimal(elapsed % 60);
    return text;
}

namespace {

// The last position whose percentage is still `percent`, from `from` on. The exact formula
// decides; the estimate only saves the search.
std::int64_t SliceEnd(std::int64_t from, std::int32_t percent, std::int64_t n) {
    std::int64_t e = static_cast<std::int64_t>((percent + 0.5) * static_cast<double>(n) / 100.0);
    e = std::clamp<std::int64_t>(e, from, n);
    while (e > from && PercentAt(e, n) > percent) --e;
    while (e < n && PercentAt(e + 1, n) <= percent) ++e;
    return e;
}

}  // namespace

void SetInputLocked(WindowAccess& window, bool locked) {
    window.SetEnabled(Lockable::Honyaku, !locked);
    window.SetEnabled(Lockable::PrintTo, !locked);
    window.SetEnabled(Lockable::Source, !locked);
}

void RunProgress::ShowTitle() {
    std::u16string title = ProgressTitle(lngPercent, window_.IsMinimized());
    if (title != shown_) {
        window_.SetTitle(title);
        shown_ = std::move(title);
    }
}

void RunProgress::At(std::int32_t percent, bool last) {
    lngPercent = percent;
    ShowTitle();
    if (last || pump_.Due()) {
        pump_.Run();
        // The window may have been minimized or restored meanwhile.
        if (!last) ShowTitle();
    }
}

void Translate(Direction direction, WindowAccess& window, const Clock& clock) {
    const LocalSeconds start = clock.Now();
    RunProgress progress(window);
    SetInputLocked(window, true);

    const std::u16string_view source = window.SourceText();
    const auto n = static_cast<std::int64_t>(source.size());
    // The result is built in the storage of the value it replaces: nothing can read
    // strResult while the run holds the locks, and it saves a large allocation per run.
    if (strResult.capacity() < source.size()) {
        strResult.clear();
        strResult.shrink_to_fit();
        strResult.reserve(source.size());
    }
    // New storage for ten million characters takes 20 ms to fill, which the window's events
    // need not wait for in one piece.
    while (strResult.size() < source.size()) {
        strResult.resize(std::min(source.size(), strResult.size() + kGrowStep));
        progress.EventsIfDue();
    }
    strResult.resize(source.size());
    char16_t* out = strResult.data();

    // The text is walked in slices of equal percentage, so the inner loop is a plain look-up;
    // the title and event handling see exactly what one step per character would show.
    // Voicing marks join the kana before them, so the result may fall behind the source.
    std::size_t written = 0;
    for (std::int64_t i = 1; i <= n;) {
        const std::int32_t percent = PercentAt(i, n);
        const std::int64_t end = SliceEnd(i, percent, n);
        while (i <= end) {
            const std::int64_t stop = std::min(end, i + kChunk - 1);
            written = MapCharsJoiningMarks(direction, source, static_cast<std::size_t>(i - 1),
                                           static_cast<std::size_t>(stop), out, written);
            i = stop + 1;
            progress.At(percent, i > n);
        }
    }

    strResult.resize(written);

    const LocalSeconds end = clock.Now();
    WriteResultPage(window, strResult, direction == Direction::JtoA ? kDirectionJtoA : kDirectionAtoJ,
                    FormatElapsed(start, end), static_cast<std::int32_t>(n));

    SetInputLocked(window, false);
}

void TranslateJtoA(WindowAccess& window, const Clock& clock) { Translate(Direction::JtoA, window, clock); }

void TranslateAtoJ(WindowAccess& window, const Clock& clock) { Translate(Direction::AtoJ, window, clock); }

}  // namespace sorina
