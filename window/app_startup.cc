#include "window/app_startup.h"

#include <unistd.h>

#include <QCoreApplication>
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
}

}  // namespace sorina::window
