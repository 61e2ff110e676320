// The window's ソリナ語-to-Japanese run with the decoded kana written as Japanese by a
// kana-kanji converter: the conversion goes on a thread of its own while the window's events
// run, the title shows the share of the kana converted, and the user can cancel it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/run.h"
#include "engine/writing/converter.h"

namespace sorina::window {

// Starts the converter the first time the mode is used; throws writing::WritingError saying
// why when it cannot be had.
using ConverterStarter = std::function<std::unique_ptr<writing::Converter>()>;

// A decoded text written as Japanese: the written text, and the same with each converted
// word as ruby over its kana for the result page (what is not converted as it was).
struct WrittenText {
    std::u16string written;
    std::u16string page;
};

// Set by the window (Esc, or closing it) while armed, that is while a conversion runs.
struct WritingCancel {
    std::atomic<bool> armed{false};
    std::atomic<bool> requested{false};
};

// Writes text (UTF-16, lines as they are) through the converter, run by run. done is told the
// code units finished so far; a set cancel stops before the next run and gives nullopt.
std::optional<WrittenText> WriteText(std::u16string_view text, writing::Converter& converter,
                                     std::atomic<std::size_t>& done, const std::atomic<bool>& cancel);

// How a run ended.
struct WritingOutcome {
    enum class Kind { kWritten, kCancelled, kUnavailable };
    Kind kind = Kind::kWritten;
    std::string why;  // for kUnavailable: what the converter said
};

// Holds the converter from its first use to the window's end. One run at a time, on the
// window's thread.
class KanaWriter {
public:
    explicit KanaWriter(ConverterStarter start);
    // Waits for a cancelled conversion to finish its last run.
    ~KanaWriter();
    KanaWriter(const KanaWriter&) = delete;
    KanaWriter& operator=(const KanaWriter&) = delete;

    // As TranslateAtoJ, then the kana written as Japanese: strResult is the written text and
    // the page shows it with ruby. Cancelled (Esc or closing the window while it converts) or with no converter to be had, strResult and the page are the kana result, as the
    // plain run gives them. A failure to write the page is thrown with the input unlocked.
    WritingOutcome Run(WindowAccess& window, const Clock& clock, WritingCancel& cancel);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace sorina::window
