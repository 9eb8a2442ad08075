#!/usr/bin/env bash
# Makes the example album the README's recipes name: album.cue over four FLAC
# files, one per track (album-01.flac ... album-04.flac), two seconds each of
# a plain tone, with their titles, as a ripper writes a sheet (sox).
#
#   make-album.sh [DIR]     DIR defaults to this script's folder
set -euo pipefail
dir=${1:-$(dirname "$0")}
mkdir -p "$dir"
titles=(Morning Noon Evening Night)
{
  printf 'PERFORMER "The Examples"\nTITLE "Four Times of Day"\n'
  for track in 1 2 3 4; do
    sox -n -r 44100 -c 2 -b 16 "$dir/album-0$track.flac" synth 2 sine $((track * 220)) vol 0.5
    printf 'FILE "album-0%d.flac" WAVE\n  TRACK 0%d AUDIO\n    TITLE "%s"\n    INDEX 01 00:00:00\n' \
      "$track" "$track" "${titles[track - 1]}"
  done
} >"$dir/album.cue"
