#include "window/app_startup.h"

#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QTranslator>
#include <QWebEngineUrlScheme>

#include "window/web_pane.h"

namespace sorina::window {

void PrepareApplication() {
    // Local, so web content cannot reach it; not allowed local access, so its pages cannot
    // reach file: URLs or one another.
    QWebEngineUrlScheme scheme(kLocalPageScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::LocalScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // About 25 lines of the web engine's set-up and its note on the sandbox at every start,
    // both information messages, and the browser's own error notes on passing failures of its
    // graphics process, all read like errors. SORINA_WEB_DIAGNOSTICS keeps them.
    if (!qEnvironmentVariableIsSet("SORINA_WEB_DIAGNOSTICS")) {
        QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false\ndefault.info=false"));
        const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!flags.contains("--log-level"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + (flags.isEmpty() ? "" : " ") + "--log-level=3");
    }
}

bool SetUpApplication() {
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kAppId));
    if (QLocale().language() != QLocale::Japanese) return true;
    // Kept for the program's life: the application only refers to it.
    static QTranslator qt;
    if (!qt.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(&qt);
    return true;
}

}  // namespace sorina::window
