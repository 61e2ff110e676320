// Where the window opens on a screen too small for it (a small screen, or a large scale
// factor): never larger than the screen's available area.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

namespace sorina::window {

// The window's client size and frame position: the wanted client size, made smaller by what
// the frame around it would stand out of the available area, centred there.
struct OpeningPlace {
    QSize client;
    QPoint frameTopLeft;
    friend bool operator==(const OpeningPlace&, const OpeningPlace&) = default;
};
OpeningPlace FitToScreen(QSize wantedClient, QMargins frame, const QRect& available);

}  // namespace sorina::window
