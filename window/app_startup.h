// What the whole program needs before its application object exists.
#pragma once

namespace sorina::window {

// Registers the browser pane's local page scheme and sets what the web engine needs before
// QApplication is constructed; also turns the web engine's sandbox off when running as root,
// where it cannot start. The program's main and every test main call it first.
// The web engine's start-up diagnostics are turned off here unless SORINA_WEB_DIAGNOSTICS is
// set; QT_LOGGING_RULES turns Qt's on again too, as it overrides the rules a program sets.
void PrepareApplication();

// The desktop entry's name and, for a Japanese locale, Qt's own Japanese texts (dialogs,
// buttons, context menus). Called once the application object exists; false when the
// locale is Japanese and the translations are not installed.
bool SetUpApplication();

// The application id: the names of the desktop entry, its icon and its metainfo.
inline constexpr const char* kAppId = SORINA_APP_ID;

}  // namespace sorina::window
