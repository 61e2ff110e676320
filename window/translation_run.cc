/*
 * Wraps both engine runs in the same failure handling; each lambda runs before its call returns,
 * so capturing the arguments by reference is enough.
 */
#include "window/translation_run.h"

#include "engine/reading/reading_run.h"

namespace sorina::window {

void RunTranslation(Direction direction, WindowAccess& window, const Clock& clock) {
    UnlockingOnFailure(window, [&] { Translate(direction, window, clock); });
}

std::size_t RunTranslationReadingKanji(WindowAccess& window, reading::KanjiReader& reader, const Clock& clock) {
    return UnlockingOnFailure(window, [&] { return reading::TranslateJtoAReadingKanji(window, reader, clock); });
}

}  // namespace sorina::window
