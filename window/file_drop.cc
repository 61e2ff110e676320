#include "window/file_drop.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace sorina::window {

QString DroppedLocalFile(const QMimeData* data) {
    if (!data || !data->hasUrls()) return {};
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) return url.toLocalFile();
    return {};
}

FileDropFilter::FileDropFilter(QWidget* window, std::function<bool()> accepts,
                               std::function<void(const QString&)> dropped)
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
    const QString path = DroppedLocalFile(drop->mimeData());
    if (path.isEmpty()) return false;
    if (!accepts_()) {
        drop->ignore();
        return true;
    }
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (type == QEvent::Drop) dropped_(path);
    return true;
}

}  // namespace sorina::window
