// fendrik in runs a case folder cannot express: against the host libmmio,
// with the expected listing computed from libsndfile here, and under an
// address-space limit where its allocations cannot be met.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdio>
#include <string>
#include <vector>

#include "format_table.hpp"
#include "fourcc.hpp"
#include "process.hpp"

namespace {

struct SndfileMajor {
  int major;
  std::string name;
  std::string extension;
};

std::vector<SndfileMajor> sndfileMajors() {
  std::vector<SndfileMajor> majors;
  int count = 0;
  sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
  for (int i = 0; i < count; ++i) {
    SF_FORMAT_INFO info{};
    info.format = i;
    if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) != 0) continue;
    majors.push_back({info.format, info.name, std::string(info.extension).substr(0, 4)});
  }
  return majors;
}

// The listing fendrik must print for these formats, laid out by hand.
std::string listing(const std::string& maskLine, const std::vector<SndfileMajor>& majors) {
  std::string text = "fendrik -- MMPM/2 MMIO Formats\n\n" + maskLine;
  text += "formats supported: " + std::to_string(majors.size());
  if (majors.empty()) return text;
  text += "  (" + std::to_string(majors.size()) + " formats read)\n\n";
  text += "no.   4-cc   name                                     leng  extn\n\n";
  int row = 0;
  for (const SndfileMajor& m : majors) {
    char line[256];
    std::snprintf(line, sizeof line, "%2d:  [%s]  %-40s (%-2zu)  .%-3s\n", ++row,
                  libmmio::fourccBytes(libmmio::fourccForMajor(m.major)).c_str(), m.name.c_str(),
                  m.name.size(), m.extension.c_str());
    text += line;
  }
  return text;
}

support::Command fendrik(std::vector<std::string> args) {
  support::Command command;
  command.program = support::programPath("fendrik");
  command.args = std::move(args);
  // Nothing set: the program's RUNPATH binds the host libmmio in build/lib.
  command.env = {{"LD_LIBRARY_PATH", ""}};
  return command;
}

struct HostCase {
  const char* name;
  std::vector<std::string> args;
  const char* maskLine;
  int onlyMajor;  // 0: all of libsndfile's majors; -1: none
};

void PrintTo(const HostCase& c, std::ostream* out) { *out << c.name; }

class FendrikOnHost : public testing::TestWithParam<HostCase> {};

TEST_P(FendrikOnHost, ListsWhatLibsndfileReads) {
  const HostCase& c = GetParam();
  std::vector<SndfileMajor> majors;
  for (const SndfileMajor& m : sndfileMajors())
    if (c.onlyMajor == 0 || m.major == c.onlyMajor) majors.push_back(m);
  if (c.onlyMajor > 0 && majors.empty()) GTEST_SKIP() << "libsndfile here lacks the format";
  ASSERT_TRUE(c.onlyMajor != 0 || !majors.empty()) << "libsndfile reports no formats";

  support::Output run = support::runCombined(fendrik(c.args));
  EXPECT_EQ(listing(c.maskLine, majors), run.out);
  EXPECT_EQ(0, run.status);
}

INSTANTIATE_TEST_SUITE_P(
    Masks, FendrikOnHost,
    testing::Values(
        HostCase{"NoMask", {}, "", 0},
        HostCase{"Wave", {"wave"}, "mask in use is [WAVE]\n\n", SF_FORMAT_WAV},
        HostCase{"FlacMixedCase", {"FlAc", "ignored"}, "mask in use is [FLAC]\n\n", SF_FORMAT_FLAC},
        HostCase{"ShortCodeIsPadded", {"au"}, "mask in use is [AU  ]\n\n", SF_FORMAT_AU},
        HostCase{"UnknownCode", {"zzzz"}, "mask in use is [ZZZZ]\n\n", -1}),
    [](const testing::TestParamInfo<HostCase>& info) { return std::string(info.param.name); });

// Runs fendrik against the libmmio double with at most 1 GiB of address space.
support::Output runLimited(const std::string& scenario) {
  support::TempDir temp;
  std::string file = (temp.path() / "scenario").string();
  support::writeFile(file, scenario);
  support::Command command;
  command.program = "/bin/sh";
  command.args = {"-c", "ulimit -v 1048576 && exec \"$0\"", support::programPath("fendrik")};
  command.env = {{"LD_LIBRARY_PATH", (support::buildDir() / "doubles").string()},
                 {"MMIO_DOUBLE_SCENARIO", file},
                 {"MMIO_DOUBLE_LOG", ""}};
  return support::runCombined(command);
}

class FendrikOutOfMemory : public testing::Test {
 protected:
  void SetUp() override {
#ifdef MMPM_SANITIZE
    GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
#endif
  }
};

TEST_F(FendrikOutOfMemory, RecordArrayForTheLargestCount) {
  support::Output run = runLimited("mmioQueryFormatCount 0 count=4294967295\n");
  EXPECT_EQ(
      "fendrik -- MMPM/2 MMIO Formats\n\nformats supported: 4294967295fendrik: out of memory\n",
      run.out);
  EXPECT_EQ(3, run.status);
}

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
