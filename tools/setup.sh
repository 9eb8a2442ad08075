#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build, test and benchmark the project.
set -euo pipefail
packages=(
  build-essential cmake pkg-config git ccache
  g++ clang-14 libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcdio-dev libcdio-paranoia-dev libcdio-utils cd-paranoia libsndfile1-dev libmpg123-dev libinih-dev
  libasound2-dev alsa-utils libasound2-plugins sox flac lame cuetools
  libfluidsynth-dev fluidsynth timgm6mb-soundfont
  hyperfine mawk man-db mandoc dpkg-dev file
  locales util-linux binutils
  libdiscid-dev libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev ffmpeg
  libsdl2-dev libedit-dev bash-completion
  regina-rexx libregina3-dev
  debhelper devscripts lintian fakeroot
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: nothing to install, all ${#packages[@]} packages are present"
  exit 0
fi
echo "setup: installing ${#missing[@]} missing packages: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
# Another apt run (a freshly booted machine's unattended upgrades) may hold
# the package lock for a while: wait for it rather than fail at once.
wait_lock=(-o DPkg::Lock::Timeout=600)
# apt's own account goes to a log, shown only when it fails.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { $sudo apt-get "${wait_lock[@]}" update &&
  DEBIAN_FRONTEND=noninteractive $sudo apt-get "${wait_lock[@]}" install -y --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "setup: apt-get failed (its output is above)" >&2
  exit 1
fi
