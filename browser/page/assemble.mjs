// Puts the page together: style, script and the worker (the emscripten module with the wasm
// inside, then worker.js) into one self-contained sorina.html.
// Usage: node assemble.mjs ENGINE_JS OUTPUT_HTML
import { readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const [engineJs, output] = process.argv.slice(2);
const read = (p) => readFileSync(p, "utf8");
const version = /project\(sorina VERSION (\d+)\.(\d+)\.\d+\.(\d+)/.exec(read(join(here, "../../CMakeLists.txt")));
if (!version) throw new Error("no version in CMakeLists.txt");
const worker = read(engineJs) + "\n" + read(join(here, "worker.js"));
const script = read(join(here, "main.js"));
for (const [name, text] of [["worker", worker], ["script", script]])
  if (/<\/script/i.test(text)) throw new Error(`the ${name} holds </script and cannot be inlined`);
// Replaced by function, so that "$" in the scripts stays as it is.
const html = read(join(here, "sorina.html"))
  .replace("/*STYLE*/", () => read(join(here, "style.css")))
  .replace("/*VERSION*/", () => `${version[1]}.${version[2]}.${version[3]}`)
  .replace("/*WORKER*/", () => worker)
  .replace("/*SCRIPT*/", () => script);
writeFileSync(output, html);
