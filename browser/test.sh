#!/usr/bin/env bash
# Builds the browser edition and runs its tests in headless Chromium, against the window's
# engine calls of a desktop build (its folder, build/default unless given).
set -euo pipefail
cd "$(dirname "$0")/.."
desktop="${1:-build/default}"
browser/build.sh
export SORINA_REFERENCE="$PWD/$desktop/browser/reference/sorina-browser-reference"
export SORINA_TR="$PWD/$desktop/cli/sorina-tr"
export SORINA_PAGE="$PWD/build/web/sorina.html"
cd browser
node --test tests/
