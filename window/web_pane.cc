#include "web_pane.h"

#include <unistd.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

namespace sorina::window {

void PrepareApplication() {
    QWebEngineUrlScheme scheme(kLocalPageScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

QUrl LocalPageUrl(const QString& path) {
    QUrl url = QUrl::fromLocalFile(path);
    url.setScheme(QString::fromLatin1(kLocalPageScheme));
    return url;
}

// The pages carry no charset of their own and the engine guesses Shift_JIS badly, so the
// answer says it. Only pages the window navigated to are served: a link in a shown page
// cannot read other local files through the scheme.
class WebPane::PageHandler final : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    void Allow(const QString& path) { allowed_.insert(path); }

    void requestStarted(QWebEngineUrlRequestJob* job) override {
        const QString path = job->requestUrl().path();
        if (!allowed_.contains(path)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto* body = new QBuffer(job);
        body->setData(file.readAll());
        body->open(QIODevice::ReadOnly);
        job->reply("text/html;charset=Shift_JIS", body);
    }

private:
    QSet<QString> allowed_;
};

WebPane::WebPane(QWidget* parent) : view_(new QWebEngineView(parent)) {
    // Created after the view, so destroyed after the page that uses it.
    auto* profile = new QWebEngineProfile(parent);
    handler_ = new PageHandler(profile);
    profile->installUrlSchemeHandler(kLocalPageScheme, handler_);
    auto* page = new QWebEnginePage(profile, view_);
    QWebEngineSettings* settings = page->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    view_->setPage(page);
}

WebPane::~WebPane() = default;

QWidget* WebPane::Widget() { return view_; }

void WebPane::Navigate(const QString& path) {
    handler_->Allow(path);
    view_->load(LocalPageUrl(path));
}

void WebPane::Navigate2(const QString& address) {
    if (address.startsWith(QStringLiteral("about:"))) {
        view_->setHtml(address.mid(6));
        return;
    }
    Navigate(address);
}

}  // namespace sorina::window
