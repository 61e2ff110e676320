#!/usr/bin/env bash
# Installs the Debian packages the build, the program and its tests need; quick when all are there.
# --bench adds what the benchmarks compare with, --fuzz the clang toolchain of the fuzz targets,
# --package what building and checking the Debian package needs.
set -euo pipefail

# Each group with the reason it is needed, so that what is installed says why.
declare -A why
add() {
  local reason="$1"
  shift
  for p in "$@"; do why[$p]="$reason"; done
}
add "compiler and build tools" build-essential cmake ninja-build pkg-config
add "unit tests and benchmarks" googletest libgtest-dev libgmock-dev libbenchmark-dev
add "Qt 6 with its web engine, for the window" qt6-base-dev qt6-base-dev-tools qt6-webengine-dev libgl-dev
add "the display check before Qt starts" libxcb1-dev
add "the web page fetcher (libcurl)" libcurl4-openssl-dev
add "the fetcher's tests (certificates)" openssl
add "Japanese glyphs in the text box and the result pane" fonts-noto-cjk
add "Qt's own dialogs and menus in Japanese" qt6-translations-l10n
add "the programs' messages in Japanese: catalogues made and compiled at build time (xgettext, msgfmt)" gettext
add "the kanji reading mode (MeCab with IPAdic)" libmecab-dev mecab-ipadic-utf8
add "the reading mode's corrections, compiled at build time (mecab-dict-index, IPAdic's source)" mecab-utils mecab-ipadic
add "decoded ソリナ語 written as Japanese (--write-kanji): the converter Mozc and its interface for programs" mozc-server emacs-mozc-bin
add "virtual display, window manager and key presses for the window tests" xvfb xauth openbox xdotool xclip x11-utils
add "a real HTML page the pane's tests show as the page is (valgrind's manual; Node.js's comes with nodejs)" valgrind
add "the browser edition: its WebAssembly build, the browser its tests run in, and node" emscripten chromium nodejs
# Some builds of nodejs bring npm with them; Debian's is a package of its own.
command -v npm >/dev/null || add "the browser edition's test tools, from npm" npm
case "${1:-}" in
  --bench) add "benchmark corpus and the tools compared" manpages-ja icu-devtools perl python3 sed man-db locales time bc mecab ;;
  --fuzz) add "the fuzz targets (clang with libFuzzer)" clang-14 clang libclang-rt-14-dev ;;
  --package) add "building and checking the Debian package" dpkg-dev fakeroot file desktop-file-utils appstream lintian ;;
esac

missing=()
for p in "${!why[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The browser edition's test tools as browser/package-lock.json pins them; they drive Debian's
# Chromium and download no browser of their own.
npm_tools() {
  [ -d "$(dirname "$0")/../browser/node_modules/playwright-core" ] && return 0
  (cd "$(dirname "$0")/../browser" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund)
}
[ ${#missing[@]} -eq 0 ] && { npm_tools; exit 0; }

echo "Installing ${#missing[@]} Debian packages:"
for p in $(printf '%s\n' "${missing[@]}" | sort); do printf '  %-24s %s\n' "$p" "${why[$p]}"; done
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
npm_tools
