// The two translation runs over the source text, with their progress title and timing.
#pragma once

#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <string_view>

#include "engine/kana.h"
#include "engine/window_access.h"

namespace sorina {

// The text produced by the last run; empty until the first.
extern std::u16string strResult;
// The progress of the running translation in whole percent.
extern std::int32_t lngPercent;
// One double-quote character, copied from the hidden label lblDQ when the window starts.
extern std::u16string strDQ;

inline constexpr std::string_view kDirectionAtoJ = "atoj";
inline constexpr std::string_view kDirectionJtoA = "jtoa";

inline constexpr std::u16string_view kPlainTitle = u"ソリナ語日本語　相互翻訳ツール";
inline constexpr std::u16string_view kProgressTitlePrefix = u"ソリナ語日本語　相互翻訳ツール　";
inline constexpr std::u16string_view kMinimizedTitlePrefix = u"処理中・・・　";

// The progress after character i of n: i / n * 100 in double precision, a half rounding up.
std::int32_t PercentAt(std::int64_t i, std::int64_t n);

// The title shown at a given progress.
std::u16string ProgressTitle(std::int32_t percent, bool minimized);

// "h時間n分s" for the time between two local times; whole days are not shown.
std::u16string FormatElapsed(LocalSeconds start, LocalSeconds end);

// Locks (or unlocks) both menus and the text box for the length of a run.
void SetInputLocked(WindowAccess& window, bool locked);

// Runs the window's events once 16 ms have passed since they last ran, as a run does
// throughout, page writing included (the input is locked meanwhile).
class EventPump {
public:
    static constexpr auto kInterval = std::chrono::milliseconds(16);
    explicit EventPump(WindowAccess& window) : window_(window) {}
    bool Due() const { return std::chrono::steady_clock::now() - last_ >= kInterval; }
    void Run() {
        window_.ProcessEvents();
        last_ = std::chrono::steady_clock::now();
    }
    void RunIfDue() {
        if (Due()) Run();
    }
    // Runs the events as they come due until work on another thread is done; what they
    // throw (the window closing) comes out with the work still going.
    template <class T>
    void Until(const std::future<T>& work) {
        while (work.wait_for(kInterval / 4) != std::future_status::ready) RunIfDue();
    }

private:
    WindowAccess& window_;
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// A run's progress as the window sees it: the title when its text changes, and the window's
// events, counted from the run's start (locking and taking the text included).
class RunProgress {
public:
    explicit RunProgress(WindowAccess& window) : window_(window), pump_(window) {}
    // Sets lngPercent and the title; runs events when they are due or the run is at its end.
    void At(std::int32_t percent, bool last);
    // Runs the events if they are due, the title as it is.
    void EventsIfDue() { pump_.RunIfDue(); }

private:
    void ShowTitle();
    WindowAccess& window_;
    EventPump pump_;
    std::u16string shown_;  // the title last set
};

// Both runs: lock, map every character (a voicing mark joins the kana before it, so
// strResult can be shorter than the source; the page counts the source's characters), store
// strResult, write the result page, unlock.
// A failure (the page cannot be written) is thrown to the caller with the input still locked.
void TranslateJtoA(WindowAccess& window, const Clock& clock = SystemClock());
void TranslateAtoJ(WindowAccess& window, const Clock& clock = SystemClock());
void Translate(Direction direction, WindowAccess& window, const Clock& clock = SystemClock());

}  // namespace sorina
