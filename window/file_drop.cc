#include "window/file_drop.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace sorina::window {

// QUrl::toLocalFile decodes the path as UTF-8, which turns the bytes of a name in another
// encoding (Shift_JIS from an old archive) into U+FFFD; the encoded path keeps them.
QByteArray DroppedLocalFile(const QMimeData* data) {
    if (!data || !data->hasUrls()) return {};
    for (const QUrl& url : data->urls()) {
        // A file on another host is none of this machine's.
        if (!url.isLocalFile() || !(url.host().isEmpty() || url.host() == QStringLiteral("localhost"))) continue;
        const QByteArray name = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        if (!name.isEmpty()) return name;
    }
    return {};
}

FileDropFilter::FileDropFilter(QWidget* window, std::function<bool()> accepts,
                               std::function<void(const QByteArray&)> dropped)
    : QObject(window), window_(window), accepts_(std::move(accepts)), dropped_(std::move(dropped)) {
    window_->setAcceptDrops(true);
    // The web pane's inner widgets come and go with its pages: one filter on the application
    // sees them all, and the check below keeps it to this window.
    qApp->installEventFilter(this);
}

FileDropFilter::~FileDropFilter() { qApp->removeEventFilter(this); }

bool FileDropFilter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != window_) return false;
    auto* drop = static_cast<QDropEvent*>(event);
    const QByteArray path = DroppedLocalFile(drop->mimeData());
    if (path.isEmpty()) return false;
    // A drag from another program has no source here; one that starts in this program (the
    // web view's included) has the widget it started from.
    if (drop->source() != nullptr || !accepts_()) {
        drop->ignore();
        return true;
    }
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (type == QEvent::Drop) dropped_(path);
    return true;
}

}  // namespace sorina::window
