// WB over Qt WebEngine: local pages served with the charset Shift_JIS, scripts and plug-ins off.
#pragma once

#include <QSet>
#include <QString>
#include <QUrl>
#include <memory>

#include "platform.h"

class QWebEngineView;

namespace sorina::window {

// The scheme local pages are served under; registered before the application object exists.
inline constexpr char kLocalPageScheme[] = "sorina-page";

// Registers the local page scheme and sets what the web engine needs before QApplication is
// constructed; also turns the web engine's sandbox off when running as root, where it cannot
// start. The program's main and every test main call it first.
void PrepareApplication();

QUrl LocalPageUrl(const QString& path);

class WebPane final : public BrowserPane {
public:
    explicit WebPane(QWidget* parent);
    ~WebPane() override;

    QWidget* Widget() override;
    void Navigate(const QString& path) override;
    void Navigate2(const QString& address) override;

    QWebEngineView* View() const { return view_; }

private:
    class PageHandler;
    QWebEngineView* view_;
    PageHandler* handler_;
};

}  // namespace sorina::window
