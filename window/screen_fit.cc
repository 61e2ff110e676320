#include "window/screen_fit.h"

#include <algorithm>

namespace sorina::window {

OpeningPlace FitToScreen(QSize wantedClient, QMargins frame, const QRect& available) {
    const int frameWidth = frame.left() + frame.right();
    const int frameHeight = frame.top() + frame.bottom();
    const QSize client(std::max(1, std::min(wantedClient.width(), available.width() - frameWidth)),
                       std::max(1, std::min(wantedClient.height(), available.height() - frameHeight)));
    QRect outer(QPoint(0, 0), QSize(client.width() + frameWidth, client.height() + frameHeight));
    outer.moveCenter(available.center());
    // A screen smaller than the frame alone: its top-left corner stays on the screen, where
    // the title bar is.
    return {client, QPoint(std::max(outer.left(), available.left()), std::max(outer.top(), available.top()))};
}

}  // namespace sorina::window
