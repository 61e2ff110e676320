// The pane's own context menu and zoom keys. The web engine's menu is in English whatever
// the locale (Debian ships no translation of it), so the pane shows one of its own.
#pragma once

#include <QList>
#include <QString>

class QMenu;
class QWebEngineView;

namespace sorina::window {

// The zoom factors that Ctrl+plus and Ctrl+minus step through, the web engine's own for
// Ctrl+wheel.
inline constexpr qreal kZoomSteps[] = {0.25, 1.0 / 3, 0.5, 2.0 / 3, 0.75, 0.8, 0.9, 1.0,
                                       1.1,  1.25,    1.5, 1.75,    2.0,  2.5, 3.0, 4.0, 5.0};

// The next factor up (direction 1) or down (-1) from zoom, or zoom itself at either end.
qreal NextZoom(qreal zoom, int direction);

// What the menu's entries say: Japanese under a Japanese locale, English otherwise.
struct PaneMenuTexts {
    QString copy, selectAll, zoomIn, zoomOut, resetZoom;
};
PaneMenuTexts MenuTexts();

// Gives view the menu on a right click (or the menu key) and the zoom keys Ctrl+plus,
// Ctrl+minus and Ctrl+0. The zoom is the page's, which the pane hands on to the next page.
void InstallPaneMenu(QWebEngineView* view);

}  // namespace sorina::window
