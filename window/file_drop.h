// Files dropped anywhere on a window, handed to one callback.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QMimeData;

namespace sorina::window {

// The first local file a drag carries, or an empty string (text, a web address, nothing).
QString DroppedLocalFile(const QMimeData* data);

// Watches every widget of one window, the text box and the web pane included, which would
// otherwise take a file as text or as an address to show. Other drags go on as before.
// While accepts() is false a file is refused, not queued.
class FileDropFilter : public QObject {
public:
    FileDropFilter(QWidget* window, std::function<bool()> accepts, std::function<void(const QString&)> dropped);
    ~FileDropFilter() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    std::function<bool()> accepts_;
    std::function<void(const QString&)> dropped_;
};

}  // namespace sorina::window
