// The program's window and its end as app/main.cpp has them, with a file read that blocks in
// the system for good (a read(2) on a pipe nobody writes to): it waits until the window shows
// that it is still reading, then closes the window. The read never ends, so the process must
// end without it.
#include <unistd.h>

#include <QApplication>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "window/app_startup.h"
#include "window/frm_main.h"
#include "window/testing/scripted_platform.h"

using namespace sorina;
using namespace sorina::window;

int main(int argc, char** argv) {
    PrepareApplication();
    QApplication app(argc, argv);
    int status = 0;
    {
        QTemporaryDir folder;
        testing::ScriptedPlatform platform;
        frmMain window(platform.Get(), folder.path());
        window.SetSourceFileReader([](const std::string&, std::uint64_t) -> LoadedText {
            int never[2];
            if (::pipe(never) == 0) {
                char c;
                (void)::read(never[0], &c, 1);  // the write end stays open: this never returns
            }
            throw IoError("no pipe");
        });
        window.SetStillReadingDelay(std::chrono::milliseconds(100));
        QObject::connect(&window, &frmMain::ended, &app, &QCoreApplication::quit);
        window.show();
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* still = window.findChild<QProgressDialog*>(QStringLiteral("dlgReading"));
            if (!still || !still->isVisible()) return;
            poll.stop();
            std::fputs("still reading, closing\n", stderr);
            window.close();
        });
        poll.start(10);
        QTimer::singleShot(0, &window, [&] { window.OpenSourceFile(folder.filePath(QStringLiteral("held.txt"))); });
        status = app.exec();
    }
    std::fputs("window closed\n", stderr);
    EndWithoutWaitingOnReads(status);
    return status;
}
