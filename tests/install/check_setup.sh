#!/usr/bin/env bash
# Runs tools/setup.sh against stand-ins for dpkg-query, apt-get and sudo that
# report every package missing and log the calls: each apt-get run waits for
# another apt run's lock (DPkg::Lock::Timeout) instead of failing at once.
# Usage: check_setup.sh SOURCE_DIR
set -uo pipefail
source=$(realpath "$1")
. "$source/tests/install/common.sh"

mkdir "$work/bin"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/dpkg-query"
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
printf '#!/bin/sh\necho "$*" >>"%s"\n' "$work/apt.log" >"$work/bin/apt-get"
chmod +x "$work/bin"/*

env PATH="$work/bin:$PATH" bash "$source/tools/setup.sh" >"$work/setup.out" 2>&1 ||
  fail "setup.sh failed: $(cat "$work/setup.out")"
[ "$(wc -l <"$work/apt.log" 2>/dev/null)" = 2 ] || fail "expected apt-get update and install"
while read -r call; do
  grep -Eq -- '-o DPkg::Lock::Timeout=[1-9][0-9]* ' <<<"$call " ||
    fail "apt-get $call: does not wait for the lock"
done <"$work/apt.log"
grep -Eq '(^| )install .*cmake' "$work/apt.log" || fail "apt-get install lists no packages"
[ "$(wc -l <"$work/setup.out")" = 1 ] && grep -q '^setup: installing [0-9]* missing packages: ' "$work/setup.out" ||
  fail "setup.sh should say in one line what it installs: $(cat "$work/setup.out")"

# Nothing missing: one line that says so, and no apt-get run.
printf '#!/bin/sh\nprintf "install ok installed"\n' >"$work/bin/dpkg-query"
rm -f "$work/apt.log"
env PATH="$work/bin:$PATH" bash "$source/tools/setup.sh" >"$work/setup.out" 2>&1 ||
  fail "setup.sh failed with nothing missing: $(cat "$work/setup.out")"
[ ! -e "$work/apt.log" ] || fail "apt-get ran with nothing missing"
grep -q '^setup: nothing to install, all [0-9]* packages are present$' "$work/setup.out" ||
  fail "setup.sh should say that nothing was missing: $(cat "$work/setup.out")"
finish
