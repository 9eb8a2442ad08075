// Disc images the way rippers and players write them, through trakkel and
// lurvo bound to the host libmdm; and images that must be refused, each with
// its cause. The audio is made here: sox for WAVE, flac and lame from it,
// sparse silence (a WAVE header and a hole) for long files. Expected values
// are worked out by hand from the reading rules:
//   a track starts at its INDEX 01 (the .toc: at START or after PREGAP) and
//   ends where the next starts; LSN 0 is MSF 00:02:00; 75 frames a second.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "process.hpp"

namespace {

namespace fs = std::filesystem;

// Shell functions for the rows' set-up: `tone NAME FRAMES` makes 44100 Hz
// stereo 16-bit WAVE with sox; `hole NAME FRAMES` a sparse silent WAVE.
const std::string kPrelude = R"sh(set -e
tone() { sox -r 44100 -c 2 -n -b 16 "$1" synth $(($2 * 588))s sine 440 vol 0.3; }
le() { local v=$1 n=$2 i; for ((i = 0; i < n; i++)); do printf "\\x$(printf %02x $((v >> 8 * i & 255)))"; done; }
hole() {
  local size=$(($2 * 2352))
  { printf RIFF; le $((size + 36)) 4; printf 'WAVEfmt '; le 16 4; le 1 2; le 2 2; le 44100 4
    le 176400 4; le 4 2; le 16 2; printf data; le $size 4; } >"$1"
  truncate -s $((44 + size)) "$1"
}
)sh";

struct Row {
  std::string name;
  std::string make;   // shell commands, run in the image's folder first
  std::string image;  // the image's file name
  std::string text;   // its bytes
  // trakkel's track lines; or, for an image that is refused, the error text
  // with @DIR@ for the folder.
  std::string expected;
  // lurvo's answers: upc ("none" without one), number of tracks, length,
  // then position, length and type of each track.
  std::string answers;
};

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) {
    s.replace(at, from.size(), to);
  }
  return s;
}

support::Command program(const std::string& name, const fs::path& dir) {
  support::Command command;
  command.program = support::programPath(name);
  command.env = {{"MMPM2_INI", (dir / "mmpm2.ini").string()},
                 {"LD_LIBRARY_PATH", support::libDir().string()}};
  command.cwd = dir.string();
  return command;
}

void makeImage(const Row& row, const fs::path& dir) {
  support::Command shell;
  shell.program = "/bin/bash";
  shell.args = {"-c", kPrelude + row.make};
  shell.cwd = dir.string();
  const support::Output made = support::runSeparate(shell);
  ASSERT_EQ(made.status, 0) << made.err;
  support::writeFile(dir / row.image, row.text);
  support::writeFile(dir / "mmpm2.ini", "[cdaudio]\ndevice = " + row.image + "\n");
}

// The "-> " answers of a lurvo run, one word each: an error reads "none".
std::string answers(const std::string& out) {
  std::string joined;
  const std::string mark = "      -> ";
  for (size_t at = 0; (at = out.find(mark, at)) != std::string::npos;) {
    at += mark.size();
    const size_t end = out.find('\n', at);
    std::string answer = out.substr(at, end - at);
    if (answer.starts_with("MCI error:")) answer = "none";
    if (answer != "1" || !joined.empty()) joined += (joined.empty() ? "" : " ") + answer;
    at = end;
  }
  return joined;
}

const std::string kBanner = "trakkel -- Audio CD Table of Contents\n\n";

std::string line(int n, const std::string& length, const std::string& from, const std::string& to,
                 const std::string& rest = "Control 0, Country 0, Owner 0, #0") {
  std::string number = std::to_string(n);
  return "Track" + std::string(3 - number.size(), ' ') + number + ":  Length " + length + "  [" +
         from + " to " + to + "]  " + rest + "\n";
}

const std::vector<Row> kGood{
    {"wave_per_track_gaps_appended", "tone 01.wav 2250; tone 02.wav 1500; tone 03.wav 750",
     "disc.cue",
     "REM GENRE Rock\nPERFORMER \"Someone\"\nFILE \"01.wav\" WAVE\n  TRACK 01 AUDIO\n"
     "    TITLE \"One\"\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 00 00:28:00\n"
     "FILE \"02.wav\" WAVE\n    INDEX 01 00:00:00\n  TRACK 03 AUDIO\n    INDEX 00 00:18:50\n"
     "FILE \"03.wav\" WAVE\n    INDEX 01 00:00:00\n",
     line(1, " 0.30", " 0.02", " 0.32") + line(2, " 0.20", " 0.32", " 0.52") +
         line(3, " 0.10", " 0.52", " 1.02"),
     "none 3 01:00:00 00:02:00 00:30:00 audio 00:32:00 00:20:00 audio 00:52:00 00:10:00 audio"},
    // Track 2: 1650 to 3112 (41:37), 1462 frames = 19.49 s; track 3: 1388 frames = 18.51 s.
    {"one_flac_with_index_00_gaps", "tone one.wav 4500; flac -s one.wav -o one.flac; rm one.wav",
     "disc.cue",
     "FILE \"one.flac\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n"
     "    INDEX 00 00:20:00\n    INDEX 01 00:22:00\n  TRACK 03 AUDIO\n    INDEX 00 00:40:00\n"
     "    INDEX 01 00:41:37\n",
     line(1, " 0.22", " 0.02", " 0.24") + line(2, " 0.19", " 0.24", " 0.43") +
         line(3, " 0.18", " 0.43", " 1.02"),
     "none 3 01:00:00 00:02:00 00:22:00 audio 00:24:00 00:19:37 audio 00:43:37 00:18:38 audio"},
    {"mp3", "tone song.wav 1500; lame --quiet song.wav song.mp3; rm song.wav", "disc.cue",
     "FILE \"song.mp3\" MP3\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n"
     "    INDEX 01 00:12:00\n",
     line(1, " 0.12", " 0.02", " 0.14") + line(2, " 0.08", " 0.14", " 0.22"),
     "none 2 00:20:00 00:02:00 00:12:00 audio 00:14:00 00:08:00 audio"},
    // ISRC US-SKG-19-12345: country 'U' + 'S' * 256, owner 'S' + 'K' * 256 + 'G' * 65536.
    {"bom_crlf_tabs_quotes", "tone 'a b.wav' 750", "disc.cue",
     "\xEF\xBB\xBF"
     "CATALOG \"1234567890128\"\r\n\r\nFILE \"a b.wav\" WAVE\r\n\tTRACK 01 AUDIO\r\n"
     "\t\tISRC \"US-SKG-19-12345\"\r\n\t\tFLAGS DCP PRE\r\n\t\tINDEX 01 00:00:00",
     line(1, " 0.10", " 0.02", " 0.12", "Control 3, Country 21333, Owner 4672339, #1912345"),
     "1234567890128 1 00:10:00 00:02:00 00:10:00 audio"},
    {"lower_case", "tone low.wav 750", "low.cue",
     "file \"low.wav\" wave\n  track 01 audio\n    index 01 00:00:00\n  track 02 audio\n"
     "    flags 4ch\n    index 01 00:05:00\n",
     line(1, " 0.05", " 0.02", " 0.07") +
         line(2, " 0.05", " 0.07", " 0.12", "Control 8, Country 0, Owner 0, #0"),
     "none 2 00:10:00 00:02:00 00:05:00 audio 00:07:00 00:05:00 audio"},
    // Two seconds of silence that no file holds, before track 1's INDEX 01.
    {"pregap_on_track_1", "tone p.wav 750", "disc.cue",
     "FILE \"p.wav\" WAVE\n  TRACK 01 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:00:00\n"
     "  TRACK 02 AUDIO\n    INDEX 01 00:04:00\n",
     line(1, " 0.04", " 0.04", " 0.08") + line(2, " 0.06", " 0.08", " 0.14"),
     "none 2 00:10:00 00:04:00 00:04:00 audio 00:08:00 00:06:00 audio"},
    // A 2352-byte data track (750 frames), audio with its gap, a 2048-byte one.
    {"mixed_mode_data_first_and_last",
     "truncate -s $((750 * 2352)) data.bin; tone music.wav 1500; truncate -s $((300 * 2048)) x.iso",
     "disc.cue",
     "FILE \"data.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
     "FILE \"music.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n"
     "FILE \"x.iso\" BINARY\n  TRACK 03 MODE1/2048\n    INDEX 01 00:00:00\n",
     line(1, " 0.12", " 0.02", " 0.14", "Control 4, Country 0, Owner 0, #0") +
         line(2, " 0.18", " 0.14", " 0.32") +
         line(3, " 0.04", " 0.32", " 0.36", "Control 4, Country 0, Owner 0, #0"),
     "none 3 00:34:00 00:02:00 00:12:00 other 00:14:00 00:18:00 audio 00:32:00 00:04:00 other"},
    // Names as written on another machine: a drive and folders that are not
    // here (the last part is found beside the sheet), backslashes as folder
    // separators, an unquoted name with a blank.
    {"names_as_windows_writes_them",
     "mkdir sub; tone 01.wav 750; tone sub/02.wav 750; tone 'My Song.wav' 750", "disc.cue",
     "FILE \"C:\\Rips\\Album\\01.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "FILE \"sub\\02.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"
     "FILE My Song.wav WAVE\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n",
     line(1, " 0.10", " 0.02", " 0.12") + line(2, " 0.10", " 0.12", " 0.22") +
         line(3, " 0.10", " 0.22", " 0.32"),
     "none 3 00:30:00 00:02:00 00:10:00 audio 00:12:00 00:10:00 audio 00:22:00 00:10:00 audio"},
    // Raw samples that look like MPEG frames stay raw: 20 frames, no decoder noise.
    {"binary_that_looks_like_mp3",
     "for i in $(seq 113); do printf '\\xff\\xfb\\x90\\x64'; head -c 413 /dev/zero; done >y.bin\n"
     "truncate -s $((20 * 2352)) y.bin",
     "disc.cue", "FILE \"y.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n",
     line(1, " 0.00", " 0.02", " 0.02"), "none 1 00:00:20 00:02:00 00:00:20 audio"},
    // One sheet of a two-part set: its numbers go on from the first part's,
    // and the disc burned from it numbers its tracks 1 to 4.
    {"track_numbers_that_skip", "tone a.wav 1500; tone b.wav 1500", "disc.cue",
     "FILE a.wav WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n"
     "    INDEX 01 00:10:00\nFILE b.wav WAVE\n  TRACK 09 AUDIO\n    INDEX 01 00:00:00\n"
     "  TRACK 10 AUDIO\n    INDEX 01 00:10:00\n",
     line(1, " 0.10", " 0.02", " 0.12") + line(2, " 0.10", " 0.12", " 0.22") +
         line(3, " 0.10", " 0.22", " 0.32") + line(4, " 0.10", " 0.32", " 0.42"),
     "none 4 00:40:00 00:02:00 00:10:00 audio 00:12:00 00:10:00 audio 00:22:00 00:10:00 audio "
     "00:32:00 00:10:00 audio"},
    // Its last bytes read like a Nero footer ("NERO" and four more), but the
    // name says cue sheet.
    {"cue_ending_in_nero", "tone n.wav 750", "n.cue",
     "FILE n.wav WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\nREM NERO 12\n",
     line(1, " 0.10", " 0.02", " 0.12"), "none 1 00:10:00 00:02:00 00:10:00 audio"},
    // Longer than a CD: minutes past 99 in full.
    {"long_mix", "hole mix.wav $((120 * 60 * 75))", "mix.cue",
     "FILE \"mix.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n"
     "    INDEX 01 100:00:00\n",
     line(1, "0001.40.00", " 0.02", "0001.40.02") + line(2, "20.00", "0001.40.02", "0002.00.02"),
     "none 2 120:00:00 00:02:00 100:00:00 audio 100:02:00 20:00:00 audio"},
    // Track 1: 150 frames of SILENCE and 750 of file, START after the
    // silence. Track 2: a PREGAP of 75 frames, then 375 frames of t2.wav.
    // ISRC GBAYE6500001: 'G' + 'B' * 256, 'A' + 'Y' * 256 + 'E' * 65536.
    {"toc_with_cd_text_and_silence", "tone t1.wav 750; tone t2.wav 1500", "disc.toc",
     "// written by cdrdao\nCD_DA\nCD_TEXT {\n  LANGUAGE_MAP {\n    0 : EN\n  }\n"
     "  LANGUAGE 0 {\n    TITLE \"Caf\\303\\251 \\\"Live\\\" {}\"\n    PERFORMER \"Band\"\n"
     "    SIZE_INFO { 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,\n"
     "                0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}\n  }\n}\n\n"
     "TRACK AUDIO\nNO COPY\nNO PRE_EMPHASIS\nTWO_CHANNEL_AUDIO\nISRC \"GBAYE6500001\"\n"
     "CD_TEXT {\n  LANGUAGE 0 {\n    TITLE \"First\"\n  }\n}\nSILENCE 00:02:00\n"
     "AUDIOFILE \"t1.wav\" 0\nSTART 00:02:00\n\n"
     "TRACK AUDIO\nCOPY\nPRE_EMPHASIS\nPREGAP 00:01:00\nFILE \"t2.wav\" 0 00:05:00\n"
     "INDEX 00:02:00\n",
     line(1, " 0.11", " 0.04", " 0.15", "Control 0, Country 16967, Owner 4544833, #6500001") +
         line(2, " 0.05", " 0.15", " 0.20", "Control 3, Country 0, Owner 0, #0"),
     "none 2 00:16:00 00:04:00 00:11:00 audio 00:15:00 00:05:00 audio"},
};

const std::string kThreeTracks =
    "FILE \"x.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n"
    "    INDEX 01 05:00:00\n  TRACK 03 AUDIO\n    INDEX 01 04:10:00\n";

const std::vector<Row> kBad{
    {"starts_go_back", "hole x.wav 27000", "disc.cue", kThreeTracks,
     "track 03 starts at 04:10:00, before track 02 (05:00:00) (@DIR@/disc.cue, line 7).", ""},
    {"two_tracks_at_one_place", "hole x.wav 750", "disc.cue",
     "FILE \"x.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n",
     "track 02 starts at 00:00:00, where track 01 starts (@DIR@/disc.cue, line 5).", ""},
    {"empty_last_track_of_a_file", "hole a.wav 750; hole b.wav 750", "disc.cue",
     "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:10:00\n"
     "FILE b.wav WAVE\nTRACK 03 AUDIO\nINDEX 01 00:00:00\n",
     "track 02 is empty: the next starts where it starts, at 00:10:00 on the disc "
     "(@DIR@/disc.cue, line 8).",
     ""},
    {"no_index_01", "hole x.wav 750", "disc.cue",
     "FILE \"x.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 00 00:05:00\n"
     "TRACK 03 AUDIO\nINDEX 01 00:06:00\n",
     "track 02 has no INDEX 01 (@DIR@/disc.cue, line 4).", ""},
    {"index_past_the_file", "hole x.wav 750", "disc.cue",
     "FILE \"x.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:20:00\n",
     "INDEX 01 of track 02 at 00:20:00 lies past the end of \"x.wav\" (00:10:00) "
     "(@DIR@/disc.cue, line 5).",
     ""},
    {"missing_file", "", "disc.cue", "FILE \"gone.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
     "cannot open \"gone.wav\": No such file or directory (@DIR@/disc.cue, line 1).", ""},
    {"not_cd_audio", "sox -r 22050 -c 1 -n -b 16 mono.wav synth 1 sine 440", "disc.cue",
     "FILE \"mono.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
     "\"mono.wav\" is 22050 Hz with 1 channel; a disc is stereo (@DIR@/disc.cue, line 1).", ""},
    {"no_whole_samples_in_a_frame", "sox -r 44000 -c 2 -n -b 16 odd.wav synth 1 sine 440",
     "disc.cue", "FILE \"odd.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
     "\"odd.wav\" is 44000 Hz stereo; a CD frame (1/75 s) needs whole samples "
     "(@DIR@/disc.cue, line 1).",
     ""},
    // Any rate and depth, but one for the whole disc: a raw file is 44.1 kHz 16-bit.
    {"files_disagree",
     "sox -r 96000 -c 2 -n -b 24 a.flac synth 1 sine 440; sox -r 48000 -c 2 -n -b 24 b.flac "
     "synth 1 sine 440",
     "disc.cue",
     "FILE \"a.flac\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nFILE \"b.flac\" WAVE\n"
     "TRACK 02 AUDIO\nINDEX 01 00:00:00\n",
     "\"b.flac\" is 48000 Hz 24-bit, \"a.flac\" 96000 Hz 24-bit; the files of a disc must agree "
     "(@DIR@/disc.cue, line 4).",
     ""},
    {"toc_files_disagree",
     "sox -r 96000 -c 2 -n -b 24 a.flac synth 1 sine 440; sox -r 96000 -c 2 -n -b 16 b.flac "
     "synth 1 sine 440",
     "disc.toc", "CD_DA\nTRACK AUDIO\nFILE \"a.flac\" 0\nTRACK AUDIO\nFILE \"b.flac\" 0\n",
     "\"b.flac\" is 96000 Hz 16-bit, \"a.flac\" 96000 Hz 24-bit; the files of a disc must agree "
     "(@DIR@/disc.toc, line 5).",
     ""},
    {"raw_after_hires",
     "sox -r 96000 -c 2 -n -b 24 a.flac synth 1 sine 440; head -c 705600 /dev/zero >b.bin",
     "disc.cue",
     "FILE \"a.flac\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nFILE \"b.bin\" BINARY\n"
     "TRACK 02 AUDIO\nINDEX 01 00:00:00\n",
     "\"b.bin\" is 44100 Hz 16-bit, \"a.flac\" 96000 Hz 24-bit; the files of a disc must agree "
     "(@DIR@/disc.cue, line 4).",
     ""},
    {"not_decodable", "printf 'not sound' >x.wav", "disc.cue",
     "FILE \"x.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
     "libsndfile cannot decode \"x.wav\" (WAVE): Format not recognised. (@DIR@/disc.cue, line 1).",
     ""},
    {"track_before_file", "", "disc.cue", "TRACK 01 AUDIO\n",
     "TRACK comes before any FILE (@DIR@/disc.cue, line 1).", ""},
    {"track_numbers_go_back", "hole x.wav 750", "disc.cue",
     "FILE x.wav WAVE\nTRACK 02 AUDIO\nINDEX 01 00:00:00\nTRACK 01 AUDIO\nINDEX 01 00:05:00\n",
     "track 01 follows track 02; track numbers go up (@DIR@/disc.cue, line 4).", ""},
    {"track_number_repeats", "hole x.wav 750", "disc.cue",
     "FILE x.wav WAVE\nTRACK 05 AUDIO\nINDEX 01 00:00:00\nTRACK 05 AUDIO\nINDEX 01 00:05:00\n",
     "track 05 follows track 05; track numbers go up (@DIR@/disc.cue, line 4).", ""},
    {"track_100", "hole x.wav 750", "disc.cue",
     "FILE x.wav WAVE\nTRACK 99 AUDIO\nINDEX 01 00:00:00\nTRACK 100 AUDIO\n",
     "track number 100 is not between 1 and 99 (@DIR@/disc.cue, line 4).", ""},
    {"short_catalog", "", "disc.cue", "CATALOG 12345\n",
     "CATALOG needs 13 digits (@DIR@/disc.cue, line 1).", ""},
    {"unknown_keyword", "", "disc.cue", "REM fine\nGARBAGE here\n",
     "unknown keyword \"GARBAGE\" (@DIR@/disc.cue, line 2).", ""},
    {"binary_named_cue", "", "disc.cue",
     std::string("\x7f"
                 "ELF\x02\x01\x01\0\0\0",
                 10),
     "the line holds a NUL byte; this is not a cue sheet (@DIR@/disc.cue, line 1).", ""},
    {"toc_track_without_mode", "head -c 1000000 /dev/zero >data.bin", "disc.toc",
     "TRACK\nFILE \"data.bin\" 0\n",
     "TRACK needs a mode: AUDIO, MODE1, MODE1_RAW, MODE2 and the like (@DIR@/disc.toc, line 1).",
     ""},
    {"toc_start_past_the_data", "hole t.wav 750", "disc.toc",
     "CD_DA\nTRACK AUDIO\nFILE \"t.wav\" 0\nSTART 00:12:00\n",
     "track 1 starts at 00:12:00 into its data, which lasts 00:10:00 (@DIR@/disc.toc, line 4).",
     ""},
    // START in samples: the track would start on the frame its data ends on.
    {"toc_start_rounded_to_the_end", "hole t.wav 750", "disc.toc",
     "TRACK AUDIO\nFILE \"t.wav\" 0 00:00:01\nSTART 1\nTRACK AUDIO\nFILE \"t.wav\" 0\n",
     "track 1 starts at 00:00:01 into its data, which lasts 00:00:01 (@DIR@/disc.toc, line 3).",
     ""},
    {"toc_file_too_short", "hole t.wav 750", "disc.toc", "TRACK AUDIO\nFILE \"t.wav\" 0 00:20:00\n",
     "\"t.wav\" holds 00:10:00; the track asks for 00:20:00 from 00:00:00 "
     "(@DIR@/disc.toc, line 2).",
     ""},
    {"toc_empty_track", "hole t.wav 750", "disc.toc",
     "TRACK AUDIO\nFILE \"t.wav\" 0\nTRACK AUDIO\nISRC \"GBAYE6500001\"\n",
     "track 2 holds no audio or data (@DIR@/disc.toc, line 3).", ""},
    {"toc_open_cd_text", "", "disc.toc", "CD_DA\nCD_TEXT {\n  LANGUAGE 0 {\n",
     "the CD_TEXT block has no closing } (@DIR@/disc.toc, line 2).", ""},
    {"toc_fifo", "mkfifo f", "disc.toc", "TRACK AUDIO\nFIFO \"f\" 00:10:00\n",
     "FIFO tracks are not read; name a file (@DIR@/disc.toc, line 2).", ""},
    {"toc_datafile_fifo", "mkfifo f", "disc.toc", "TRACK MODE1\nDATAFILE \"f\"\n",
     "cannot open \"f\": a FIFO, not a file (@DIR@/disc.toc, line 2).", ""},
    {"pre_emphasis_on_data", "truncate -s $((75 * 2352)) data.bin", "disc.cue",
     "FILE data.bin BINARY\nTRACK 01 MODE1/2352\nFLAGS PRE\nINDEX 01 00:00:00\n",
     "FLAGS PRE on track 01, a data track: pre-emphasis is for audio (@DIR@/disc.cue, line 3).",
     ""},
    {"toc_pre_emphasis_on_data", "truncate -s $((75 * 2048)) data.bin", "disc.toc",
     "TRACK MODE1\nPRE_EMPHASIS\nDATAFILE \"data.bin\"\n",
     "PRE_EMPHASIS on track 1, a data track: pre-emphasis is for audio (@DIR@/disc.toc, line 2).",
     ""},
    {"one_track_that_is_empty", "touch empty.bin", "disc.cue",
     "FILE empty.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
     "track 01 is empty: the disc ends where it starts, at 00:00:00 on the disc "
     "(@DIR@/disc.cue, line 2).",
     ""},
    {"track_number_too_large", "hole x.wav 750", "disc.cue",
     "FILE x.wav WAVE\nTRACK 4294967297 AUDIO\nINDEX 01 00:00:00\n",
     "track number 4294967297 is not between 1 and 99 (@DIR@/disc.cue, line 2).", ""},
    // The type word is the sheet's: a long one loses its middle, not the reason.
    {"long_file_type", "printf 'not sound' >x.wav", "disc.cue",
     "FILE x.wav " + std::string(200, 'W') + "\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
     "libsndfile cannot decode \"x.wav\" (WWWW\u2026WWWWWWWWW): Format not recognised. "
     "(@DIR@/disc.cue, line 1).",
     ""},
    {"toc_nul_in_a_name", "", "disc.toc",
     std::string("CD_DA\nTRACK AUDIO\nFILE \"ra") + '\0' + "w.raw\" 0\n",
     "a string holds a NUL byte (@DIR@/disc.toc, line 3).", ""},
    {"toc_escaped_nul_in_a_name", "truncate -s 2352 a", "disc.toc",
     "CD_DA\nTRACK AUDIO\nFILE \"a\\000b\" 0\n",
     "a string holds a NUL byte (\\000) (@DIR@/disc.toc, line 3).", ""},
    {"toc_stray_brace", "", "disc.toc", "CD_DA\n}\nTRACK AUDIO\n",
     "unexpected \"}\" (@DIR@/disc.toc, line 2).", ""},
    {"toc_stray_comma", "", "disc.toc", "CD_DA\nTRACK AUDIO ,\n",
     "unexpected \",\" (@DIR@/disc.toc, line 2).", ""},
    {"toc_ends_in_a_file_line", "", "disc.toc", "CD_DA\nTRACK AUDIO\nFILE\n\n",
     "FILE needs a quoted string (@DIR@/disc.toc, line 3).", ""},
    {"toc_offset_past_the_end", "truncate -s 2352 t.raw", "disc.toc",
     "TRACK AUDIO\nFILE \"t.raw\" #999999999999999 0\n",
     "the byte offset #999999999999999 lies past the end of \"t.raw\" (2352 bytes) "
     "(@DIR@/disc.toc, line 2).",
     ""},
    {"toc_too_many_files", "truncate -s 2352 t.raw", "disc.toc",
     "TRACK AUDIO\n" +
         [] {
           std::string lines;
           for (int i = 0; i < 1000; ++i) lines += "FILE \"t.raw\" 0\n";
           return lines;
         }(),
     "too many files; a .toc names at most 999 (@DIR@/disc.toc, line 1001).", ""},
    {"nrg_double_free", "", "a.nrg", std::string("CDTX\0\0\0\0NERO\0\0\0\0", 16),
     "Nero .nrg images are not read; write the disc out as a cue sheet (@DIR@/a.nrg).", ""},
    // The name decides: a .cue with a Nero footer is read as a cue sheet.
    {"nrg_footer_in_a_cue", "", "b.cue", std::string("CUEX\xff\xff\xff\xf0NERO\0\0\0\0", 16),
     "the line holds a NUL byte; this is not a cue sheet (@DIR@/b.cue, line 1).", ""},
    {"nrg_v2_loop", "", "c.img",
     std::string(16, '\0') + std::string("AFNM\xff\xff\xff\xf8NER5\0\0\0\0\0\0\0\x10", 20),
     "Nero .nrg images are not read; write the disc out as a cue sheet (@DIR@/c.img).", ""},
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class GoodImage : public ::testing::TestWithParam<Row> {};

TEST_P(GoodImage, ReadsAsWorkedOutByHand) {
  const Row& row = GetParam();
  support::TempDir temp;
  makeImage(row, temp.path());

  const support::Output toc = support::runSeparate(program("trakkel", temp.path()));
  EXPECT_EQ(toc.out, kBanner + row.expected);
  EXPECT_EQ(toc.err, "");
  EXPECT_EQ(toc.status, 0);

  std::string script =
      "open cdaudio alias cd\nset cd time format msf\ninfo cd upc\n"
      "status cd number of tracks\nstatus cd length\n";
  const size_t tracks =
      static_cast<size_t>(std::count(row.expected.begin(), row.expected.end(), '\n'));
  for (size_t t = 1; t <= tracks; ++t) {
    for (const char* item : {"position", "length", "type"}) {
      script += std::string("status cd ") + item + " track " + std::to_string(t) + "\n";
    }
  }
  support::writeFile(temp.path() / "s.mci", script + "close cd\n");
  support::Command lurvo = program("lurvo", temp.path());
  lurvo.args = {"s.mci"};
  const support::Output run = support::runCombined(lurvo);
  EXPECT_EQ(answers(run.out), row.answers) << run.out;
}

INSTANTIATE_TEST_SUITE_P(AsWritten, GoodImage, ::testing::ValuesIn(kGood),
                         [](const auto& info) { return info.param.name; });

class BadImage : public ::testing::TestWithParam<Row> {};

TEST_P(BadImage, IsRefusedWithItsCause) {
  const Row& row = GetParam();
  support::TempDir temp;
  makeImage(row, temp.path());
  const std::string text = replaceAll(row.expected, "@DIR@", temp.path().string());
  ASSERT_LE(text.size(), 127u) << text;
  const support::Output toc = support::runSeparate(program("trakkel", temp.path()));
  EXPECT_EQ(toc.out, kBanner);
  EXPECT_EQ(support::visible(toc.err), support::visible("MCI error: " + text + "\n\n"));
  EXPECT_EQ(toc.status, 1);
}

INSTANTIATE_TEST_SUITE_P(Refused, BadImage, ::testing::ValuesIn(kBad),
                         [](const auto& info) { return info.param.name; });

}  // namespace

namespace {

// A block device no driver answers (major 240 is for local use): libcdio
// refuses it as a drive, and its own message reaches the user. Making the
// node needs the right to; without it there is nothing to test.
TEST(Drive, LibcdiosOwnMessageIsPassedOn) {
  support::TempDir temp;
  const fs::path node = temp.path() / "cd";
  if (mknod(node.c_str(), S_IFBLK | 0600, makedev(240, 0)) != 0) {
    GTEST_SKIP() << "cannot make a block device node here";
  }
  support::writeFile(temp.path() / "mmpm2.ini", "[cdaudio]\ndevice = cd\n");
  const support::Output toc = support::runSeparate(program("trakkel", temp.path()));
  const std::string path = node.string();
  EXPECT_EQ(toc.err, "MCI error: libcdio cannot open the CD drive: open (" + path +
                         "): No such device or address (" + path + ").\n\n");
  EXPECT_EQ(toc.status, 1);
}

}  // namespace

namespace {

// A disc's text and MusicBrainz ID through lurvo: UTF-8 from an ISO 8859-1
// sheet, a control character passed on as any reply's byte, a title too long
// for lurvo's 128 bytes, a track the disc does not have, and `track` with an
// item it does not go with. libdiscid is loaded by the driver, not linked.
TEST(DiscText, AnsweredThroughLurvo) {
  support::TempDir temp;
  support::writeFile(temp.path() / "d.bin", std::string(150 * 2352, '\0'));
  support::writeFile(temp.path() / "disc.cue",
                     "TITLE \"Caf\xe9 Songs\"\nPERFORMER \"The \x01"
                     "Band\"\nFILE \"d.bin\" BINARY\n  TRACK 01 AUDIO\n    TITLE \"One\"\n"
                     "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    TITLE \"" +
                         std::string(200, 'x') + "\"\n    PERFORMER Two\n    INDEX 01 00:01:00\n");
  support::writeFile(temp.path() / "mmpm2.ini", "");
  support::writeFile(temp.path() / "s.mci",
                     "open disc.cue alias cd wait\ninfo cd title\ninfo cd performer\n"
                     "info cd songwriter\ninfo cd title track 1\ninfo cd performer track 2\n"
                     "info cd songwriter track 2\ninfo cd title track 2\n"
                     "info cd title track 100\ninfo cd upc track 2\ninfo cd musicbrainz\n");
  support::Command lurvo = program("lurvo", temp.path());
  lurvo.args = {"s.mci"};
  const support::Output run = support::runSeparate(lurvo);
  EXPECT_EQ(support::visible(run.out),
            support::visible("  1: [open disc.cue alias cd wait]\n      -> 1\n\n"
                             "  2: [info cd title]\n      -> Caf\xc3\xa9 Songs\n\n"
                             "  3: [info cd performer]\n      -> The \x01"
                             "Band\n\n"
                             "  4: [info cd songwriter]\n"
                             "  5: [info cd title track 1]\n      -> One\n\n"
                             "  6: [info cd performer track 2]\n      -> Two\n\n"
                             "  7: [info cd songwriter track 2]\n"
                             "  8: [info cd title track 2]\n"
                             "  9: [info cd title track 100]\n"
                             " 10: [info cd upc track 2]\n"
                             " 11: [info cd musicbrainz]\n"
                             "      -> 9rX8ENxM5qZtjjgCE_Uu0r8n46E-\n\n"));
  EXPECT_EQ(run.err,
            "      -> MCI error: The reply does not fit in the buffer given for it.\n\n"
            "      -> MCI error: track 100 is not on the disc, which has tracks 1 to 2.\n\n"
            "      -> MCI error: track goes only with title, performer or songwriter.\n\n");
  EXPECT_EQ(run.status, 0);
}

}  // namespace
