// The folder the working files live in.
#pragma once

#include <QString>

namespace sorina::window {

// The folder that holds the program file when a file can be created there; otherwise (an
// installed program under /usr) the per-user application data folder, created if need be.
// No trailing separator.
QString ChooseAppFolder(const QString& programFolder);

}  // namespace sorina::window
