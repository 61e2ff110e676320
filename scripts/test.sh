#!/usr/bin/env bash
# Builds everything and runs every test. With --sanitize, the build and run use
# AddressSanitizer and UndefinedBehaviorSanitizer; with --no-qt, only the engine and
# sorina-tr are built and tested, without Qt.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=default
case "${1:-}" in
  --sanitize) preset=sanitize ;;
  --no-qt) preset=noqt ;;
esac
./scripts/deps.sh
# The web engine's sandbox cannot run as root; a user's run keeps it.
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
# mozc_server refuses root: as root, the tests of --write-kanji run as this user
# (tests/as_test_user.sh), each with a private home folder.
if [ "$(id -u)" -eq 0 ] && ! id sorina-test >/dev/null 2>&1; then useradd --system --no-create-home sorina-test; fi
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset"
# The browser edition, built and tested against the window's engine calls of this build.
if [ "$preset" = default ]; then ./browser/test.sh build/default; fi
