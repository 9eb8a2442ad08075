#!/usr/bin/env bash
# Runs every recipe of the README's cookbook with the built programs in a
# folder that holds what the recipes name: chime.flac, an album ripped to a
# cue sheet and four FLAC files (with their titles), the examples. A recipe is an indented block;
# each "$ " line in it runs with bash, and what it prints (both streams) must
# be the lines that follow it, none when none follow. ALSA's default PCM is
# redirected to files: playback to default.raw, capture from in.raw.
# Usage: check_cookbook.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(realpath "$1")
source=$(realpath "$2")
. "$source/tests/install/common.sh"

bash "$source/examples/make-sound.sh" "$work" >/dev/null || { fail "no chime"; finish; }
mkdir "$work/examples"
cp "$source/examples/sound.ini" "$source/examples/sound.mci" "$work/examples/"
cp "$work/chime.flac" "$work/examples/"
titles=(Morning Noon Evening Night)
for track in 1 2 3 4; do
  sox -n -r 44100 -c 2 -b 16 "$work/album-0$track.flac" synth 2 sine $((track * 220)) vol 0.5 ||
    fail "no album track $track"
  printf 'FILE "album-0%d.flac" WAVE\n  TRACK 0%d AUDIO\n    TITLE "%s"\n    INDEX 01 00:00:00\n' \
    "$track" "$track" "${titles[track - 1]}" >>"$work/album.cue"
done
sox -n -r 44100 -c 2 -b 16 -e signed -t raw "$work/in.raw" synth 6 sine 440 vol 0.5 ||
  fail "no input"
cat >"$work/alsa.conf" <<CONF
</usr/share/alsa/alsa.conf>
pcm.!default {
  type asym
  playback.pcm { type file slave.pcm null file "$work/default.raw" format raw }
  capture.pcm { type file slave.pcm null file "/dev/null" infile "$work/in.raw" format raw }
}
CONF
: >"$work/empty.ini"

# The cookbook's blocks: "run COMMAND" starts a command, "| " marks the lines
# it prints; blank lines inside a block belong to it, at its end they do not.
awk '
  /^## / { inside = ($0 == "## Cookbook"); next }
  !inside { next }
  /^    / { if (!block) blanks = 0; block = 1
            for (; blanks > 0; blanks--) print "| "; line = substr($0, 5)
            if (line ~ /^\$ /) print "run " substr(line, 3); else print "| " line; next }
  /^$/ { blanks++; next }
  { blanks = 0; block = 0 }
' "$source/README.md" >"$work/recipes"

recipes=0
run_command() {
  [ -n "$command" ] || return 0
  recipes=$((recipes + 1))
  (cd "$work" && env -u LD_LIBRARY_PATH -u MMPM2_OUTPUT -u MMPM2_INPUT -u MMPM2_CDAUDIO \
    PATH="$build/bin:$PATH" HOME="$work" MMPM2_INI="$work/empty.ini" \
    ALSA_CONFIG_PATH="$work/alsa.conf" bash -c "$command" >"$work/actual" 2>&1)
  diff "$work/expected" "$work/actual" >"$work/diff" ||
    fail "README: $command prints otherwise:"$'\n'"$(cat "$work/diff")"
}
command=
: >"$work/expected"
while IFS= read -r line; do
  case $line in
    "run "*)
      run_command
      command=${line#run }
      : >"$work/expected"
      ;;
    "| "*) printf '%s\n' "${line#| }" >>"$work/expected" ;;
    "|") echo >>"$work/expected" ;;
  esac
done <"$work/recipes"
run_command
[ "$recipes" -ge 8 ] || fail "only $recipes recipes found"
# The recipe for a sound card played to the redirected default: not silence.
[ -s "$work/default.raw" ] && [ "$(tr -d '\0' <"$work/default.raw" | wc -c)" -gt 0 ] ||
  fail "nothing but silence reached the default PCM"
finish
