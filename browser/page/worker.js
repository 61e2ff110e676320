// The translator's worker: the engine runs here, so that the page answers while it
// translates. It follows the emscripten module (SorinaEngine) in the same script.
"use strict";
let engine = null;
const ready = SorinaEngine().then((m) => { engine = m; });

// Called by the engine (sorina_browser.cc) whenever the run's title changes.
function postTitle(shown, hidden) {
  postMessage({ kind: "title", shown, hidden });
}

function putSource(text) {
  const n = text.length;
  const at = engine._sorina_source_buffer(n) >> 1;
  const heap = engine.HEAPU16;
  for (let i = 0; i < n; i++) heap[at + i] = text.charCodeAt(i);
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
    putSource(m.text);
    const started = performance.now();
    if (engine._sorina_translate(m.jtoa ? 1 : 0) !== 0) return failed(m.id);
    const took = performance.now() - started;
    const page = readBytes(engine._sorina_page(), engine._sorina_page_size());
    const view = readBytes(engine._sorina_view_page(), engine._sorina_view_page_size());
    const result = readUtf16(engine._sorina_result(), engine._sorina_result_size());
    postMessage({ kind: "translated", id: m.id, page, view, result, took }, [page, view]);
  } else if (m.kind === "bench-map") {
    putSource(m.text);
    postMessage({ kind: "bench-map", id: m.id, ms: engine._sorina_bench_map(m.jtoa ? 1 : 0) });
  } else if (m.kind === "report") {
    putSource(m.text);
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
