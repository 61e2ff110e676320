"use strict";
// The window's commands as a page: the engine runs in a worker made from the script held in
// #workerSource, so the page answers while it translates.
const $ = (id) => document.getElementById(id);
const kPlainTitle = document.title;
const kErrorTitle = "エラー";
const kFileErrorText = "エラーが発生しました。メモリが足りないか、テキストファイルではありません。";
const kNotTranslatedText = "まだ翻訳されていません";
const kSavedText = "翻訳結果を保存しました";

const box = $("txtS");
let frame = $("WB");
const commands = [...document.querySelectorAll("nav button")];
let worker = null;
let nextId = 1;
const waiting = new Map();
let running = false;
let lastTitle = null; // the run's title in both forms
let translated = false;
let result = null; // the result's UTF-16 code units, made a string only when copied
let pageBytes = null;
let frameUrl = null;
let loading = null; // the frame that loads the newest page, shown once it has loaded
// The text as the last file put it, with the box's value it gave: read back as it was until
// edited, as the window's box does (a textarea keeps LF alone).
let put = null;

function startWorker() {
  const source = $("workerSource").textContent;
  worker = new Worker(URL.createObjectURL(new Blob([source], { type: "text/javascript" })));
  worker.onmessage = (e) => {
    const m = e.data;
    if (m.kind === "title") {
      lastTitle = m;
      showTitle();
      return;
    }
    if (m.kind === "ready") {
      document.documentElement.dataset.ready = String(Math.round(performance.now()));
      return;
    }
    const w = waiting.get(m.id);
    if (!w) return;
    waiting.delete(m.id);
    if (m.kind === "failed") w.reject(new Error(m.message));
    else w.resolve(m);
  };
  // A worker that dies (out of memory) fails what waits on it and is made anew.
  worker.onerror = (e) => {
    e.preventDefault();
    for (const w of waiting.values()) w.reject(new Error(e.message));
    waiting.clear();
    worker.terminate();
    startWorker();
  };
}

function ask(message, transfer = []) {
  return new Promise((resolve, reject) => {
    const id = nextId++;
    waiting.set(id, { resolve, reject });
    worker.postMessage({ ...message, id }, transfer);
  });
}

function showTitle() {
  if (!lastTitle) return;
  document.title = document.hidden ? lastTitle.hidden : lastTitle.shown;
}
document.addEventListener("visibilitychange", showTitle);

function message(text, title) {
  return new Promise((resolve) => {
    const d = $("box");
    $("boxTitle").textContent = title || kPlainTitle;
    $("boxText").textContent = text;
    d.addEventListener("close", () => resolve(), { once: true });
    d.showModal();
    $("boxOK").focus();
  });
}

function setLocked(locked) {
  running = locked;
  for (const b of commands) b.disabled = locked;
  box.setAttribute("aria-readonly", String(locked));
}
// Not readOnly: changing it makes a long text be laid out anew, for seconds.
box.addEventListener("beforeinput", (e) => {
  if (running) e.preventDefault();
});

// The text as the window's box gives it, CR LF between lines: the worker turns the box's
// line breaks into CR LF, so that ten million characters are not rebuilt here.
function sourceText() {
  const value = box.value;
  if (put && value === put.value) return { text: put.text, lines: false };
  return { text: value, lines: true };
}

function setSourceText(text) {
  box.value = text;
  put = { text, value: box.value };
}

// The frame may hold no script, form or request: its sandbox, and a policy ahead of the
// page that allows inline styles and data images alone.
const kPolicy = new TextEncoder().encode(
  "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; img-src data:\">");
// A frame lays out all of the page it has so far each time its parser pauses, five times
// for a million characters. When the texts hold no markup, the page is the template's alone,
// and its body can be left out of layout until a style after its end has been read.
const kHideBody = new TextEncoder().encode("<style>body{display:none}</style>");
const kShowBody = new TextEncoder().encode("<style>body{display:block}</style>");

// The page loads in a frame of its own, shown once loaded: the last result stays in view
// meanwhile.
function showPage(bytes, plain) {
  const parts = plain ? [kPolicy, kHideBody, bytes, kShowBody] : [kPolicy, bytes];
  const url = URL.createObjectURL(new Blob(parts, { type: "text/html; charset=Shift_JIS" }));
  if (loading) {
    URL.revokeObjectURL(loading.src);
    loading.remove();
  }
  const next = document.createElement("iframe");
  next.setAttribute("sandbox", "");
  next.title = frame.title;
  next.hidden = true;
  loading = next;
  next.addEventListener("load", () => {
    if (loading !== next) return;
    loading = null;
    if (frameUrl) URL.revokeObjectURL(frameUrl);
    frameUrl = url;
    // Not moved into the old one's place: a frame moved in the document loads anew.
    frame.remove();
    next.id = "WB";
    next.hidden = false;
    frame = next;
    $("start").hidden = true;
    // Pages shown, for the tests and the benchmark to wait for.
    document.documentElement.dataset.shown = Number(document.documentElement.dataset.shown || 0) + 1;
  }, { once: true });
  // The address set before the frame is in the document: else its first empty page loads,
  // and is taken for this one.
  next.src = url;
  frame.after(next);
}

async function translate(jtoa) {
  setLocked(true);
  lastTitle = null;
  try {
    const m = await ask({ kind: "translate", jtoa, ...sourceText() });
    // Runs counted as their results arrive, for the tests and the benchmark to time by.
    document.documentElement.dataset.runs = Number(document.documentElement.dataset.runs || 0) + 1;
    result = new Uint16Array(m.result);
    pageBytes = new Uint8Array(m.page);
    document.documentElement.dataset.took = m.took;
    showPage(new Uint8Array(m.view), m.plain);
    translated = true;
  } catch (e) {
    await message(kFileErrorText, kErrorTitle);
  } finally {
    // The engine's own last title is the resting one; set here only when the run failed.
    lastTitle = null;
    if (document.title !== kPlainTitle) document.title = kPlainTitle;
    setLocked(false);
    box.focus();
  }
}

// Reads a file as the window reads one: its encoding detected, decoded, its lines joined by
// CR LF, and bytes that did not decode told once the text is in the box.
async function openFile(file) {
  setLocked(true);
  let m;
  try {
    const bytes = await file.arrayBuffer();
    m = await ask({ kind: "open", bytes }, [bytes]);
  } catch (e) {
    setLocked(false);
    await message(kFileErrorText, kErrorTitle);
    return false;
  }
  setSourceText(m.text);
  setLocked(false);
  if (m.notice) await message(m.notice, "ソリナ語←→日本語");
  return true;
}

function chooseFile() {
  return new Promise((resolve) => {
    const picker = $("picker");
    picker.value = "";
    picker.onchange = () => resolve(picker.files[0] || null);
    picker.oncancel = () => resolve(null);
    picker.click();
  });
}

async function translateFile(jtoa) {
  const file = await chooseFile();
  if (file && (await openFile(file))) await translate(jtoa);
}

async function guardTranslated() {
  if (translated) return true;
  await message(kNotTranslatedText, kErrorTitle);
  return false;
}

function download(bytes, name) {
  const a = document.createElement("a");
  a.href = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 60000);
}

async function saveHtml() {
  if (!(await guardTranslated())) return;
  download(pageBytes, "temp.html");
  await message(kSavedText);
}

async function saveText() {
  if (!(await guardTranslated())) return;
  // The time is the command's: local wall-clock seconds, as the window's clock counts them.
  const now = new Date();
  const localSeconds = Math.floor(now.getTime() / 1000) - now.getTimezoneOffset() * 60;
  const m = await ask({ kind: "report", ...sourceText(), localSeconds });
  download(new Uint8Array(m.bytes), "翻訳結果.txt");
  await message(kSavedText);
}

// Code units as they are, lone surrogates included (a decoder would replace them).
function unitsToString(units) {
  const parts = [];
  for (let i = 0; i < units.length; i += 8192) parts.push(String.fromCharCode.apply(null, units.subarray(i, i + 8192)));
  return parts.join("");
}

async function copyResult() {
  if (!(await guardTranslated())) return;
  const text = unitsToString(result);
  try {
    await navigator.clipboard.writeText(text);
  } catch (e) {
    // Without the clipboard interface (a page over plain http), the older way.
    const t = document.createElement("textarea");
    t.value = text;
    document.body.append(t);
    t.select();
    document.execCommand("copy");
    t.remove();
    box.focus();
  }
}

const actions = {
  cmdAtoJ: () => translate(false),
  cmdJtoA: () => translate(true),
  cmdFileAtoJ: () => translateFile(false),
  cmdFileJtoA: () => translateFile(true),
  cmdOpen: async () => {
    const file = await chooseFile();
    if (file && (await openFile(file))) box.focus();
  },
  cmdHTML: saveHtml,
  cmdTEXT: saveText,
  cmdCopy: copyResult,
};
for (const b of commands) {
  b.addEventListener("click", () => actions[b.id]());
  // A click leaves the focus in the box: moving it off a long text and back has the whole
  // text painted anew, for half a second at ten million characters.
  b.addEventListener("mousedown", (e) => e.preventDefault());
}

// Alt+Shift with a letter: no browser takes these (Ctrl+J, Ctrl+A and Ctrl+H are its own).
document.addEventListener("keydown", (e) => {
  if (!e.altKey || !e.shiftKey || e.ctrlKey || e.metaKey || $("box").open) return;
  const b = commands.find((c) => c.dataset.key === e.code);
  if (!b) return;
  e.preventDefault();
  if (!b.disabled) actions[b.id]();
});

// A dropped file is read into the box, as on the window.
box.addEventListener("dragover", (e) => {
  if (![...e.dataTransfer.types].includes("Files")) return;
  e.preventDefault();
  box.classList.add("dropping");
});
box.addEventListener("dragleave", () => box.classList.remove("dropping"));
box.addEventListener("drop", (e) => {
  box.classList.remove("dropping");
  const file = e.dataTransfer.files[0];
  if (!file) return;
  e.preventDefault();
  if (running) return;
  openFile(file);
});
// Nothing dropped elsewhere opens the file in place of the page.
document.addEventListener("dragover", (e) => e.preventDefault());
document.addEventListener("drop", (e) => e.preventDefault());

startWorker();
box.focus();
// For the benchmark: the engine's mapping alone, timed in the worker.
window.sorinaBenchMap = (jtoa, text) => ask({ kind: "bench-map", jtoa, text, lines: false }).then((m) => m.ms);
// For the tests: where the engine's mapping of a text differs from its plain loop's, or -1.
window.sorinaMapCheck = (jtoa, text, piece) => ask({ kind: "map-check", jtoa, text, piece }).then((m) => m.at);
