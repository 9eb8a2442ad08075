#!/usr/bin/env bash
# Makes the example disc image: a cue sheet with one WAVE file per track, as
# rippers write them (the gap before track 2 appended to track 1's file), or
# with --toc a cdrdao .toc over the same files. Five audio tracks and a data
# track, ISRCs and a catalogue number, 63:35 in all so that times past the
# first hour show. The files are sparse silence: no disk space to speak of.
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

bytes_per_frame=2352
frames() { # MM SS: CD frames
  echo $(((10#$1 * 60 + 10#$2) * 75))
}
le32() {
  printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))"
  printf "\\x$(printf %02x $(($1 >> 16 & 255)))\\x$(printf %02x $(($1 >> 24 & 255)))"
}
le16() {
  printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))"
}
wave() { # FILE FRAMES: 44100 Hz 16-bit stereo silence
  local size=$(($2 * bytes_per_frame))
  {
    printf RIFF
    le32 $((size + 36))
    printf 'WAVEfmt '
    le32 16
    le16 1
    le16 2
    le32 44100
    le32 176400
    le16 4
    le16 16
    printf data
    le32 "$size"
  } >"$1"
  truncate -s $((44 + size)) "$1"
}

wave "$dir/tour-01.wav" "$(frames 4 35)"
wave "$dir/tour-02.wav" "$(frames 6 10)"
wave "$dir/tour-03.wav" "$(frames 12 0)"
wave "$dir/tour-04.wav" "$(frames 25 20)"
wave "$dir/tour-05.wav" "$(frames 13 30)"
rm -f "$dir/tour-06.bin"
truncate -s $(($(frames 2 0) * bytes_per_frame)) "$dir/tour-06.bin"

if [ "$kind" = cue ]; then
  cat >"$dir/tour.cue" <<'CUE'
REM Made by make-disc-image.sh: one file per track, gaps appended
CATALOG 1234567890128
PERFORMER "The Examples"
TITLE "A Tour"
SONGWRITER "Anonymous"
FILE "tour-01.wav" WAVE
  TRACK 01 AUDIO
    ISRC ZZMMP9200001
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    FLAGS PRE
    INDEX 00 04:33:00
FILE "tour-02.wav" WAVE
    INDEX 01 00:00:00
  TRACK 03 AUDIO
    FLAGS DCP
    ISRC ZZMMP9200003
FILE "tour-03.wav" WAVE
    INDEX 01 00:00:00
  TRACK 04 AUDIO
FILE "tour-04.wav" WAVE
    INDEX 01 00:00:00
  TRACK 05 AUDIO
    FLAGS 4CH
FILE "tour-05.wav" WAVE
    INDEX 01 00:00:00
FILE "tour-06.bin" BINARY
  TRACK 06 MODE1/2352
    INDEX 01 00:00:00
CUE
  echo "$dir/tour.cue"
else
  cat >"$dir/tour.toc" <<'TOC'
// Made by make-disc-image.sh: the same disc as tour.cue, in cdrdao's words
CD_ROM
CATALOG "1234567890128"
CD_TEXT {
  LANGUAGE_MAP { 0 : EN }
  LANGUAGE 0 { TITLE "A Tour" PERFORMER "The Examples" SONGWRITER "Anonymous" }
}
TRACK AUDIO
ISRC "ZZMMP9200001"
FILE "tour-01.wav" 0 04:33:00
TRACK AUDIO
PRE_EMPHASIS
FILE "tour-01.wav" 04:33:00 00:02:00
START 00:02:00
FILE "tour-02.wav" 0
TRACK AUDIO
COPY
ISRC "ZZMMP9200003"
FILE "tour-03.wav" 0
TRACK AUDIO
FILE "tour-04.wav" 0
TRACK AUDIO
FOUR_CHANNEL_AUDIO
FILE "tour-05.wav" 0
TRACK MODE1_RAW
DATAFILE "tour-06.bin"
TOC
  echo "$dir/tour.toc"
fi
