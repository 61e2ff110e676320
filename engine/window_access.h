// The engine's boundary: what a run needs of the window it runs in, and the clock it times by.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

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

// Thrown out of ProcessEvents (and out of a fetch) when the program is closing: the command
// ends where it stands, writes nothing and shows nothing.
class ProgramClosing : public std::runtime_error {
public:
    ProgramClosing() : std::runtime_error("the program is closing") {}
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

}  // namespace sorina
