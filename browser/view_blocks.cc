#include "browser/view_blocks.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace sorina::browser {

namespace {

constexpr std::size_t kLinesPerBlock = 64;
constexpr std::size_t kCellFrom = 20000;  // bytes; shorter cells are laid out whole, which is quick
constexpr std::size_t kWidest = 4;        // lines copied for the cell's width, by each of two widths
constexpr std::string_view kBreak = "<br>";
constexpr std::string_view kComment = "<!---->";
constexpr std::string_view kCellStart = "<TD>";
constexpr std::string_view kCellEnd = "</TD>";

struct Line {
    std::size_t from, to;  // bytes of the line, its break included
    double em = 0;         // its width, estimated
    double unbroken = 0;   // its longest run that cannot break, estimated
};

// Widths in em as Japanese fonts draw them: double-byte characters and references one em,
// the rest about half. Only estimates, to find the lines to copy.
void Measure(std::string_view cell, Line& line) {
    double run = 0;
    for (std::size_t i = line.from; i < line.to; ++i) {
        const auto b = static_cast<unsigned char>(cell[i]);
        if (cell.substr(i).starts_with(kBreak) || cell.substr(i).starts_with(kComment)) {
            i += (cell[i + 1] == 'b' ? kBreak.size() : kComment.size()) - 1;
            continue;
        }
        if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
            ++i;
            line.em += 1;
            run = 0;
        } else if (b == '&') {
            while (i < line.to && cell[i] != ';') ++i;
            line.em += 1;
            run = 0;
        } else if (b == ' ' || b == '\t' || b == '\r' || b == '\n') {
            line.em += b == ' ' ? 0.3 : 0;
            run = 0;
        } else {
            line.em += 0.55;
            run += 0.55;
            line.unbroken = std::max(line.unbroken, run);
        }
    }
}

// The cell's lines, or none when it holds markup other than line breaks and empty comments.
std::vector<Line> PlainLines(std::string_view cell) {
    std::vector<Line> lines;
    std::size_t from = 0;
    for (std::size_t at = cell.find('<'); at != std::string_view::npos; at = cell.find('<', at)) {
        if (cell.substr(at).starts_with(kComment)) {
            at += kComment.size();
        } else if (cell.substr(at).starts_with(kBreak)) {
            at += kBreak.size();
            // The break's own CR LF belongs to its line.
            while (at < cell.size() && (cell[at] == '\r' || cell[at] == '\n')) ++at;
            lines.push_back({from, at});
            from = at;
        } else {
            return {};
        }
    }
    return lines;
}

void AppendBlocks(std::string_view cell, std::string& out) {
    std::vector<Line> lines = PlainLines(cell);
    if (lines.empty()) {
        out.append(cell);
        return;
    }
    for (Line& line : lines) Measure(cell, line);
    for (std::size_t first = 0; first < lines.size(); first += kLinesPerBlock) {
        const std::size_t last = std::min(lines.size(), first + kLinesPerBlock) - 1;
        // Inline blocks as wide as the cell, one to a line: text read or copied off the page
        // keeps its lines (a block would add a break of its own), and aligned at the top, a
        // line holds nothing below them. Until seen, a block is as high as its lines unwrapped.
        out.append("<div style=\"display:inline-block;vertical-align:top;width:100%;content-visibility:auto;"
                   "contain-intrinsic-width:0px;contain-intrinsic-height:auto ");
        out.append(std::to_string(last - first + 1));
        out.append("lh\">");
        out.append(cell.substr(lines[first].from, lines[last].to - lines[first].from));
        out.append("</div>");
    }
    out.append(cell.substr(lines.back().to));

    // The widest lines and those with the longest unbroken runs, copied out of sight and out
    // of the text, ask the cell the width that all its lines would.
    std::vector<const Line*> by_width, by_run;
    for (const Line& line : lines) by_width.push_back(&line);
    by_run = by_width;
    const std::size_t n = std::min(kWidest, lines.size());
    std::partial_sort(by_width.begin(), by_width.begin() + n, by_width.end(),
                      [](const Line* a, const Line* b) { return a->em > b->em; });
    std::partial_sort(by_run.begin(), by_run.begin() + n, by_run.end(),
                      [](const Line* a, const Line* b) { return a->unbroken > b->unbroken; });
    std::vector<const Line*> copied(by_width.begin(), by_width.begin() + n);
    for (std::size_t i = 0; i < n; ++i)
        if (std::find(copied.begin(), copied.end(), by_run[i]) == copied.end()) copied.push_back(by_run[i]);
    out.append("<div aria-hidden=\"true\" style=\"height:0;overflow:hidden;visibility:hidden;user-select:none\">");
    for (const Line* line : copied) out.append(cell.substr(line->from, line->to - line->from));
    out.append("</div>");
}

}  // namespace

std::string LaidOutNearTheView(std::string_view page) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t start = page.find(kCellStart); start != std::string_view::npos;
         start = page.find(kCellStart, from)) {
        const std::size_t inside = start + kCellStart.size();
        const std::size_t end = page.find(kCellEnd, inside);
        if (end == std::string_view::npos) break;
        out.append(page.substr(from, inside - from));
        const std::string_view cell = page.substr(inside, end - inside);
        if (cell.size() >= kCellFrom)
            AppendBlocks(cell, out);
        else
            out.append(cell);
        from = end;
    }
    out.append(page.substr(from));
    return out;
}

}  // namespace sorina::browser
