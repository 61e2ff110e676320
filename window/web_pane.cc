#include "window/web_pane.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFuture>
#include <QFutureWatcher>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <memory>
#include <optional>

#include "engine/result_page.h"
#include "web/web_commands.h"
#include "window/long_cells.h"
#include "window/pane_menu.h"

namespace sorina::window {

QUrl LocalPageUrl(const QString& path) {
    QUrl url = QUrl::fromLocalFile(path);
    url.setScheme(QString::fromLatin1(kLocalPageScheme));
    return url;
}

namespace {

bool IsLocalPage(const QUrl& url) { return url.scheme() == QLatin1String(kLocalPageScheme); }

bool IsWeb(const QUrl& url) { return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"); }

// The translated web page is the one page whose look may come from the web: its server sent
// the page anyway. Typed text and files are never shown under that name.
bool IsWebPage(const QString& path) {
    return path.endsWith(QLatin1String(web::kWebPageName.data(), static_cast<qsizetype>(web::kWebPageName.size())));
}

// Where the view's copy of a page takes the pane's own rules: after a doctype, so that the
// page keeps its mode, or else first of all (after a byte order mark, which names the
// charset only there). Comments may go before a doctype.
qsizetype HeadStart(const QByteArray& page) {
    const qsizetype start = page.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    qsizetype at = start;
    for (;;) {
        while (at < page.size() && QChar::isSpace(static_cast<uchar>(page[at]))) ++at;
        const QByteArray next = page.mid(at, 9).toLower();
        const bool doctype = next == "<!doctype";
        const bool comment = next.startsWith("<!--");
        if (!doctype && !comment && !next.startsWith("<?")) return start;
        const qsizetype end = comment ? page.indexOf("-->", at + 4) : page.indexOf('>', at);
        if (end < 0) return start;
        at = end + (comment ? 3 : 1);
        if (doctype) return at;
    }
}

// The page's own rules for what it may load and do, read before any of its markup: no
// frames, objects, forms, scripts or media; inline styles and data: images as always; web
// images, stylesheets and fonts for the translated web page only. The request filter holds
// the same line for what reaches the network; these hold it inside the page too (a frame
// written into the page needs no request) and for hints that never pass the filter.
QByteArray PaneRules(bool webPage) {
    const QByteArray from = webPage ? "http: https: data:" : "data:";
    return "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; frame-src 'none'; "
           "child-src 'none'; object-src 'none'; form-action 'none'; img-src " +
           from + "; font-src " + from + "; style-src 'unsafe-inline' " + from + "\">";
}

// Takes every frame out of a local page once it is parsed, before it shows (a local page loads
// out of sight): a frame written into the page (srcdoc) needs no request, and the page's rules
// do not keep it out. With no script of the page's own, nothing adds one later. An object
// stays, as its own content shows when it loads nothing, which the page's rules see to.
// (Taking them out as the parser adds them, through a mutation observer, made a page of a
// million characters load four times as slowly.)
constexpr char kNoFramesScript[] = R"js((function () {
  'use strict';
  if (location.protocol !== 'sorina-page:') return;
  for (var e of document.querySelectorAll('iframe,frame,frameset,embed')) e.remove();
})();)js";

// A new page opens at its top. The engine would otherwise put it where the page before of
// the same address was scrolled to, as when reloading it; the next result is another page.
constexpr char kPageTopScript[] = R"js((function () {
  'use strict';
  if (location.protocol !== 'sorina-page:') return;
  history.scrollRestoration = 'manual';
})();)js";

// One of the pane's own scripts, in a world of its own and for the main frame alone.
void InsertScript(QWebEnginePage* page, const QString& name, QWebEngineScript::InjectionPoint point,
                  const char* source) {
    QWebEngineScript script;
    script.setName(name);
    script.setInjectionPoint(point);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(QString::fromUtf8(source));
    page->scripts().insert(script);
}

}  // namespace

// The pages carry no charset of their own and the engine guesses Shift_JIS badly, so the
// answer says it. Only the page the window navigated to last is served, and the request filter
// lets it through only as the pane's own page, never as a part of another.
class WebPane::PageHandler final : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    void Allow(const QString& path) {
        allowed_ = path;
        webPage_ = IsWebPage(path);
    }
    const QString& Allowed() const { return allowed_; }
    // The allowed page is the translated web page.
    bool WebPage() const { return webPage_; }

    void requestStarted(QWebEngineUrlRequestJob* job) override {
        const QString path = job->requestUrl().path();
        if (allowed_.isEmpty() || path != allowed_) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        // A large page is tens of megabytes to read and go through, which the window's events
        // need not wait for. The answer is the job's child: a request the view drops meanwhile
        // takes it along, and the page read for it goes nowhere.
        using Bytes = std::optional<QByteArray>;
        auto promise = std::make_shared<QPromise<Bytes>>();
        auto* answer = new QFutureWatcher<Bytes>(job);
        QObject::connect(answer, &QFutureWatcherBase::finished, job, [job, answer] {
            const Bytes page = answer->result();
            if (!page) {
                job->fail(QWebEngineUrlRequestJob::UrlNotFound);
                return;
            }
            auto* body = new QBuffer(job);
            body->setData(*page);
            body->open(QIODevice::ReadOnly);
            job->reply("text/html;charset=Shift_JIS", body);
        });
        answer->setFuture(promise->future());
        promise->start();
        QThreadPool::globalInstance()->start([promise, path, web = webPage_] {
            promise->addResult(Read(path, web));
            promise->finish();
        });
    }

private:
    // The page as the view gets it.
    static std::optional<QByteArray> Read(const QString& path, bool webPage) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        QByteArray page = file.readAll();
        if (std::optional<std::string> shown =
                PageForTheView(std::string_view(page.constData(), page.size()), CellLines::InBlocks))
            page = QByteArray(shown->data(), static_cast<qsizetype>(shown->size()));
        page.insert(HeadStart(page), PaneRules(webPage));
        return page;
    }

    QString allowed_;
    bool webPage_ = false;
};

// Every request of the pane's profile: the window's page as the main frame, and for the
// translated web page web images, stylesheets and fonts (it keeps its look through its base);
// for typed text and files nothing from the web; no frames, objects, scripts, media,
// prefetches or anything else.
class WebPane::RequestFilter final : public QWebEngineUrlRequestInterceptor {
public:
    RequestFilter(PageHandler* handler, QObject* parent) : QWebEngineUrlRequestInterceptor(parent), handler_(handler) {}

    void interceptRequest(QWebEngineUrlRequestInfo& info) override { info.block(!Allowed(info)); }

private:
    bool Allowed(const QWebEngineUrlRequestInfo& info) const {
        const QUrl url = info.requestUrl();
        switch (info.resourceType()) {
            case QWebEngineUrlRequestInfo::ResourceTypeMainFrame:
                // data: is the start page the window sets; the page object decides which to follow.
                return url.scheme() == QLatin1String("data") || (IsLocalPage(url) && url.path() == handler_->Allowed());
            case QWebEngineUrlRequestInfo::ResourceTypeImage:
            case QWebEngineUrlRequestInfo::ResourceTypeStylesheet:
            case QWebEngineUrlRequestInfo::ResourceTypeFontResource:
                return IsWeb(url) && handler_->WebPage() && IsLocalPage(info.firstPartyUrl()) &&
                       info.firstPartyUrl().path() == handler_->Allowed();
            default: return false;
        }
    }

    PageHandler* handler_;
};

namespace {

// The page of a new window a link asks for: hands its first navigation on, if it is a click on
// a web link, and goes. A form sent to a new window comes here too and goes nowhere.
class Popup final : public QWebEnginePage {
public:
    Popup(QWebEngineProfile* profile, QObject* parent, WebPane::LinkOpener open)
        : QWebEnginePage(profile, parent), open_(std::move(open)) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (isMainFrame && type == NavigationTypeLinkClicked && IsWeb(url) && open_ && !done_) open_(url);
        done_ = true;
        deleteLater();
        return false;
    }

private:
    WebPane::LinkOpener open_;
    bool done_ = false;
};

}  // namespace

// Follows only the navigations the window started; a web link the user clicks goes to the
// link opener instead, and the shown page stays.
class WebPane::Page final : public QWebEnginePage {
public:
    Page(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

    void Expect(const QUrl& url) { expected_ = url; }
    void ExpectHtml() {
        expected_.clear();
        expectHtml_ = true;
    }
    WebPane::LinkOpener open;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (!isMainFrame) return false;
        if (expectHtml_ && url.scheme() == QLatin1String("data")) {
            expectHtml_ = false;
            return true;
        }
        if (!expected_.isEmpty() && url == expected_) {
            expected_.clear();
            expectHtml_ = false;
            return true;
        }
        if (type == NavigationTypeLinkClicked && IsWeb(url) && open) open(url);
        return false;
    }

    // With scripts off only a click opens a new window; its web address goes to the opener
    // and the window is never shown.
    QWebEnginePage* createWindow(WebWindowType) override { return new Popup(profile(), this, open); }

private:
    QUrl expected_;
    bool expectHtml_ = false;
};

// Covers the view while a page loads out of sight: what the view would show meanwhile is the
// page before, or nothing.
class WebPane::Panel final : public QWidget {
public:
    explicit Panel(QWidget* over) : QWidget(over) {
        setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(this);
        layout->addStretch(1);
        auto* label = new QLabel(QStringLiteral("翻訳結果のページを読み込んでいます"), this);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
        bar = new QProgressBar(this);
        bar->setObjectName(QStringLiteral("WBProgress"));
        bar->setRange(0, 100);
        layout->addWidget(bar);
        layout->addStretch(2);
        over->installEventFilter(this);
        hide();
    }
    QProgressBar* bar;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        return false;
    }
};

QString WebPane::StandardFontFamily() {
    // Serif first, as the engine's own standard font is.
    for (const char* family :
         {"Noto Serif CJK JP", "IPAPMincho", "IPAMincho", "Noto Sans CJK JP", "IPAPGothic", "IPAGothic"}) {
        const QString name = QString::fromLatin1(family);
        if (QFontDatabase::hasFamily(name)) return name;
    }
    return {};
}

WebPane::WebPane(QWidget* parent) : view_(new QWebEngineView(parent)) {
    // Created after the view, so destroyed after the page that uses it.
    profile_ = new QWebEngineProfile(parent);
    handler_ = new PageHandler(profile_);
    profile_->installUrlSchemeHandler(kLocalPageScheme, handler_);
    profile_->setUrlRequestInterceptor(new RequestFilter(handler_, profile_));
    page_ = NewPage([](const QUrl& url) { QDesktopServices::openUrl(url); }, 1.0);
    view_->setPage(page_);
    InstallPaneMenu(view_);

    loading_ = new Panel(view_);
    bar_ = loading_->bar;
    showLoading_ = new QTimer(loading_);
    showLoading_->setSingleShot(true);
    QObject::connect(showLoading_, &QTimer::timeout, loading_, [this] {
        if (!outOfSight_) return;
        loading_->setGeometry(view_->rect());
        loading_->show();
        loading_->raise();
    });
    QObject::connect(view_, &QWebEngineView::loadProgress, bar_, &QProgressBar::setValue);
    QObject::connect(view_, &QWebEngineView::loadStarted, loading_, [this] {
        // The navigation before may have finished (cut short) after this one was asked for.
        if (outOfSight_) page_->setVisible(false);
    });
    QObject::connect(view_, &QWebEngineView::loadFinished, loading_, [this] { ShowLoaded(); });
    FollowRenderer();
}

WebPane::Page* WebPane::NewPage(LinkOpener open, qreal zoom) {
    auto* page = new Page(profile_, view_);
    page->open = std::move(open);
    page->setZoomFactor(zoom);
    QWebEngineSettings* settings = page->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    settings->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    settings->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    // A page that names no font would find a Japanese one character run by character run,
    // which is a good part of laying out a large page.
    if (const QString family = StandardFontFamily(); !family.isEmpty())
        settings->setFontFamily(QWebEngineSettings::StandardFont, family);
    InsertScript(page, QStringLiteral("long cells"), QWebEngineScript::DocumentReady, kLongCellsScript);
    InsertScript(page, QStringLiteral("page top"), QWebEngineScript::DocumentCreation, kPageTopScript);
    InsertScript(page, QStringLiteral("no frames"), QWebEngineScript::DocumentReady, kNoFramesScript);
    return page;
}

void WebPane::FollowRenderer() {
    QObject::disconnect(terminated_);
    terminated_ = QObject::connect(page_, &QWebEnginePage::renderProcessTerminated, loading_, [this] {
        ShowLoaded();
        RendererGone();
    });
}

// A renderer that has held a large page takes about twice as long over the next large one as
// a new renderer does, and longer over the one after (in the real window, 6 M characters
// again: 15 s against 5.6 s; 1 M: 2.2 s against 0.9 s). So a large page, and whatever
// replaces one, goes to a new page of its own with a new renderer, and the old one ends with
// everything it held. Small pages after small ones keep theirs, which saves starting a
// renderer (about 30 ms).
void WebPane::PageFor(bool large) {
    const bool fresh = large || shownLarge_;
    shownLarge_ = large;
    if (!fresh) return;
    const QPointer<Page> old = page_;
    page_ = NewPage(old->open, old->zoomFactor());
    FollowRenderer();
    view_->setPage(page_);
    // The view may have deleted it already, as its child.
    if (old) old->deleteLater();
}

// The window goes on without the pane: a renderer that ends as the window closes is no news.
WebPane::~WebPane() { QObject::disconnect(terminated_); }

QWidget* WebPane::Widget() { return view_; }

QWidget* WebPane::LoadingPanel() const { return loading_; }

// A visible page is laid out anew for every frame while it is parsed, which grows with the
// square of its size (a million characters: half a minute); out of sight it is laid out
// once, when it is shown. Short pages lose nothing by it. The panel comes only if the load
// takes long enough to be seen.
void WebPane::LoadOutOfSight() {
    outOfSight_ = true;
    bar_->setValue(0);
    page_->setVisible(false);
    showLoading_->start(150);
}

void WebPane::ShowLoaded() {
    showLoading_->stop();
    loading_->hide();
    if (!outOfSight_) return;
    outOfSight_ = false;
    page_->setVisible(true);
}

void WebPane::SetLinkOpener(LinkOpener open) { page_->open = std::move(open); }

void WebPane::Navigate(const QString& path) {
    const QUrl url = LocalPageUrl(path);
    PageFor(QFileInfo(path).size() >= kLargePageBytes);
    handler_->Allow(path);
    page_->Expect(url);
    LoadOutOfSight();
    view_->load(url);
}

void WebPane::Navigate2(const QString& address) {
    if (address.startsWith(QStringLiteral("about:"))) {
        PageFor(false);
        ShowLoaded();
        page_->ExpectHtml();
        view_->setHtml(address.mid(6));
        return;
    }
    Navigate(address);
}

}  // namespace sorina::window
