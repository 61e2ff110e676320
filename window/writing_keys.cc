/*
 * Turns Esc or a window close into a cancel request, which the conversion loop polls while it
 * keeps the flag armed.
 */
#include "window/writing_keys.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>

namespace sorina::window {

CancelOnEscOrClose::CancelOnEscOrClose(QWidget* window, WritingCancel& cancel) : window_(window), cancel_(cancel) {
    QCoreApplication::instance()->installEventFilter(this);
}

CancelOnEscOrClose::~CancelOnEscOrClose() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool CancelOnEscOrClose::eventFilter(QObject* watched, QEvent* event) {
    if (!cancel_.armed || window_.isNull()) return false;
    if (event->type() == QEvent::Close && watched == window_.data()) {
        // The window stays, with the kana result; closing it again closes it.
        cancel_.requested = true;
        // Consuming the event is not enough: Qt goes on closing the window unless the close event
        // is ignored.
        event->ignore();
        return true;
    }
    // window() gives the top-level ancestor, so Esc in a separate dialog still reaches that
    // dialog.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == window_.data()) {
        cancel_.requested = true;
        return true;
    }
    return false;
}

}  // namespace sorina::window
