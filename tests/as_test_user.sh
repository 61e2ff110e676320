#!/usr/bin/env bash
# Runs a command with a private home folder, as the unprivileged test user when run as root:
# mozc_server refuses root, and CI runs as root. scripts/test.sh makes the user.
#   tests/as_test_user.sh COMMAND [ARG]...
set -euo pipefail
user="${SORINA_TEST_USER:-sorina-test}"
home="$(mktemp -d "${TMPDIR:-/tmp}/sorina-test-home.XXXXXX")"
trap 'rm -rf "$home"' EXIT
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
