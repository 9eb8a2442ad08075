#!/usr/bin/env bash
# Builds the Debian packages from a copy of the source tree as a distribution
# would (dpkg-buildpackage; DEB_BUILD_OPTIONS=nocheck unless told otherwise,
# as the test command runs the suite on its own), checks them with lintian,
# which must report nothing, and checks which package holds what. Then
# check_debian_installed.sh installs them with apt-get into a throwaway root:
# this machine's / under an overlay on a tmpfs, in a mount namespace of the
# check's own, so nothing stays installed here when it ends.
# Usage: check_debian.sh SOURCE_DIR     (as root, or with sudo at hand)
# Environment: JOBS (default 2), DEB_BUILD_OPTIONS (default nocheck).
set -uo pipefail
shopt -s nullglob
source=$(realpath "$1")
. "$source/tests/install/common.sh"

# The tracked and new files, as a fresh clone has them, without build trees.
mkdir "$work/src"
git -C "$source" ls-files -z --cached --others --exclude-standard |
  (cd "$source" && tar --null --ignore-failed-read -T - -cf -) | tar -xf - -C "$work/src" ||
  { fail "cannot copy the source tree"; finish; }

changelogVersion=$(dpkg-parsechangelog -l "$work/src/debian/changelog" -S Version)
projectVersion=$(sed -n 's/^project(mmpm2 VERSION \([^ ]*\) .*/\1/p' "$work/src/CMakeLists.txt")
[ "$changelogVersion" = "$projectVersion" ] ||
  fail "debian/changelog is at $changelogVersion, the project at $projectVersion"

echo "building the packages"
(cd "$work/src" && env DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:-nocheck}" \
  dpkg-buildpackage -us -uc -b -j"${JOBS:-2}") >"$work/dpkg-buildpackage.log" 2>&1 ||
  { tail -40 "$work/dpkg-buildpackage.log" >&2; fail "dpkg-buildpackage failed"; finish; }

changes=("$work"/*.changes)
[ ${#changes[@]} -eq 1 ] || { fail "expected one .changes file, found ${#changes[@]}"; finish; }
lint=$(lintian --fail-on error,warning "${changes[0]}" 2>&1)
status=$?
# As root (CI), it says so once; that is no finding.
lint=$(grep -vxF 'running with root privileges is not recommended!' <<<"$lint")
[ $status -eq 0 ] && [ -z "$lint" ] || fail "lintian (status $status):"$'\n'"$lint"

# Exactly these packages, under the names that dpkg-name gives them, and the
# -dbgsym packages of those that hold programs or libraries.
packages=(mmpm2 libmdm1 libmmio1 libmmpm2-dev mmpm2-rexx)
declare -A debOf
for deb in "$work"/*.deb; do
  name=$(dpkg-deb -f "$deb" Package)
  expected=${name}_$(dpkg-deb -f "$deb" Version)_$(dpkg-deb -f "$deb" Architecture).deb
  [ "$(basename "$deb")" = "$expected" ] || fail "$(basename "$deb") is not named $expected"
  debOf[$name]=$deb
done
expected=$(printf '%s\n' "${packages[@]}" mmpm2-dbgsym libmdm1-dbgsym libmmio1-dbgsym \
  mmpm2-rexx-dbgsym | sort)
[ "$(printf '%s\n' "${!debOf[@]}" | sort)" = "$expected" ] ||
  { fail "packages built: ${!debOf[*]}; expected: $(echo $expected)"; finish; }

# Which package holds what: every file of a package matches its pattern,
# and the files named below are where they belong.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
lib=lib/$multiarch
declare -A belongs=(
  [mmpm2]="^usr/(bin/[a-z]+|share/man/man[157]/[^/]+\.[157]\.gz|share/doc/mmpm2/.*|share/bash-completion/completions/mdmctl)$"
  [mmpm2-rexx]="^usr/($lib/libmciapi\.so|share/man/man3/mciapi\.3\.gz|share/doc/mmpm2-rexx/.*|share/lintian/overrides/mmpm2-rexx)$"
  [libmdm1]="^usr/($lib/libmdm\.so\.1(\.0\.0)?|$lib/mmpm2/.+|share/doc/libmdm1/.*)$"
  [libmmio1]="^usr/($lib/libmmio\.so\.1(\.0\.0)?|share/doc/libmmio1/.*)$"
  [libmmpm2-dev]="^usr/(include/(mediactl/mdm|mediactl/mdmnotify|mmio/mmio)\.h|$lib/lib(mdm|mmio)\.so|$lib/pkgconfig/(mdm|mmio)\.pc|$lib/cmake/mmpm2/[^/]+\.cmake|share/doc/libmmpm2-dev/.*)$"
)
declare -A needs=(
  [mmpm2]="bin/lurvo bin/trakkel bin/fendrik bin/quillop bin/mdmctl share/doc/mmpm2/copyright
           share/bash-completion/completions/mdmctl
           share/doc/mmpm2/examples/tour.mci share/doc/mmpm2/examples/make-disc-image.sh
           share/doc/mmpm2/examples/play.rexx share/doc/mmpm2/examples/tracks.rexx"
  [mmpm2-rexx]="$lib/libmciapi.so share/man/man3/mciapi.3.gz share/doc/mmpm2-rexx/copyright"
  [libmdm1]="$lib/libmdm.so.1 $lib/libmdm.so.1.0.0 share/doc/libmdm1/copyright"
  [libmmio1]="$lib/libmmio.so.1 $lib/libmmio.so.1.0.0 share/doc/libmmio1/copyright"
  [libmmpm2-dev]="include/mediactl/mdm.h include/mediactl/mdmnotify.h include/mmio/mmio.h $lib/libmdm.so $lib/libmmio.so
                  $lib/pkgconfig/mdm.pc $lib/pkgconfig/mmio.pc $lib/cmake/mmpm2/mmpm2Config.cmake"
)
# Every page, compressed (the REXX package's with it), and every file the
# build put beside libmdm.
for page in "$work"/src/doc/*.[1-8] "$work"/src/obj-*/doc/*.[1-8]; do
  name=$(basename "$page")
  [ "$name" = mciapi.3 ] || needs[mmpm2]+=" share/man/man${name##*.}/$name.gz"
done
# The driver folder whole, its modules' subfolders included.
mapfile -t built < <(cd "$work/src/obj-$multiarch/$lib/mmpm2" && find . -type f | sed 's|^\./||')
[ ${#built[@]} -gt 0 ] || fail "the package build made no driver"
for file in "${built[@]}"; do
  needs[libmdm1]+=" $lib/mmpm2/$file"
done
for name in "${packages[@]}"; do
  files=$(dpkg-deb -c "${debOf[$name]}" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./||')
  misplaced=$(grep -vE "${belongs[$name]}" <<<"$files")
  [ -z "$misplaced" ] || fail "$name holds files that belong elsewhere:"$'\n'"$misplaced"
  for file in ${needs[$name]}; do
    grep -qxF "usr/$file" <<<"$files" || fail "$name lacks /usr/$file"
  done
done

# The libraries libmdm and its drivers load when a device needs them (dlopen)
# are no dependency the package tools can see, and the throwaway root below
# has them all: every library a driver names must come from a package that
# libmdm1 depends on.
depends=$(dpkg-deb -f "${debOf[libmdm1]}" Depends | tr ',|' '\n\n' | sed 's/^ *//; s/[ (].*//')
mapfile -t named < <(find "$work/src/obj-$multiarch/$lib" -type f \
  \( -name 'libmdm.so.1*' -o -path '*/mmpm2/*.so' \) -exec strings {} + |
  grep -E '^lib[A-Za-z0-9_+.-]+\.so\.[0-9]+$' | sort -u)
[ ${#named[@]} -gt 0 ] || fail "no library named in libmdm or its drivers"
for soname in "${named[@]}"; do
  [ "$soname" = libmdm.so.1 ] && continue
  package=
  for path in "/usr/$lib/$soname" "/$lib/$soname"; do
    package=$(dpkg -S "$path" 2>/dev/null | head -1 | cut -d: -f1) && [ -n "$package" ] && break
  done
  if [ -z "$package" ]; then
    fail "no package on this machine holds $soname, which libmdm or a driver loads"
  elif ! grep -qxF "$package" <<<"$depends"; then
    fail "libmdm1 does not depend on $package, which holds $soname"
  fi
done

# Installed and used in a throwaway root.
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
mkdir "$work/root"
"${sudo[@]}" unshare --mount --propagation private bash -euc '
  root=$1 work=$2 source=$3
  shift 3
  mount -t tmpfs tmpfs "$root"
  mkdir "$root/upper" "$root/scratch" "$root/merged"
  mount -t overlay overlay -o lowerdir=/,upperdir="$root/upper",workdir="$root/scratch" \
    "$root/merged"
  for folder in /dev /proc /sys; do
    mount --rbind "$folder" "$root/merged$folder"
  done
  # The debs, and the scripts, whatever file system they are on.
  mount --bind "$work" "$root/merged$work"
  mount --bind "$source" "$root/merged$source"
  exec chroot "$root/merged" "$@"
' bash "$work/root" "$work" "$source" \
  bash "$source/tests/install/check_debian_installed.sh" "$source" "$work" "${packages[@]}" ||
  fail "the installed packages"
finish
