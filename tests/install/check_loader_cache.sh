#!/usr/bin/env bash
# The install step that brings the loader's cache up to date for the REXX
# package (cmake/loader_cache.cmake), against a stand-in ldconfig that names
# the folders of a configuration and logs how it is called: the cache is
# rebuilt only for a folder the configuration names, never for a staged
# install (DESTDIR) or another folder.
# Usage: check_loader_cache.sh SOURCE_DIR
set -uo pipefail
source=$(realpath "$1")
. "$source/tests/install/common.sh"

mkdir "$work/bin"
cat >"$work/bin/ldconfig" <<SCRIPT
#!/bin/sh
echo "ldconfig \$*" >>"$work/calls"
[ "\$*" = "-v -N" ] && printf '/usr/local/lib: (from /etc/ld.so.conf.d/libc.conf:2)\n\tlibz.so.1 -> libz.so.1.2\n/lib/x86_64-linux-gnu: (from <builtin>:0)\n'
exit 0
SCRIPT
chmod +x "$work/bin/ldconfig"

# case PREFIX DESTDIR EXPECTED-CALLS
check() {
  : >"$work/calls"
  (cd "$work" && env PATH="$work/bin:$PATH" DESTDIR="$2" cmake -DCMAKE_INSTALL_PREFIX="$1" \
    -Dmmpm_libdir=lib -P "$source/cmake/loader_cache.cmake" >"$work/out" 2>&1) ||
    fail "prefix $1, DESTDIR '$2': $(cat "$work/out")"
  [ "$(cat "$work/calls")" = "$3" ] ||
    fail "prefix $1, DESTDIR '$2': ldconfig called as '$(cat "$work/calls")', not '$3'"
}
check /usr/local "" $'ldconfig -v -N\nldconfig '
check /usr/local "$work/stage" ""
check /opt/mmpm2 "" "ldconfig -v -N"
check /usr/loc "" "ldconfig -v -N"
finish
