// The result page temp.html, filled from the page template after every run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/run.h"

namespace sorina {

// The author's web site in the page footer, fixed when the program is built.
std::u16string_view FooterAddress();

// The 23-line page template, CR LF between the lines and none after the last.
std::u16string ResultPageTemplate();

inline constexpr std::string_view kResultPageName = "/temp.html";

// The path of the result page in the window's folder.
std::string ResultPagePath(WindowAccess& window);

// Fills the template from the window with the direction's labels, the source text, result,
// elapsed time and count, writes temp.html, then puts the plain title back and beeps.
// A failure to write is thrown; title and beep are then left alone.
void WriteResultPage(WindowAccess& window, std::u16string_view result, std::string_view direction,
                     std::u16string_view elapsed, std::int32_t count);

// The result page as the web view is handed it, or nullopt when that is the page as it is.
// A "<" in a text, as in "<file>" or "<user@example.org>", starts an element that no
// browser knows and the page never closes: it shows nothing of its own, but holds the rest
// of its cell, so that a long manual page's text nests thousands of levels deep, which the
// browser parses several times slower. Such a tag, with no attribute that could make it
// show, becomes an empty comment, which shows the same and nests nothing. A "<template>",
// "<script>" or "<title>" in a text that nothing closes hides all of the page after it, so
// the view's copy ends there. A long run of text (a line of a file with no line breaks)
// comes in pieces of a few thousand bytes with an empty comment between them: the same one
// line, which the browser lays out several times faster than one text of millions of
// characters. Only in a page filled from the template: a cell whose text holds markup of its
// own (known elements, end tags, comments) keeps it, tags and all, and past what the copy
// follows of the parser there, the rest of the page is as it is. The file itself is not
// changed.
// With InBlocks, a long cell also comes with its lines gathered in runs of whole lines into
// boxes the engine lays out only near the view, each telling the pane's long-cells script the
// lines' estimated widths and whether it may hold the cell's widest line. In a cell with
// markup, a box holds only lines between two line breaks where the parser has the same
// element open and builds the same page inside the box as without it.
enum class CellLines { AsTheyAre, InBlocks };
std::optional<std::string> PageForTheView(std::string_view page, CellLines lines = CellLines::AsTheyAre);

}  // namespace sorina
