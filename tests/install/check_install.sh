#!/usr/bin/env bash
# Installs the build tree into a temporary prefix and checks what a user gets:
# the files, a program of the user's built against the prefix, the binding of
# every installed program to the installed libraries (and to the doubles
# through LD_LIBRARY_PATH), and a run of each program.
# Usage: check_install.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
shopt -s nullglob
build=$(realpath "$1")
source=$(realpath "$2")
. "$source/tests/install/common.sh"

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "cmake --install failed"; finish; }
libdir=$(buildLibdir "$build")

# Files: libraries with their dev symlinks, headers, pages, examples; no doubles.
for library in libmdm libmmio; do
  [ -f "$prefix/$libdir/$library.so.1" ] || fail "$library.so.1 not installed"
  [ "$(readlink "$prefix/$libdir/$library.so")" = "$library.so.1" ] ||
    fail "$library.so is not a symlink to $library.so.1"
done
if grep -q MDM_DOUBLE_LOG "$prefix/$libdir/libmdm.so.1"; then fail "the libmdm double was installed"; fi
# Each library exports its ABI and nothing more: the symbols its Debian
# package lists.
for library in libmdm libmmio; do
  exported=$(nm -D --defined-only "$prefix/$libdir/$library.so.1" | awk '{ print $3 }' | sort)
  listed=$(sed -n 's/^ \([^@ ]*\)@Base .*/\1/p' "$source/debian/${library}1.symbols" | sort)
  [ "$exported" = "$listed" ] ||
    fail "$library.so.1 exports otherwise than debian/${library}1.symbols lists:"$'\n'"$(diff <(echo "$listed") <(echo "$exported"))"
done
# libmdm's drivers beside it, and the CD library in the driver only.
for driver in "$build/$libdir"/mmpm2/*.so; do
  [ -f "$prefix/$libdir/mmpm2/$(basename "$driver")" ] || fail "driver $(basename "$driver") not installed"
done
[ -f "$prefix/$libdir/mmpm2/cdaudio.so" ] || fail "no cdaudio driver installed"
if readelf -d "$prefix/$libdir/libmdm.so.1" | grep -q 'NEEDED.*\(cdio\|sndfile\|asound\)'; then
  fail "libmdm.so.1 links a CD or audio library"
fi
# The REXX package beside libmdm, a module exporting its five functions and
# nothing else, binding the libmdm beside it wherever the two are.
rexx=$prefix/$libdir/libmciapi.so
if [ -f "$rexx" ]; then
  exported=$(nm -D --defined-only "$rexx" | awk '{ print $3 }' | sort | tr '\n' ' ')
  [ "$exported" = "mciRxExit mciRxGetDeviceID mciRxGetErrorString mciRxInit mciRxSendString " ] ||
    fail "libmciapi.so exports $exported"
  if readelf -d "$rexx" | grep -q '(SONAME)'; then fail "libmciapi.so has a soname"; fi
  checkRunpath "$rexx" "\$ORIGIN"
  reginaFrom "$build" "$prefix/$libdir" "$work/rexx"
  printf "call RxFuncAdd 'mciRxInit', 'MCIAPI', 'mciRxInit'\nsay mciRxInit() mciRxGetErrorString(5003, 't') t\n" \
    >"$work/installed.rexx"
  (cd "$work" && env MMPM2_INI="$work/none.ini" LD_DEBUG=libs "$work/rexx/regina" ./installed.rexx \
    >"$work/rexx.out" 2>"$work/rexx.err")
  [ "$(cat "$work/rexx.out")" = "0 0 No open device has that name or alias." ] ||
    fail "Regina with the installed package printed: $(head -c 300 "$work/rexx.out" "$work/rexx.err")"
  grep -q "calling init: $prefix/$libdir/libmdm.so.1\$" "$work/rexx.err" ||
    fail "the installed libmciapi.so did not bind the installed libmdm.so.1"
else
  fail "libmciapi.so not installed"
fi
for header in mediactl/mdm.h mediactl/mdmnotify.h mmio/mmio.h; do
  cmp -s "$source/$header" "$prefix/include/$header" || fail "include/$header not installed"
done
for page in "$source"/doc/*.[1-8] "$build"/doc/*.[1-8]; do
  name=$(basename "$page")
  [ -f "$prefix/share/man/man${name##*.}/$name" ] || fail "man page $name not installed"
done
ls "$prefix"/share/doc/*/examples/*.mci >/dev/null 2>&1 || fail "no example script installed"
[ -f "$prefix/share/bash-completion/completions/mdmctl" ] || fail "mdmctl's bash completion not installed"
if find "$prefix" -name '*.scenario' | grep -q .; then fail "a doubles' scenario was installed"; fi
for file in "$prefix"/bin/*; do
  case " ${programs[*]} " in
    *" $(basename "$file") "*) ;;
    *) fail "bin/ holds $(basename "$file"), which is no program" ;;
  esac
done

# A user's program builds against the prefix through pkg-config and through
# the CMake package, whose files name no place of the build machine.
leaks=$(grep -rlF -e "$build" -e "$source" "$prefix/$libdir/pkgconfig" "$prefix/$libdir/cmake")
[ -z "$leaks" ] || fail "these files name the build or source tree: $leaks"
buildAgainst "$prefix"

# An environment in which no configuration of the user's reaches the host
# libraries.
isolated=(HOME="$work" XDG_CONFIG_HOME="$work/config" MMPM2_INI="$work/none.ini")

for program in "${programs[@]}"; do
  [ -x "$build/bin/$program" ] || continue
  installed=$prefix/bin/$program
  [ -x "$installed" ] || { fail "$program not installed"; continue; }
  man --manpath="$prefix/share/man" -w "$program" >/dev/null 2>&1 || fail "man $program finds no page"
  checkRunpath "$installed" "\$ORIGIN/../$libdir"

  library=$(libraryOf "$program")
  bound=$(boundPath "$installed" "$library" -u LD_LIBRARY_PATH)
  [ "$bound" = "$prefix/bin/../$libdir/$library" ] ||
    fail "$program binds $library to '$bound', not to the installed one"
  bound=$(boundPath "$installed" "$library" LD_LIBRARY_PATH="$build/doubles")
  [ "$bound" = "$build/doubles/$library" ] ||
    fail "with LD_LIBRARY_PATH, $program binds $library to '$bound', not to the double"
done

# Each installed program runs against the installed libraries: the banner,
# and an exit status among the ones it documents.
run() {
  local program=$1
  shift
  (cd "$work" && env -u LD_LIBRARY_PATH "${isolated[@]}" "$prefix/bin/$program" "$@" \
    >"$work/$program.out" 2>"$work/$program.err")
}
expectStart() {  # PROGRAM TEXT: standard output starts with TEXT
  cmp -s <(head -c ${#2} "$work/$1.out") <(printf '%s' "$2") ||
    fail "$1 printed: $(head -c 200 "$work/$1.out")"
}

if [ -x "$prefix/bin/lurvo" ]; then
  printf '# tiny\nno such command\n' >"$work/tiny.mci"
  run lurvo tiny.mci
  status=$?
  [ $status -eq 0 ] || fail "lurvo tiny.mci: status $status"
  expectStart lurvo $'  1: [# tiny]\n  2: [no such command]\n'
  [ "$(head -c 9 "$work/lurvo.err")" = "      -> " ] || fail "lurvo reported no error for a bad command"
  run lurvo
  [ $? -eq 1 ] || fail "lurvo without a script: status not 1"

  # Bound to the double through LD_LIBRARY_PATH, the double answers and logs.
  echo 'mciSendString 0 reply="from the double"' >"$work/double.scenario"
  (cd "$work" && LD_LIBRARY_PATH="$build/doubles" MDM_DOUBLE_SCENARIO="$work/double.scenario" \
    MDM_DOUBLE_LOG="$work/double.log" "$prefix/bin/lurvo" tiny.mci >"$work/double.out")
  grep -qx '      -> from the double' "$work/double.out" || fail "lurvo did not get the double's reply"
  grep -q '^mciSendString command="no such command"' "$work/double.log" ||
    fail "the double logged no call"

  # The first open loads the installed cdaudio driver, found beside the
  # installed libmdm.
  bash "$source/examples/make-disc-image.sh" "$work/disc" >/dev/null
  printf 'open cdaudio alias cd wait\nstatus cd number of tracks\n' >"$work/disc.mci"
  printf '[cdaudio]\ndevice = %s/disc/tour.cue\n' "$work" >"$work/disc.ini"
  (cd "$work" && env -u LD_LIBRARY_PATH "${isolated[@]}" MMPM2_INI="$work/disc.ini" LD_DEBUG=libs \
    "$prefix/bin/lurvo" disc.mci >"$work/disc.out" 2>"$work/disc.err")
  grep -qx '      -> 6' "$work/disc.out" || fail "lurvo on the installed driver: $(head -c 300 "$work/disc.out")"
  grep -q "calling init: $prefix/$libdir/mmpm2/cdaudio.so\$" "$work/disc.err" ||
    fail "lurvo did not load the installed cdaudio driver"
fi
if [ -x "$prefix/bin/trakkel" ]; then
  run trakkel
  status=$?
  [ $status -le 1 ] || fail "trakkel: status $status"
  expectStart trakkel $'trakkel -- Audio CD Table of Contents\n\n'
fi
if [ -x "$prefix/bin/fendrik" ]; then
  run fendrik
  status=$?
  [ $status -le 2 ] || fail "fendrik: status $status"
  expectStart fendrik $'fendrik -- MMPM/2 MMIO Formats\n\n'
fi
if [ -x "$prefix/bin/quillop" ]; then
  run quillop
  status=$?
  [ $status -eq 0 ] || fail "quillop: status $status"
  expectStart quillop $'quillop -- MMPM/2 System Values\n\nMSV_CLOSEDCAPTION  :  '
  [ "$(wc -l <"$work/quillop.out")" -eq 9 ] || fail "quillop did not print nine lines"
fi
finish
