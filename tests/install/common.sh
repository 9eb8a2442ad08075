# Helpers shared by the install and package checks. Each check script sources
# this file, calls fail for every fault it finds and ends with finish.
failures=0

# A scratch folder for the check, removed however it ends.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures fault(s)" >&2
    exit 1
  fi
}

programs=(lurvo trakkel fendrik quillop mdmctl)

# The library a program binds to.
libraryOf() {
  case "$1" in
    fendrik) echo libmmio.so.1 ;;
    *) echo libmdm.so.1 ;;
  esac
}

# checkRunpath FILE EXPECTED: a RUNPATH equal to EXPECTED and no RPATH, so that
# LD_LIBRARY_PATH still comes first.
checkRunpath() {
  local dynamic
  dynamic=$(readelf -d "$1")
  local runpath
  runpath=$(sed -n 's/.*(RUNPATH).*\[\(.*\)\]$/\1/p' <<<"$dynamic")
  [ "$runpath" = "$2" ] || fail "$1: RUNPATH is '$runpath', expected '$2'"
  if grep -q '(RPATH)' <<<"$dynamic"; then fail "$1: has an RPATH"; fi
}

# boundPath PROGRAM LIBRARY [VAR=VALUE...]: where the dynamic loader binds
# LIBRARY for PROGRAM, with the given environment.
boundPath() {
  local program=$1 library=$2
  shift 2
  env "$@" LD_TRACE_LOADED_OBJECTS=1 "$program" |
    sed -n "s/^[[:space:]]*${library//./\\.} => \\(.*\\) (0x[0-9a-f]*)\$/\\1/p"
}

# buildAgainst PREFIX [PKG-CONFIG OPTION...]: builds a user's program
# (tests/install/consumer, copied out of the tree) against the libraries and
# headers installed in PREFIX, once through pkg-config and once through
# find_package(mmpm2), with PREFIX the only place either may look; then runs
# both builds, which must bind PREFIX's libraries and print what the libraries
# answer. PREFIX /usr is the system's: found and bound with no hint at all.
# Expects source and libdir to be set, and build unless PREFIX is /usr.
buildAgainst() {
  local prefix=$1
  shift
  local out=$work/consumer
  rm -rf "$out"
  mkdir -p "$out"
  cp -r "$source/tests/install/consumer" "$out/src"
  printf '[sysvalues]\nmastervolume = 42\n' >"$out/mmpm2.ini"
  local strict=(-std=c11 -pedantic -Wall -Wextra -Werror)
  # Libraries built with the sanitizers load only into a program whose own
  # link brings their runtime first.
  if [ "$prefix" != /usr ] && grep -qx 'MMPM_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
    strict+=(-fsanitize=address,undefined)
  fi
  local clean=(-u CMAKE_PREFIX_PATH -u PKG_CONFIG_PATH -u CPATH -u C_INCLUDE_PATH -u LIBRARY_PATH
               -u LD_LIBRARY_PATH -u CFLAGS -u LDFLAGS)

  local hints=(PKG_CONFIG_LIBDIR="$prefix/$libdir/pkgconfig") prefixPath=(-DCMAKE_PREFIX_PATH="$prefix")
  local libraryPath=(LD_LIBRARY_PATH="$prefix/$libdir")
  if [ "$prefix" = /usr ]; then
    hints=() prefixPath=() libraryPath=(-u LD_LIBRARY_PATH)
  fi

  local flags
  if flags=$(env "${clean[@]}" "${hints[@]}" pkg-config "$@" --cflags --libs mdm mmio 2>&1); then
    # shellcheck disable=SC2086 # the flags are words
    env "${clean[@]}" cc "${strict[@]}" -o "$out/use-pkg-config" "$out/src/use.c" $flags \
      >"$out/cc.log" 2>&1 || fail "pkg-config build against $prefix: $(cat "$out/cc.log")"
  else
    fail "pkg-config finds no mdm and mmio in $prefix: $flags"
  fi

  if ! env "${clean[@]}" cmake -S "$out/src" -B "$out/cmake" "${prefixPath[@]}" \
    -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF \
    -DCMAKE_C_FLAGS="${strict[*]}" >"$out/cmake.log" 2>&1 ||
    ! env "${clean[@]}" cmake --build "$out/cmake" >>"$out/cmake.log" 2>&1; then
    fail "find_package build against $prefix: $(tail -20 "$out/cmake.log")"
  fi
  local found
  found=$(sed -n 's/^mmpm2_DIR:PATH=//p' "$out/cmake/CMakeCache.txt" 2>/dev/null)
  [ "$found" = "$prefix/$libdir/cmake/mmpm2" ] || fail "find_package(mmpm2) found '$found'"

  # The pkg-config build finds the libraries as any program without a
  # RUNPATH would, through LD_LIBRARY_PATH; CMake gives its build a RUNPATH.
  local route program library bound environment
  for route in pkg-config cmake; do
    program=$out/use-pkg-config
    environment=("${libraryPath[@]}")
    if [ $route = cmake ]; then
      program=$out/cmake/use
      environment=(-u LD_LIBRARY_PATH)
    fi
    [ -x "$program" ] || continue
    for library in libmdm.so.1 libmmio.so.1; do
      bound=$(boundPath "$program" "$library" "${environment[@]}")
      # With /usr merged, the loader's cache may name /lib for /usr/lib.
      [ "$prefix" != /usr ] || bound=$(realpath -m "$(dirname "$bound")")/$(basename "$bound")
      [ "$bound" = "$prefix/$libdir/$library" ] ||
        fail "the $route build binds $library to '$bound', not to $prefix/$libdir"
    done
    (cd "$out" && env "${environment[@]}" MMPM2_INI="$out/mmpm2.ini" "$program" >"$out/run.out" 2>&1)
    local status=$?
    [ $status -eq 0 ] || fail "the $route build: status $status"
    diff <(printf 'mastervolume 42, error 0\nWAVE 0x45564157\ndevice nothing 0\n') "$out/run.out" >"$out/run.diff" ||
      fail "the $route build prints otherwise:"$'\n'"$(cat "$out/run.diff")"
  done
}

# buildLibdir BUILD: the library folder of a build, as CMake configured it.
buildLibdir() {
  sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$1/CMakeCache.txt"
}

# reginaFrom BUILD LIBFOLDER BINDIR: puts a `regina` into BINDIR that runs
# the system's Regina with LIBFOLDER first on LD_LIBRARY_PATH, where it finds
# the REXX package as an installed one is found; in a build with the
# sanitizers their runtimes load first, in Regina only.
reginaFrom() {
  local build=$1 folder=$2 bindir=$3 preload=
  if grep -qx 'MMPM_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
    local compiler
    compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
    preload="$("$compiler" -print-file-name=libasan.so):$("$compiler" -print-file-name=libubsan.so)"
  fi
  mkdir -p "$bindir"
  cat >"$bindir/regina" <<SCRIPT
#!/bin/sh
LD_LIBRARY_PATH="$folder\${LD_LIBRARY_PATH:+:\$LD_LIBRARY_PATH}" ${preload:+LD_PRELOAD="$preload"} exec "$(command -v regina)" "\$@"
SCRIPT
  chmod +x "$bindir/regina"
}
