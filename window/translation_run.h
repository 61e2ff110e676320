// How the window's commands run the engine: the typed, file and web commands alike.
#pragma once

#include <cstddef>

#include "engine/reading/kanji_reader.h"
#include "engine/run.h"

namespace sorina::window {

// Runs run() and hands on what it returns; a failure but the program closing unlocks both
// menus and the source box before it goes on, so that no failed command leaves the window
// locked.
template <typename Run>
auto UnlockingOnFailure(WindowAccess& window, Run run) {
    try {
        return run();
    } catch (const ProgramClosing&) {
        // The window is going away; there is nothing left to unlock.
        throw;
    } catch (...) {
        SetInputLocked(window, false);
        throw;
    }
}

// Translates the source text and writes the result page, as Translate does. A run that fails
// for any reason but the program closing unlocks both menus and the source box before the
// failure goes on to the command, so that no failed command leaves the window locked.
void RunTranslation(Direction direction, WindowAccess& window, const Clock& clock);

// The same for the Japanese-to-ソリナ語 run with kanji read first; returns the number of
// kanji left unread.
std::size_t RunTranslationReadingKanji(WindowAccess& window, reading::KanjiReader& reader, const Clock& clock);

}  // namespace sorina::window
