// The browser edition's figures, with the native engine's in the same run: mapping ten
// million characters in the page's worker and natively, the whole run in the page, the
// longest gap of the page's event loop meanwhile, a million-character result shown after the
// click, the page's size gzipped, and the time from start until the page is usable.
// Usage (after browser/build.sh and a desktop build): node browser/bench.mjs [DESKTOP_BUILD]
import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { gzipSync } from "node:zlib";
import { frameAtItsFooter, launch, openPage, pagePath, scratch, utf16le } from "./tests/support.mjs";

const reference = process.argv[2]
  ? join(process.argv[2], "browser/reference/sorina-browser-reference")
  : process.env.SORINA_REFERENCE;
const text = (n) => "あいうえおかきくけこがぎぐ、テスト。\n".repeat(Math.ceil(n / 19)).slice(0, n);
const ten = text(10_000_000);
const tenFile = join(scratch, "ten.txt");
writeFileSync(tenFile, utf16le(ten.replace(/\n/g, "\r\n").slice(0, 10_000_000)));

const figures = [];
const say = (name, value, unit) => {
  figures.push([name, value, unit]);
  console.log(`${name}: ${typeof value === "number" ? value.toFixed(1) : value} ${unit}`);
};

const html = readFileSync(pagePath);
say("page with its wasm, gzip -9", gzipSync(html, { level: 9 }).length / 1024, "KiB");

const native = Number(execFileSync(reference, ["bench-map", "jtoa", tenFile], { encoding: "utf8" }));
say("native mapping, 10 M characters (best of 5)", native, "ms");

const browser = await launch();
const context = await browser.newContext();
const url = pathToFileURL(pagePath).href;
let page;
const starts = [];
for (let i = 0; i < 5; i++) {
  page = await openPage(context, url);
  starts.push(Number(await page.evaluate(() => document.documentElement.dataset.ready)));
  if (i < 4) await page.close();
}
say("start until usable (navigation to engine ready, best of 5)", Math.min(...starts), "ms");

const source = ten.replace(/\n/g, "\r\n").slice(0, 10_000_000);
const maps = [];
for (let i = 0; i < 5; i++) maps.push(await page.evaluate(([t]) => window.sorinaBenchMap(true, t), [source]));
const wasm = Math.min(...maps);
say("mapping in the page's worker, 10 M characters (best of 5)", wasm, "ms");
say("worker's mapping over native", wasm / native, "x");

// A whole run of 10 M characters from the command: the worker's time and the page's longest
// event loop gap until the result arrives.
await page.evaluate(([t]) => { document.getElementById("txtS").value = t; }, [ten]);
await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
await page.evaluate(() => {
  window.__gap = 0;
  let last = performance.now();
  const runs = document.documentElement.dataset.runs;
  const tick = () => {
    const now = performance.now();
    window.__gap = Math.max(window.__gap, now - last);
    last = now;
    if (document.documentElement.dataset.runs === runs) setTimeout(tick, 0);
  };
  setTimeout(tick, 0);
});
await page.click("#cmdJtoA");
for (;;) {
  if (await page.evaluate(() => document.documentElement.dataset.runs === "1")) break;
  await new Promise((r) => setTimeout(r, 10));
}
say("whole run in the worker, 10 M characters (map, page written and read)", Number(await page.evaluate(() => document.documentElement.dataset.took)), "ms");
say("longest gap of the page's event loop from the click to the result", await page.evaluate(() => window.__gap), "ms");
await page.close();

// A million characters: from the click until the frame shows the result page, loaded and
// laid out down to its footer (the frame's own layout is forced there, so nothing is left
// for later).
const shown = [];
for (let i = 0; i < 3; i++) {
  const p = await openPage(context, url);
  await p.evaluate(([t]) => { document.getElementById("txtS").value = t; }, [text(1_000_000)]);
  await p.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await p.evaluate(() => {
    document.getElementById("cmdJtoA").addEventListener("click", () => { window.__clicked = performance.now(); }, { capture: true, once: true });
  });
  await p.click("#cmdJtoA");
  while (!(await p.evaluate(() => document.documentElement.dataset.shown === "1"))) await new Promise((r) => setTimeout(r, 5));
  await frameAtItsFooter(p, Infinity, 5);
  shown.push(await p.evaluate(() => performance.now() - window.__clicked));
  await p.close();
}
say("1 M-character result shown after the click (best of 3)", Math.min(...shown), "ms");
await browser.close();
