// How many devices a process may open: as many as its descriptors allow.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>

#include "disc_image.h"
#include "process.hpp"

namespace {

namespace fs = std::filesystem;

class DeviceLimit : public ::testing::Test {
 protected:
  DeviceLimit() {
    mdm::test::makeDiscImage(dir_.path(), mdm::test::ImageKind::Cue);
    support::writeFile(dir_.path() / "mmpm2.ini", "[audio]\noutput = null\n");
  }

  // `first`, `opens` shareable opens of one WAVE file, then `rest`, run by lurvo
  // under the descriptor limits `limits` sets (bash's ulimit).
  support::Output run(const std::string& limits, int opens, const std::string& rest,
                      const std::string& first = "") {
    std::string script = first;
    for (int i = 1; i <= opens; ++i) {
      script += "open tour-01.wav type waveaudio alias w" + std::to_string(i) + " shareable wait\n";
    }
    support::writeFile(dir_.path() / "many.mci", script + rest);
    support::Command bash;
    bash.program = "/bin/bash";
    bash.args = {"-c", limits + " && exec \"$0\" many.mci", support::programPath("lurvo")};
    bash.env = {{"MMPM2_INI", (dir_.path() / "mmpm2.ini").string()}};
    bash.cwd = dir_.path().string();
    return support::runCombined(bash);
  }

  // The output from script line `line` on.
  static std::string from(const std::string& out, int line) {
    const std::string mark = std::to_string(line) + ": [";
    const size_t at = out.find(mark);
    return at == std::string::npos ? out : out.substr(out.rfind('\n', at) + 1);
  }

  support::TempDir dir_;
};

// A soft limit set low for select() is no limit on devices: it is raised to
// the hard one as the devices near it.
TEST_F(DeviceLimit, MoreThanAThousandOpenUnderALowSoftLimit) {
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_max < 2000) GTEST_SKIP() << "the hard limit of descriptors is below 2000";
  const support::Output out = run("ulimit -Sn 100 && ulimit -Hn 2000", 1100, "");
  EXPECT_EQ(from(out.out, 1100),
            "1100: [open tour-01.wav type waveaudio alias w1100 shareable wait]\n"
            "      -> 1100\n\n");
  EXPECT_EQ(out.status, 0);
}

// Where the hard limit is reached, the open says so, and a close makes room.
TEST_F(DeviceLimit, AnOpenPastTheDescriptorsIsRefusedAndACloseMakesRoom) {
  // A close made once while descriptors are free: the undefined-behaviour
  // sanitizer's first check of a type needs a pipe of its own.
  const support::Output out =
      run("ulimit -n 40", 45, "close w1\nopen tour-01.wav alias again shareable\n",
          "open tour-01.wav alias w0\nclose w0\n");
  EXPECT_EQ(from(out.out, 47),
            " 47: [open tour-01.wav type waveaudio alias w45 shareable wait]\n"
            "      -> MCI error: Too many devices are open: the process's 40 descriptors are all "
            "in use; close one first.\n\n"
            " 48: [close w1]\n"
            " 49: [open tour-01.wav alias again shareable]\n"
            "      -> 1\n\n");
  EXPECT_EQ(out.status, 0);
}

}  // namespace
