/*
 * Holds the script that keeps very long table cells quick to show in the pane, by grouping their
 * lines into blocks the engine lays out only near the view. It first gathers blocks already built
 * into the page, then adds blocks at the parser's depth limit, then wraps the plain leading lines
 * of other cells of at least 20000 characters. All three kinds end in one list of cells, which the
 * later steps share. A hidden row in a cell then carries its likely widest lines, so the column
 * keeps its width while blocks are unrendered. Measuring comes last and gives each block a
 * placeholder height.
 */
#include "window/long_cells.h"

namespace sorina::window {

// The raw string ends at the first closing parenthesis followed by js and a double quote, so the
// script must never contain that sequence. Changes to the page come before measurements, and
// show() must run before the probe, which would have no height while boxes are withheld; the later
// call in finally then does nothing. A plain cell with 200 line breaks gives blocks of 64, 64, 64
// and 8 lines. With a 16px font and an 800px cell, a line of 100 kana counts 100 em, so ceil(1600
// / 800) = 2 rows; 64 such lines at 20px reserve 2560px.
const char kLongCellsScript[] = R"js((function () {
  'use strict';
  // A view's copy whose cell reaches the parser's depth comes with a rule of the pane's that
  // keeps the engine from building any box until the blocks are in (a box built before is
  // taken apart again when its node moves, and one inside a block out of sight is never
  // built): it goes here, whatever happens.
  var wait = document.querySelector('style.sorina-wait');
  var show = function () {
    if (wait !== null) wait.remove();
    wait = null;
  };
  try {
    longCells();
  } finally {
    show();
  }

  function longCells() {
    if (location.protocol !== 'sorina-page:') return;
    var LINES_PER_BLOCK = 64;
    var CELL_FROM = 20000;  // characters; shorter cells are laid out whole, which is quick
    var MOSTLY = 0.9;       // of a cell's characters in blocks, or it is left whole
    var WIDEST = 16;        // lines measured for the cell's width, by each of the two widths

    // Widths in em, as the Japanese fonts draw them: full-width characters one em, the rest
    // by their shape. Only estimates, to find the lines that may be the widest or hold the
    // widest piece that cannot break, and the blocks' heights. The engine may break after a
    // space, "/", "-" or "?", and around any kana or kanji.
    function narrowEm(c) {
      if (c === 32 || c === 9) return 0.3;
      if (c === 10 || c === 13) return 0;
      var ch = String.fromCharCode(c);
      if ('ijlI.,:;\'|!()[]{}frt1'.indexOf(ch) >= 0) return 0.35;
      if ('mwMW@%'.indexOf(ch) >= 0) return 0.9;
      if (c >= 65 && c <= 90) return 0.7;
      return 0.55;
    }
    function Line() { this.text = ''; this.em = 0; this.unbroken = 0; this.piece = 0; }
    Line.prototype.add = function (s) {
      this.text += s;
      addText(this, s);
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

    // The pane's own pages come with the blocks of their long cells built into the copy the
    // view is given, each with its lines' estimated widths, those that may hold the widest
    // lines marked: only what needs the engine's measures is left to do here. In a cell with
    // markup, blocks may sit in elements the text leaves open (as a span in a paragraph).
    var cells = [], byCell = new Map();
    document.querySelectorAll('td .sorina-lines[data-em]').forEach(function (div) {
      var td = div.closest('td');
      var cell = byCell.get(td);
      if (cell === undefined) {
        cell = {td: td, blocks: [], widest: [], measured: []};
        byCell.set(td, cell);
        cells.push(cell);
      }
      var ems = div.getAttribute('data-em').split(' ').map(Number);
      cell.blocks.push({div: div, lines: ems.map(function (em) { return {em: em}; })});
      if (div.hasAttribute('data-measure')) cell.measured.push(div);
    });

    // Past the parser's nesting depth an element opened goes in beside the one open last, into
    // the element at that depth, and so do the text's line breaks, while the text still goes
    // into the element opened last: a block there would nest one deeper than the parser goes,
    // so the copy has none, and they go in here, around runs of whole lines of that element,
    // as the copy's own. Only where the text brings no style sheet that could tell a block.
    var PARSER_DEPTH = 512;
    var MEASURED_AT_MOST = 2048;  // lines of one cell's blocks
    var NARROW = new Float64Array(128);  // as narrowEm gives them, not rounded
    for (var k = 0; k < 128; ++k) NARROW[k] = narrowEm(k);
    // A letter of the script the shaper gives c, or 0 for a character of none of its own
    // (digits, spaces, punctuation), which takes the script of the letters before it.
    function scriptLetter(c) {
      if ((c >= 65 && c <= 90) || (c >= 97 && c <= 122) || (c >= 0xC0 && c <= 0x24F && c !== 0xD7 && c !== 0xF7) ||
          (c >= 0xFF21 && c <= 0xFF3A) || (c >= 0xFF41 && c <= 0xFF5A))
        return 'a';
      if ((c >= 0x3041 && c <= 0x3096) || (c >= 0x309D && c <= 0x309F)) return '\u3042';
      if ((c >= 0x30A1 && c <= 0x30FA) || (c >= 0x30FD && c <= 0x30FF) || (c >= 0xFF66 && c <= 0xFF6F) ||
          (c >= 0xFF71 && c <= 0xFF9D) || (c >= 0x31F0 && c <= 0x31FF))
        return '\u30A2';
      if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF) ||
          c === 0x3005 || c === 0x3007)
        return '\u4E00';
      if (c >= 0xAC00 && c <= 0xD7A3) return '\uAC00';
      if (c >= 0x391 && c <= 0x3C9) return '\u03B1';
      if (c >= 0x410 && c <= 0x44F) return '\u0430';
      return 0;
    }
    function lastLetter(text) {
      for (var k = text.length; k-- > 0;) {
        var c = text.charCodeAt(k);
        // A pair beyond U+20000 (its high half from U+D840) is a kanji.
        if (c >= 0xDC00 && c <= 0xDFFF && k > 0) {
          var high = text.charCodeAt(k - 1);
          if (high >= 0xD840 && high <= 0xDBFF) return '\u4E00';
          if (high >= 0xD800 && high < 0xD840) { --k; continue; }
        }
        var l = scriptLetter(c);
        if (l) return l;
      }
      return 0;
    }
    function isBlock(e) { return e.classList.contains('sorina-lines'); }
    // How the elements let in are laid out, which no style sheet of the text's own changes:
    // known by their names, so that nothing asks the engine for a style before the blocks are in.
    var PLAIN = /^(B|STRONG|I|EM|CITE|DFN|VAR|SPAN|LABEL|OUTPUT|DATA|TIME|SLOT|FONT|DIV|P)$/;
    function display(e) {
      if (isBlock(e)) return 'contents';
      if (e.attributes.length !== 0) return null;
      if (e.nodeName === 'DIV' || e.nodeName === 'P') return 'block';
      if (e.nodeName === 'SLOT') return 'contents';
      return PLAIN.test(e.nodeName) || e instanceof HTMLUnknownElement ? 'inline' : null;
    }
    // The letter whose script the text at the end of n goes on in: from its last text back to
    // where its run of text began (a block-level box). null: nothing in n tells.
    function letterIn(n) {
      if (n.nodeType === 3) return lastLetter(n.data) || null;
      if (n.nodeType !== 1 || n.nodeName === 'BR') return null;
      var shown = display(n);
      if (shown === null) throw n;
      if (shown === 'block') return 0;
      for (var c = n.lastChild; c !== null; c = c.previousSibling) {
        var l = letterIn(c);
        if (l !== null) return l;
      }
      return null;
    }
    function letterBefore(node) {
      for (var n = node;;) {
        if (n.previousSibling === null) {
          n = n.parentNode;
          if (n === null || n.nodeName === 'TD' || display(n) !== 'inline' && display(n) !== 'contents') return 0;
          continue;
        }
        n = n.previousSibling;
        var l = letterIn(n);
        if (l !== null) return l;
      }
    }
    // Elements the parser puts beside each other there that a block changes nothing for: no
    // attributes, only text in them, laid out inline or as a plain block.
    function plainElement(e) {
      if (display(e) === null) return false;
      for (var c = e.firstChild; c !== null; c = c.nextSibling)
        if (c.nodeType !== 3 && c.nodeType !== 8) return false;
      return true;
    }
    // Adds the widths of s to a line's (Line's, or a line of the blocks put in past the depth).
    function addText(line, s) {
      for (var k = 0; k < s.length; ++k) {
        var c = s.charCodeAt(k);
        if (c >= 0x2E80 && !(c >= 0xFF61 && c <= 0xFF9F)) { line.em += 1; line.piece = 1; }
        else if (c === 32 || c === 9 || c === 10 || c === 13) { line.em += c < 14 && c !== 9 ? 0 : 0.3; line.piece = 0; continue; }
        else { var em = c < 128 ? NARROW[c] : 0.55; line.em += em; line.piece += em; }
        if (line.piece > line.unbroken) line.unbroken = line.piece;
        if (c === 47 || c === 45 || c === 63) line.piece = 0;
      }
    }
    function deepBlocks(cell) {
      var at = cell.td, depth = 0;
      for (var up = at; up !== null && up.nodeType === 1; up = up.parentNode) ++depth;
      // The elements the text left open are each the last of their parent's; all of them plain
      // ones, which give a block nothing its lines do not have.
      while (depth < PARSER_DEPTH && at.lastElementChild !== null && !isBlock(at.lastElementChild)) {
        at = at.lastElementChild;
        ++depth;
        if (display(at) === null) return false;
      }
      if (depth !== PARSER_DEPTH || display(at) !== 'block') return false;
      var made = [], lines = [], line = null, first = null, n = at.firstChild;
      // From after its first line break: a block at its start would keep its first box's margin in.
      while (n !== null && n.nodeName !== 'BR') n = n.nextSibling;
      for (n = n && n.nextSibling; n !== null; n = n.nextSibling) {
        if (n.nodeType === 1 && n.nodeName !== 'BR' && !plainElement(n)) {
          lines = [];
          first = null;
          while (n.nextSibling !== null && n.nodeName !== 'BR') n = n.nextSibling;
          continue;
        }
        if (first === null) { first = n; line = {em: 0, unbroken: 0, piece: 0}; }
        if (n.nodeType === 3) addText(line, n.data);
        else if (n.nodeType === 1 && n.nodeName !== 'BR') addText(line, n.textContent);
        if (n.nodeName !== 'BR') continue;
        lines.push(line);
        line = {em: 0, unbroken: 0, piece: 0};
        if (lines.length === LINES_PER_BLOCK) {
          made.push({first: first, last: n, lines: lines});
          lines = [];
          first = null;
        }
      }
      if (made.length < 2) return false;
      // A block's first letters are shaped as after the letter before it; not before a
      // block-level box, where the letter would make a line of its own. Where the elements
      // before cannot tell (one not let in), the letter is not known: the blocks end there.
      var letterOf = function (n) {
        try {
          return n.nodeType === 1 && n.nodeName !== 'BR' && display(n) === 'block' ? 0 : letterBefore(n);
        } catch (unknown) {
          return null;
        }
      };
      for (var k = 0; k < made.length; ++k) {
        made[k].letter = letterOf(made[k].first);
        if (made[k].letter === null) made.length = k;
      }
      // The text after the last block goes on in the script of the letter before it.
      var after = null, afterLetter = null;
      while (made.length !== 0 && afterLetter === null) {
        after = made[made.length - 1].last.nextSibling;
        afterLetter = after !== null && (after.nodeType === 3 || (after.nodeType === 1 && after.nodeName !== 'BR'))
            ? letterOf(after) : 0;
        if (afterLetter === null) made.pop();
      }
      if (made.length === 0) return false;
      // The lines that may be the widest are measured as the copy's are. Lines alike by the
      // estimate part by their digits' shapes, their faces (bold, italic) and where their runs of
      // text begin, which it does not see: all within a twentieth of the widest, by either width;
      // where too many are, the element is left whole.
      var most = {em: 0, unbroken: 0}, measured = [];
      made.forEach(function (b) {
        b.lines.forEach(function (l) {
          most.em = Math.max(most.em, l.em);
          most.unbroken = Math.max(most.unbroken, l.unbroken);
        });
      });
      made.forEach(function (b, i) {
        b.lines.forEach(function (l, j) {
          if (l.em >= 0.95 * most.em - 1 || l.unbroken >= 0.95 * most.unbroken - 1) measured.push({block: i, index: j});
        });
      });
      if (measured.length > MEASURED_AT_MOST) return false;
      // Out of the page while its children move: in it, each node moved is taken out of the
      // page and put in again with all it holds, which over hundreds of thousands takes seconds.
      var place = document.createComment('');
      at.parentNode.replaceChild(place, at);
      made.forEach(function (b) {
        var div = document.createElement('div');
        div.className = 'sorina-lines';
        div.style.cssText = 'display:inline-block;vertical-align:top;width:0;min-width:100%;' +
            'content-visibility:auto;contain-intrinsic-width:0px';
        if (b.letter) div.setAttribute('data-s', b.letter);
        at.insertBefore(div, b.first);
        for (var m = b.first, next; ; m = next) {
          next = m.nextSibling;
          div.appendChild(m);
          if (m === b.last) break;
        }
        b.div = div;
      });
      if (afterLetter) {
        var s = document.createElement('span');
        s.className = 'sorina-s';
        s.setAttribute('data-s', afterLetter);
        at.insertBefore(s, after);
      }
      place.parentNode.replaceChild(at, place);
      var marks = new Map();
      measured.forEach(function (x) {
        var set = marks.get(x.block) || new Set();
        set.add(x.index);
        marks.set(x.block, set);
      });
      made.forEach(function (b, i) {
        cell.blocks.push({div: b.div, lines: b.lines});
        if (!marks.has(i)) return;
        b.div.setAttribute('data-em', b.lines.map(function (l) { return l.em.toFixed(1); }).join(' '));
        b.div.setAttribute('data-measure', Array.from(marks.get(i)).sort(function (x, y) { return x - y; }).join(' '));
        cell.measured.push(b.div);
      });
      return true;
    }
    if (document.querySelectorAll('style:not(.sorina-wait)').length === 1) {
      document.querySelectorAll('td').forEach(function (td) {
        var cell = byCell.get(td) || {td: td, blocks: [], widest: [], measured: []};
        if (deepBlocks(cell) && !byCell.has(td)) {
          byCell.set(td, cell);
          cells.push(cell);
        }
      });
    }

    var found = [];
    document.querySelectorAll('td').forEach(function (td) {
      if (byCell.has(td)) return;
      var length = td.textContent.length;
      if (length < CELL_FROM) return;
      var blocks = Blocks(td, length);
      if (blocks.length !== 0) found.push({td: td, blocks: blocks, measured: []});
    });
    if (cells.length === 0 && found.length === 0) return;

    // First of all: a style sheet added later would have the engine work out every element's
    // style again.
    var rule = document.createElement('style');
    // A block's first letter, and the cell's first after a block, is shaped in the script of
    // the letter before it, as in the cell; that letter is there, of no size.
    rule.textContent = '.sorina-widest::before{content:attr(data-line)}' +
        '.sorina-lines[data-s]::before,.sorina-s::before{content:attr(data-s);font-size:0}' +
        '.sorina-break::before{content:"\\A";white-space:pre}';
    document.head.appendChild(rule);

    found.forEach(function (cell) {
      var range = document.createRange();
      cell.blocks.forEach(function (b) {
        var block = document.createElement('div');
        // Inline blocks, a line each: the text read or copied off the page keeps its lines
        // (a block would add a line break of its own), and aligned at the top, a line holds
        // nothing below them. As wide as the cell but asking no width of it, shown or not
        // (blocks side by side would ask the sum of theirs): the row below asks it.
        block.style.cssText = 'display:inline-block;vertical-align:top;width:0;min-width:100%;' +
            'content-visibility:auto;contain-intrinsic-width:0px';
        range.setStartBefore(b.first);
        if (b.end) range.setEnd(b.end.node, b.end.offset);
        else range.setEndAfter(b.last);
        range.surroundContents(block);
        b.div = block;
      });
      var lines = [];
      cell.blocks.forEach(function (b) { for (var k = 0; k < b.lines.length; ++k) lines.push(b.lines[k]); });
      var byWidth = lines.slice().sort(function (a, b) { return b.em - a.em; }).slice(0, WIDEST);
      var byPiece = lines.slice().sort(function (a, b) { return b.unbroken - a.unbroken; }).slice(0, WIDEST);
      cell.widest = byWidth.concat(byPiece).map(function (l) { return l.text; });
      cells.push(cell);
    });

    // The cell asks the width of its widest line and of its widest piece that cannot break,
    // which the blocks, laid out only when seen, do not tell. So the lines that may be the
    // widest by either measure are there again in a row of no height that does not show, each
    // a block of its own, for the engine to measure as it measures the cell's own lines.
    // A block of the pane's own comes again whole, in copies of the elements around it, its
    // text as generated content: measured as the block's own lines, with their markup.
    // Blocks of one element share the copies around them (past the parser's depth, hundreds).
    var around = new Map();
    function Copy(div, td, row) {
      var copy = div.cloneNode(true);
      copy.style.cssText = 'display:block';
      if (!around.has(div.parentNode)) {
        var whole = document.createElement('div'), inner = whole;
        for (var up = div.parentNode; up !== td; up = up.parentNode) {
          var clone = up.cloneNode(false);
          clone.removeAttribute('id');
          if (inner === whole) around.set(div.parentNode, clone);
          else clone.appendChild(inner);
          inner = clone;
        }
        if (inner !== whole) whole.appendChild(inner);
        else around.set(div.parentNode, whole);
        row.appendChild(whole);
      }
      around.get(div.parentNode).appendChild(copy);
      // Its line breaks as generated ones (a copied text would hold a line break for each
      // element, hidden or not), so the white space that begins or ends a line goes, as it
      // does at a line break.
      var nodes = [], walker = document.createTreeWalker(copy, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT);
      var breaks = 0;
      for (var n = walker.nextNode(); n !== null; n = walker.nextNode()) {
        nodes.push(n);
        if (n.nodeName === 'BR') ++breaks;
      }
      // Only the lines named, each after the line before it, whose last letter shapes its first
      // digits and spaces: laid out again, the block's other lines would cost as much as all the
      // rest of the script. Where the text's own line breaks leave the lines uncertain, all.
      var keep = null, lines = div.getAttribute('data-em').split(' ').length;
      if (breaks === lines || breaks === lines - 1) {
        keep = new Set();
        div.getAttribute('data-measure').split(' ').forEach(function (k) {
          keep.add(+k);
          if (+k > 0) keep.add(+k - 1);
        });
      }
      var index = 0;  // of the line so far
      var line = [];  // the texts of the line so far, and whether their white space collapses
      var endLine = function () {
        for (var k = line.length - 1; k >= 0 && line[k].collapses; --k) {
          var kept = line[k].span.getAttribute('data-line').replace(/[ \t\r\n]+$/, '');
          line[k].span.setAttribute('data-line', kept);
          if (kept.length !== 0) break;
        }
        line = [];
      };
      nodes.forEach(function (n) {
        if (keep !== null && !keep.has(index)) {
          if (n.nodeName === 'BR') ++index;
          if (n.nodeType === 3 || n.nodeName === 'BR') n.parentNode.removeChild(n);
          return;
        }
        if (n.nodeType === 1) {
          if (n.nodeName !== 'BR') return;
          ++index;
          endLine();
          var end = document.createElement('span');
          end.className = 'sorina-break';
          n.parentNode.replaceChild(end, n);
          return;
        }
        // Only the markup's own keeps white space (the cell's style sheets set none).
        var collapses = n.parentNode.closest('pre,listing,textarea,xmp,plaintext') === null;
        var text = n.data;
        if (collapses && line.every(function (t) { return t.collapses && t.span.getAttribute('data-line') === ''; }))
          text = text.replace(/^[ \t\r\n]+/, '');
        var span = document.createElement('span');
        span.className = 'sorina-widest';
        span.setAttribute('data-line', text);
        n.parentNode.replaceChild(span, n);
        line.push({span: span, collapses: collapses});
      });
      endLine();
    }
    cells.forEach(function (cell) {
      if (cell.widest.length === 0 && cell.measured.length === 0) return;
      var row = document.createElement('div');
      row.setAttribute('aria-hidden', 'true');
      row.style.cssText = 'height:0;overflow:hidden;visibility:hidden;user-select:none';
      cell.widest.forEach(function (text) {
        // As generated content, which no text of the page, selection or search holds.
        var line = document.createElement('div');
        line.className = 'sorina-widest';
        line.setAttribute('data-line', text);
        row.appendChild(line);
      });
      cell.td.appendChild(row);
      cell.measured.forEach(function (div) { Copy(div, cell.td, row); });
    });
    // One line's height and the cells' widths give the heights blocks take until shown.
    show();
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
  }
})();
)js";

}  // namespace sorina::window
