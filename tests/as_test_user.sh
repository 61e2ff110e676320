#!/usr/bin/env bash
# Runs a command with a private home folder, as the unprivileged test user when run as root:
# mozc_server refuses root, and CI runs as root. scripts/test.sh makes the user.
# A mozc_server started for that home outlives the command; it is ended before the home goes,
# so that no idle servers pile up between tests.
#   tests/as_test_user.sh COMMAND [ARG]...
set -uo pipefail
user="${SORINA_TEST_USER:-sorina-test}"
home="$(mktemp -d "${TMPDIR:-/tmp}/sorina-test-home.XXXXXX")"

# The servers whose HOME is this run's home: only those, never another's.
end_servers() {
  local pids=() p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/exe" 2>/dev/null)" = /usr/lib/mozc/mozc_server ] || continue
    tr '\0' '\n' <"$p/environ" 2>/dev/null | grep -qxF "HOME=$home" && pids+=("${p#/proc/}")
  done
  [ ${#pids[@]} -eq 0 ] && return
  kill -TERM "${pids[@]}" 2>/dev/null
  for _ in $(seq 50); do
    running "${pids[@]}" || return
    sleep 0.1
  done
  kill -KILL "${pids[@]}" 2>/dev/null
}
# Whether one of the processes still runs: an ended server whose helper is gone waits as a
# zombie until the first process reaps it, which may take seconds.
running() {
  local p state
  for p in "$@"; do
    state="$(sed 's/.*) //' "/proc/$p/stat" 2>/dev/null)" || continue
    [ -n "$state" ] && [ "${state:0:1}" != Z ] && return 0
  done
  return 1
}
finish() {
  end_servers
  rm -rf "$home"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if [ "$(id -u)" -ne 0 ]; then
  HOME="$home" "$@"
  exit $?
fi
if ! id "$user" >/dev/null 2>&1; then
  echo "as root, these tests run as the user $user, who is missing: useradd -m $user (scripts/test.sh makes it)" >&2
  exit 1
fi
chown "$user" "$home"
chmod 700 "$home"
# The mode's own variables are handed on; runuser starts from a clean environment.
runuser -u "$user" -- env HOME="$home" PATH="$PATH" ${SORINA_MOZC_HELPER:+SORINA_MOZC_HELPER="$SORINA_MOZC_HELPER"} "$@"
