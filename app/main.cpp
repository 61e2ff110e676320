// The program: its one window, until that window closes.
#include <QApplication>
#include <QCoreApplication>

#include "app_folder.h"
#include "frm_main.h"
#include "platform.h"
#include "web_pane.h"

int main(int argc, char** argv) {
    sorina::window::PrepareApplication();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sorina"));

    sorina::window::QtPlatform platform;
    sorina::window::frmMain window(
        platform.Get(),
        sorina::window::ChooseAppFolder(QCoreApplication::applicationDirPath()));
    QObject::connect(&window, &sorina::window::frmMain::ended, &app, &QCoreApplication::quit);
    window.show();
    return app.exec();
}
