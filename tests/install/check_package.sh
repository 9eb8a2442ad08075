#!/usr/bin/env bash
# Builds the Debian package from the build tree and inspects it with dpkg-deb:
# the files a user needs, no doubles, programs that find the packaged
# libraries, and a Depends field that names the package of every shared
# library that the packaged files need from outside the package.
# Usage: check_package.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
shopt -s nullglob
build=$(realpath "$1")
source=$(realpath "$2")
. "$source/tests/install/common.sh"

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; finish; }
debs=("$work"/*.deb)
[ ${#debs[@]} -eq 1 ] || { fail "expected one .deb, got ${#debs[@]}"; finish; }
deb=${debs[0]}

dpkg-deb -I "$deb" >/dev/null || fail "dpkg-deb cannot read the package"
depends=$(dpkg-deb -f "$deb" Depends)
[ "$(dpkg-deb -f "$deb" Package)" = mmpm2 ] || fail "package name"
dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb cannot unpack the package"
root=$work/root/usr
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")

# Files.
contents=$(dpkg-deb -c "$deb")
has() { grep -q " \./usr/$1\( ->.*\)\?\$" <<<"$contents" || fail "package lacks /usr/$1"; }
for program in "${programs[@]}"; do
  [ -x "$build/bin/$program" ] || continue
  has "bin/$program"
  has "share/man/man1/$program.1"
  checkRunpath "$root/bin/$program" "\$ORIGIN/../$libdir"
  library=$(libraryOf "$program")
  bound=$(boundPath "$root/bin/$program" "$library" -u LD_LIBRARY_PATH)
  [ "$bound" = "$root/bin/../$libdir/$library" ] ||
    fail "packaged $program binds $library to '$bound'"
done
for library in libmdm libmmio; do
  has "$libdir/$library.so.1"
  has "$libdir/$library.so"
done
for driver in "$build/$libdir"/mmpm2/*.so; do
  has "$libdir/mmpm2/$(basename "$driver")"
done
has "$libdir/mmpm2/cdaudio.so"
has include/mediactl/mdm.h
has include/mmio/mmio.h
for page in "$source"/doc/*.[1-8] "$build"/doc/*.[1-8]; do
  name=$(basename "$page")
  has "share/man/man${name##*.}/$name"
done
grep -q '/examples/.*\.mci$' <<<"$contents" || fail "package holds no example script"
if grep -q '\.scenario$' <<<"$contents"; then fail "package holds a doubles' scenario"; fi
if grep -q MDM_DOUBLE_LOG "$root/$libdir/libmdm.so.1"; then fail "package holds the libmdm double"; fi

# Depends: every shared library needed from outside the package, by the
# package that provides it on this machine.
[ -n "$depends" ] || fail "no Depends field"
dependsOn() {
  tr ',|' '\n\n' <<<"$depends" | sed 's/^ *\([^ (]*\).*/\1/' | grep -qx "$1"
}
# Every soname needed from outside the package, with the file that needs it
# and where this machine's loader finds it.
declare -A neededBy pathOf
while IFS= read -r -d '' file; do
  [ "$(head -c 4 "$file")" = $'\x7fELF' ] || continue
  resolved=$(env LD_LIBRARY_PATH="$root/$libdir" ldd "$file")
  for soname in $(readelf -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p'); do
    [ -e "$root/$libdir/$soname" ] && continue
    neededBy[$soname]=$(basename "$file")
    # "soname => /path (address)", or "/path/soname (address)" for the loader.
    pathOf[$soname]=$(awk -v soname="$soname" '
      $1 == soname && $2 == "=>" && $3 ~ /^\// { print $3; exit }
      $1 ~ /^\// && $1 ~ ("/" soname "$") { print $1; exit }' <<<"$resolved")
  done
done < <(find "$work/root" -type f -print0)
# One query for all of them; with /usr merged a file may be known by its
# other name.
paths=()
for soname in "${!pathOf[@]}"; do
  path=${pathOf[$soname]}
  [ -n "$path" ] || { fail "${neededBy[$soname]} needs $soname, which is nowhere"; continue; }
  paths+=("$path")
  case $path in
    /usr/*) paths+=("${path#/usr}") ;;
    *) paths+=("/usr$path") ;;
  esac
done
owners=$(dpkg -S "${paths[@]}" 2>/dev/null)
for soname in "${!pathOf[@]}"; do
  path=${pathOf[$soname]}
  [ -n "$path" ] || continue
  owner=$(awk -v a="$path" -v b="/usr$path" -v c="${path#/usr}" '
    $NF == a || $NF == b || $NF == c { sub(/[:,].*/, "", $1); print $1; exit }' <<<"$owners")
  [ -n "$owner" ] || { fail "no package owns $path"; continue; }
  dependsOn "$owner" ||
    fail "${neededBy[$soname]} needs $soname from $owner, missing in Depends: $depends"
done
finish
