/*
 * Sorts out a start of the program from its arguments and environment, as far as that can be done
 * without a window. AnswerWithoutWindow and MissingDisplay scan the raw argv, so they can run
 * before the application object exists; ReadStartRequest takes the arguments left after Qt has
 * removed its own. Help and version texts are built in ReadStartRequest alone, which
 * AnswerWithoutWindow calls too. Nothing is kept between calls.
 */
#include "app/start_options.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <string_view>

#include "engine/messages.h"

namespace sorina::app {

namespace {

// The help, translated where it is used.
constexpr const char* kHelp =
    N_(R"(Usage: sorina [FILE]
Opens the window that translates text between Japanese and ソリナ語. A FILE
given is read into the text box as the file commands read it (its encoding
detected), without translating: choose a direction from the menu or with
Ctrl+A (ソリナ語 to Japanese) or Ctrl+J (Japanese to ソリナ語).

  -h, --help     show this help and exit
  --version      show the version and exit

Qt's own options (-platform, -style, -display...) are taken too.
Set SORINA_WEB_DIAGNOSTICS=1 to see the web engine's start-up diagnostics.

Exit status: 0 when the window was closed, 1 without a display, 2 for a
command line that is not valid.
)");

// An unset variable and an empty one come out alike, so callers test only for empty.
std::string_view Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string_view(v) : std::string_view();
}

}  // namespace

StartRequest ReadStartRequest(const std::vector<std::string>& args) {
    StartRequest r;
    bool options = true;
    for (const std::string& a : args) {
        if (options && a == "--") {
            options = false;
        } else if (options && (a == "-h" || a == "--help")) {
            return {StartRequest::Kind::Help, {}, _(kHelp)};
        } else if (options && a == "--version") {
            return {StartRequest::Kind::Version, {}, "sorina " SORINA_VERSION "\n"};
        } else if (options && a.size() > 1 && a[0] == '-') {
            // Needs more than one character, so a lone "-" falls through to the files.
            return {StartRequest::Kind::Error, {}, Fill("sorina: unknown option %1 (see sorina --help)\n", {a})};
        } else {
            r.files.push_back(a);
        }
    }
    return r;
}

std::optional<StartRequest> AnswerWithoutWindow(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--") break;
        // Passes on this one argument only: given all of "-platform offscreen --help",
        // ReadStartRequest would stop at -platform as unknown.
        if (a == "-h" || a == "--help" || a == "--version") return ReadStartRequest({std::string(a)});
    }
    return std::nullopt;
}

std::optional<std::string> MissingDisplay(int argc, char** argv) {
    std::string_view platform = Env("QT_QPA_PLATFORM");
    std::string_view display = Env("DISPLAY");
    // Stops one short of the end so that argv[i + 1] is a value; a later option overrides an
    // earlier one.
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "-platform") platform = argv[i + 1];
        if (a == "-display") display = argv[i + 1];
    }
    // A list such as "wayland;xcb" is tried in order; the first decides here.
    platform = platform.substr(0, platform.find(';'));
    // With no platform named, both variables must point to Wayland; otherwise the X display is
    // checked.
    const bool wayland = platform.starts_with("wayland") ||
                         (platform.empty() && !Env("WAYLAND_DISPLAY").empty() && Env("XDG_SESSION_TYPE") == "wayland");
    if (wayland) {
        if (!Env("WAYLAND_DISPLAY").empty()) return std::nullopt;
        return _("sorina: no display to show the window on (WAYLAND_DISPLAY is not set); start it in a desktop "
                 "session");
    } else if (!platform.empty() && platform != "xcb") {
        return std::nullopt;  // offscreen, vnc, eglfs...: Qt reports its own trouble
    }
    if (display.empty())
        return _("sorina: no display to show the window on (DISPLAY is not set); start it in a desktop session "
                 "or under xvfb-run");
    const std::string name(display);
    xcb_connection_t* c = xcb_connect(name.c_str(), nullptr);
    // xcb_connect returns a connection object even on failure, so the error is asked for
    // separately and the object released either way.
    const bool failed = xcb_connection_has_error(c) != 0;
    xcb_disconnect(c);
    if (failed) return Fill("sorina: cannot open the display %1 to show the window on", {name});
    return std::nullopt;
}

}  // namespace sorina::app
