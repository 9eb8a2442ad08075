// The programs against the host libmdm when the configuration or what it
// names is wrong, and lurvo under load. Each bad-input row runs lurvo (open,
// status, close), trakkel and quillop in a fresh folder that holds the
// example disc, and compares every stream byte for byte, @DIR@ standing for
// that folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "disc_image.h"
#include "process.hpp"

namespace {

namespace fs = std::filesystem;

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not expanded again. The searched text must not be empty: an empty match is found at each
// position and the loop would not end.
std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) {
    s.replace(at, from.size(), to);
  }
  return s;
}

// Prepares a run inside the test folder, so scripts and images can be named relative to it. The
// library path points at the build's libmdm, and the cache directory is the test folder, away from
// the user's home. Callers add the arguments.
support::Command program(const std::string& name, const fs::path& dir, const std::string& ini) {
  support::Command command;
  command.program = support::programPath(name);
  command.env = {{"MMPM2_INI", ini},
                 {"XDG_CACHE_HOME", dir.string()},
                 {"LD_LIBRARY_PATH", support::libDir().string()}};
  command.cwd = dir.string();
  return command;
}

// One bad configuration and what the three programs make of it. The name becomes part of the
// test's name, so it must be unique and hold just letters, digits and underscores. In the problem
// text @DIR@ stands for a folder that is not known until the test runs.
struct Row {
  std::string name;
  std::string ini;      // mmpm2.ini's bytes; MMPM2_INI names `iniPath` instead when set
  std::string iniPath;  // relative to the folder
  std::string problem;  // the error text for opening the configured device
  bool configTaken;     // whether quillop gets the values (the defaults) or nothing
};

// The text for a problem found in mmpm2.ini: the problem, then the place.
std::string atLine(const std::string& problem, int line) {
  return problem + " (@DIR@/mmpm2.ini, line " + std::to_string(line) + ").";
}

const std::string kNotALine = "not a [section] header, a key = value line or a comment";

const std::vector<Row> kRows{
    {"empty", "", "",
     "libcdio finds no CD drive; for an image: MMPM2_CDAUDIO=album.cue, or [cdaudio] device = "
     "album.cue.",
     true},
    {"truncated_mid_line", "[cdaudio]\ndevice = tour.cue\n[sysval", "", atLine(kNotALine, 3),
     false},
    {"binary",
     std::string("\x7f"
                 "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0",
                 20),
     "", atLine("the line holds a NUL byte; the file is not text", 1), false},
    {"unknown_key", "[cdaudio]\ndevice = tour.cue\nspeed = 4\n", "",
     atLine("unknown key 'speed' in section [cdaudio]", 3), false},
    {"number_out_of_range", "[cdaudio]\ndevice = tour.cue\n[sysvalues]\nmastervolume = 101\n", "",
     atLine("mastervolume must be between 0 and 100, not 101", 4), false},
    {"number_too_long_for_any_type",
     "[cdaudio]\ndevice = tour.cue\n[sysvalues]\n"
     "sysqosvalue = 99999999999999999999\n",
     "", atLine("sysqosvalue must be between 0 and 2147483647, not 99999999999999999999", 4),
     false},
    {"key_on_the_header_line", "[cdaudio]\ndevice = tour.cue\n[sysvalues] mastervolume = 5\n", "",
     atLine("text after the section header's ']': 'mastervolume = 5'", 3), false},
    {"carriage_returns_alone", "[cdaudio]\rdevice = tour.cue\r[sysvalues]\rmastervolume = 101\r",
     "", atLine("mastervolume must be between 0 and 100, not 101", 4), false},
    {"unknown_section_in_blanks", "[ screen ]\n; nothing yet\n", "",
     atLine("unknown section [screen]", 1), false},
    {"colon_as_separator", "[cdaudio]\ndevice: tour.cue\n", "", atLine(kNotALine, 2), false},
    {"long_line_ended_by_cr_lf",
     "[cdaudio]\r\ndevice = tour.cue\r\n[sysvalues]\r\nworkpath = /" + std::string(187, 'w') +
         "\r\n",
     "", atLine("the line is longer than 198 characters", 4), false},
    {"missing_image", "[cdaudio]\ndevice = gone.cue\n", "",
     "cannot open the CD drive or disc image: No such file or directory (@DIR@/gone.cue).", true},
    {"cue_without_track", "[cdaudio]\ndevice = notrack.cue\n", "",
     "the cue sheet holds no TRACK (@DIR@/notrack.cue).", true},
    {"bin_shorter_than_cue", "[cdaudio]\ndevice = short.cue\n", "",
     "INDEX 01 of track 02 at 48:05:00 lies past the end of \"short.bin\" (30:00:00) "
     "(@DIR@/short.cue, line 5).",
     true},
    {"longer_than_media_time", "[cdaudio]\ndevice = long.cue\n", "",
     "the disc lasts 23860:53:58, longer than the 23860:53:57 that media time can count "
     "(@DIR@/long.cue).",
     true},
    {"character_device", "[cdaudio]\ndevice = /dev/zero\n", "",
     "a character device, not a CD drive (a block device) or a disc image file (/dev/zero).", true},
    {"fifo", "[cdaudio]\ndevice = fifo.cue\n", "",
     "a FIFO, not a CD drive (a block device) or a disc image file (@DIR@/fifo.cue).", true},
    {"bin_is_a_fifo", "[cdaudio]\ndevice = fifobin.cue\n", "",
     "cannot open \"fifo.cue\": a FIFO, not a file (@DIR@/fifobin.cue, line 1).", true},
    {"nrg", "[cdaudio]\ndevice = crash.nrg\n", "",
     "Nero .nrg images are not read; write the disc out as a cue sheet (@DIR@/crash.nrg).", true},
    {"sound_file", "[cdaudio]\ndevice = tour-01.wav\n", "",
     "not a disc image this device reads: a .cue sheet or a cdrdao .toc file "
     "(@DIR@/tour-01.wav).",
     true},
    {"ini_missing", "", "none.ini",
     "cannot open the configuration file: No such file or directory (@DIR@/none.ini).", false},
    {"ini_is_a_folder", "", "disc",
     "cannot read the configuration file: Is a directory (@DIR@/disc).", false},
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure
// instead of the object's raw bytes.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// What lurvo's 128-byte buffer holds of a text.
std::string cut(const std::string& text) { return text.substr(0, 127); }

std::string quillopReport(bool configTaken) {
  // Fields are separated by one blank, so the two blanks in the second string enclose an empty
  // work path. The caller replaces @DIR@ after the split, so a blank in the folder's name cannot
  // shift the fields.
  const std::string values = configTaken ? "0 100 1 1 @DIR@/mmpm2 0 0" : "0 0 0 0  0 0";
  const char* labels[] = {
      "MSV_CLOSEDCAPTION  :  ", "MSV_MASTERVOLUME   :  ", "MSV_HEADPHONES     :  ",
      "MSV_SPEAKERS       :  ", "MSV_WORKPATH       :  ", "MSV_SYSQOSVALUE    :  ",
      "MSV_SYSQOSERRORFLAG:  "};
  std::string report = "quillop -- MMPM/2 System Values\n\n";
  size_t at = 0;
  for (const char* label : labels) {
    // The last field has no blank after it: find gives npos, and substr then takes the rest of the
    // string.
    const size_t blank = values.find(' ', at);
    report += label + values.substr(at, blank - at) + "\n";
    at = blank + 1;
  }
  return report;
}

class BadInput : public ::testing::TestWithParam<Row> {};

// Makes the files for all rows in each run, so a row needs no setup of its own, then runs the
// three programs on the same configuration. The expected texts are built from the row: lurvo and
// trakkel must show the problem, and quillop must print its report without an error.
TEST_P(BadInput, TellsTheProblemAndLosesNothing) {
  const Row& row = GetParam();
  support::TempDir temp;
  const fs::path& dir = temp.path();
  const std::string folder = dir.string();
  mdm::test::makeDiscImage(dir, mdm::test::ImageKind::Cue);
  support::writeFile(dir / "notrack.cue", "FILE \"notrack.bin\" BINARY\n");
  // One second of silence: 75 frames of 2352 bytes. The file exists and has a plausible size, so
  // the missing TRACK is what gets reported.
  support::writeFile(dir / "notrack.bin", std::string(2352 * 75, '\0'));
  support::writeFile(dir / "short.cue",
                     "FILE \"short.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                     "  TRACK 02 AUDIO\n    INDEX 01 48:05:00\n");
  support::writeFile(dir / "short.bin", "");
  fs::resize_file(dir / "short.bin", 2352 * 75 * 60 * 30);  // sparse
  // Media time takes 40 units a frame (3000 a second over 75 frames), so 32 bits reach frame
  // 107374182. Less the 150 frames before LSN 0 that leaves 107374032, or 23860:53:57; the file
  // gets one more and lasts 23860:53:58. The size is computed in 64 bits because it does not fit
  // in 32.
  support::writeFile(dir / "long.cue",
                     "FILE \"long.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
  support::writeFile(dir / "long.bin", "");
  // One frame more than 32-bit media time can reach from LSN 0; sparse.
  fs::resize_file(dir / "long.bin", uint64_t{2352} * (107374182 - 150 + 1));
  // Opening a FIFO for reading blocks while it has no writer, so a program that opened it before
  // checking its type would hang here.
  ASSERT_EQ(mkfifo((dir / "fifo.cue").c_str(), 0600), 0);
  support::writeFile(dir / "fifobin.cue",
                     "FILE \"fifo.cue\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
  // A file that crashed libcdio's .nrg reader.
  support::writeFile(dir / "crash.nrg", std::string("CDTX\0\0\0\0NERO\0\0\0\0", 16));
  fs::create_directory(dir / "disc");
  support::writeFile(dir / "mmpm2.ini", row.ini);
  // When the row names another path, the mmpm2.ini written above stays unused and MMPM2_INI points
  // at that path.
  const std::string ini = folder + "/" + (row.iniPath.empty() ? "mmpm2.ini" : row.iniPath);
  const std::string problem = replaceAll(row.problem, "@DIR@", folder);
  // In the usual temporary folder every text must reach the programs whole.
  if (folder.size() <= std::string("/tmp/mmpm-test-XXXXXX").size()) {
    // Checked just for folder names up to the usual length, because a longer temporary path can
    // push the text past 127 characters through no fault of the message.
    EXPECT_EQ(cut(problem), problem) << "cut in a 128-byte buffer";
  }

  // After the failed open the alias cd does not exist, so both later commands must report that it
  // is not open, and not the configuration problem again.
  support::writeFile(dir / "s.mci", "open cdaudio alias cd\nstatus cd mode\nclose cd\n");
  support::Command lurvo = program("lurvo", dir, ini);
  lurvo.args = {"s.mci"};
  // Both streams go into one, so the comparison also fixes the order of echoed commands and error
  // texts.
  const support::Output script = support::runCombined(lurvo);
  const std::string noDevice =
      "      -> MCI error: \"cd\" is not open: no device has that name or alias.\n\n";
  EXPECT_EQ(
      support::visible(script.out),
      support::visible("  1: [open cdaudio alias cd]\n      -> MCI error: " + cut(problem) +
                       "\n\n  2: [status cd mode]\n" + noDevice + "  3: [close cd]\n" + noDevice));
  // A failed command does not stop the script or change lurvo's exit status, whereas trakkel below
  // exits with 1.
  EXPECT_EQ(script.status, 0);

  const support::Output toc = support::runSeparate(program("trakkel", dir, ini));
  EXPECT_EQ(toc.out, "trakkel -- Audio CD Table of Contents\n\n");
  EXPECT_EQ(support::visible(toc.err), support::visible("MCI error: " + cut(problem) + "\n\n"));
  EXPECT_EQ(toc.status, 1);

  const support::Output values = support::runSeparate(program("quillop", dir, ini));
  EXPECT_EQ(values.out, replaceAll(quillopReport(row.configTaken), "@DIR@", folder));
  // quillop stays silent about a bad configuration: the zeros and the empty work path in its
  // report are the sole sign.
  EXPECT_EQ(values.err, "");
  EXPECT_EQ(values.status, 0);
}

// The generator puts the row's name in the test's name in place of an index, so a single row can
// be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Configurations, BadInput, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return info.param.name; });

// One image spelled three ways from the script's folder is one device: the
// first open has it for exclusive use and the others are refused.
TEST(Spellings, OneImageIsOneDevice) {
  support::TempDir temp;
  const fs::path& dir = temp.path();
  mdm::test::makeDiscImage(dir, mdm::test::ImageKind::Cue);
  fs::create_directory(dir / "img");
  support::writeFile(dir / "mmpm2.ini", "[cdaudio]\ndevice = tour.cue\n");
  // Leaves the folder and comes back in by its own name, so the path differs as text but leads to
  // the same file.
  const std::string up = "../" + dir.filename().string() + "/tour.cue";
  // The fourth open names no file and reaches the same image through the configuration. The final
  // count must be 1, which shows that refused opens leave no device behind.
  support::writeFile(dir / "s.mci",
                     "open tour.cue type cdaudio alias a\n"
                     "open ./tour.cue type cdaudio alias b\n"
                     "open " +
                         up +
                         " type cdaudio alias c\n"
                         "open cdaudio alias d\n"
                         "sysinfo all quantity open\n");
  support::Command lurvo = program("lurvo", dir, (dir / "mmpm2.ini").string());
  lurvo.args = {"s.mci"};
  const support::Output run = support::runCombined(lurvo);
  const std::string inUse =
      "      -> MCI error: The device is open for exclusive use as \"a\"; open it shareable "
      "every time to share it.\n\n";
  EXPECT_EQ(run.out,
            "  1: [open tour.cue type cdaudio alias a]\n      -> 1\n\n"
            "  2: [open ./tour.cue type cdaudio alias b]\n" +
                inUse + "  3: [open " + up + " type cdaudio alias c]\n" + inUse +
                "  4: [open cdaudio alias d]\n" + inUse +
                "  5: [sysinfo all quantity open]\n      -> 1\n\n");
  EXPECT_EQ(run.status, 0);
}

// Long folder and file names in the texts that reach the programs' 128-byte
// buffers: the names lose their middle; the problem and the place stay whole.
TEST(LongNames, TheProblemComesFirstAndStaysWhole) {
  // The start and the end of the expected text are given apart because what lies between them
  // depends on the temporary folder and on where the name is shortened.
  struct Case {
    const char* name;
    std::string iniFolder;  // under the test folder
    std::string ini;
    std::string problem;  // what the text starts with
    std::string end;      // what it ends with
  };
  const std::string album =
      "CD images/A very long album title that goes on and on (Deluxe "
      "Remastered Edition)/disc 1.cue";
  // The first case makes the configuration file's own path long, with a folder name of 90
  // characters; the second keeps that path short and names a long image that does not exist.
  const std::vector<Case> cases{
      {"long MMPM2_INI", std::string(90, 'c') + "/mmpm2 settings",
       "[sysvalues]\nmastervolume = 101\n", "mastervolume must be between 0 and 100, not 101 (/",
       "/mmpm2.ini, line 2)."},
      {"long image name", "conf", "; discs\n[cdaudio]\ndevice = " + album + "\n",
       "cannot open the CD drive or disc image: No such file or directory (/", "/disc 1.cue)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::TempDir temp;
    const fs::path& dir = temp.path();
    fs::create_directories(dir / c.iniFolder);
    const std::string ini = (dir / c.iniFolder / "mmpm2.ini").string();
    support::writeFile(ini, c.ini);
    support::writeFile(dir / "s.mci", "open cdaudio\n");
    support::Command lurvo = program("lurvo", dir, ini);
    lurvo.args = {"s.mci"};
    const support::Output run = support::runSeparate(lurvo);
    const std::string prefix = "      -> MCI error: ";
    // An assertion that ends the test, since the substr below relies on the prefix being there.
    ASSERT_TRUE(run.err.starts_with(prefix)) << run.err;
    // Takes off the prefix and the two closing newlines, which the next line checks, leaving the
    // text as it came out of the buffer.
    const std::string text = run.err.substr(prefix.size(), run.err.size() - prefix.size() - 2);
    EXPECT_EQ(run.err.substr(run.err.size() - 2), "\n\n");
    // 128 bytes less the terminating NUL.
    EXPECT_LE(text.size(), 127u) << text;
    EXPECT_TRUE(text.starts_with(c.problem)) << text;
    EXPECT_NE(text.find(c.end), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(c.end)) << text;
    // The UTF-8 bytes of the ellipsis character. Finding them proves that a name really was
    // shortened, so the checks above did not pass on a text that happened to fit.
    EXPECT_NE(text.find("\xE2\x80\xA6"), std::string::npos) << text;
  }
}

// The script is one open followed by two status queries in turn, so a line that is lost, doubled
// or out of order shows up as a wrong number or a wrong reply.
TEST(Load, MillionLinesEachEchoedOnceInOrder) {
  support::TempDir temp;
  const fs::path& dir = temp.path();
  mdm::test::makeDiscImage(dir, mdm::test::ImageKind::Cue);
  support::writeFile(dir / "mmpm2.ini", "[cdaudio]\ndevice = tour.cue\n");
  const int lines = 1000000;
  std::string text = "open cdaudio alias cd\n";
  for (int i = 2; i <= lines; ++i) {
    text += i % 2 ? "status cd position track 2\n" : "status cd mode\n";
  }
  support::writeFile(dir / "load.mci", text);
  support::Command lurvo = program("lurvo", dir, (dir / "mmpm2.ini").string());
  lurvo.args = {"load.mci"};
  const support::Output run = support::runSeparate(lurvo);
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");

  EXPECT_EQ("", support::checkNumberedLines(run.out, lines, [](int i) -> std::string {
              return i == 1       ? "[open cdaudio alias cd]\n      -> 1\n\n"
                     : i % 2 == 1 ? "[status cd position track 2]\n      -> 04:37:00\n\n"
                                  : "[status cd mode]\n      -> stopped\n\n";
            }));
}

}  // namespace
