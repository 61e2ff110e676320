/*
 * Holds a page script as one string constant, run inside the page rather than by this program. The
 * script first picks its cells and plans their blocks while the page is untouched, and ends there
 * if none qualify, since later steps read cells[0]. It then wraps the planned runs of lines, adds
 * the measuring spans to the chosen cells, reads their widths, and removes them again. Adding,
 * reading and removing are separate passes, because a change between two reads would force another
 * layout. Block heights come last, as they depend on the cell widths that the hidden rows have
 * settled.
 */
#include "window/long_cells.h"

namespace sorina::window {

const char kLongCellsScript[] = R"js((function () {
  'use strict';
  if (location.protocol !== 'sorina-page:') return;
  var LINES_PER_BLOCK = 64;
  var CELL_FROM = 20000;  // characters; shorter cells are laid out whole, which is quick
  var MOSTLY = 0.9;       // of a cell's characters in blocks, or it is left whole
  var WIDEST = 4;         // lines measured for the cell's width, by each of the two widths

  // Widths in em, as the Japanese fonts draw them: full-width characters one em, the rest
  // about half. Only estimates, to find the widest lines and the blocks' heights.
  function isWide(c) { return c >= 0x2E80 && !(c >= 0xFF61 && c <= 0xFF9F); }
  function Line() { this.text = ''; this.em = 0; this.unbroken = 0; this.run = ''; }
  Line.prototype.add = function (s) {
    this.text += s;
    var run = 0, from = 0;
    for (var k = 0; k < s.length; ++k) {
      var c = s.charCodeAt(k);
      if (isWide(c)) { this.em += 1; run = 0; }
      else if (c === 32 || c === 9 || c === 10 || c === 13) { this.em += c === 32 ? 0.3 : 0; run = 0; }
      else {
        if (run === 0) from = k;
        this.em += 0.55;
        run += 0.55;
        if (run > this.unbroken) { this.unbroken = run; this.run = s.substring(from, k + 1); }
      }
    }
  };

  // Only whole lines of plain text, each up to a line break of the cell's own, go into
  // blocks; from the first line with any other markup on, the cell stays as it is, since
  // what an element does to the lines after it (left open, as stray "<" in text leave one)
  // is the engine's to work out. Worth it only when the blocks hold nearly all of the cell:
  // the engine lays out the rest whole, again after every change made here.
  function Blocks(td, length) {
    var blocks = [], lines = [], first = null, lastBreak = null, line = new Line(), held = 0;
    for (var n = td.firstChild; n !== null; n = n.nextSibling) {
      if (n.nodeType === 3) {
        if (first === null) first = n;
        line.add(n.data);
      } else if (n.nodeName === 'BR') {
        if (first === null) first = n;
        lastBreak = n;
        held += line.text.length;
        lines.push(line);
        line = new Line();
        if (lines.length === LINES_PER_BLOCK) {
          blocks.push({first: first, last: n, lines: lines});
          lines = [];
          first = null;
        }
      } else if (n.nodeType === 1) {
        break;
      }
    }
    if (lines.length !== 0) blocks.push({first: first, last: lastBreak, lines: lines});
    if (held < MOSTLY * length) return [];
    // The white space that follows the last block's line break goes into it, where it
    // begins no line, rather than after it, where it would read as a space.
    var tail = lastBreak.nextSibling;
    if (tail !== null && tail.nodeType === 3) {
      var spaces = /^[ \t\r\n]*/.exec(tail.data)[0].length;
      if (spaces !== 0) blocks[blocks.length - 1].end = {node: tail, offset: spaces};
    }
    return blocks;
  }

  var cells = [];
  document.querySelectorAll('td').forEach(function (td) {
    var length = td.textContent.length;
    if (length < CELL_FROM) return;
    var blocks = Blocks(td, length);
    if (blocks.length !== 0) cells.push({td: td, blocks: blocks});
  });
  if (cells.length === 0) return;

  cells.forEach(function (cell) {
    var range = document.createRange();
    cell.blocks.forEach(function (b) {
      var block = document.createElement('div');
      // Inline blocks, a line each: the text read or copied off the page keeps its lines
      // (a block would add a line break of its own), and aligned at the top, a line holds
      // nothing below them.
      block.style.cssText =
          'display:inline-block;vertical-align:top;width:100%;content-visibility:auto;contain-intrinsic-width:0px';
      range.setStartBefore(b.first);
      if (b.end) range.setEnd(b.end.node, b.end.offset);
      else range.setEndAfter(b.last);
      range.surroundContents(block);
      b.div = block;
    });
  });

  // The widest lines and the longest unbroken runs, measured as the cell draws them (all in
  // one layout, each in a ruler of its own), keep the width the cell asks: empty boxes each
  // as wide as the widest run, as wide in all as the widest line, which may share a line.
  function ruler(cell, text) {
    var r = document.createElement('span');
    r.style.cssText = 'position:absolute;visibility:hidden;white-space:nowrap;left:0;top:0';
    r.textContent = text;
    cell.td.appendChild(r);
    return r;
  }
  function widest(rulers) {
    var most = 1;
    rulers.forEach(function (r) { most = Math.max(most, r.getBoundingClientRect().width); });
    return most;
  }
  cells.forEach(function (cell) {
    var lines = [];
    cell.blocks.forEach(function (b) { for (var k = 0; k < b.lines.length; ++k) lines.push(b.lines[k]); });
    var byWidth = lines.slice().sort(function (a, b) { return b.em - a.em; }).slice(0, WIDEST);
    var byRun = lines.sort(function (a, b) { return b.unbroken - a.unbroken; }).slice(0, WIDEST);
    cell.wide = byWidth.map(function (l) { return ruler(cell, l.text); });
    // Kana and kanji break anywhere but before closing marks: two of them stay together.
    cell.runs = byRun.map(function (l) { return ruler(cell, l.run); }).concat([ruler(cell, '\u3042\u3002')]);
  });
  cells.forEach(function (cell) {
    cell.width = widest(cell.wide);
    cell.run = widest(cell.runs);
  });
  cells.forEach(function (cell) {
    cell.wide.concat(cell.runs).forEach(function (r) { r.remove(); });
    var row = document.createElement('div');
    row.setAttribute('aria-hidden', 'true');
    row.style.cssText = 'height:0;overflow:hidden';
    for (var left = cell.width; left > 0; left -= cell.run) {
      var piece = document.createElement('span');
      piece.style.cssText = 'display:inline-block;height:0;width:' + Math.min(left, cell.run) + 'px';
      row.appendChild(piece);
    }
    cell.td.appendChild(row);
  });

  // One line's height and the cells' widths give the heights blocks take until shown.
  var probe = document.createElement('div');
  probe.appendChild(document.createTextNode('\u3042'));
  probe.appendChild(document.createElement('br'));
  probe.appendChild(document.createTextNode('\u3042'));
  cells[0].td.appendChild(probe);
  var linePx = probe.getBoundingClientRect().height / 2;
  var fontPx = parseFloat(getComputedStyle(cells[0].td).fontSize) || 16;
  probe.remove();
  var widths = cells.map(function (cell) { return cell.td.clientWidth || 1; });
  cells.forEach(function (cell, i) {
    cell.blocks.forEach(function (b) {
      var rows = 0;
      b.lines.forEach(function (l) { rows += Math.max(1, Math.ceil(l.em * fontPx / widths[i])); });
      b.div.style.containIntrinsicHeight = 'auto ' + Math.round(rows * linePx) + 'px';
    });
  });
})();
)js";

}  // namespace sorina::window
