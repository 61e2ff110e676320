// What the page's tests share: Debian's Chromium driven by playwright-core, a loopback server
// that records every request, the desktop reference, and the page's commands.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const repo = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
export const pagePath = process.env.SORINA_PAGE || join(repo, "build/web/sorina.html");
export const referencePath =
  process.env.SORINA_REFERENCE || join(repo, "build/default/browser/reference/sorina-browser-reference");
export const scratch = mkdtempSync(join(tmpdir(), "sorina-browser-"));
// sorina-tr of the same desktop build, beside its reference program unless named.
export const sorinaTrPath = process.env.SORINA_TR || join(dirname(referencePath), "../../cli/sorina-tr");

export async function launch() {
  return chromium.launch({ executablePath: process.env.SORINA_CHROMIUM || "/usr/bin/chromium", args: ["--no-sandbox"] });
}

// Serves the page at /sorina.html and answers anything else with an empty 200; every request
// is recorded, so that a test sees what was asked for.
export async function startServer() {
  const requests = [];
  const page = readFileSync(pagePath);
  const server = createServer((req, res) => {
    requests.push(req.url);
    if (req.url === "/sorina.html") {
      res.writeHead(200, { "content-type": "text/html; charset=utf-8" });
      res.end(page);
    } else {
      res.writeHead(200, { "content-type": "text/plain" });
      res.end("");
    }
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  const { port } = server.address();
  return { requests, port, origin: `http://127.0.0.1:${port}`, close: () => new Promise((r) => server.close(r)) };
}

export function utf16le(text) {
  const b = Buffer.alloc(text.length * 2);
  for (let i = 0; i < text.length; i++) b.writeUInt16LE(text.charCodeAt(i), i * 2);
  return b;
}

let serial = 0;
function scratchFile(bytes) {
  const p = join(scratch, `f${++serial}`);
  writeFileSync(p, bytes);
  return p;
}

function readUtf16(path) {
  const raw = readFileSync(path);
  const units = [];
  for (let i = 0; i < raw.length; i += 2) units.push(raw.readUInt16LE(i));
  let text = "";
  for (let i = 0; i < units.length; i += 8192) text += String.fromCharCode(...units.slice(i, i + 8192));
  return text;
}

// The desktop's result page and result for a source text (as the window's box gives it, CR LF).
export function desktopRun(jtoa, source) {
  const folder = mkdtempSync(join(scratch, "run-"));
  execFileSync(referencePath, ["page", jtoa ? "jtoa" : "atoj", scratchFile(utf16le(source)), folder]);
  return { page: readFileSync(join(folder, "temp.html")), result: readUtf16(join(folder, "result.txt")) };
}

// What sorina-tr writes for the bytes of a file (read with its own detection) in UTF-8. It
// keeps a byte-order mark as the text's first character, which the window's box never holds:
// that one is left out.
export function sorinaTr(jtoa, bytes) {
  const out = execFileSync(sorinaTrPath, [jtoa ? "--to-sorina" : "--to-japanese", "-t", "UTF-8"], {
    input: bytes, stdio: ["pipe", "pipe", "ignore"],
  });
  return out.toString("utf8").replace(/^\uFEFF/, "");
}

// The page's elapsed time ("0時間0分1") depends on the clock's second boundaries: both sides
// have it replaced before their bytes are compared.
export function withoutElapsed(bytes) {
  return bytes.toString("latin1").replace(/<B>\d+\x8e\x9e\x8a\xd4\d+\x95\xaa\d+<\/B>/, "<B>elapsed</B>");
}

export function desktopReport(source, result, localSeconds) {
  const out = join(scratch, `r${++serial}`);
  execFileSync(referencePath, ["report", scratchFile(utf16le(source)), scratchFile(utf16le(result)), String(localSeconds), out]);
  return readFileSync(out);
}

// An opened file as the window reads it: its text, encoding and bad bytes.
export function desktopOpen(bytes) {
  const out = join(scratch, `o${++serial}`);
  const [encoding, bad] = execFileSync(referencePath, ["open", scratchFile(bytes), out], { encoding: "utf8" }).trim().split("\t");
  return { text: readUtf16(out), encoding, badBytes: Number(bad) };
}

export function iconv(text, to) {
  return execFileSync("iconv", ["-f", "UTF-8", "-t", to], { input: Buffer.from(text, "utf8") });
}

// Opens the page and waits for the engine; titles are recorded as the page sets them.
export async function openPage(context, url) {
  const page = await context.newPage();
  await page.addInitScript(() => {
    window.__titles = [];
    document.addEventListener("DOMContentLoaded", () => {
      new MutationObserver(() => window.__titles.push(document.title)).observe(document.querySelector("title"), {
        childList: true, characterData: true, subtree: true,
      });
    });
  });
  await page.goto(url);
  await page.waitForSelector("html[data-ready]", { timeout: 20000 });
  return page;
}

// Polls fn in the page until it is true: the page's policy allows no eval, which
// page.waitForFunction needs.
export async function waitUntil(page, fn, arg, timeout = 20000) {
  const end = Date.now() + timeout;
  for (;;) {
    if (await page.evaluate(fn, arg)) return;
    if (Date.now() > end) throw new Error(`timed out waiting for ${fn}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

// Runs a command and waits for its run to end (the frame shows the new page).
export async function translateTyped(page, jtoa) {
  const before = await page.evaluate(() => document.getElementById("WB").src);
  await page.keyboard.press(jtoa ? "Alt+Shift+J" : "Alt+Shift+A");
  await waitUntil(page, (b) => {
    const f = document.getElementById("WB");
    return f.src && f.src !== b && !document.getElementById("cmdJtoA").disabled;
  }, before, 120000);
}

// The frame that shows the page's result, once its footer is laid out or timeout ms have gone
// by: the frame hears that it is displayed a moment after the page shows it.
export async function frameAtItsFooter(page, timeout = 10000, every = 20) {
  const src = await page.evaluate(() => document.getElementById("WB").src);
  const frame = page.frames().find((f) => f.url() === src);
  for (const end = Date.now() + timeout; (await footerHeight(frame)) === 0 && Date.now() < end;)
    await new Promise((r) => setTimeout(r, every));
  return frame;
}

// The height of the footer's link, the last of the frame's page; 0 while it is not laid out.
export function footerHeight(frame) {
  return frame.evaluate(() => document.links[document.links.length - 1].getBoundingClientRect().height);
}

export async function download(page, key) {
  const [d] = await Promise.all([page.waitForEvent("download"), page.keyboard.press(key)]);
  const bytes = readFileSync(await d.path());
  await page.click("#boxOK");
  return { bytes, name: d.suggestedFilename() };
}
