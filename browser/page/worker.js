// The translator's worker: the engine runs here, so that the page answers while it
// translates. It follows the emscripten module (SorinaEngine) in the same script.
"use strict";
let engine = null;
const ready = SorinaEngine().then((m) => { engine = m; });

// Called by the engine (sorina_browser.cc) whenever the run's title changes.
function postTitle(shown, hidden) {
  postMessage({ kind: "title", shown, hidden });
}

// The source text into the engine's buffer. With lines, the text is a text box's value and
// each line break (LF, CR or CR LF) becomes CR LF, as the window's box gives its text.
function putSource(text, lines) {
  const n = text.length;
  let breaks = 0;
  if (lines) {
    for (let i = text.indexOf("\n"); i >= 0; i = text.indexOf("\n", i + 1)) if (i === 0 || text.charCodeAt(i - 1) !== 13) breaks++;
    for (let i = text.indexOf("\r"); i >= 0; i = text.indexOf("\r", i + 1)) if (text.charCodeAt(i + 1) !== 10) breaks++;
  }
  const at = engine._sorina_source_buffer(n + breaks) >> 1;
  const heap = engine.HEAPU16;
  if (breaks === 0) {
    for (let i = 0; i < n; i++) heap[at + i] = text.charCodeAt(i);
    return;
  }
  let w = at;
  for (let i = 0; i < n; i++) {
    const c = text.charCodeAt(i);
    if (c !== 10 && c !== 13) {
      heap[w++] = c;
      continue;
    }
    heap[w++] = 13;
    heap[w++] = 10;
    if (c === 13 && text.charCodeAt(i + 1) === 10) i++;
  }
}

// Code units as they are, lone surrogates included (a decoder would replace them).
function readUtf16(ptr, n) {
  const units = engine.HEAPU16.subarray(ptr >> 1, (ptr >> 1) + n);
  const parts = [];
  for (let i = 0; i < n; i += 8192) parts.push(String.fromCharCode.apply(null, units.subarray(i, i + 8192)));
  return parts.join("");
}

function readBytes(ptr, n) {
  return engine.HEAPU8.slice(ptr, ptr + n).buffer;
}

function failed(id) {
  postMessage({ kind: "failed", id, message: engine.UTF8ToString ? engine.UTF8ToString(engine._sorina_error()) : "" });
}

onmessage = async (event) => {
  await ready;
  const m = event.data;
  if (m.kind === "translate") {
    putSource(m.text, m.lines);
    const started = performance.now();
    if (engine._sorina_translate(m.jtoa ? 1 : 0) !== 0) return failed(m.id);
    const took = performance.now() - started;
    const page = readBytes(engine._sorina_page(), engine._sorina_page_size());
    const view = readBytes(engine._sorina_view_page(), engine._sorina_view_page_size());
    const at = engine._sorina_result() >> 1;
    const result = engine.HEAPU16.slice(at, at + engine._sorina_result_size()).buffer;
    // No "<" in either text: the page holds the template's markup alone.
    const plain = m.text.indexOf("<") < 0 && new Uint16Array(result).indexOf(60) < 0;
    postMessage({ kind: "translated", id: m.id, page, view, result, took, plain }, [page, view, result]);
  } else if (m.kind === "bench-map") {
    putSource(m.text, m.lines);
    postMessage({ kind: "bench-map", id: m.id, ms: engine._sorina_bench_map(m.jtoa ? 1 : 0) });
  } else if (m.kind === "map-check") {
    putSource(m.text, false);
    postMessage({ kind: "map-check", id: m.id, at: engine._sorina_map_check(m.jtoa ? 1 : 0, m.piece) });
  } else if (m.kind === "report") {
    putSource(m.text, m.lines);
    const n = engine._sorina_report(m.localSeconds);
    const bytes = readBytes(engine._sorina_bytes(), n);
    postMessage({ kind: "report", id: m.id, bytes }, [bytes]);
  } else if (m.kind === "open") {
    const bytes = new Uint8Array(m.bytes);
    const at = engine._sorina_file_buffer(bytes.length);
    engine.HEAPU8.set(bytes, at);
    if (engine._sorina_open_file() !== 0) return failed(m.id);
    const text = readUtf16(engine._sorina_text(), engine._sorina_text_size());
    engine._sorina_text_release();
    const notice = readUtf16(engine._sorina_notice(), engine._sorina_notice_size());
    postMessage({ kind: "opened", id: m.id, text, notice });
  }
};
postMessage({ kind: "loading" });
ready.then(() => postMessage({ kind: "ready" }));
