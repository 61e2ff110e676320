// The layout rules that fit the two panes to the window's outer size, in twips.
#pragma once

namespace sorina::window {

inline constexpr float kTwipsPerPixel = 15.0f;

struct TwipsRect {
    float left = 0, top = 0, width = 0, height = 0;
    friend bool operator==(const TwipsRect&, const TwipsRect&) = default;
};

// What the four laid-out controls hold; positions of txtS and WB are inside their frames.
struct PaneGeometry {
    TwipsRect frame1, txtS, frame2, wb;
    friend bool operator==(const PaneGeometry&, const PaneGeometry&) = default;
};

// The controls as the window opens.
inline constexpr PaneGeometry kInitialGeometry{
    {75, 75, 3840, 4665}, {75, 225, 3540, 4140}, {4050, 75, 5265, 4665}, {75, 225, 4965, 4215}};

// The nine assignments in order, each reading what the controls hold after the ones before.
// A control refuses a negative size: that assignment is skipped and keeps the old value.
PaneGeometry ApplyLayoutRules(float outerWidth, float outerHeight, PaneGeometry current);

}  // namespace sorina::window
