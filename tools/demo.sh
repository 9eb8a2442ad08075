#!/usr/bin/env bash
# Builds the programs and shows what they are for, on examples made here: a
# chime and a small album (a cue sheet over four FLAC files, with titles)
# played with mdmctl, the album's titles and identity, a REXX script written
# as the platform's scripts are, a lurvo script over a disc image, and the
# other three programs. The build leaves out the tests and has a folder of its
# own, build-demo/, so that the test command's build/ stays as it is.
#
#   demo.sh [-j JOBS]      JOBS (or the variable JOBS) defaults to nproc
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-demo
jobs=${JOBS:-$(nproc)}
while getopts j: option; do
  case $option in
    j) jobs=$OPTARG ;;
    *) echo "usage: tools/demo.sh [-j JOBS]" >&2 && exit 2 ;;
  esac
done
[[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "demo.sh: -j takes a number of jobs, not \"$jobs\"" >&2 && exit 2; }

steps=11
step=0
terminal=false
[ -t 1 ] && terminal=true
now() { date +%s.%N; }
took() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f s", b - a }'; }
# A step whose output is kept until it ends: its line, with the time it took,
# then what it printed (with quiet_step, only if it failed).
show=true
step() {
  local what=$1 start out status=0
  shift
  step=$((step + 1))
  start=$(now)
  out=$("$@" 2>&1) || status=$?
  printf '[%d/%d] %s (%s)\n' "$step" "$steps" "$what" "$(took "$start")"
  if [ -n "$out" ] && { $show || [ "$status" -ne 0 ]; }; then printf '%s\n' "$out"; fi
  if [ "$status" -ne 0 ]; then
    echo "demo.sh: that step failed (status $status)" >&2
    exit "$status"
  fi
}
quiet_step() {
  show=false step "$@"
}
# A step shown as it runs (a play's progress line on a terminal): its line
# first, the time it took after it.
live_step() {
  local what=$1 start
  shift
  step=$((step + 1))
  printf '[%d/%d] %s\n' "$step" "$steps" "$what"
  start=$(now)
  "$@"
  printf '      (%s)\n' "$(took "$start")"
}
# CMake's build, its percentage rewritten in place on a terminal, a line at
# each quarter otherwise; the whole of its output only when it fails.
build() {
  local log
  log=$(mktemp)
  { cmake --build "$build" -j"$jobs" 2>&1; echo "$?" >"$log.status"; } | tee "$log" | awk -v terminal="$terminal" '
    match($0, /^\[ *[0-9]+%\]/) {
      p = substr($0, RSTART + 1, RLENGTH - 3) + 0
      if (terminal == "true") { printf "\r      %3d%%", p; fflush() }
      else if (p >= next_quarter) { printf "      %d%%\n", p; fflush(); while (next_quarter <= p) next_quarter += 25 }
    }
    END { if (terminal == "true") printf "\r      done\n" }'
  local status
  status=$(cat "$log.status")
  if [ "$status" -ne 0 ]; then
    cat "$log" >&2
    echo "demo.sh: the build failed" >&2
  fi
  rm -f "$log" "$log.status"
  return "$status"
}
make_examples() {
  bash examples/make-sound.sh && bash examples/make-album.sh && bash examples/make-disc-image.sh &&
    bash examples/make-midi.sh
}

quiet_step "configuring the build in $build/ (without the tests)" \
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMMPM_TESTS=OFF
live_step "building the programs, the two libraries, their drivers and the REXX package ($jobs jobs; -j N to change)" \
  build
quiet_step "making the examples: a chime, an album (cue sheet, four FLAC files), a disc image, a MIDI file" \
  make_examples

# Sound goes to the sound card where ALSA's default output opens; elsewhere to
# its null output, which takes the sound and discards it.
output=null
if command -v aplay >/dev/null && aplay -q -D default -t raw -f cd /dev/null >/dev/null 2>&1; then
  output=default
fi
bin=$build/bin
live_step "mdmctl play examples/chime.flac: a sound file, to ALSA's $output output" \
  "$bin/mdmctl" play -o "$output" examples/chime.flac
live_step "mdmctl play examples/album.cue: an album ripped to a cue sheet, to ALSA's $output output" \
  "$bin/mdmctl" play -o "$output" examples/album.cue
# The album's own lines and each track's title; mdmctl info tells more.
album_info() {
  "$bin/mdmctl" info examples/album.cue | grep -v -E '^  (start|length|kind|pre_emphasis)'
}
step "mdmctl info examples/album.cue: the album's titles and its identity (freedb, MusicBrainz; start and length of each track left out here)" \
  album_info
if [ -e "$build/lib/libmciapi.so" ] && command -v regina >/dev/null; then
  step "regina examples/play.rexx: a REXX script as the platform's are, through the MCIAPI package" \
    env LD_LIBRARY_PATH="$build/lib" MMPM2_OUTPUT="$output" regina examples/play.rexx examples/chime.flac
else
  step "regina examples/play.rexx: skipped, the REXX package was not built" true
fi
step "lurvo examples/sound.mci: a script of command strings, each echoed with its reply" \
  env MMPM2_INI="$PWD/examples/sound.ini" MMPM2_OUTPUT="$output" "$bin/lurvo" examples/sound.mci
step "trakkel: the album's table of contents" \
  env MMPM2_CDAUDIO=examples/album.cue "$bin/trakkel"
step "quillop: the system values" \
  env MMPM2_INI="$PWD/examples/mmpm2.ini" "$bin/quillop"
step "fendrik flac: the kinds of file the devices open, looked up by code" \
  "$bin/fendrik" flac

echo
if [ "$output" = default ]; then
  echo "To hear the album again on your sound card:"
  echo "  $bin/mdmctl play examples/album.cue"
else
  echo "No sound card answers here (ALSA's default output cannot be opened), so the demo"
  echo "played to ALSA's null output, which takes the sound and discards it. The same here:"
  echo "  $bin/mdmctl play -o null examples/album.cue"
  echo "On a machine with a sound card, leave out -o null to hear it."
fi
