// What the whole program needs before its application object exists.
#pragma once

namespace sorina::window {

// Registers the browser pane's local page scheme and sets what the web engine needs before
// QApplication is constructed; also turns the web engine's sandbox off when running as root,
// where it cannot start. The program's main and every test main call it first.
void PrepareApplication();

}  // namespace sorina::window
