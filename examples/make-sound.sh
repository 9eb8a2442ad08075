#!/usr/bin/env bash
# Makes the example sound: chime.flac, three seconds of a falling chord,
# 44.1 kHz stereo, small enough to make anywhere (sox).
#
#   make-sound.sh [DIR]     DIR defaults to this script's folder
set -euo pipefail
dir=${1:-$(dirname "$0")}
mkdir -p "$dir"
sox -n -r 44100 -c 2 -b 16 "$dir/chime.flac" synth 3 pluck C5 pluck E5 pluck G5 \
  fade 0 3 2.5 remix 1,2 1,3 vol 0.6
