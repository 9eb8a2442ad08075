# The files the platform's scripts open: a MIDI file, a short movie, and a
# folder of sound files named in another case than scripts write them.
set -euo pipefail
dir=$1
bash "$(dirname "$0")/../../../examples/make-midi.sh" "$dir"
ffmpeg -v error -f lavfi -i testsrc=size=32x24:rate=10:duration=1 \
  -f lavfi -i sine=frequency=440:duration=1 -c:v mpeg4 -c:a pcm_s16le -shortest "$dir/clip.avi"
mkdir -p "$dir/os2/c/MMOS2/Sounds" "$dir/os2/d/twice"
cp "$dir/tour-01.wav" "$dir/os2/c/MMOS2/Sounds/BigBen.wav"
cp "$dir/tour-02.wav" "$dir/os2/d/twice/a.wav"
cp "$dir/tour-02.wav" "$dir/os2/d/twice/A.wav"
cp "$dir/tour-03.wav" "$dir/os2/back\\slash.wav"
