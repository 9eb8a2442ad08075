#!/usr/bin/env bash
# Builds the Debian packages from the build tree and inspects them with
# dpkg-deb: mmpm2 (programs, libraries, pages, examples) and mmpm2-dev
# (headers, .so links, pkg-config files, CMake package) hold the files a user
# needs, no doubles and no file twice; the programs find the packaged
# libraries; a user's program builds against the unpacked packages; mmpm2-dev
# depends on exactly this mmpm2, and each Depends field names the package of
# every shared library that the packaged files need from outside.
# Usage: check_package.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
shopt -s nullglob
build=$(realpath "$1")
source=$(realpath "$2")
. "$source/tests/install/common.sh"

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; finish; }
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")

# Exactly the two packages, each under the name that dpkg-name would give it.
declare -A debOf
for deb in "$work"/*.deb; do
  name=$(dpkg-deb -f "$deb" Package) || { fail "dpkg-deb cannot read $(basename "$deb")"; continue; }
  case $name in
    mmpm2 | mmpm2-dev) debOf[$name]=$deb ;;
    *) fail "unexpected package $name" ;;
  esac
  expected=${name}_$(dpkg-deb -f "$deb" Version)_$(dpkg-deb -f "$deb" Architecture).deb
  [ "$(basename "$deb")" = "$expected" ] || fail "$(basename "$deb") is not named $expected"
done
for name in mmpm2 mmpm2-dev; do
  [ -n "${debOf[$name]:-}" ] || fail "no package $name"
done
[ ${#debOf[@]} -eq 2 ] || finish
runtimeDeb=${debOf[mmpm2]}
devDeb=${debOf[mmpm2-dev]}

# Each package unpacked alone, and both together as a machine that installed
# them has them.
for deb in "$runtimeDeb" "$devDeb"; do
  name=$(dpkg-deb -f "$deb" Package)
  dpkg-deb -x "$deb" "$work/$name" || fail "dpkg-deb cannot unpack $name"
  dpkg-deb -x "$deb" "$work/both" || fail "dpkg-deb cannot unpack $name"
done
root=$work/mmpm2/usr

# Files. A list holds "./usr/PATH" or "./usr/PATH -> TARGET", one a line.
listOf() {
  dpkg-deb -c "$1" | awk '$1 !~ /^d/ { $1 = $2 = $3 = $4 = $5 = ""; sub(/^ */, ""); print }'
}
runtimeFiles=$(listOf "$runtimeDeb")
devFiles=$(listOf "$devDeb")
has() {  # LIST-NAME PATH [TARGET]: the package holds /usr/PATH (a link to TARGET)
  local -n list=$1
  local entry="./usr/$2"
  [ $# -lt 3 ] || entry+=" -> $3"
  grep -qxF "$entry" <<<"$list" || fail "$1 lacks /usr/$2${3:+ -> $3}"
}
for program in "${programs[@]}"; do
  [ -x "$build/bin/$program" ] || continue
  has runtimeFiles "bin/$program"
  has runtimeFiles "share/man/man1/$program.1"
  checkRunpath "$root/bin/$program" "\$ORIGIN/../$libdir"
  library=$(libraryOf "$program")
  bound=$(boundPath "$root/bin/$program" "$library" -u LD_LIBRARY_PATH)
  [ "$bound" = "$root/bin/../$libdir/$library" ] ||
    fail "packaged $program binds $library to '$bound'"
done
for library in libmdm libmmio; do
  has runtimeFiles "$libdir/$library.so.1" "$library.so.1.0.0"
  has runtimeFiles "$libdir/$library.so.1.0.0"
  has devFiles "$libdir/$library.so" "$library.so.1"
  has devFiles "$libdir/pkgconfig/${library#lib}.pc"
done
has devFiles include/mediactl/mdm.h
has devFiles include/mmio/mmio.h
for file in mmpm2Config.cmake mmpm2ConfigVersion.cmake mmpm2Targets.cmake; do
  has devFiles "$libdir/cmake/mmpm2/$file"
done
for driver in "$build/$libdir"/mmpm2/*.so; do
  has runtimeFiles "$libdir/mmpm2/$(basename "$driver")"
done
has runtimeFiles "$libdir/mmpm2/cdaudio.so"
for page in "$source"/doc/*.[1-8] "$build"/doc/*.[1-8]; do
  name=$(basename "$page")
  has runtimeFiles "share/man/man${name##*.}/$name"
done
grep -q '/examples/.*\.mci$' <<<"$runtimeFiles" || fail "mmpm2 holds no example script"
if grep -q '\.scenario$' <<<"$runtimeFiles"; then fail "mmpm2 holds a doubles' scenario"; fi
if grep -q MDM_DOUBLE_LOG "$root/$libdir/libmdm.so.1"; then fail "mmpm2 holds the libmdm double"; fi
# What builds against the libraries is in mmpm2-dev and only there; what runs
# (drivers in $libdir/mmpm2 included) is in mmpm2 only.
development="^\./usr/(include/|$libdir/lib[^/]*\.so( ->.*)?$|$libdir/pkgconfig/|$libdir/cmake/)"
misplaced=$(grep -E "$development" <<<"$runtimeFiles")
[ -z "$misplaced" ] || fail "mmpm2 holds development files:"$'\n'"$misplaced"
misplaced=$(grep -vE "$development" <<<"$devFiles")
[ -z "$misplaced" ] || fail "mmpm2-dev holds files that are no development files:"$'\n'"$misplaced"
twice=$(sort <(sed 's/ -> .*//' <<<"$runtimeFiles") <(sed 's/ -> .*//' <<<"$devFiles") | uniq -d)
[ -z "$twice" ] || fail "both packages hold:"$'\n'"$twice"

# mmpm2-dev goes with exactly the mmpm2 it was built with.
version=$(dpkg-deb -f "$runtimeDeb" Version)
devDepends=$(dpkg-deb -f "$devDeb" Depends)
tr ',' '\n' <<<"$devDepends" | sed 's/^ *//' | grep -qxF "mmpm2 (= $version)" ||
  fail "mmpm2-dev depends on '$devDepends', not on mmpm2 (= $version)"

# The development files work where the packages are unpacked: the CMake
# package by itself, the pkg-config files given the prefix. They name no
# place of the build machine.
leaks=$(grep -rlF -e "$build" -e "$source" -e "$work" "$work/mmpm2-dev")
[ -z "$leaks" ] || fail "these files name the build machine's folders: $leaks"
buildAgainst "$work/both/usr" --define-variable=prefix="$work/both/usr"

# Depends: every shared library needed from outside the package, by the
# package that provides it on this machine. The libraries that mmpm2 holds
# are found in its own unpacked tree.
dependsOn() {  # DEPENDS PACKAGE: the field names the package
  tr ',|' '\n\n' <<<"$1" | sed 's/^ *\([^ (]*\).*/\1/' | grep -qx "$2"
}
checkDepends() {  # PACKAGE
  local depends root=$work/$1/usr
  depends=$(dpkg-deb -f "${debOf[$1]}" Depends)
  [ -n "$depends" ] || fail "$1: no Depends field"
  # Every soname needed from outside the package, with the file that needs it
  # and where this machine's loader finds it.
  local -A neededBy pathOf
  local file resolved soname path paths owners owner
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
  done < <(find "$work/$1" -type f -print0)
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
    dependsOn "$depends" "$owner" ||
      fail "$1: ${neededBy[$soname]} needs $soname from $owner, missing in Depends: $depends"
  done
}
checkDepends mmpm2
checkDepends mmpm2-dev
finish
