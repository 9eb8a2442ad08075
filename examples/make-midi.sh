#!/usr/bin/env bash
# Makes the example MIDI file: tune.mid, 2.3 seconds of a tune over a bass
# line, a Standard MIDI File of format 1 written byte by byte (no tools).
#
#   make-midi.sh [DIR]     DIR defaults to this script's folder
set -euo pipefail
dir=${1:-$(dirname "$0")}
mkdir -p "$dir"
{
  # Header: format 1, two tracks, 480 ticks a quarter note.
  printf 'MThd\x00\x00\x00\x06\x00\x01\x00\x02\x01\xe0'
  # The tune: 120 beats a minute, a piano, C E G C an eighth apart, and the
  # last held; then 150 beats a minute for a closing G.
  printf 'MTrk\x00\x00\x00\x39'
  printf '\x00\xff\x51\x03\x07\xa1\x20'       # tempo 500000 us a quarter
  printf '\x00\xc0\x00'                       # program 1: piano
  printf '\x00\x90\x3c\x64\x83\x60\x80\x3c\x40'  # C, a quarter
  printf '\x00\x90\x40\x64\x83\x60\x80\x40\x40'  # E
  printf '\x00\x90\x43\x64\x83\x60\x80\x43\x40'  # G
  printf '\x00\xff\x51\x03\x06\x1a\x80'       # tempo 400000 us a quarter
  printf '\x00\x90\x48\x64\x87\x40\x80\x48\x40'  # C, a half
  printf '\x00\xff\x2f\x00'
  # The bass: a fingered bass on channel 2, C then G, running status.
  printf 'MTrk\x00\x00\x00\x16'
  printf '\x00\xc1\x21'
  printf '\x00\x91\x24\x50\x8b\x20\x24\x00'   # C, a dotted half; velocity 0 ends it
  printf '\x00\x2b\x50\x87\x40\x2b\x00'       # G, a half
  printf '\x00\xff\x2f\x00'
} >"$dir/tune.mid"
