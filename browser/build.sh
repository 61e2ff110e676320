#!/usr/bin/env bash
# Builds the browser edition into build/web/sorina.html, one self-contained page: the code page
# 932 tables generated natively from glibc iconv, the engine built to WebAssembly with
# Debian's emscripten in build/browser, and the page, its script, style and worker put
# together with the engine inside.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/browser
mkdir -p "$out/host" "$out/generated" build/web

# The generator, natively, from the same sources the engine's own build uses.
c++ -std=c++20 -O1 -I. engine/text/cp932_generate.cc engine/text/cp932_iconv.cc -o "$out/host/cp932_generate"
"$out/host/cp932_generate" "$out/generated/cp932_generated.inc"

# Debian's acorn is found on NODE_PATH; emcmake's test emulator option is refused by newer
# node and not needed, so the toolchain is named directly.
export NODE_PATH=/usr/share/nodejs
toolchain=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake
cmake -S browser -B "$out/wasm" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_CROSSCOMPILING_EMULATOR= \
  -DSORINA_CP932_GENERATED_DIR="$PWD/$out/generated" >/dev/null
cmake --build "$out/wasm" -j6
node browser/page/assemble.mjs "$out/wasm/sorina_engine.js" build/web/sorina.html
