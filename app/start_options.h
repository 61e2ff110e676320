// What the program sorina is asked on its command line, and whether it has a display.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sorina::app {

struct StartRequest {
    enum class Kind { Window, Help, Version, Error };
    Kind kind = Kind::Window;
    // The files to read into the text box; only the first is read, the window holds one text.
    std::vector<std::string> files;
    // For Help, Version and Error: what to print; Error goes to standard error.
    std::string text;
};

// Reads the arguments after Qt has taken its own (-platform, -style...): --help, --version,
// "--" and files. An unknown option is an Error.
StartRequest ReadStartRequest(const std::vector<std::string>& args);

// The answer to --help and --version, which need no display: found before the application
// object exists, so that neither opens one.
std::optional<StartRequest> AnswerWithoutWindow(int argc, char** argv);

// Why the window cannot be shown, in one line, when the platform Qt would choose needs a
// display that cannot be reached; nothing when one can (or the platform needs none).
std::optional<std::string> MissingDisplay(int argc, char** argv);

}  // namespace sorina::app
