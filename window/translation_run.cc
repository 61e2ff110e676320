/*
 * Passes each engine run through one wrapper, which hands its result or exception on to the
 * caller.
 */
#include "window/translation_run.h"

#include "engine/reading/reading_run.h"

namespace sorina::window {

namespace {

// The return type follows the run's: void for RunTranslation, std::size_t for the kanji count.
template <typename Run>
auto UnlockingOnFailure(WindowAccess& window, Run run) {
    try {
        return run();
    } catch (const ProgramClosing&) {
        // The window is going away; there is nothing left to unlock.
        throw;
    } catch (...) {
        for (Lockable control : {Lockable::Honyaku, Lockable::PrintTo, Lockable::Source})
            window.SetEnabled(control, true);
        // A bare throw keeps the exception's own type, so the caller can still tell one failure
        // from another.
        throw;
    }
}

}  // namespace

void RunTranslation(Direction direction, WindowAccess& window, const Clock& clock) {
    UnlockingOnFailure(window, [&] { Translate(direction, window, clock); });
}

std::size_t RunTranslationReadingKanji(WindowAccess& window, reading::KanjiReader& reader, const Clock& clock) {
    return UnlockingOnFailure(window, [&] { return reading::TranslateJtoAReadingKanji(window, reader, clock); });
}

}  // namespace sorina::window
