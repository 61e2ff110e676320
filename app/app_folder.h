// The folder the working files live in.
#pragma once

#include <QString>

namespace sorina::app {

// The folder that holds the program file when this user owns it, nobody else may write in it,
// a file can be created there and it is none of the system's (/usr, /opt...); otherwise (an
// installed program, a shared folder) the per-user application data folder, created if need
// be, owned by this user and closed to everyone else (mode 0700). Should that folder be someone else's, a fresh private
// folder under the temporary folder. No trailing separator.
QString ChooseAppFolder(const QString& programFolder);

// The per-user folder alone, with the same fallback: the folder a further window's own
// working folder is made in.
QString PerUserFolder();

// True for a folder this process made for itself alone (the fallback under the temporary
// folder), which goes again when the window that used it closes.
bool MadeForThisRun(const QString& folder);

}  // namespace sorina::app
