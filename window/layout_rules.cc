/*
 * Sizes flow from the window to frame1, then to frame2 and the inner controls, so a refused size
 * passes its old value on.
 */
#include "window/layout_rules.h"

#include <cmath>

namespace sorina::window {

namespace {

void SetSize(float& size, float value) {
    if (value >= 0) size = value;
}

}  // namespace

PaneGeometry ApplyLayoutRules(float outerWidth, float outerHeight, PaneGeometry g) {
    // A width of 9600 gives 4800 - 170 = 4630, hence frame2.left 4780 and txtS.width 4420.
    SetSize(g.frame1.width, std::floor(outerWidth / 2.0f) - 170.0f);
    SetSize(g.frame1.height, outerHeight - g.frame1.top - 780.0f);
    SetSize(g.frame2.width, g.frame1.width);
    SetSize(g.frame2.height, g.frame1.height);
    g.frame2.left = g.frame1.width + 150.0f;
    SetSize(g.txtS.width, g.frame1.width - 210.0f);
    SetSize(g.txtS.height, g.frame1.height - 300.0f);
    SetSize(g.wb.width, g.frame2.width - 210.0f);
    SetSize(g.wb.height, g.frame2.height - 300.0f);
    return g;
}

}  // namespace sorina::window
