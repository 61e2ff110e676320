// A script for the pane's own pages that lays out a long table cell only where it is seen.
#pragma once

namespace sorina::window {

// Run once a local page is parsed, in a world of its own. The pane's own pages come with these
// boxes built into the view's copy (PageForTheView), markup and all, which leaves the script
// the columns' widths and the boxes' heights, which need the engine's measures: the boxes
// that may hold the widest lines come again in a hidden row, in copies of the elements around
// them. Elsewhere a cell of many plain lines (text and the page's own line breaks, nothing
// else) has them gathered in runs of whole lines into boxes that the engine lays out only
// near the view (content-visibility), so a page of millions of characters shows in seconds
// rather than tens of seconds; a hidden row holds the lines that may be the widest. The page
// stays the page: the same lines in the same places once shown, the text copied off it, and
// the columns' widths. There, a cell with other markup among its lines is left to the engine
// whole. Past the parser's nesting depth, where the parser puts the text's elements and line
// breaks beside each other and the copy can put no box, the script puts them in itself; such
// a copy comes with a rule that keeps the engine from building any box of the page until the
// script has done so, and the script takes it out. The file on disk stays as written.
extern const char kLongCellsScript[];

}  // namespace sorina::window
