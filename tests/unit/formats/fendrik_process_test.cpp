// fendrik in runs a case folder cannot express: against the host libmmio,
// with the expected listing laid out here from libmmio's table, and under an
// address-space limit where its allocations cannot be met.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fourcc.hpp"
#include "process.hpp"
#include "sndfile_formats.hpp"

namespace {

// The listing fendrik must print for these formats, laid out by hand.
std::string listing(const std::string& maskLine, const std::vector<libmmio::Format>& formats) {
  // With no formats the text stops right after the zero, without a newline or table heading.
  std::string text = "fendrik -- MMPM/2 MMIO Formats\n\n" + maskLine;
  text += "formats supported: " + std::to_string(formats.size());
  if (formats.empty()) return text;
  text += "  (" + std::to_string(formats.size()) + " formats read)\n\n";
  text += "no.   4-cc   name                                     leng  extn\n\n";
  int row = 0;
  for (const libmmio::Format& f : formats) {
    char line[256];
    // Short fields are padded, not cut: a three-letter name fills 40 columns and its length shows
    // as "(3 )". An extension is padded to three characters and cut after four, so "au" becomes
    // ".au " and "flac" stays whole.
    std::snprintf(line, sizeof line, "%2d:  [%s]  %-40s (%-2zu)  .%-3s\n", ++row,
                  libmmio::fourccBytes(f.ioProc).c_str(), f.name.c_str(), f.name.size(),
                  f.extension.substr(0, 4).c_str());
    text += line;
  }
  return text;
}

support::Command fendrik(std::vector<std::string> args) {
  support::Command command;
  command.program = support::programPath("fendrik");
  command.args = std::move(args);
  // Nothing set: the program's RUNPATH binds the host libmmio in the build tree.
  command.env = {{"LD_LIBRARY_PATH", ""}};
  return command;
}

struct HostCase {
  const char* name;
  std::vector<std::string> args;
  // Goes between the title and the count; empty when no mask is given.
  const char* maskLine;
  const char* onlyCode;  // null: every format; else the one with this code, if any
};

// Makes googletest show the case's name in failure messages.
void PrintTo(const HostCase& c, std::ostream* out) { *out << c.name; }

class FendrikOnHost : public testing::TestWithParam<HostCase> {};

TEST_P(FendrikOnHost, ListsWhatTheDevicesOpen) {
  const HostCase& c = GetParam();
  std::vector<libmmio::Format> formats;
  // The formats keep the order of libmmio's table, and the row numbers follow it, so the order of
  // fendrik's rows is checked too.
  for (const libmmio::Format& f : libmmio::hostFormats())
    if (c.onlyCode == nullptr || libmmio::fourccBytes(f.ioProc) == c.onlyCode) formats.push_back(f);
  // A mask may match nothing, but an empty table without a mask would make the comparison prove
  // little.
  ASSERT_FALSE(formats.empty() && c.onlyCode == nullptr) << "libmmio lists no formats";

  // Both streams are captured together, so an unexpected message on standard error breaks the
  // comparison as well.
  support::Output run = support::runCombined(fendrik(c.args));
  EXPECT_EQ(listing(c.maskLine, formats), run.out);
  EXPECT_EQ(0, run.status);
}

INSTANTIATE_TEST_SUITE_P(
    Masks, FendrikOnHost,
    testing::Values(HostCase{"NoMask", {}, "", nullptr},
                    HostCase{"Wave", {"wave"}, "mask in use is [WAVE]\n\n", "WAVE"},
                    HostCase{
                        "FlacMixedCase", {"FlAc", "ignored"}, "mask in use is [FLAC]\n\n", "FLAC"},
                    HostCase{"ShortCodeIsPadded", {"au"}, "mask in use is [AU  ]\n\n", "AU  "},
                    HostCase{"Mp3", {"mp3"}, "mask in use is [MP3 ]\n\n", "MP3 "},
                    HostCase{"Midi", {"midi"}, "mask in use is [MIDI]\n\n", "MIDI"},
                    HostCase{"UnknownCode", {"zzzz"}, "mask in use is [ZZZZ]\n\n", "ZZZZ"}),
    [](const testing::TestParamInfo<HostCase>& info) { return std::string(info.param.name); });

// Runs fendrik against the libmmio double with at most 1 GiB of address space.
support::Output runLimited(const std::string& scenario) {
  // The folder has to last until the program has ended. runCombined waits for that, so the removal
  // on return comes late enough.
  support::TempDir temp;
  std::string file = (temp.path() / "scenario").string();
  support::writeFile(file, scenario);
  support::Command command;
  command.program = "/bin/sh";
  // The limit is in units of 1024 bytes and carries over the exec, which replaces the shell, so
  // the status is fendrik's own. The path after the script becomes $0 and needs no quoting of its
  // own.
  command.args = {"-c", "ulimit -v 1048576 && exec \"$0\"", support::programPath("fendrik")};
  command.env = {{"LD_LIBRARY_PATH", (support::buildDir() / "doubles").string()},
                 {"MMIO_DOUBLE_SCENARIO", file},
                 {"MMIO_DOUBLE_LOG", ""}};
  return support::runCombined(command);
}

class FendrikOutOfMemory : public testing::Test {
 protected:
  // A skip in SetUp keeps the test body from running.
  void SetUp() override {
#ifdef MMPM_SANITIZE
    GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
#endif
  }
};

// Even at one byte a record, 4294967295 records need nearly 4 GiB, four times the limit. The count
// is already printed, so the message follows it on the same line.
TEST_F(FendrikOutOfMemory, RecordArrayForTheLargestCount) {
  support::Output run = runLimited("mmioQueryFormatCount 0 count=4294967295\n");
  EXPECT_EQ(
      "fendrik -- MMPM/2 MMIO Formats\n\nformats supported: 4294967295fendrik: out of memory\n",
      run.out);
  EXPECT_EQ(3, run.status);
}

// One name of nearly 2 GiB exceeds the limit while the single record fits. The row has been
// started by then, so the message comes after its code.
TEST_F(FendrikOutOfMemory, NameBufferForTheLargestLength) {
  support::Output run = runLimited(
      "mmioQueryFormatCount 0 count=1\n"
      "mmioGetFormats 0 read=1 fcc=\"HUGE\" ext=\"big\" nameLength=2147483647\n");
  EXPECT_EQ(
      "fendrik -- MMPM/2 MMIO Formats\n\nformats supported: 1  (1 formats read)\n\n"
      "no.   4-cc   name                                     leng  extn\n\n"
      " 1:  [HUGE]  fendrik: out of memory\n",
      run.out);
  EXPECT_EQ(3, run.status);
}

}  // namespace
