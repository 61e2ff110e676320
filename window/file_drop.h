// Files dropped anywhere on a window, handed to one callback.
#pragma once

#include <QByteArray>
#include <QObject>
#include <functional>

class QMimeData;

namespace sorina::window {

// The name of the first local file a drag carries, as the file system holds it (the bytes of
// the address's path, which need not be valid UTF-8), or an empty name (text, a web address,
// nothing).
QByteArray DroppedLocalFile(const QMimeData* data);

// Watches every widget of one window, the text box and the web pane included, which would
// otherwise take a file as text or as an address to show. Other drags go on as before.
// While accepts() is false a file is refused, not queued. A file dragged from inside the
// program itself (a link on the result page) is refused too: a page must not be able to pull
// a local file into the text box, and from there into the next result.
class FileDropFilter : public QObject {
public:
    FileDropFilter(QWidget* window, std::function<bool()> accepts, std::function<void(const QByteArray&)> dropped);
    ~FileDropFilter() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    std::function<bool()> accepts_;
    std::function<void(const QByteArray&)> dropped_;
};

}  // namespace sorina::window
