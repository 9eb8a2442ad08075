// The programs against the host libmdm when the configuration or what it
// names is wrong, and lurvo under load. Each bad-input row runs lurvo (open,
// status, close), trakkel and quillop in a fresh folder that holds the
// example disc, and compares every stream byte for byte, @DIR@ standing for
// that folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "disc_image.h"
#include "process.hpp"

namespace {

namespace fs = std::filesystem;

// The search goes on behind the inserted text, so a `to` that contains `from` is not replaced
// again. `from` must not be empty: it would match at every position and the loop would not end.
std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) {
    s.replace(at, from.size(), to);
  }
  return s;
}

// The child's configuration and cache folder both come from the test, so nothing in the user's own
// cache plays a part. The working folder is `dir`, which lets the scripts be passed by bare name.
support::Command program(const std::string& name, const fs::path& dir, const std::string& ini) {
  support::Command command;
  command.program = support::programPath(name);
  command.env = {{"MMPM2_INI", ini},
                 {"XDG_CACHE_HOME", dir.string()},
                 {"LD_LIBRARY_PATH", (support::buildDir() / "lib").string()}};
  command.cwd = dir.string();
  return command;
}

// One configuration and what the three programs make of it. `name` also becomes the gtest
// parameter name, so it must be unique and hold only letters, digits and underscores.
struct Row {
  std::string name;
  std::string ini;      // mmpm2.ini's bytes; MMPM2_INI names `iniPath` instead when set
  std::string iniPath;  // relative to the folder
  std::string problem;  // the error text for opening the configured device
  bool configTaken;     // whether quillop gets the values (the defaults) or nothing
};

// Rows append the line number, a colon and the reason, also when the line was understood but its
// device cannot be opened. It must stay above kRows, which is built from it: objects in one file
// are initialized in order of definition.
const std::string kCannotRead = "@DIR@/mmpm2.ini, line ";

// `configTaken` is true where the text parses and only the device fails, false where the file is
// malformed or cannot be read. The binary row gives its length, 20, because a plain literal would
// end at the first NUL, and splits off "\x7f" because the E of ELF would otherwise be read as a
// further hex digit.
const std::vector<Row> kRows{
    {"empty", "", "",
     "libcdio finds no CD drive; name a drive or a disc image in the configuration file.", true},
    {"truncated_mid_line", "[cdaudio]\ndevice = tour.cue\n[sysval", "",
     kCannotRead + "3: not a [section] header, a key = value line or a comment.", false},
    {"binary",
     std::string("\x7f"
                 "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0",
                 20),
     "", kCannotRead + "1: the line holds a NUL byte; the file is not text.", false},
    {"unknown_key", "[cdaudio]\ndevice = tour.cue\nspeed = 4\n", "",
     kCannotRead + "3: unknown key 'speed' in section [cdaudio].", false},
    {"number_out_of_range", "[cdaudio]\ndevice = tour.cue\n[sysvalues]\nmastervolume = 101\n", "",
     kCannotRead + "4: mastervolume must be between 0 and 100, not 101.", false},
    {"missing_image", "[cdaudio]\ndevice = gone.cue\n", "",
     kCannotRead + "2: libcdio cannot open 'gone.cue' as a CD drive or disc image.", true},
    {"cue_without_track", "[cdaudio]\ndevice = notrack.cue\n", "",
     kCannotRead + "2: the disc image 'notrack.cue' holds no readable table of contents.", true},
    {"bin_shorter_than_cue", "[cdaudio]\ndevice = short.cue\n", "",
     kCannotRead + "2: the disc image 'short.cue' holds no readable table of contents.", true},
    {"bin_longer_than_any_cd", "[cdaudio]\ndevice = long.cue\n", "",
     kCannotRead + "2: the disc image 'long.cue' holds no readable table of contents.", true},
    {"ini_missing", "", "none.ini",
     "@DIR@/none.ini: cannot open the configuration file: No such file or directory.", false},
    {"ini_is_a_folder", "", "disc",
     "@DIR@/disc: cannot read the configuration file: Is a directory.", false},
};

// gtest finds this by argument-dependent lookup and prints the row's name instead of the struct's
// raw bytes.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// What lurvo's 128-byte buffer holds of a text.
std::string cut(const std::string& text) { return text.substr(0, 127); }

// Values are separated by single blanks, one for each label, so the two blanks in a row in the
// second list give an empty work path. @DIR@ is filled in by the caller afterwards; a blank in the
// folder's name would otherwise split the value.
std::string quillopReport(bool configTaken) {
  const std::string values = configTaken ? "0 100 1 1 @DIR@/mmpm2 0 0" : "0 0 0 0  0 0";
  const char* labels[] = {
      "MSV_CLOSEDCAPTION  :  ", "MSV_MASTERVOLUME   :  ", "MSV_HEADPHONES     :  ",
      "MSV_SPEAKERS       :  ", "MSV_WORKPATH       :  ", "MSV_SYSQOSVALUE    :  ",
      "MSV_SYSQOSERRORFLAG:  "};
  std::string report = "quillop -- MMPM/2 System Values\n\n";
  size_t at = 0;
  for (const char* label : labels) {
    const size_t blank = values.find(' ', at);
    report += label + values.substr(at, blank - at) + "\n";
    // After the last value `blank` is npos and this wraps to 0, which does no harm because the
    // labels have run out too.
    at = blank + 1;
  }
  return report;
}

class BadInput : public ::testing::TestWithParam<Row> {};

TEST_P(BadInput, TellsTheProblemAndLosesNothing) {
  const Row& row = GetParam();
  support::TempDir temp;
  const fs::path& dir = temp.path();
  const std::string folder = dir.string();
  mdm::test::makeDiscImage(dir, mdm::test::ImageKind::Cue);
  support::writeFile(dir / "notrack.cue", "FILE \"notrack.bin\" BINARY\n");
  // One second of sectors, 75 of 2352 bytes, so that the sheet's lack of a TRACK line is what is
  // wrong.
  support::writeFile(dir / "notrack.bin", std::string(2352 * 75, '\0'));
  fs::copy_file(dir / "tour.cue", dir / "short.cue");
  support::writeFile(dir / "short.bin", "");
  // resize_file needs an existing file, hence the empty write before it. Thirty minutes come to
  // 2352 * 75 * 60 * 30 = 317,520,000 bytes, set as a size without writing any data.
  fs::resize_file(dir / "short.bin", 2352 * 75 * 60 * 30);  // track 5 starts at 48:07
  fs::copy_file(dir / "tour.cue", dir / "long.cue");
  support::writeFile(dir / "long.bin", "");
  fs::resize_file(dir / "long.bin", 2352 * 75 * 60 * 101);  // sparse
  // Stands in for the configuration file in the ini_is_a_folder row, where reading fails rather
  // than opening.
  fs::create_directory(dir / "disc");
  support::writeFile(dir / "mmpm2.ini", row.ini);
  // mmpm2.ini is written for every row, even when `iniPath` sends the programs elsewhere, so the
  // ini_missing row also shows that the file in the working folder is not used instead.
  const std::string ini = folder + "/" + (row.iniPath.empty() ? "mmpm2.ini" : row.iniPath);
  const std::string problem = replaceAll(row.problem, "@DIR@", folder);
  // In the usual temporary folder every text must reach the programs whole.
  if (folder.size() <= std::string("/tmp/mmpm-test-XXXXXX").size()) {
    EXPECT_EQ(cut(problem), problem) << "cut in a 128-byte buffer";
  }

  // The failed open must leave no alias behind, so the next two lines both get the "no open
  // device" error. Each line still runs, and lurvo ends with status 0 although all three fail.
  support::writeFile(dir / "s.mci", "open cdaudio alias cd\nstatus cd mode\nclose cd\n");
  support::Command lurvo = program("lurvo", dir, ini);
  lurvo.args = {"s.mci"};
  const support::Output script = support::runCombined(lurvo);
  const std::string noDevice = "      -> MCI error: No open device has that name or alias.\n\n";
  EXPECT_EQ(
      support::visible(script.out),
      support::visible("  1: [open cdaudio alias cd]\n      -> MCI error: " + cut(problem) +
                       "\n\n  2: [status cd mode]\n" + noDevice + "  3: [close cd]\n" + noDevice));
  EXPECT_EQ(script.status, 0);

  // Unlike lurvo, trakkel turns the failure into exit status 1; its title is still printed to
  // standard output before the error goes to standard error.
  const support::Output toc = support::runSeparate(program("trakkel", dir, ini));
  EXPECT_EQ(toc.out, "trakkel -- Audio CD Table of Contents\n\n");
  EXPECT_EQ(support::visible(toc.err), support::visible("MCI error: " + cut(problem) + "\n\n"));
  EXPECT_EQ(toc.status, 1);

  // quillop stays silent about the problem: a refused configuration shows only as zeros and an
  // empty work path.
  const support::Output values = support::runSeparate(program("quillop", dir, ini));
  EXPECT_EQ(values.out, replaceAll(quillopReport(row.configTaken), "@DIR@", folder));
  EXPECT_EQ(values.err, "");
  EXPECT_EQ(values.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Configurations, BadInput, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return info.param.name; });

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
