// The program: its one window, until that window closes.
#include <QApplication>
#include <QCoreApplication>

#include "window/app_folder.h"
#include "window/app_startup.h"
#include "window/frm_main.h"
#include "window/platform.h"

int main(int argc, char** argv) {
    sorina::window::PrepareApplication();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sorina"));

    sorina::window::QtPlatform platform;
    sorina::window::frmMain window(platform.Get(),
                                   sorina::window::ChooseAppFolder(QCoreApplication::applicationDirPath()));
    QObject::connect(&window, &sorina::window::frmMain::ended, &app, &QCoreApplication::quit);
    window.show();
    return app.exec();
}
