// The two translation runs over the source text, with their progress title and timing.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/kana.h"

namespace sorina {

// The controls a run locks, in the order it locks them.
enum class Lockable { Honyaku, PrintTo, Source };

// What the engine needs of the main window. The window implements it; tests use fakes.
class WindowAccess {
public:
    virtual ~WindowAccess() = default;

    // The text of the source box, read whole. The view stays valid until the text next
    // changes; during a run the box is locked, so it holds for the whole run.
    virtual std::u16string_view SourceText() = 0;
    virtual void SetEnabled(Lockable control, bool enabled) = 0;
    virtual void SetTitle(std::u16string_view title) = 0;
    virtual bool IsMinimized() = 0;
    // Runs whatever window events are waiting, then returns.
    virtual void ProcessEvents() = 0;
    // The result page template (the caption of the hidden label lblPrint).
    virtual std::u16string PageTemplate() = 0;
    virtual void Beep() = 0;
    // The folder the working files live in, without a trailing separator.
    virtual std::string AppFolder() = 0;
};

// Thrown out of ProcessEvents when the window has closed during a run: the run is
// abandoned where it stands and no page is written.
class RunAbandoned : public std::runtime_error {
public:
    RunAbandoned() : std::runtime_error("the window closed during the run") {}
};

// Local wall-clock time in whole seconds, counted from 1970-01-01 00:00:00 local time.
using LocalSeconds = std::int64_t;

class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalSeconds Now() const = 0;
};

// The system's local time.
const Clock& SystemClock();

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

// Both runs: lock, map every character, store strResult, write the result page, unlock.
// A failure (the page cannot be written) is thrown to the caller with the input still locked.
void TranslateJtoA(WindowAccess& window, const Clock& clock = SystemClock());
void TranslateAtoJ(WindowAccess& window, const Clock& clock = SystemClock());
void Translate(Direction direction, WindowAccess& window, const Clock& clock = SystemClock());

}  // namespace sorina
