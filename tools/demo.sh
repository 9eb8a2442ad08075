#!/usr/bin/env bash
# Builds the programs and runs them on the bundled example: a disc image made
# here (sparse, no disc space to speak of) and examples/mmpm2.ini, which points
# the host libmdm at it.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
bash examples/make-disc-image.sh >/dev/null
bash examples/make-sound.sh >/dev/null
bash examples/make-midi.sh >/dev/null
export MMPM2_INI=$PWD/examples/mmpm2.ini

echo "== lurvo examples/tour.mci (the disc image plays to ALSA's null PCM: heard by no one)"
build/bin/lurvo examples/tour.mci
echo "== trakkel"
build/bin/trakkel
echo
echo "== quillop"
build/bin/quillop
echo
echo "== fendrik (the formats libsndfile reads on this machine)"
build/bin/fendrik
echo
echo
echo "== fendrik wave"
build/bin/fendrik wave
echo
echo
echo "== lurvo examples/sound.mci (played to ALSA's null PCM: heard by no one)"
MMPM2_INI=$PWD/examples/sound.ini build/bin/lurvo examples/sound.mci
echo "== lurvo examples/midi.mci (a MIDI file made just now, through FluidSynth to ALSA's null PCM)"
MMPM2_INI=$PWD/examples/midi.ini build/bin/lurvo examples/midi.mci
echo "To hear them: set output = default in examples/sound.ini, examples/midi.ini and"
echo "examples/mmpm2.ini (or an ALSA PCM such as hw:0) and run"
echo "MMPM2_INI=examples/sound.ini build/bin/lurvo examples/sound.mci, likewise midi.ini"
echo "with examples/midi.mci, or MMPM2_INI=examples/mmpm2.ini build/bin/lurvo examples/tour.mci"
