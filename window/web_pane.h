// WB over Qt WebEngine: local pages served with the charset Shift_JIS, scripts and plug-ins off,
// web images, stylesheets and fonts let in for the translated web page alone, no frames, no
// forms, every other request and navigation kept out. A local page loads out of sight, with
// its progress shown over the pane, and is shown once loaded.
#pragma once

#include <QMetaObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

#include "window/platform.h"

class QProgressBar;
class QTimer;
class QWebEngineProfile;
class QWebEngineView;

namespace sorina::window {

// The scheme local pages are served under; PrepareApplication registers it before the
// application object exists.
inline constexpr char kLocalPageScheme[] = "sorina-page";

QUrl LocalPageUrl(const QString& path);

class WebPane final : public BrowserPane {
public:
    explicit WebPane(QWidget* parent);
    ~WebPane() override;

    QWidget* Widget() override;
    void Navigate(const QString& path) override;
    void Navigate2(const QString& address) override;

    QWebEngineView* View() const { return view_; }
    // What covers the pane while a page loads out of sight, and its progress bar.
    QWidget* LoadingPanel() const;
    QProgressBar* LoadingBar() const { return bar_; }
    // The font the pages' text is shown in when they name none; empty when no Japanese font
    // is installed and the engine's default stays.
    static QString StandardFontFamily();

    // Where a web link the user clicks goes instead of the pane: the user's browser, unless
    // replaced (the tests see it here without starting one).
    using LinkOpener = std::function<void(const QUrl&)>;
    void SetLinkOpener(LinkOpener open);

private:
    class PageHandler;
    class RequestFilter;
    class Page;
    class Panel;
    // Pages from this size on (about 280,000 characters) load in a page of their own.
    static constexpr qint64 kLargePageBytes = 1 << 20;
    Page* NewPage(LinkOpener open, qreal zoom);
    void FollowRenderer();
    void PageFor(bool large);
    void LoadOutOfSight();
    void ShowLoaded();

    QWebEngineView* view_;
    PageHandler* handler_;
    QWebEngineProfile* profile_;
    Page* page_ = nullptr;
    Panel* loading_;
    QProgressBar* bar_;
    QTimer* showLoading_;
    bool outOfSight_ = false;
    bool shownLarge_ = false;  // the page shown or loading is large
    QMetaObject::Connection terminated_;
};

}  // namespace sorina::window
