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

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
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
has include/mediactl/mdm.h
has include/mmio/mmio.h
for page in "$source"/doc/*.[1-8]; do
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
while IFS= read -r -d '' file; do
  file -b "$file" | grep -q '^ELF' || continue
  needed=$(readelf -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
  for soname in $needed; do
    [ -e "$root/$libdir/$soname" ] && continue
    path=$(env LD_LIBRARY_PATH="$root/$libdir" ldd "$file" |
      sed -n "s/^[[:space:]]*${soname//./\\.} => \\(\\/[^ ]*\\) .*/\\1/p")
    [ -n "$path" ] || { fail "$file needs $soname, which is nowhere"; continue; }
    owner=$(dpkg -S "$(realpath "$path")" 2>/dev/null || dpkg -S "$path" 2>/dev/null ||
      dpkg -S "${path#/usr}" 2>/dev/null)
    owner=${owner%%:*}
    [ -n "$owner" ] || { fail "no package owns $path"; continue; }
    dependsOn "$owner" || fail "$(basename "$file") needs $soname from $owner, missing in Depends: $depends"
  done
done < <(find "$work/root" -type f -print0)
finish
