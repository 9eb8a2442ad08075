#!/usr/bin/env bash
# Makes the example disc image: a sparse .bin (silence, no disk space used)
# and a .cue, or with --toc a cdrdao .toc, describing five audio tracks, a
# data track (.cue only), ISRCs and a catalogue number, 63:35 in all so that
# times past the first hour show.
#
#   make-disc-image.sh [--toc] [DIR]     DIR defaults to this script's folder
set -euo pipefail

kind=cue
if [ "${1:-}" = "--toc" ]; then
  kind=toc
  shift
fi
dir=${1:-$(dirname "$0")}
mkdir -p "$dir"

frames_per_minute=$((60 * 75))
bytes_per_frame=2352
total_frames=$((63 * frames_per_minute + 35 * 75))
rm -f "$dir/tour.bin"
truncate -s $((total_frames * bytes_per_frame)) "$dir/tour.bin"

if [ "$kind" = cue ]; then
  cat >"$dir/tour.cue" <<'CUE'
CATALOG 1234567890128
FILE "@BIN@" BINARY
  TRACK 01 AUDIO
    ISRC ZZMMP9200001
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    FLAGS PRE
    INDEX 00 04:33:00
    INDEX 01 04:35:00
  TRACK 03 AUDIO
    FLAGS DCP
    ISRC ZZMMP9200003
    INDEX 01 10:45:00
  TRACK 04 AUDIO
    INDEX 01 22:45:00
  TRACK 05 AUDIO
    FLAGS 4CH
    INDEX 01 48:05:00
  TRACK 06 MODE1/2352
    INDEX 01 61:35:00
CUE
  echo "$dir/tour.cue"
else
  # libcdio places each track of a cdrdao file at its offset in the data
  # file, so all tracks share one file at consecutive offsets. Its reader
  # misplaces data tracks given this way, so this image is audio only; and it
  # opens the data file from the current folder, so the path is absolute.
  bin=$(cd "$dir" && pwd)/tour.bin
  sed "s|@BIN@|$bin|" >"$dir/tour.toc" <<'TOC'
CD_DA
CATALOG "1234567890128"
TRACK AUDIO
ISRC "ZZMMP9200001"
FILE "@BIN@" 0 04:35:00
TRACK AUDIO
PRE_EMPHASIS
FILE "@BIN@" 04:35:00 06:10:00
TRACK AUDIO
COPY
ISRC "ZZMMP9200003"
FILE "@BIN@" 10:45:00 12:00:00
TRACK AUDIO
FILE "@BIN@" 22:45:00 25:20:00
TRACK AUDIO
FOUR_CHANNEL_AUDIO
FILE "@BIN@" 48:05:00 15:30:00
TOC
  echo "$dir/tour.toc"
fi
