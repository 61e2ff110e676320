#!/usr/bin/env bash
# Builds the Debian package in a build folder of its own (BUILD_DIR, build/package) with
# Debian's build flags, hardening included; runs lintian over it and checks that the programs
# are hardened; validates its desktop entry and metainfo, checks that its dependencies can be
# met, unpacks it into a scratch root and runs what it installed there: sorina-tr --version,
# and sorina on a virtual display with a window manager until its window shows its start
# page. Leaves $BUILD_DIR/sorina_*.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
./scripts/deps.sh --package
build="${BUILD_DIR:-build/package}"
cmake --preset default -B "$build" -DSORINA_DEBIAN_BUILDFLAGS=ON -DSORINA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"${JOBS:-6}" --target sorina sorina-tr man_sorina.1 man_sorina-tr.1 package_changelog
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
rm -f "$build"/sorina_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb="$(ls "$build"/sorina_*.deb)"
echo "package: $deb"
dpkg-deb --info "$deb" | sed -n 's/^ \(Depends\|Recommends\|Installed-Size\):/  \1:/p'

# Debian's own checks of a package: no error may stand.
lintian --fail-on error --tag-display-limit 0 "$deb"

root="$(mktemp -d "${TMPDIR:-/tmp}/sorina-root-XXXXXX")"
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
for f in usr/bin/sorina usr/bin/sorina-tr usr/share/man/man1/sorina-tr.1.gz usr/share/man/man1/sorina.1.gz \
         usr/share/bash-completion/completions/sorina-tr usr/share/icons/hicolor/scalable/apps/com.example.sorina.svg \
         usr/share/icons/hicolor/48x48/apps/com.example.sorina.png usr/share/doc/sorina/IPADIC.txt; do
  [ -f "$root/$f" ] || { echo "missing in the package: /$f"; exit 1; }
done
desktop-file-validate "$root"/usr/share/applications/*.desktop
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml
man -l "$root/usr/share/man/man1/sorina-tr.1.gz" >/dev/null
# The changelog names the version packaged.
zcat "$root/usr/share/doc/sorina/changelog.gz" | head -1 | grep -qF "sorina ($version)" ||
  { echo "usr/share/doc/sorina/changelog.gz does not start with version $version"; exit 1; }

# Hardened as dpkg-buildflags asks: position-independent, relocations read-only and bound at
# start, the stack protector and the fortified calls in use.
for program in usr/bin/sorina usr/bin/sorina-tr; do
  # Read whole first: grep -q leaving early would fail the pipe.
  elf="$(readelf -hldW --dyn-syms "$root/$program")"
  grep -q 'Type: *DYN' <<<"$elf" || { echo "/$program is not position-independent"; exit 1; }
  grep -q GNU_RELRO <<<"$elf" || { echo "/$program has no read-only relocations"; exit 1; }
  grep -q 'BIND_NOW' <<<"$elf" || { echo "/$program is not bound at start"; exit 1; }
  grep -q '__stack_chk_fail' <<<"$elf" || { echo "/$program has no stack protector"; exit 1; }
  grep -qE '__[a-z]+_chk@' <<<"$elf" || { echo "/$program has no fortified calls"; exit 1; }
done

# Every dependency the package names can be met on this system (a simulation, nothing changes).
apt-get install --simulate --no-install-recommends "./$deb" >/dev/null

[ "$("$root/usr/bin/sorina-tr" --version)" = "sorina-tr $version" ] || { echo "sorina-tr --version"; exit 1; }
[ "$(printf 'あ' | "$root/usr/bin/sorina-tr" --to-sorina)" != "あ" ] || { echo "sorina-tr does not translate"; exit 1; }
[ "$(env -u DISPLAY "$root/usr/bin/sorina" --version)" = "sorina $version" ] || { echo "sorina --version"; exit 1; }

# The window, installed, until it shows its start page; closed, it leaves no working file.
# (Run from the real /usr its files go to the per-user folder; the window tests check that
# choice for /usr/bin.)
home="$root/home"
mkdir -p "$home"
log="$root/sorina.log"
HOME="$home" XDG_DATA_HOME="$home/share" SORINA_STARTUP_REPORT=1 ./scripts/with_wm.sh bash -c '
  "$1" 2>"$2" &
  pid=$!
  for _ in $(seq 300); do grep -q "start page shown" "$2" && break; sleep 0.1; done
  win="$(xdotool search --sync --name "ソリナ語日本語" | head -1)"
  xdotool windowactivate --sync "$win" key alt+F4
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then kill "$pid"; exit 1; fi
  grep -q "start page shown" "$2"' _ "$root/usr/bin/sorina" "$log" || { echo "the installed sorina showed no window or did not close"; cat "$log"; exit 1; }
left="$(find "$root" \( -name temp.html -o -name web.html -o -name sorina.lock \) -print)"
[ -z "$left" ] || { echo "working files left: $left"; exit 1; }
echo "package check passed: $(basename "$deb")"
