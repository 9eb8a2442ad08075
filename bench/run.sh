#!/usr/bin/env bash
# Builds a Release tree, makes the inputs and runs every benchmark, printing
# each result as a ratio against baselines measured in the same run.
#   bench/run.sh            the full run (a few minutes)
#   bench/run.sh --smoke    tiny inputs, one run each: only checks it all works
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
smoke=0
[ "${1:-}" = "--smoke" ] && smoke=1
tree=$root/build-bench
out=${BENCH_OUT:-$root/bench/out}
[ $smoke = 1 ] && { tree=$root/build-bench-smoke; out=$(mktemp -d); trap 'rm -rf "$out"' EXIT; }
mkdir -p "$out"

cmake -S "$root" -B "$tree" -DCMAKE_BUILD_TYPE=Release -DMMPM_TESTS=OFF -DMMPM_BENCH=ON >/dev/null
cmake --build "$tree" -j"$(nproc)" >/dev/null
bin=$tree/bin

if [ $smoke = 1 ]; then
  lines=1000 commands=1000 runs=(--runs 2)
else
  lines=2000000 commands=1000000 runs=(--warmup 2 --min-runs 10)
fi

# --- inputs ---------------------------------------------------------------
# Comment lines only (nothing is sent), and mixed lengths 0-127 with LF and
# CR LF line ends.
mawk -v n=$lines 'BEGIN { for (i = 0; i < n; i++) print "# comment line " i }' > "$out/comments.mci"
mawk -v n=$lines 'BEGIN {
  srand(7); pad = "#"; for (i = 0; i < 127; i++) pad = pad substr("abcdefghijklmnopqrstuvwxyz ", i % 27 + 1, 1)
  for (i = 0; i < n; i++) {
    len = int(rand() * 128); line = substr(pad, 1, len); if (len == 0) line = "#"
    printf "%s%s\n", line, (i % 2 ? "\r" : "")
  }
}' > "$out/mixed.mci"
mawk 'BEGIN { for (i = 0; i < 1000; i++) print "# comment line " i }' > "$out/small.mci"
: > "$out/empty.mci"
echo '# a comment: nothing is opened' > "$out/comment.mci"
printf 'open cdaudio alias cd wait\n' > "$out/open.mci"
mawk -v n=$commands 'BEGIN { for (i = 0; i < n; i++) print "status cd mode" }' > "$out/commands.mci"
printf 'default mciSendString 0 reply="stopped"\n' > "$out/double.scenario"
# The host libmdm over the example disc image: open, msf, then status queries.
bash "$root/examples/make-disc-image.sh" "$out/disc" >/dev/null
printf '[cdaudio]\ndevice = tour.cue\n' > "$out/disc/mmpm2.ini"
mawk -v n=$commands 'BEGIN {
  print "open cdaudio alias cd wait"; print "set cd time format msf"
  for (i = 2; i < n; i++) print (i % 2 ? "status cd position track 2" : "status cd mode")
}' > "$out/host-commands.mci"

# Sound: stereo CD audio as WAV and FLAC, played to ALSA's null PCM, which
# takes samples as fast as they come: what is measured is the CPU each player
# spends. A long play less a short one is what playing costs a minute, apart
# from what starting the program costs, which the start-up rows measure; the
# whole run of a one-minute play is shown beside it.
seconds=60 long=600 short=1; [ $smoke = 1 ] && seconds=2 long=3 short=1
for length in $short $seconds $long; do
  sox -n -r 44100 -c 2 -b 16 "$out/sound-$length.wav" synth $length pinknoise vol 0.5
  sox "$out/sound-$length.wav" "$out/sound-$length.flac"
  # 24-bit sound, played at its own depth.
  sox -n -r 44100 -c 2 -b 24 -t flac "$out/sound-$length.flac24" synth $length pinknoise vol 0.5
  for kind in wav flac flac24; do
    printf 'open %s type waveaudio alias s wait\nplay s wait\nclose s\n' "$out/sound-$length.$kind" \
      > "$out/play-$length-$kind.mci"
  done
done
printf '[audio]\noutput = null\n' > "$out/sound.ini"
# The same without the play: what start-up and open cost.
printf 'open %s type waveaudio alias s wait\nclose s\n' "$out/sound-$seconds.wav" > "$out/open-wav.mci"

# --- helpers --------------------------------------------------------------
# median CSV ROW: the median time in seconds of row ROW (1 = first command).
median() { mawk -F, -v row="$2" 'NR == row + 1 { print $4 }' "$1"; }
ratio() { mawk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
bench() {  # bench NAME OUTPUT-MODE COMMAND...
  local name=$1 mode=$2; shift 2
  hyperfine -N "${runs[@]}" --style none --output="$mode" --export-csv "$out/$name.csv" "$@" >/dev/null 2>&1 ||
    hyperfine "${runs[@]}" --style none --output="$mode" --export-csv "$out/$name.csv" "$@" >/dev/null
}
# A benchmark of a failing run measures the failure: every command must run clean first.
clean() {
  local errors
  errors=$("$@" 2>&1 >/dev/null) || { echo "bench: $* failed" >&2; exit 1; }
  [ -z "$errors" ] || { echo "bench: $* wrote errors: ${errors:0:200}" >&2; exit 1; }
}
row() { printf '  %-58s %s\n' "$1" "$2"; }

echo "lurvo echo path ($lines lines; median ratios, lower is better)"
for script in comments mixed; do
  for mode in file null; do
    target=null; [ $mode = file ] && target=$out/echo.out
    bench "echo-$script-$mode" "$target" "cat $out/$script.mci" "$bin/lurvo $out/$script.mci" \
      "mawk '{ printf \"%3d: [%s]\\n\", NR, \$0 }' $out/$script.mci"
    csv=$out/echo-$script-$mode.csv
    cat_t=$(median "$csv" 1) lurvo_t=$(median "$csv" 2) mawk_t=$(median "$csv" 3)
    row "$script, to $mode: lurvo / cat" "$(ratio "$lurvo_t" "$cat_t")x"
    row "$script, to $mode: mawk / lurvo" "$(ratio "$mawk_t" "$lurvo_t")x"
  done
  bench "echo-$script-pipe" null "sh -c 'cat $out/$script.mci | cat'" \
    "sh -c '$bin/lurvo $out/$script.mci | cat'"
  csv=$out/echo-$script-pipe.csv
  row "$script, through a pipe: lurvo | cat / cat | cat" "$(ratio "$(median "$csv" 2)" "$(median "$csv" 1)")x"
done

echo "lurvo command path ($commands commands)"
clean env LD_LIBRARY_PATH=$tree/doubles MDM_DOUBLE_SCENARIO=$out/double.scenario "$bin/lurvo" "$out/commands.mci"
clean env MMPM2_INI=$out/disc/mmpm2.ini "$bin/lurvo" "$out/host-commands.mci"
bench command-double null \
  "env LD_LIBRARY_PATH=$tree/doubles MDM_DOUBLE_SCENARIO=$out/double.scenario $bin/lurvo $out/commands.mci"
bench command-host null "env MMPM2_INI=$out/disc/mmpm2.ini $bin/lurvo $out/host-commands.mci"
double_t=$(median "$out/command-double.csv" 1)
host_t=$(median "$out/command-host.csv" 1)
per_second() { mawk -v n=$commands -v t="$1" 'BEGIN { printf "%.0f", n / t }'; }
row "against the double: commands per second" "$(per_second "$double_t")"
row "against the host libmdm (disc image): commands per second" "$(per_second "$host_t")"
row "host / double" "$(ratio "$host_t" "$double_t")x"

# The REXX package: a script's loop of 10 000 mciRxSendString against the same
# lines through lurvo, both on the host libmdm over the disc image, start-up
# and open included. Beside it the floor that Regina and libmdm set with no
# work of the package's: the loop calling mciRxGetDeviceID instead, which
# sends no command, plus what lurvo's 10 000 commands cost it (its run less a
# run of the open alone). The floor of the call itself adds what any such
# function cannot skip: REXXFLOOR's rxFloorSet takes the same four arguments
# and sets the variable once through the pool, sending nothing.
echo "REXX package (10 000 calls against lurvo's 10 000 lines; median ratios, lower is better)"
rexx_loop() {  # rexx_loop FILE CALL RESULT
  printf '%s\n' "call RxFuncAdd 'mciRxInit', 'MCIAPI', 'mciRxInit'" "call mciRxInit" \
    "call mciRxSendString 'open cdaudio alias a wait', 'r', 0, 0" "do 10000" "  rc = $2" "end" \
    "if rc <> $3 then exit 1" >"$1"
}
rexx_loop "$out/rexx-send.rexx" "mciRxSendString('status a mode', 'r', 0, 0)" 0
rexx_loop "$out/rexx-id.rexx" "mciRxGetDeviceID('a')" 1
rexx_loop "$out/rexx-set.rexx" "rxFloorSet('status a mode', 'r', 0, 0)" 0
sed -i "2a call RxFuncAdd 'rxFloorSet', 'REXXFLOOR', 'rxFloorSet'" "$out/rexx-set.rexx"
mawk 'BEGIN { print "open cdaudio alias a wait"; for (i = 0; i < 10000; i++) print "status a mode" }' \
  >"$out/rexx-lines.mci"
printf 'open cdaudio alias a wait\n' >"$out/rexx-open.mci"
rexx_env="env MMPM2_INI=$out/disc/mmpm2.ini LD_LIBRARY_PATH=$tree/lib:$tree/bench"
for script in rexx-send rexx-id rexx-set; do clean $rexx_env regina "$out/$script.rexx"; done
bench rexx null "$rexx_env $bin/lurvo $out/rexx-lines.mci" "$rexx_env regina $out/rexx-send.rexx" \
  "$rexx_env regina $out/rexx-id.rexx" "$rexx_env $bin/lurvo $out/rexx-open.mci" \
  "$rexx_env regina $out/rexx-set.rexx"
csv=$out/rexx.csv
lurvo_t=$(median "$csv" 1)
row "mciRxSendString('status a mode') loop, regina / lurvo" "$(ratio "$(median "$csv" 2)" "$lurvo_t")x (goal 1.5x)"
floor_t=$(mawk -v id="$(median "$csv" 3)" -v all="$lurvo_t" -v open="$(median "$csv" 4)" \
  'BEGIN { print id + all - open }')
row "floor: Regina's calls and libmdm's commands alone / lurvo" "$(ratio "$floor_t" "$lurvo_t")x"
set_t=$(mawk -v set="$(median "$csv" 5)" -v all="$lurvo_t" -v open="$(median "$csv" 4)" \
  'BEGIN { print set + all - open }')
row "floor with the call's arguments and variable set / lurvo" "$(ratio "$set_t" "$lurvo_t")x"
# What the package itself adds: the loop against that floor.
row "the loop / the floor with the call's arguments and variable set" \
  "$(ratio "$(median "$csv" 2)" "$set_t")x"
# The same in CPU time (mean user + system), which a loaded machine moves less.
rexx_cpu() { mawk -F, -v row="$1" 'NR == row + 1 { print $5 + $6 }' "$csv"; }
row "in CPU time: the loop, regina / lurvo" "$(ratio "$(rexx_cpu 2)" "$(rexx_cpu 1)")x"
row "in CPU time: the floor / lurvo" "$(ratio "$(mawk -v id="$(rexx_cpu 3)" -v all="$(rexx_cpu 1)" \
  -v open="$(rexx_cpu 4)" 'BEGIN { print id + all - open }')" "$(rexx_cpu 1)")x"
row "in CPU time: the floor with the variable set / lurvo" "$(ratio "$(mawk -v set="$(rexx_cpu 5)" \
  -v all="$(rexx_cpu 1)" -v open="$(rexx_cpu 4)" 'BEGIN { print set + all - open }')" "$(rexx_cpu 1)")x"

echo "host libmdm interpreter in-process (ns per command)"
min_time=0.5; [ $smoke = 1 ] && min_time=0.01
MMPM2_INI=$out/disc/mmpm2.ini "$tree/bench/mdm_interpreter_bench" --benchmark_min_time=$min_time \
  --benchmark_filter='^command' --benchmark_format=csv 2>/dev/null >"$out/interpreter.csv"
# Each in a process of its own, so that neither finds the other's device.
for which in loadIntoOpenDevice openAndClose; do
  MMPM2_INI=$out/disc/mmpm2.ini "$tree/bench/mdm_interpreter_bench" --benchmark_min_time=$min_time \
    --benchmark_filter="^$which\$" --benchmark_format=csv 2>/dev/null | tail -n 1 >>"$out/interpreter.csv"
done
mawk -F, '/^"command\// { name = $1; gsub(/"|command\//, "", name); printf "  %-58s %.0f ns (%.2f M/s)\n", name, $4, 1000 / $4 }' \
  "$out/interpreter.csv"
# load into an open device against an open of the same file and its close:
# both open the file and end a device.
load_ns=$(mawk -F, '/^"loadIntoOpenDevice"/ { print $4 }' "$out/interpreter.csv")
open_ns=$(mawk -F, '/^"openAndClose"/ { print $4 }' "$out/interpreter.csv")
row "load into an open device / open + close of the same file" "$(ratio "$load_ns" "$open_ns")x (goal 1.05x)"

echo "sound: CPU time (user + system) to play to ALSA's null PCM (ratios, lower is better)"
cpu() { mawk -F, -v row="$2" 'NR == row + 1 { print $5 + $6 }' "$1"; }
# CPU a minute of play costs: (long run - short run) scaled to 60 s.
per_minute() { mawk -v a="$1" -v b="$2" -v s=$((long - short)) 'BEGIN { print (a - b) * 60 / s }'; }
# Exported rather than set through env(1), which would be timed with lurvo.
export MMPM2_INI=$out/sound.ini
for length in $short $seconds $long; do
  clean "$bin/lurvo" "$out/play-$length-wav.mci"
  clean "$bin/lurvo" "$out/play-$length-flac.mci"
  clean "$bin/lurvo" "$out/play-$length-flac24.mci"
done
bench play-wav null "aplay -q -D null $out/sound-$long.wav" "aplay -q -D null $out/sound-$short.wav" \
  "$bin/lurvo $out/play-$long-wav.mci" "$bin/lurvo $out/play-$short-wav.mci" \
  "aplay -q -D null $out/sound-$seconds.wav" "$bin/lurvo $out/play-$seconds-wav.mci" \
  "$bin/lurvo $out/open-wav.mci"
bench play-flac null "sox -q $out/sound-$long.flac -t alsa null" \
  "sox -q $out/sound-$short.flac -t alsa null" \
  "$bin/lurvo $out/play-$long-flac.mci" "$bin/lurvo $out/play-$short-flac.mci"
bench play-flac24 null "sox -q -t flac $out/sound-$long.flac24 -t alsa null" \
  "sox -q -t flac $out/sound-$short.flac24 -t alsa null" \
  "$bin/lurvo $out/play-$long-flac24.mci" "$bin/lurvo $out/play-$short-flac24.mci"
unset MMPM2_INI
for kind in wav flac flac24; do
  csv=$out/play-$kind.csv peer=aplay label=${kind^^} goal=
  [ $kind != wav ] && peer=sox
  [ $kind = flac24 ] && label="24-bit FLAC" goal=" (goal 1.0x)"
  ratio_row=$(ratio "$(per_minute "$(cpu "$csv" 3)" "$(cpu "$csv" 4)")" \
    "$(per_minute "$(cpu "$csv" 1)" "$(cpu "$csv" 2)")")
  row "$label: a minute of play, lurvo (waveaudio) / $peer" "${ratio_row}x$goal"
done
aplay_cpu=$(cpu "$out/play-wav.csv" 5) lurvo_cpu=$(cpu "$out/play-wav.csv" 6) open_cpu=$(cpu "$out/play-wav.csv" 7)
row "WAV: a whole one-minute run with start-up, lurvo / aplay" "$(ratio "$lurvo_cpu" "$aplay_cpu")x"
row "WAV: of that, lurvo's start-up and open / aplay" "$(ratio "$open_cpu" "$aplay_cpu")x"
# What only FFmpeg reads: ten minutes of AAC and of Opus played to ALSA's
# null PCM, against ffmpeg's own decode of the file to nothing. Whole runs,
# start-up, the open's length count and FFmpeg's loading included.
export MMPM2_INI=$out/sound.ini
for kind in m4a opus; do
  codec=(-c:a aac -b:a 128k); [ $kind = opus ] && codec=(-c:a libopus -b:a 96k)
  ffmpeg -nostdin -v error -y -i "$out/sound-$long.wav" "${codec[@]}" "$out/sound-$long.$kind"
  printf 'open %s alias s wait\nplay s wait\nclose s\n' "$out/sound-$long.$kind" \
    > "$out/play-$long-$kind.mci"
  clean "$bin/lurvo" "$out/play-$long-$kind.mci"
  bench "play-$kind" null "ffmpeg -nostdin -v error -i $out/sound-$long.$kind -f null -" \
    "$bin/lurvo $out/play-$long-$kind.mci"
done
unset MMPM2_INI
for kind in m4a opus; do
  label=AAC; [ $kind = opus ] && label=Opus
  csv=$out/play-$kind.csv
  row "$label: $long s of play, lurvo / ffmpeg -i F -f null -" \
    "$(ratio "$(cpu "$csv" 2)" "$(cpu "$csv" 1)")x (goal 1.0x)"
done
# mdmctl play of the one-minute WAV: its goal is aplay's run plus what a C++
# program costs to start. Its progress line on a terminal (a pty from
# script(1)) against the same run with standard error elsewhere, which shows
# none; and off a terminal, against the same play sent as two bare command
# strings, with no progress machinery at all.
export MMPM2_INI=$out/sound.ini
clean "$bin/mdmctl" play "$out/sound-$seconds.wav"
bench mdmctl-play null "aplay -q -D null $out/sound-$seconds.wav" "$tree/bench/hello_cpp" \
  "$bin/mdmctl play $out/sound-$seconds.wav" \
  "$bin/mdmctl send 'open $out/sound-$seconds.wav alias s wait' 'play s wait'" \
  "script -qec '$bin/mdmctl play $out/sound-$seconds.wav' /dev/null" \
  "script -qec '$bin/mdmctl play $out/sound-$seconds.wav 2>/dev/null' /dev/null"
unset MMPM2_INI
csv=$out/mdmctl-play.csv
row "WAV: a one-minute run, mdmctl play / (aplay + C++ start-up)" \
  "$(ratio "$(cpu "$csv" 3)" "$(mawk -v a="$(cpu "$csv" 1)" -v b="$(cpu "$csv" 2)" 'BEGIN { print a + b }')")x (goal 1.10x)"
row "WAV: mdmctl play off a terminal / the same play sent" "$(ratio "$(cpu "$csv" 3)" "$(cpu "$csv" 4)")x (goal 1.01x)"
row "WAV: mdmctl play on a pty, progress line / none" "$(ratio "$(cpu "$csv" 5)" "$(cpu "$csv" 6)")x (goal 1.01x)"
# A CD: the same disc as a BIN/CUE image, and as a drive read digitally
# (paranoia over libcdio's image driver, the tests' stand-in for a drive);
# paranoia reads every sector with overlap and checks it against the next
# read, which is what the drive costs beyond the image. The drive read with
# no checks (libcdio's own read) shows the two apart: what the stand-in costs
# before paranoia, and what paranoia's checks cost on top of it.
for length in $short $long; do
  sox "$out/sound-$length.wav" -t raw -e signed -b 16 -L "$out/cd-$length.bin"
  printf 'FILE "cd-%s.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n' $length > "$out/cd-$length.cue"
  clean "$tree/bench/cd_play" image "$out/cd-$length.cue"
  clean "$tree/bench/cd_play" drive "$out/cd-$length.cue"
  clean "$tree/bench/cd_play" raw "$out/cd-$length.cue"
done
bench cd-play null "$tree/bench/cd_play image $out/cd-$long.cue" "$tree/bench/cd_play image $out/cd-$short.cue" \
  "$tree/bench/cd_play drive $out/cd-$long.cue" "$tree/bench/cd_play drive $out/cd-$short.cue" \
  "$tree/bench/cd_play raw $out/cd-$long.cue" "$tree/bench/cd_play raw $out/cd-$short.cue"
csv=$out/cd-play.csv
image_minute=$(per_minute "$(cpu "$csv" 1)" "$(cpu "$csv" 2)")
drive_minute=$(per_minute "$(cpu "$csv" 3)" "$(cpu "$csv" 4)")
raw_minute=$(per_minute "$(cpu "$csv" 5)" "$(cpu "$csv" 6)")
row "CD: a minute of play, drive read digitally (stand-in) / image" "$(ratio "$drive_minute" "$image_minute")x (goal 1.5x)"
row "CD: of that, the stand-in read with no checks / image" "$(ratio "$raw_minute" "$image_minute")x"
row "CD: of that, paranoia's checks: drive / the same read with no checks" "$(ratio "$drive_minute" "$raw_minute")x"
# The same drive read by cd-paranoia to /dev/null, interleaved: the goal is
# its CPU. The floor is cd-paranoia's read plus what playing the minute costs
# the player on its own (the image's play), which cd-paranoia does not do.
paranoia_runs=7; [ $smoke = 1 ] && paranoia_runs=1
mapfile -t paranoia_us < <("$tree/bench/cpu_time" $paranoia_runs \
  "$tree/bench/cd_play drive $out/cd-$long.cue" "$tree/bench/cd_play drive $out/cd-$short.cue" \
  "cd-paranoia -q -d $out/cd-$long.cue -r -- 1- /dev/null" \
  "cd-paranoia -q -d $out/cd-$short.cue -r -- 1- /dev/null" \
  "$tree/bench/cd_play image $out/cd-$long.cue" "$tree/bench/cd_play image $out/cd-$short.cue")
ours_minute=$(per_minute "${paranoia_us[0]}" "${paranoia_us[1]}")
paranoia_minute=$(per_minute "${paranoia_us[2]}" "${paranoia_us[3]}")
player_minute=$(per_minute "${paranoia_us[4]}" "${paranoia_us[5]}")
row "CD: a minute read digitally (stand-in), cd_play drive / cd-paranoia" \
  "$(ratio "$ours_minute" "$paranoia_minute")x (goal 1.0x)"
row "CD: the same / (cd-paranoia + the player's own minute: the floor)" \
  "$(ratio "$ours_minute" "$(mawk -v a="$paranoia_minute" -v b="$player_minute" 'BEGIN { print a + b }')")x"
latency_runs=200; [ $smoke = 1 ] && latency_runs=5
read -r median worst < <("$tree/bench/play_latency" null $latency_runs)
row "play to first block handed to ALSA: median / 5 ms goal" "$(ratio "$median" 5000)x ($median us)"
row "play to first block handed to ALSA: worst / 5 ms goal" "$(ratio "$worst" 5000)x ($worst us)"

echo "MIDI: CPU time (user + system) of a whole run, and play latency (ratios, lower is better)"
# Three minutes of a four-part piece, played by the sequencer to ALSA's null
# PCM, against FluidSynth's own renderer writing the same to /dev/null; both
# render the last notes' release and the silence FluidSynth ends a song with.
midi_seconds=180; [ $smoke = 1 ] && midi_seconds=3
sf2=/usr/share/sounds/sf2/TimGM6mb.sf2
"$tree/bench/make_midi" "$out/song.mid" $midi_seconds
printf '[audio]\noutput = null\n[sequencer]\nsoundfont = %s\n' "$sf2" > "$out/midi.ini"
printf 'open %s type sequencer alias m wait\nplay m wait\nclose m\n' "$out/song.mid" > "$out/play-midi.mci"
export MMPM2_INI=$out/midi.ini
clean "$bin/lurvo" "$out/play-midi.mci"
# Interleaved medians: the two differ by a few per cent, less than a busy
# machine drifts between one command's runs and the other's.
midi_runs=7; [ $smoke = 1 ] && midi_runs=1
mapfile -t midi_us < <("$tree/bench/cpu_time" $midi_runs \
  "fluidsynth -ni -F /dev/null -r 44100 $sf2 $out/song.mid" "$bin/lurvo $out/play-midi.mci")
unset MMPM2_INI
row "$midi_seconds s of MIDI: lurvo (sequencer) / fluidsynth -F /dev/null" \
  "$(ratio "${midi_us[1]}" "${midi_us[0]}")x (goal 1.0x)"
# A big file, taken whole: 17 MB of 5.8 million controller changes in one
# second of song, read, sent and rendered, against FluidSynth's renderer.
big_events=5800000 big_runs=3; [ $smoke = 1 ] && big_events=100000 big_runs=1
"$tree/bench/make_midi" "$out/big.mid" 1 $big_events
printf 'open %s type sequencer alias m wait\nplay m wait\nclose m\n' "$out/big.mid" > "$out/play-big.mci"
export MMPM2_INI=$out/midi.ini
clean "$bin/lurvo" "$out/play-big.mci"
mapfile -t big_us < <("$tree/bench/cpu_time" $big_runs \
  "fluidsynth -ni -F /dev/null -r 44100 $sf2 $out/big.mid" "$bin/lurvo $out/play-big.mci")
unset MMPM2_INI
big_mb=$(mawk -v b="$(stat -c %s "$out/big.mid")" 'BEGIN { printf "%.1f", b / 1e6 }')
row "MIDI of $big_events events ($big_mb MB): lurvo / fluidsynth -F /dev/null" \
  "$(ratio "${big_us[1]}" "${big_us[0]}")x (${big_us[1]} / ${big_us[0]} us)"
read -r median worst load < <("$tree/bench/sequencer_latency" "$sf2" "$out/song.mid" null $latency_runs)
row "MIDI play (chased) to first block to ALSA: median / 5 ms goal" "$(ratio "$median" 5000)x ($median us)"
row "MIDI play (chased) to first block to ALSA: worst / 5 ms goal" "$(ratio "$worst" 5000)x ($worst us)"
row "soundfont load, once per process (TimGM6mb) / 5 ms" "$(ratio "$load" 5000)x ($load us)"

echo "movies: CPU time (user + system) of a whole run, first frame and timing (ratios, lower is better)"
# An H.264 + AAC movie played with [video] output = none and its sound to
# ALSA's null PCM, against ffmpeg decoding the same to its null muxer.
movie_seconds=60 movie_size=640x360; [ $smoke = 1 ] && movie_seconds=2 movie_size=160x90
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc=size=$movie_size:rate=25:duration=$movie_seconds" \
  -f lavfi -i "sine=duration=$movie_seconds" -c:v libx264 -c:a aac "$out/movie.mp4"
printf '[audio]\noutput = null\n[video]\noutput = none\n' > "$out/movie.ini"
printf 'open %s type digitalvideo alias v wait\nplay v wait\nclose v\n' "$out/movie.mp4" > "$out/play-movie.mci"
export MMPM2_INI=$out/movie.ini
clean "$bin/lurvo" "$out/play-movie.mci"
movie_runs=5; [ $smoke = 1 ] && movie_runs=1
mapfile -t movie_us < <("$tree/bench/cpu_time" $movie_runs \
  "ffmpeg -nostdin -v error -i $out/movie.mp4 -f null -" "$bin/lurvo $out/play-movie.mci")
unset MMPM2_INI
row "$movie_seconds s of $movie_size H.264 + AAC: lurvo (digitalvideo) / ffmpeg -f null" \
  "$(ratio "${movie_us[1]}" "${movie_us[0]}")x (goal 1.0x)"
# Play to first frame and the frames' times on the steady clock, over a
# movie of a few seconds played in real time.
timing_seconds=5; [ $smoke = 1 ] && timing_seconds=1
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc=size=$movie_size:rate=25:duration=$timing_seconds" \
  -c:v libx264 "$out/timing.mp4"
first_runs=100; [ $smoke = 1 ] && first_runs=3
read -r first late dropped < <("$tree/bench/movie_latency" "$out/timing.mp4" $first_runs)
row "play to first frame presented: median / 50 ms goal" "$(ratio "$first" 50000)x ($first us)"
row "frame presented against the clock: worst / 1 frame goal" "$(ratio "$late" 1000)x"
row "frames dropped on the whole play (goal 0)" "$dropped"

# A seek and a second's play from 90% into movies of 1 min, 10 min and 2 h,
# against ffmpeg's own seek and a second's decode: MPEG-PS, which has no index
# (a bisection by stamps), and Matroska, which indexes the picture only. The
# long ones are the minute copied over (stream copies), so they are quick to make.
seek_base=60 seek_copies="1 10 120"; [ $smoke = 1 ] && seek_base=20 seek_copies="1 2"
seek_runs=5; [ $smoke = 1 ] && seek_runs=1
for kind in mpg mkv; do
  codecs=(-c:v mpeg2video -b:v 100k -c:a mp2 -b:a 64k)
  [ $kind = mkv ] && codecs=(-c:v libx264 -preset ultrafast -c:a aac -b:a 64k)
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc=size=160x90:rate=25:duration=$seek_base" \
    -f lavfi -i "sine=sample_rate=44100:duration=$seek_base" -ac 2 "${codecs[@]}" "$out/seek-1.$kind"
  for copies in $seek_copies; do
    movie=$out/seek-$copies.$kind
    if [ "$copies" != 1 ]; then
      for _ in $(seq "$copies"); do echo "file 'seek-1.$kind'"; done > "$out/seek.list"
      ffmpeg -nostdin -v error -y -f concat -safe 0 -i "$out/seek.list" -c copy "$movie"
    fi
    at=$((seek_base * copies * 9 / 10))
    printf 'open %s type digitalvideo alias v wait\nplay v from %d to %d wait\nclose v\n' "$movie" \
      $((at * 1000)) $((at * 1000 + 1000)) > "$out/seek.mci"
    export MMPM2_INI=$out/movie.ini
    clean "$bin/lurvo" "$out/seek.mci"
    mapfile -t seek_us < <("$tree/bench/cpu_time" $seek_runs \
      "ffmpeg -nostdin -v error -ss $at -i $movie -t 1 -f null -" "$bin/lurvo $out/seek.mci")
    unset MMPM2_INI
    row "seek to 90% of $((seek_base * copies)) s .$kind, play 1 s: lurvo / ffmpeg -ss" \
      "$(ratio "${seek_us[1]}" "${seek_us[0]}")x (${seek_us[1]} / ${seek_us[0]} us; goal 1.5x)"
  done
done

echo "memory (peak RSS, KiB)"
small_rss=$("$tree/bench/peak_rss" "$bin/lurvo" "$out/small.mci")
big_rss=$("$tree/bench/peak_rss" "$bin/lurvo" "$out/mixed.mci")
row "lurvo, 1000-line script" "$small_rss"
row "lurvo, mixed script of $lines lines" "$big_rss"
row "ratio" "$(ratio "$big_rss" "$small_rss")x"
# A recording from ALSA's null input, which is not paced, so minutes take a
# moment; it is kept in a file, so its length costs no memory.
printf '[audio]\ninput = null\noutput = none\n' > "$out/record.ini"
for ms in 1000 $((long * 1000)); do
  printf 'open new type waveaudio alias r wait\nrecord r to %s wait\nclose r\n' $ms > "$out/record-$ms.mci"
done
short_rec=$(MMPM2_INI=$out/record.ini "$tree/bench/peak_rss" "$bin/lurvo" "$out/record-1000.mci")
long_rec=$(MMPM2_INI=$out/record.ini "$tree/bench/peak_rss" "$bin/lurvo" "$out/record-$((long * 1000)).mci")
row "waveaudio recording of $long s from the null input" "$long_rec"
row "ratio to one of 1 s" "$(ratio "$long_rec" "$short_rec")x"
# Storing a recording where it goes: 5 s put in the recorder's blocks at the
# start of a 15-minute recording against the same at its end. An insert costs
# what it inserts, not a move of what follows; both must be far quicker than
# the 5 s the sound lasts.
echo "recording into a long recording (ratios, lower is better)"
held_minutes=15 added_seconds=5; [ $smoke = 1 ] && held_minutes=1 added_seconds=1
read -r append_us insert_us < <("$tree/bench/record_insert" $held_minutes $added_seconds "${TMPDIR:-/tmp}")
row "${added_seconds} s inserted at the start of ${held_minutes} min / appended at the end" \
  "$(ratio "$insert_us" "$append_us")x (goal 1.0x)"
row "${added_seconds} s inserted at the start: time to store / time it lasts" \
  "$(ratio "$insert_us" $((added_seconds * 1000000)))x"

# The look at a library loaded on demand (its file and those it needs, so
# that a cut one is refused) against the dlopen it comes before. Medians of
# fresh processes: each pays it once.
echo "libraries loaded on demand: the look before the load (median ratios, lower is better)"
look_runs=9; [ $smoke = 1 ] && look_runs=1
for soname in libasound.so.2 libsndfile.so.1 libfluidsynth.so.3; do
  for _ in $(seq $look_runs); do "$tree/bench/library_look" $soname; done |
    sort -n -k1,1 | mawk -v n=$look_runs 'NR == int((n + 1) / 2) { print $1 }' > "$out/look.txt"
  for _ in $(seq $look_runs); do "$tree/bench/library_look" $soname; done |
    sort -n -k2,2 | mawk -v n=$look_runs 'NR == int((n + 1) / 2) { print $2 }' > "$out/load.txt"
  row "$soname: look / dlopen" "$(ratio "$(cat "$out/look.txt")" "$(cat "$out/load.txt")")x"
done

echo "start-up (median ratios against /bin/true)"
export MMPM2_INI=$out/disc/mmpm2.ini
clean "$bin/lurvo" "$out/open.mci"
bench startup null /bin/true "$tree/bench/hello_cpp" "$bin/lurvo $out/empty.mci" "$bin/trakkel" \
  "$bin/quillop" "$bin/fendrik" "$bin/lurvo $out/comment.mci" "$bin/lurvo $out/open.mci"
csv=$out/startup.csv
true_t=$(median "$csv" 1)
row "C++ hello world / true" "$(ratio "$(median "$csv" 2)" "$true_t")x"
row "lurvo, empty script / true" "$(ratio "$(median "$csv" 3)" "$true_t")x"
row "trakkel, example disc image / true" "$(ratio "$(median "$csv" 4)" "$true_t")x"
row "quillop / true" "$(ratio "$(median "$csv" 5)" "$true_t")x"
row "fendrik / true" "$(ratio "$(median "$csv" 6)" "$true_t")x"
row "lurvo, comment script / true" "$(ratio "$(median "$csv" 7)" "$true_t")x"
row "lurvo opening the disc (cdaudio driver) / comment script" \
  "$(ratio "$(median "$csv" 8)" "$(median "$csv" 7)")x"

# Objects the dynamic loader brings in, against a C++ hello world. quillop and
# lurvo on a script that opens nothing must load libmdm and inih only: no
# driver, and none of the CD or audio libraries the drivers link.
echo "loaded objects (LD_DEBUG=libs; count, and ratio against a C++ hello world)"
objects() { LD_DEBUG=libs "$@" 2>&1 >/dev/null | mawk '/calling init: / { print $NF }' | sort -u; }
hello_objects=$(objects "$tree/bench/hello_cpp")
hello_n=$(wc -l <<<"$hello_objects")
row "C++ hello world" "$hello_n"
for run in quillop "lurvo $out/comment.mci" "lurvo $out/open.mci"; do
  # shellcheck disable=SC2086 # the program and its argument
  loaded=$(objects "$bin"/$run)
  extra=$(comm -13 <(xargs -n1 basename <<<"$hello_objects" | sort) \
    <(xargs -n1 basename <<<"$loaded" | sort) | paste -sd' ')
  label=${run/$out\//}
  row "$label: $(wc -l <<<"$loaded") / $hello_n" "$(ratio "$(wc -l <<<"$loaded")" "$hello_n")x  (+ $extra)"
done

# Start-up where it is felt: a device opened for one short job. CPU time
# (user + system), the median of interleaved runs, so the peers share the
# machine's load; the drivers load their heavy libraries only when a file or
# a play needs them.
echo "start-up of a device's job: CPU time, medians of interleaved runs (ratios, lower is better)"
cpu_runs=40; [ $smoke = 1 ] && cpu_runs=2
disc12=$out/disc12
mkdir -p "$disc12"
for t in $(seq -w 1 12); do
  sox -n -r 44100 -c 2 -b 16 "$disc12/track-$t.wav" synth 1 sine $((200 + 10#$t * 50)) vol 0.3
  printf 'FILE "track-%s.wav" WAVE\n  TRACK %s AUDIO\n    INDEX 01 00:00:00\n' "$t" "$t"
done > "$disc12/disc.cue"
printf '[cdaudio]\ndevice = disc.cue\n' > "$disc12/mmpm2.ini"
export MMPM2_INI=$disc12/mmpm2.ini
clean "$bin/trakkel"
clean cueprint "$disc12/disc.cue"
mapfile -t cpu_us < <("$tree/bench/cpu_time" $cpu_runs "$bin/quillop" "$bin/trakkel" \
  "cueprint $disc12/disc.cue")
row "trakkel, 12-track cue sheet over WAVE files / quillop" "$(ratio "${cpu_us[1]}" "${cpu_us[0]}")x (goal 1.2x)"
row "trakkel, the same / cueprint (cuetools)" "$(ratio "${cpu_us[1]}" "${cpu_us[2]}")x"
export MMPM2_INI=$out/sound.ini
mapfile -t cpu_us < <("$tree/bench/cpu_time" $cpu_runs "aplay -q -D null $out/sound-$seconds.wav" \
  "$bin/lurvo $out/play-$seconds-wav.mci" /bin/true "$tree/bench/cpp_floor" "$bin/quillop")
row "WAV: a whole one-minute run to null, lurvo / aplay" "$(ratio "${cpu_us[1]}" "${cpu_us[0]}")x (goal 1.15x)"
# aplay is C; what any C++ program pays to start beyond a C one (libstdc++'s
# load and relocations) is a C++ program that writes through stdio, as lurvo
# does, beyond /bin/true.
row "WAV: the same, lurvo / (aplay + (C++ program writing through stdio - true))" \
  "$(ratio "${cpu_us[1]}" "$((cpu_us[0] + cpu_us[3] - cpu_us[2]))")x (goal 1.10x)"
# The floor of a program of this platform: quillop, a C++ program bound to
# libmdm that opens no device, beyond /bin/true. What is left above it is
# the waveaudio driver's load and the device's own work.
row "WAV: the same, lurvo / (aplay + (quillop - true)): the floor with libmdm" \
  "$(ratio "${cpu_us[1]}" "$((cpu_us[0] + cpu_us[4] - cpu_us[2]))")x"

# MP3 files of growing length, opened and asked their length: with the
# encoder's Xing/LAME header (ffmpeg's stream copy writes one), against
# ffprobe reading the same; and without one, counted frame by frame once the
# length is asked for (ffprobe estimates it from the bit rate). Low-bitrate
# mono frames of one minute, copied on, so that 12 hours are made in seconds.
echo "MP3 open and length: CPU time, medians of interleaved runs (ratios, lower is better)"
mp3_runs=15; [ $smoke = 1 ] && mp3_runs=1
mp3_lengths=(60 600 7200 43200); [ $smoke = 1 ] && mp3_lengths=(60 120)
sox -n -r 22050 -c 1 -b 16 "$out/mp3-minute.wav" synth 60 pinknoise vol 0.3
lame --quiet -b 32 -m m "$out/mp3-minute.wav" "$out/mp3-minute.mp3"
printf '[audio]\noutput = null\n' > "$out/mp3.ini"
export MMPM2_INI=$out/mp3.ini
for length in "${mp3_lengths[@]}"; do
  for kind in xing bare; do
    file=$out/mp3-$length-$kind.mp3 xing=1
    [ $kind = bare ] && xing=0
    ffmpeg -nostdin -v error -y -stream_loop -1 -i "$out/mp3-minute.mp3" -t $length -c copy \
      -write_xing $xing "$file"
    printf 'open %s type waveaudio alias m wait\nstatus m length\nclose m\n' "$file" > "$out/mp3-$length-$kind.mci"
    clean "$bin/lurvo" "$out/mp3-$length-$kind.mci"
  done
  mapfile -t mp3_us < <("$tree/bench/cpu_time" $mp3_runs "$bin/lurvo $out/mp3-$length-xing.mci" \
    "ffprobe -v error -show_entries format=duration $out/mp3-$length-xing.mp3" \
    "$bin/lurvo $out/mp3-$length-bare.mci" \
    "ffprobe -v error -show_entries format=duration $out/mp3-$length-bare.mp3")
  label="$((length / 60)) min"; [ $length -ge 3600 ] && label="$((length / 3600)) h"
  goal=; [ $length -ge 7200 ] && goal=" (goal 1.5x)"
  row "MP3 of $label with a Xing header: lurvo / ffprobe" \
    "$(ratio "${mp3_us[0]}" "${mp3_us[1]}")x$goal (${mp3_us[0]} / ${mp3_us[1]} us)"
  row "MP3 of $label, no header, counted: lurvo / ffprobe (estimates)" \
    "$(ratio "${mp3_us[2]}" "${mp3_us[3]}")x (${mp3_us[2]} / ${mp3_us[3]} us)"
done
unset MMPM2_INI

# Devices at once: one process playing 500 WAV files (each its own device)
# to ALSA's null PCM, against 500 aplay processes doing the same in parallel.
echo "devices at once: CPU time, medians of interleaved runs (ratios, lower is better)"
devices=500 device_runs=5; [ $smoke = 1 ] && devices=20 device_runs=1
mkdir -p "$out/devices"
sox -n -r 44100 -c 2 -b 16 "$out/devices/one.wav" synth 1 pinknoise vol 0.5
for i in $(seq $devices); do cp "$out/devices/one.wav" "$out/devices/s$i.wav"; done
{
  for i in $(seq $devices); do echo "open $out/devices/s$i.wav type waveaudio alias d$i wait"; done
  for i in $(seq $devices); do echo "play d$i"; done
  # A play without from goes on from where it is: this waits for each to end.
  for i in $(seq $devices); do echo "play d$i wait"; done
} > "$out/devices.mci"
printf 'for i in $(seq %s); do aplay -q -D null %s/devices/s$i.wav & done; wait\n' $devices "$out" \
  > "$out/devices-aplay.sh"
export MMPM2_INI=$out/sound.ini
clean "$bin/lurvo" "$out/devices.mci"
mapfile -t device_us < <("$tree/bench/cpu_time" $device_runs "$bin/lurvo $out/devices.mci" \
  "sh $out/devices-aplay.sh")
unset MMPM2_INI
row "$devices WAV devices playing at once: lurvo / $devices parallel aplay -D null" \
  "$(ratio "${device_us[0]}" "${device_us[1]}")x (goal 1.0x)"

echo "heavy libraries loaded (LD_DEBUG=libs; goal: none)"
heavy() { objects "$@" | xargs -n1 basename | { grep -E '^lib(cdio|sndfile|mpg123)' || true; } | paste -sd' '; }
export MMPM2_INI=$disc12/mmpm2.ini
loaded=$(heavy "$bin/trakkel")
row "trakkel, WAVE cue sheet: libcdio, libsndfile, libmpg123" "${loaded:-none}"
export MMPM2_INI=$out/disc/mmpm2.ini
loaded=$(heavy "$bin/trakkel" | tr ' ' '\n' | { grep cdio || true; } | paste -sd' ')
row "trakkel, example disc image: libcdio, libcdio-paranoia" "${loaded:-none}"
export MMPM2_INI=$out/sound.ini
loaded=$(heavy "$bin/lurvo" "$out/play-$seconds-wav.mci" | tr ' ' '\n' | { grep sndfile || true; } | paste -sd' ')
row "lurvo playing a WAV: libsndfile" "${loaded:-none}"
unset MMPM2_INI
