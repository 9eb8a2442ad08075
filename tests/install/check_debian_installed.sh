#!/usr/bin/env bash
# Runs inside the throwaway root that check_debian.sh makes: installs the
# packages with apt-get as a user would, then checks what the machine has:
# the libraries registered with the loader (by dpkg's ldconfig trigger), the
# programs bound to them and working, the pages found by man, the drivers
# loaded from beside libmdm, every shared library a package needs named in
# its Depends, a user's program built against the -dev package with
# pkg-config and with CMake; and a purge that leaves nothing behind.
# Usage: check_debian_installed.sh SOURCE_DIR DEB_DIR PACKAGE...
set -uo pipefail
source=$1
debs=$2
shift 2
packages=("$@")
. "$source/tests/install/common.sh"
libdir=lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
lib=/usr/$libdir

files=()
for name in "${packages[@]}"; do
  files+=("$debs/${name}_"*.deb)
done
DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${files[@]}" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; fail "apt-get install failed"; finish; }

# Registered with the loader, and bound by the programs from there.
cache=$(ldconfig -p)
for library in libmdm.so.1 libmmio.so.1; do
  grep -q "^[[:space:]]*$library " <<<"$cache" || fail "$library is not in the loader's cache"
done
for program in "${programs[@]}"; do
  [ "$(command -v "$program")" = "/usr/bin/$program" ] || fail "$program is not in /usr/bin"
  library=$(libraryOf "$program")
  bound=$(boundPath "/usr/bin/$program" "$library" -u LD_LIBRARY_PATH)
  [ "$(realpath "$bound")" = "$(realpath "$lib/$library")" ] ||
    fail "$program binds $library to '$bound'"
  man -w "$program" >/dev/null 2>&1 || fail "man $program finds no page"
done
for page in mmpm2.ini.5 mci-strings.7; do
  name=${page%.*}
  [ "$(man -w "${page##*.}" "$name" 2>/dev/null)" = "/usr/share/man/man${page##*.}/$page.gz" ] ||
    fail "man ${page##*.} $name finds no compressed page"
done

# The programs at work, with no configuration of the user's, on the example
# disc image made by the installed example script. lurvo opens the image,
# which loads the cdaudio driver from beside libmdm.
isolated=(-u LD_LIBRARY_PATH HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache")
bash /usr/share/doc/mmpm2/examples/make-disc-image.sh "$work/disc" >/dev/null ||
  fail "the installed make-disc-image.sh failed"
printf '[cdaudio]\ndevice = %s/disc/tour.cue\n' "$work" >"$work/disc.ini"
printf 'open cdaudio alias cd wait\nstatus cd number of tracks\n' >"$work/disc.mci"
(cd "$work" && env "${isolated[@]}" MMPM2_INI="$work/disc.ini" LD_DEBUG=libs \
  lurvo disc.mci >"$work/lurvo.out" 2>"$work/lurvo.err")
[ $? -eq 0 ] || fail "lurvo: status not 0"
diff <(printf '  1: [open cdaudio alias cd wait]\n      -> 1\n\n  2: [status cd number of tracks]\n      -> 6\n\n') \
  "$work/lurvo.out" >"$work/lurvo.diff" || fail "lurvo prints otherwise:"$'\n'"$(cat "$work/lurvo.diff")"
grep -q "calling init: $lib/mmpm2/cdaudio.so\$" "$work/lurvo.err" ||
  fail "lurvo did not load $lib/mmpm2/cdaudio.so"

(cd "$work" && env "${isolated[@]}" MMPM2_INI="$work/disc.ini" trakkel >"$work/trakkel.out" 2>&1)
[ $? -eq 0 ] || fail "trakkel: status not 0"
[ "$(head -1 "$work/trakkel.out")" = "trakkel -- Audio CD Table of Contents" ] &&
  [ "$(grep -c '^Track ' "$work/trakkel.out")" -eq 6 ] ||
  fail "trakkel prints: $(head -c 300 "$work/trakkel.out")"

(cd "$work" && env "${isolated[@]}" MMPM2_INI="$work/disc.ini" quillop >"$work/quillop.out" 2>&1)
[ $? -eq 0 ] && [ "$(wc -l <"$work/quillop.out")" -eq 9 ] ||
  fail "quillop prints: $(head -c 300 "$work/quillop.out")"

(cd "$work" && env "${isolated[@]}" fendrik WAVE >"$work/fendrik.out" 2>&1)
[ $? -eq 0 ] && grep -q 'WAVE' "$work/fendrik.out" ||
  fail "fendrik WAVE prints: $(head -c 300 "$work/fendrik.out")"

# A REXX script under Regina, which finds the package with no setting; the
# package binds the installed libmdm, which loads its driver.
printf '%s\n' "call RxFuncAdd 'mciRxInit', 'MCIAPI', 'mciRxInit'" "call mciRxInit" \
  "call mciRxSendString 'open cdaudio alias cd wait', 'id', 0, 0" \
  "call mciRxSendString 'status cd number of tracks', 'n', 0, 0" "say id n" >"$work/disc.rexx"
(cd "$work" && env "${isolated[@]}" MMPM2_INI="$work/disc.ini" LD_DEBUG=libs \
  regina ./disc.rexx >"$work/rexx.out" 2>"$work/rexx.err")
[ "$(cat "$work/rexx.out")" = "1 6" ] || fail "regina ./disc.rexx prints: $(head -c 300 "$work/rexx.out")"
# With /usr merged, the loader may find it through /lib.
grep -q "calling init: \(/usr\)\?/$libdir/libmciapi.so\$" "$work/rexx.err" ||
  fail "Regina did not load the installed libmciapi.so"
grep -q "calling init: \(/usr\)\?/$libdir/mmpm2/cdaudio.so\$" "$work/rexx.err" ||
  fail "the REXX package did not reach the installed libmdm's driver"

# Depends: every shared library a packaged file needs, by the package that
# provides it here (its own package aside).
for name in "${packages[@]}"; do
  depends=$(dpkg-query -W -f='${Depends}' "$name" | tr ',|' '\n\n' | sed 's/^ *\([^ (:]*\).*/\1/')
  while IFS= read -r file; do
    [ -f "$file" ] && [ ! -L "$file" ] && cmp -s -n 4 "$file" <(printf '\177ELF') || continue
    resolved=$(env -u LD_LIBRARY_PATH ldd "$file")
    for soname in $(readelf -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p'); do
      path=$(awk -v soname="$soname" '
        $1 == soname && $2 == "=>" && $3 ~ /^\// { print $3; exit }
        $1 ~ /^\// && $1 ~ ("/" soname "$") { print $1; exit }' <<<"$resolved")
      [ -n "$path" ] || { fail "$file needs $soname, which is nowhere"; continue; }
      # The loader names it through a RUNPATH (/usr/bin/../lib/...); dpkg
      # knows it by one of its names with /usr merged.
      path=$(realpath -ms "$path")
      owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "${path#/usr}" 2>/dev/null ||
        dpkg -S "/usr$path" 2>/dev/null)
      owner=${owner%%:*}
      [ -n "$owner" ] || { fail "no package owns $path"; continue; }
      [ "$owner" = "$name" ] || grep -qxF "$owner" <<<"$depends" ||
        fail "$name: $file needs $soname from $owner, which Depends lacks"
    done
  done < <(dpkg -L "$name")
done

buildAgainst /usr

# Purged, the packages leave no file and no cache entry behind.
DEBIAN_FRONTEND=noninteractive apt-get purge -y "${packages[@]}" >"$work/purge.log" 2>&1 ||
  { cat "$work/purge.log" >&2; fail "apt-get purge failed"; }
[ ! -e "$lib/mmpm2" ] || fail "$lib/mmpm2 is left after the purge"
if ldconfig -p | grep -q 'libmdm\.so\.1 '; then fail "libmdm.so.1 is still in the loader's cache"; fi
finish
