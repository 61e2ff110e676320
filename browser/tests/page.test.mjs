// The browser edition in headless Chromium, against the desktop's engine calls in the same run.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import {
  desktopOpen, desktopReport, desktopRun, download, footerHeight, frameAtItsFooter, iconv, launch, openPage,
  pagePath, scratch, sorinaTr, startServer, translateTyped, waitUntil, withoutElapsed,
} from "./support.mjs";

let browser, server;
before(async () => {
  browser = await launch();
  server = await startServer();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

// Tokyo, 2024-03-05 09:07:03 local time: the report's time is the command's.
const kFixedUtcMs = Date.UTC(2024, 2, 5, 0, 7, 3);
const kFixedLocalSeconds = kFixedUtcMs / 1000 + 9 * 3600;

const addresses = [
  ["file", () => pathToFileURL(pagePath).href],
  ["http", () => `${server.origin}/sorina.html`],
];

async function newPage(where, url) {
  const context = await browser.newContext({ timezoneId: "Asia/Tokyo", acceptDownloads: true });
  if (where === "http") await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: server.origin });
  const page = await openPage(context, url);
  await page.clock.setFixedTime(kFixedUtcMs);
  return { context, page };
}

// Saves both files and compares them, and the copied text, with the desktop's for the source;
// the window's result is sorina-tr's for the same text (typed, or the file's bytes).
async function checkAgainstDesktop(page, where, jtoa, source, trInput = Buffer.from(source, "utf8")) {
  const desktop = desktopRun(jtoa, source);
  assert.equal(desktop.result, sorinaTr(jtoa, trInput));
  const html = await download(page, "Alt+Shift+H");
  assert.equal(withoutElapsed(html.bytes), withoutElapsed(desktop.page));
  const report = await download(page, "Alt+Shift+S");
  assert.equal(report.bytes.toString("latin1"), desktopReport(source, desktop.result, kFixedLocalSeconds).toString("latin1"));
  if (where === "http") {
    await page.keyboard.press("Alt+Shift+C");
    await waitUntil(page, async (want) => (await navigator.clipboard.readText()) === want, desktop.result, 5000);
  }
}

describe("typed text gives the window's bytes", () => {
  const texts = [
    ["kana in both scripts and half-width", true, "こんにちは、ガッコウ\nｶﾞｯｺｳ ぱぴぷ"],
    ["wave dash and fullwidth tilde", true, "〜と～\n\n"],
    ["outside code page 932", true, "😀 﨑 \u00e9 𠮷 \u2028"],
    ["to Japanese", false, "ヨンシヒマ\nラモフハナ、ダッツフ"],
    ["empty", true, ""],
    ["markup in the text", false, "<b>ワ</b> & <file> a < b"],
  ];
  for (const [where, url] of addresses) {
    for (const [name, jtoa, typed] of texts) {
      test(`${where}: ${name}`, async () => {
        const { context, page } = await newPage(where, url());
        await page.fill("#txtS", typed);
        await translateTyped(page, jtoa);
        await checkAgainstDesktop(page, where, jtoa, typed.replace(/\n/g, "\r\n"));
        await context.close();
      });
    }
  }
});

describe("the frame shows the result page down to its footer", () => {
  const texts = [
    ["plain text", "こんにちは\nさようなら"],
    ["markup in the text", "<b>ワ</b> a < b"],
  ];
  for (const [name, typed] of texts) {
    test(name, async () => {
      const { context, page } = await newPage("file", addresses[0][1]());
      await page.fill("#txtS", typed);
      await translateTyped(page, true);
      await waitUntil(page, () => document.documentElement.dataset.shown === "1");
      const frame = await frameAtItsFooter(page);
      assert.ok((await footerHeight(frame)) > 0, "the footer is laid out");
      const text = await frame.evaluate(() => document.body.innerText);
      const { result } = desktopRun(true, typed.replace(/\n/g, "\r\n"));
      for (const line of result.replace(/<[^>]*>/g, "").split("\r\n")) assert.ok(text.includes(line.trim()), line);
      await context.close();
    });
  }
});

// A long result is laid out only near the view, in boxes of whole lines: what the frame
// shows is what the saved page shows laid out whole, at its top and its bottom, with the
// same columns and the same text selected.
describe("a long result looks as the page laid out whole", () => {
  // Kana lines of many lengths, lines long enough to wrap, an unbroken run of letters wider
  // than a short line, and empty lines; no markup, so that the cells are plain lines.
  const lines = [];
  for (let i = 0; i < 3000; i++) {
    if (i % 97 === 5) lines.push("あいうえお".repeat(60));
    else if (i === 1500) lines.push(`see https://lines.example/${"x".repeat(150)} there`);
    else if (i % 13 === 7) lines.push("");
    else lines.push(`${"かきくけこ".repeat(1 + (i % 7))} line ${i}`);
  }
  const typed = lines.join("\n") + "\nlast line";

  // In a document: the table's and cells' widths, the text selected whole, and the line
  // boxes of the text in view (the hidden copy of the widest lines is out of sight).
  const geometry = () => [...document.querySelectorAll("table,th,td")].map((e) => e.getBoundingClientRect().width.toFixed(2)).join(" ");
  const selected = () => {
    getSelection().selectAllChildren(document.body);
    const text = getSelection().toString();
    getSelection().removeAllRanges();
    return text;
  };
  const inView = () => {
    const boxes = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      if (getComputedStyle(n.parentElement).visibility === "hidden") continue;
      const range = document.createRange();
      range.selectNodeContents(n);
      for (const r of range.getClientRects())
        if (r.bottom > 0 && r.top < innerHeight && r.width > 0)
          boxes.push(`${r.top.toFixed(1)} ${r.left.toFixed(1)} ${r.width.toFixed(1)} ${n.data.trim().slice(0, 12)}`);
    }
    return boxes;
  };
  // Scrolled to the end until the end stays put: boxes laid out as they come into view take
  // their real heights.
  const atBottom = async (frame) => {
    for (let last = -1; ;) {
      const y = await frame.evaluate(() => { scrollTo(0, document.documentElement.scrollHeight); return scrollY; });
      if (y === last) break;
      last = y;
      await new Promise((r) => setTimeout(r, 100));
    }
    return frame.evaluate(inView);
  };

  test("top, bottom, columns and text", async () => {
    const { context, page } = await newPage("file", addresses[0][1]());
    await page.fill("#txtS", typed);
    await translateTyped(page, true);
    await waitUntil(page, () => document.documentElement.dataset.shown === "1");
    const frame = await frameAtItsFooter(page);
    const blocks = await frame.evaluate(() => [...document.querySelectorAll("td div")].filter((d) => d.style.contentVisibility === "auto").length);
    assert.ok(blocks > 30, `${blocks} boxes of lines`);
    const shown = { geometry: await frame.evaluate(geometry), text: await frame.evaluate(selected), top: await frame.evaluate(inView) };
    shown.bottom = await atBottom(frame);
    const size = await frame.evaluate(() => ({ width: innerWidth, height: innerHeight }));

    // The saved page, read whole in a window of the frame's size.
    const saved = await download(page, "Alt+Shift+H");
    const file = join(scratch, "whole.html");
    writeFileSync(file, saved.bytes);
    const whole = await context.newPage();
    await whole.setViewportSize(size);
    await whole.goto(pathToFileURL(file).href);
    const main = whole.mainFrame();
    assert.equal(await main.evaluate(() => document.querySelectorAll("td div").length), 0);
    assert.equal(shown.geometry, await main.evaluate(geometry));
    assert.equal(shown.text, await main.evaluate(selected));
    assert.ok(shown.top.length > 10, shown.top.join("\n"));
    assert.deepEqual(shown.top, await main.evaluate(inView));
    assert.deepEqual(shown.bottom, await atBottom(main));
    await context.close();
  });
});

// The worker's mapping (wasm SIMD in groups of sixteen) against the plain table loop, which
// the engine runs on pieces under sixteen characters, joined across their ends.
describe("the worker maps as the plain loop does", () => {
  // A seeded generator, so that a failing text can be made again.
  const random = (seed) => () => ((seed = (seed * 1103515245 + 12345) >>> 0) / 2 ** 32);
  const marks = ["\u3099", "\u309a", "\uff9e", "\uff9f"];
  const kana = [..."かはうワあゝヰがぱ、ｶﾊｳｦｱ \uff70\uff66\uff9d\u3040\u30ff\u3000\u2fff\u3100\uff65\uff9cﾞﾟ"];
  const every = () => {
    let t = "";
    for (let c = 0; c < 0x10000; c++) t += String.fromCharCode(c);
    return t;
  };
  const shuffled = () => {
    const units = [...Array(0x10000).keys()];
    const next = random(7);
    for (let i = units.length - 1; i > 0; i--) {
      const j = Math.floor(next() * (i + 1));
      [units[i], units[j]] = [units[j], units[i]];
    }
    return String.fromCharCode(...units);
  };
  // Kana of every kind and the block's edges, one in `every` a mark of `among`; a text of
  // one kind of mark alone, as a mark of the other kind would be noticed in its place.
  const mixed = (seed, among, every) => {
    const next = random(seed);
    const letters = among.some((m) => m >= "\uff00") ? kana : kana.filter((c) => c < "\uff00");
    let t = "";
    for (let i = 0; i < 20000; i++)
      t += next() < 1 / every ? among[Math.floor(next() * among.length)] : letters[Math.floor(next() * letters.length)];
    return t;
  };
  // A mark at each place of three groups of sixteen, after a kana it joins or keeps.
  const markAt = (mark) => {
    const parts = [];
    for (let at = 0; at < 48; at++) {
      // One that joins it and one that keeps it as written.
      const base = { "\u3099": "かワ", "\u309a": "はか", "\uff9e": "ｶｳ", "\uff9f": "ﾊｶ" }[mark][at % 2];
      parts.push("あ".repeat(at) + base + mark + "い".repeat(47 - at));
    }
    return parts.join("");
  };
  const texts = [
    ["every code unit in order", every],
    ["every code unit shuffled", shuffled],
    ["kana with all marks, seed 1", () => mixed(1, marks, 8)],
    ["kana with all marks, seed 2", () => mixed(2, marks, 8)],
    ["full-width kana with few combining marks", () => mixed(3, marks.slice(0, 2), 300)],
    ["kana with few half-width marks", () => mixed(4, marks.slice(2), 300)],
    ...marks.map((m) => [`U+${m.charCodeAt(0).toString(16).toUpperCase()} at every place of a group`, () => markAt(m)]),
    ["a mark first", () => "\u3099かﾞ" + "か".repeat(40)],
  ];
  let page, context;
  before(async () => ({ context, page } = await newPage("file", addresses[0][1]())));
  after(async () => context?.close());
  for (const [name, make] of texts)
    for (const jtoa of [true, false])
      for (const piece of [15, 61])
        test(`${name}, ${jtoa ? "to ソリナ語" : "to Japanese"}, pieces up to ${piece}`, async () => {
          const text = make();
          assert.equal(await page.evaluate(([j, t, p]) => window.sorinaMapCheck(j, t, p), [jtoa, text, piece]), -1);
        });
});

describe("opened files are read as the window reads them", () => {
  const text = "ソリナ語のテスト、がっこう\r\nかきくけこ　ｱｲｳ\nさしすせそ\r\n";
  // A byte that no character begins with, after the first three (six bytes).
  const stray = (bytes) => Buffer.concat([bytes.subarray(0, 6), Buffer.from([0xff]), bytes.subarray(6)]);
  const files = [
    ["code page 932", () => iconv(text + "①～\r\n", "CP932"), "code page 932", 0],
    // The notice calls it Shift_JIS, as the window's does.
    ["code page 932 with one stray byte", () => stray(iconv(text, "CP932")), "code page 932", 1, "Shift_JIS"],
    ["EUC-JP", () => iconv(text, "EUC-JP"), "EUC-JP", 0],
    // No half-width kana in ISO-2022-JP.
    ["ISO-2022-JP", () => iconv(text.replace("ｱｲｳ", "アイウ"), "ISO-2022-JP"), "ISO-2022-JP", 0],
    ["UTF-8 without a mark", () => Buffer.from(text, "utf8"), "UTF-8", 0],
    ["UTF-8 with a mark", () => Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from(text, "utf8")]), "UTF-8", 0],
    ["UTF-8 with one stray byte",
     () => Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from("あいう", "utf8"), Buffer.from([0xff]),
                          Buffer.from(text, "utf8")]), "UTF-8", 1],
  ];
  for (const [name, bytes, encoding, bad, shownName = encoding] of files) {
    test(name, async () => {
      const file = bytes();
      const desktop = desktopOpen(file);
      assert.equal(desktop.encoding, encoding);
      assert.equal(desktop.badBytes, bad);
      const { context, page } = await newPage("file", addresses[0][1]());
      const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.keyboard.press("Alt+Shift+G")]);
      const before = await page.evaluate(() => document.getElementById("WB").src);
      await chooser.setFiles({ name: "in.txt", mimeType: "text/plain", buffer: file });
      if (bad > 0) {
        await page.waitForSelector("#box[open]");
        assert.equal(await page.textContent("#boxText"),
                     `ファイルを${shownName}として読みました。読めないバイト ${bad} 個を置き換えました。`);
        await page.click("#boxOK");
      }
      await waitUntil(page, (b) => document.getElementById("WB").src !== b &&
                                   !document.getElementById("cmdJtoA").disabled, before);
      await checkAgainstDesktop(page, "file", true, desktop.text, file);
      await context.close();
    });
  }

  test("a dropped file is read into the box without a run", async () => {
    const { context, page } = await newPage("file", addresses[0][1]());
    const file = iconv("ワミフ\nネト", "CP932");
    const drop = await page.evaluateHandle((bytes) => {
      const dt = new DataTransfer();
      dt.items.add(new File([new Uint8Array(bytes)], "drop.txt", { type: "text/plain" }));
      return dt;
    }, [...file]);
    await page.dispatchEvent("#txtS", "drop", { dataTransfer: drop });
    // A lone LF belongs to its line; each line is followed by CR LF, which the box shows as LF.
    await waitUntil(page, () => document.getElementById("txtS").value === "ワミフ\nネト\n");
    assert.equal(await page.isHidden("#WB"), true);
    await context.close();
  });
});

// Each command's key is shown on its button and does what the button does; the browser's own
// keys stay the browser's.
describe("the commands' keys", () => {
  // What a key is to do, each set up before the key is pressed: it returns the check to
  // wait for after.
  const runs = async (page) => {
    const before = Number(await page.evaluate(() => document.documentElement.dataset.runs || 0));
    return () => waitUntil(page, (b) => Number(document.documentElement.dataset.runs || 0) === b + 1, before);
  };
  const opensPicker = async (page) => {
    const chooser = page.waitForEvent("filechooser", { timeout: 5000 });
    return () => chooser;
  };
  const guard = async (page) => async () => {
    await page.waitForSelector("#box[open]");
    assert.equal(await page.textContent("#boxText"), "まだ翻訳されていません");
    await page.click("#boxOK");
  };
  const commands = [
    ["cmdAtoJ", "Alt+Shift+A", runs],
    ["cmdJtoA", "Alt+Shift+J", runs],
    ["cmdFileAtoJ", "Alt+Shift+F", opensPicker],
    ["cmdFileJtoA", "Alt+Shift+G", opensPicker],
    ["cmdOpen", "Alt+Shift+O", opensPicker],
    ["cmdHTML", "Alt+Shift+H", guard],
    ["cmdTEXT", "Alt+Shift+S", guard],
    ["cmdCopy", "Alt+Shift+C", guard],
  ];
  for (const [id, key, effect] of commands) {
    test(`${key}: ${id}`, async () => {
      const { context, page } = await newPage("file", addresses[0][1]());
      assert.equal(await page.textContent(`#${id} kbd`), key);
      await page.fill("#txtS", "あ");
      const check = await effect(page);
      await page.keyboard.press(key);
      await check();
      await context.close();
    });
  }

  test("Ctrl+A, Ctrl+J, Ctrl+H and Ctrl+T are left to the browser", async () => {
    const { context, page } = await newPage("file", addresses[0][1]());
    await page.fill("#txtS", "あいう\nえお");
    await page.evaluate(() => {
      window.__taken = [];
      window.addEventListener("keydown", (e) => { if (e.defaultPrevented) window.__taken.push(e.key); });
    });
    for (const key of ["Control+j", "Control+h", "Control+t"]) await page.keyboard.press(key);
    await page.focus("#txtS");
    await page.keyboard.press("Control+a");
    assert.deepEqual(await page.evaluate(() => window.__taken), []);
    const box = await page.$("#txtS");
    assert.deepEqual(await box.evaluate((b) => [b.selectionStart, b.selectionEnd]), [0, 6]);
    assert.equal(await page.evaluate(() => document.documentElement.dataset.runs), undefined);
    await context.close();
  });
});

// Where the window has its menu entry for kanji reading, the page says it has none.
test("kanji reading is shown as not in the page", async () => {
  const { context, page } = await newPage("file", addresses[0][1]());
  assert.equal(await page.isDisabled("#kanji"), true);
  assert.match(await page.textContent("label:has(#kanji)"), /漢字も読みに変えて翻訳する\s*（ブラウザ版にはありません/);
  await context.close();
});

test("the commands that need a result say so before the first run", async () => {
  const { context, page } = await newPage("file", addresses[0][1]());
  for (const key of ["Alt+Shift+H", "Alt+Shift+S", "Alt+Shift+C"]) {
    await page.keyboard.press(key);
    await page.waitForSelector("#box[open]");
    assert.equal(await page.textContent("#boxText"), "まだ翻訳されていません");
    assert.equal(await page.textContent("#boxTitle"), "エラー");
    await page.click("#boxOK");
  }
  await context.close();
});

describe("progress in the title", () => {
  test("each percent in order, then the resting title", async () => {
    const { context, page } = await newPage("file", addresses[0][1]());
    await page.fill("#txtS", "あいうえおかきく");
    await page.evaluate(() => { window.__titles = []; });
    await translateTyped(page, true);
    const prefix = "ソリナ語日本語　相互翻訳ツール　";
    assert.deepEqual(await page.evaluate(() => window.__titles),
                     [...[13, 25, 38, 50, 63, 75, 88, 100].map((p) => `${prefix}${p}%`), "ソリナ語日本語　相互翻訳ツール"]);
    await context.close();
  });

  test("a hidden page shows the minimized form", async () => {
    const { context, page } = await newPage("file", addresses[0][1]());
    await page.fill("#txtS", "あいう");
    await page.evaluate(() => {
      Object.defineProperty(document, "hidden", { get: () => true });
      window.__titles = [];
    });
    await translateTyped(page, true);
    assert.deepEqual(await page.evaluate(() => window.__titles),
                     ["処理中・・・　33%", "処理中・・・　67%", "処理中・・・　100%", "ソリナ語日本語　相互翻訳ツール"]);
    await context.close();
  });

  test("the page answers while ten million characters are translated", async () => {
    const { context, page } = await newPage("file", addresses[0][1]());
    await page.evaluate(() => {
      document.getElementById("txtS").value = "あいうえおかきくけこ\n".repeat(1_000_000).slice(0, 10_000_000);
    });
    // The box laid out first: what is timed is the run, from the command to its result.
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await page.evaluate(() => {
      window.__gap = 0;
      window.__ticks = 0;
      window.__keys = 0;
      document.addEventListener("keydown", () => window.__keys++);
      let last = performance.now();
      const tick = () => {
        const now = performance.now();
        window.__gap = Math.max(window.__gap, now - last);
        window.__ticks++;
        last = now;
        if (!document.documentElement.dataset.runs) setTimeout(tick, 0);
      };
      setTimeout(tick, 0);
    });
    await page.keyboard.press("Alt+Shift+J");
    await page.keyboard.press("Shift");
    await waitUntil(page, () => document.documentElement.dataset.runs === "1", null, 120000);
    const [gap, ticks] = await page.evaluate(() => [window.__gap, window.__ticks]);
    // The loop went on turning while the worker ran, and the keys were the page's to handle.
    assert.ok(ticks > 5, `${ticks} ticks`);
    assert.equal(await page.evaluate(() => window.__keys), 4);
    // Only a guard against a page held for good; the figure is the benchmark's.
    assert.ok(gap < 2000, `longest gap ${gap} ms`);
    await context.close();
  });
});

describe("hostile markup in the text runs nothing and asks for nothing", () => {
  const hostile = (origin) => [
    `<script>document.title = "ran"; fetch("${origin}/script")</script>`,
    `<img src="${origin}/img"><link rel="stylesheet" href="${origin}/css">`,
    `<style>@import url("${origin}/import"); body { background: url("${origin}/bg") }</style>`,
    `<iframe src="${origin}/frame"></iframe><object data="${origin}/object"></object>`,
    `<form action="${origin}/form"><input name="a" value="b" autofocus onfocus="this.form.submit()"></form>`,
    `<meta http-equiv="refresh" content="0; url=${origin}/refresh">`,
    `<video poster="${origin}/poster"></video><link rel="prefetch" href="${origin}/prefetch">`,
    `<body onload="location='${origin}/onload'"><svg><image href="${origin}/svg"/></svg>`,
  ].join("\n");
  for (const [where, url] of addresses) {
    test(where, async () => {
      const { context, page } = await newPage(where, url());
      server.requests.length = 0;
      await page.fill("#txtS", hostile(server.origin));
      await translateTyped(page, true);
      await page.waitForTimeout(1500);
      assert.deepEqual(server.requests, []);
      assert.equal(await page.title(), "ソリナ語日本語　相互翻訳ツール");
      // The frame's own script did not run either: the page's policy, which a frame from a
      // blob address inherits, would allow it.
      const src = await page.evaluate(() => document.getElementById("WB").src);
      const frame = page.frames().find((f) => f.url() === src);
      assert.ok(frame, "the frame still holds the result page");
      assert.notEqual(await frame.evaluate(() => document.title), "ran");
      await context.close();
    });
  }

  test("the page asks for nothing but itself", async () => {
    const context = await browser.newContext();
    const asked = [];
    context.on("request", (r) => asked.push(r.url()));
    server.requests.length = 0;
    const page = await openPage(context, `${server.origin}/sorina.html`);
    await page.fill("#txtS", "あ");
    await translateTyped(page, true);
    assert.deepEqual(server.requests, ["/sorina.html"]);
    assert.deepEqual(asked.filter((u) => !u.startsWith("blob:")), [`${server.origin}/sorina.html`]);
    await context.close();
  });
});
