#!/usr/bin/env bash
# Builds the programs and runs them on the bundled examples: a disc image made
# here (sparse silence, no disc space to speak of), examples/mmpm2.ini, which
# points the host libmdm at it, and a short chime. The build leaves out the
# tests and has a folder of its own, build-demo/, so that the test command's
# build/ stays as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-demo
steps=9
step=0
progress() {
  step=$((step + 1))
  printf '[%d/%d] %s\n' "$step" "$steps" "$1"
}

progress "configuring the build in $build/ (without the tests)"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMMPM_TESTS=OFF >/dev/null
progress "building the programs, the two libraries and their drivers ($(nproc) jobs; a few minutes)"
cmake --build "$build" -j"$(nproc)" >/dev/null
progress "making the example disc image, the chime and the MIDI file"
bash examples/make-disc-image.sh >/dev/null
bash examples/make-sound.sh >/dev/null
bash examples/make-midi.sh >/dev/null
export MMPM2_INI=$PWD/examples/mmpm2.ini

progress "lurvo examples/tour.mci: the CD audio device on the disc image (played to ALSA's null PCM)"
"$build/bin/lurvo" examples/tour.mci
progress "trakkel: the disc image's table of contents"
"$build/bin/trakkel"
echo
progress "quillop: the system values"
"$build/bin/quillop"
echo
progress "fendrik: the kinds of file the devices open; then fendrik wave"
"$build/bin/fendrik"
echo
echo
"$build/bin/fendrik" wave
echo
echo
progress "lurvo examples/sound.mci: the chime (played to ALSA's null PCM: heard by no one)"
MMPM2_INI=$PWD/examples/sound.ini "$build/bin/lurvo" examples/sound.mci
progress "lurvo examples/midi.mci: a MIDI file made just now, through FluidSynth to ALSA's null PCM"
MMPM2_INI=$PWD/examples/midi.ini "$build/bin/lurvo" examples/midi.mci
echo "To hear the chime, three seconds of a falling chord, on your sound card:"
echo "  MMPM2_OUTPUT=default MMPM2_INI=examples/sound.ini $build/bin/lurvo examples/sound.mci"
echo "(the disc image is silence; MMPM2_OUTPUT takes any ALSA PCM, such as hw:0;"
echo "likewise examples/midi.ini with examples/midi.mci)"
