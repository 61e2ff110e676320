// The frame's copy of a result page, laid out only near the view.
#pragma once

#include <string>
#include <string_view>

namespace sorina::browser {

// A long cell of plain lines (text, references and the page's line breaks, with the empty
// comments the view's copy may hold) has its lines gathered in runs of whole lines into
// boxes that the browser lays out only near the view (content-visibility), as the desktop's
// pane does: the frame has no script to do it once the page is read, so its copy comes so.
// What shows is the page laid out whole: the same lines in the same places, the text read
// or copied off it, and the columns' widths, which a hidden copy of the widest lines keeps.
// Any other page, or a cell with other markup, comes back as it is. `page` is the bytes the
// frame would show otherwise (code page 932).
std::string LaidOutNearTheView(std::string_view page);

}  // namespace sorina::browser
