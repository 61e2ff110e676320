#include "window/translation_run.h"

namespace sorina::window {

void RunTranslation(Direction direction, WindowAccess& window, const Clock& clock) {
    try {
        Translate(direction, window, clock);
    } catch (const ProgramClosing&) {
        // The window is going away; there is nothing left to unlock.
        throw;
    } catch (...) {
        for (Lockable control : {Lockable::Honyaku, Lockable::PrintTo, Lockable::Source})
            window.SetEnabled(control, true);
        throw;
    }
}

}  // namespace sorina::window
