#!/usr/bin/env bash
# Runs every recipe of the README's cookbook with the built programs in a
# copy of examples/ where its make scripts have made the chime and the album,
# as the README says to. A recipe is an indented block; each "$ " line in it
# runs with bash, and what it prints (both streams) must be the lines that
# follow it, none when none follow. Every recipe runs twice, each time in a
# fresh copy: on a machine with a sound card (ALSA's default PCM redirected to
# files: playback to default.raw, capture from in.raw), and on one without
# (no default PCM to open, and MMPM2_OUTPUT=null MMPM2_INPUT=null, as the
# README says to set there).
# Usage: check_cookbook.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(realpath "$1")
source=$(realpath "$2")
. "$source/tests/install/common.sh"

sox -n -r 44100 -c 2 -b 16 -e signed -t raw "$work/in.raw" synth 6 sine 440 vol 0.5 ||
  fail "no input"
cat >"$work/card.conf" <<CONF
</usr/share/alsa/alsa.conf>
pcm.!default {
  type asym
  playback.pcm { type file slave.pcm null file "$work/default.raw" format raw }
  capture.pcm { type file slave.pcm null file "/dev/null" infile "$work/in.raw" format raw }
}
CONF
cat >"$work/nocard.conf" <<CONF
</usr/share/alsa/alsa.conf>
pcm.!default { type hw card 99 }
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

# Makes a fresh copy of examples/ in $work/$1 as a user's clone has it.
make_examples() {
  rm -rf "${work:?}/$1"
  mkdir "$work/$1"
  cp "$source/examples"/* "$work/$1/"
  (cd "$work/$1" && bash make-sound.sh >/dev/null && bash make-album.sh >/dev/null) ||
    fail "the examples' make scripts failed"
}

# Regina finds the build's REXX package as it finds an installed one.
reginaFrom "$build" "$build/$(buildLibdir "$build")" "$work/rexx"

recipes=0
run_command() {
  [ -n "$command" ] || return 0
  recipes=$((recipes + 1))
  (cd "$work/$folder" && env -u LD_LIBRARY_PATH -u MMPM2_OUTPUT -u MMPM2_INPUT -u MMPM2_CDAUDIO \
    PATH="$build/bin:$work/rexx:$PATH" HOME="$work" MMPM2_INI="$work/empty.ini" "${extra[@]}" \
    bash -c "$command" >"$work/actual" 2>&1)
  diff "$work/expected" "$work/actual" >"$work/diff" ||
    fail "README ($folder): $command prints otherwise:"$'\n'"$(cat "$work/diff")"
}
run_recipes() {
  make_examples "$folder"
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
}
folder=card
extra=(ALSA_CONFIG_PATH="$work/card.conf")
run_recipes
folder=nocard
extra=(ALSA_CONFIG_PATH="$work/nocard.conf" MMPM2_OUTPUT=null MMPM2_INPUT=null)
run_recipes
[ "$recipes" -ge 16 ] || fail "only $recipes recipes found"
# The recipes played to the redirected default: not silence.
[ -s "$work/default.raw" ] && [ "$(tr -d '\0' <"$work/default.raw" | wc -c)" -gt 0 ] ||
  fail "nothing but silence reached the default PCM"
finish
