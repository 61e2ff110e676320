// The program: its one window, until that window closes.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QTimer>
#include <QWebEngineView>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/app_folder.h"
#include "app/instance_folder.h"
#include "app/start_options.h"
#include "window/app_startup.h"
#include "window/frm_main.h"
#include "window/platform.h"

using sorina::app::StartRequest;

namespace {

// For the start-up benchmark and the end-to-end test: when the window is shown and when its
// start page has loaded, in milliseconds of the system clock, on standard error.
void ReportStart(sorina::window::frmMain& window) {
    auto now = [] {
        return static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count());
    };
    std::fprintf(stderr, "sorina: window shown at %lld\n", now());
    if (auto* view = window.findChild<QWebEngineView*>()) {
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = QObject::connect(view, &QWebEngineView::loadFinished, [once, now](bool ok) {
            std::fprintf(stderr, "sorina: start page %s at %lld\n", ok ? "shown" : "failed", now());
            QObject::disconnect(*once);
        });
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The messages in the user's language, the help's among them (engine/messages.h).
    std::setlocale(LC_ALL, "");
    // Help and version, and the lack of a display, are told before Qt looks for one: it
    // aborts the program when it finds none.
    if (const auto answer = sorina::app::AnswerWithoutWindow(argc, argv)) {
        std::fputs(answer->text.c_str(), stdout);
        return 0;
    }
    if (const auto missing = sorina::app::MissingDisplay(argc, argv)) {
        std::fprintf(stderr, "%s\n", missing->c_str());
        return 1;
    }

    sorina::window::PrepareApplication();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sorina"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SORINA_VERSION));

    // The application object has taken its own options out of argv; what is left is read as
    // bytes, since a file's name need not be valid UTF-8 and arguments() would replace what is not.
    std::vector<std::string> args(argv + 1, argv + argc);
    const StartRequest request = sorina::app::ReadStartRequest(args);
    if (request.kind == StartRequest::Kind::Error) {
        std::fputs(request.text.c_str(), stderr);
        return 2;
    }
    // The installed theme's icon is this same picture; looking it up there costs about 5 ms
    // of the start.
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/sorina-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
    if (!sorina::window::SetUpApplication())
        std::fputs("sorina: Qt's Japanese translations are not installed (qt6-translations-l10n)\n", stderr);

    const QString appFolder = sorina::app::ChooseAppFolder(QCoreApplication::applicationDirPath());
    int status = 0;
    {
        sorina::app::InstanceFolder folder(appFolder);
        sorina::window::QtPlatform platform;
        sorina::window::frmMain window(platform.Get(), folder.Path());
        // The per-user folder, or a folder not this user's own, is no place to look for texts.
        if (appFolder != QDir::cleanPath(QCoreApplication::applicationDirPath()) || !folder.First())
            window.SetDialogFolder(QDir::homePath());
        QObject::connect(&window, &sorina::window::frmMain::ended, &app, &QCoreApplication::quit);
        window.show();
        if (qEnvironmentVariableIsSet("SORINA_STARTUP_REPORT")) ReportStart(window);
        if (!request.files.empty()) {
            const QByteArray file = QByteArray::fromStdString(request.files.front());
            QTimer::singleShot(0, &window, [&window, file] { window.OpenSourceFileBytes(file); });
            if (request.files.size() > 1)
                std::fputs("sorina: the window holds one text; only the first file is read\n", stderr);
        }
        status = app.exec();
    }
    // The window, its working files and its folder are gone; a read still blocked in the
    // system holds a thread that nothing can free, and the program does not wait on it.
    sorina::window::EndWithoutWaitingOnReads(status);
    return status;
}
