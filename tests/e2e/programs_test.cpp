// The programs against the host libmdm. Each case runs one program with a
// configuration (cases/NAME.ini, else one naming the example disc) over disc
// images made in a fresh folder, which is also the program's current folder.
// Standard output and standard error must match cases/NAME.stdout and
// NAME.stderr byte for byte, with @DIR@ standing for that folder and @BUILD@
// for the build's. lurvo runs
// every cases/NAME.mci, and the tour of examples/ with its configuration.
// cases/NAME.env, when there is one, adds its VARIABLE=VALUE lines to the
// program's environment; cases/NAME.sh, when there is one, runs first with
// the folder as its argument, to make the files a case needs.
// UPDATE_CASES=1 writes what the programs do into the expected files instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "disc_image.h"
#include "process.hpp"

namespace {

namespace fs = std::filesystem;
using mdm::test::ImageKind;

const fs::path kCases = support::sourceDir() / "tests/e2e/cases";

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) {
    s.replace(at, from.size(), to);
  }
  return s;
}

struct Case {
  std::string name;
  std::string program;
  fs::path script;  // lurvo's argument
  int status = 0;
};

std::vector<Case> cases() {
  std::vector<Case> out{
      {"tour", "lurvo", support::sourceDir() / "examples/tour.mci"},
      {"sound", "lurvo", support::sourceDir() / "examples/sound.mci"},
      {"midi", "lurvo", support::sourceDir() / "examples/midi.mci"},
      {"trakkel", "trakkel", {}},
      {"trakkel-toc", "trakkel", {}},
      {"trakkel-missing-image", "trakkel", {}, 1},
      {"quillop", "quillop", {}},
      {"quillop-bad-config", "quillop", {}},
      {"trakkel-env", "trakkel", {}},
      {"trakkel-env-missing-image", "trakkel", {}, 1},
  };
  for (const auto& entry : fs::directory_iterator(kCases)) {
    if (entry.path().extension() == ".mci") {
      out.push_back({entry.path().stem().string(), "lurvo", entry.path()});
    }
  }
  return out;
}

class Program : public ::testing::TestWithParam<Case> {};

TEST_P(Program, PrintsWhatItPrintedBefore) {
  const Case& c = GetParam();
  support::TempDir dir;
  mdm::test::makeDiscImage(dir.path(), ImageKind::Cue);
  mdm::test::makeDiscImage(dir.path(), ImageKind::Toc);
  const fs::path ini = kCases / (c.name + ".ini");
  const fs::path config = dir.path() / "mmpm2.ini";
  if (c.name == "tour") {
    fs::copy_file(support::sourceDir() / "examples/mmpm2.ini", config);
  } else if (c.name == "sound") {
    fs::copy_file(support::sourceDir() / "examples/sound.ini", config);
    const std::string make = "bash '" + (support::sourceDir() / "examples/make-sound.sh").string() +
                             "' '" + (dir.path() / "examples").string() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
  } else if (c.name == "midi") {
    fs::copy_file(support::sourceDir() / "examples/midi.ini", config);
    const std::string make = "bash '" + (support::sourceDir() / "examples/make-midi.sh").string() +
                             "' '" + (dir.path() / "examples").string() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
  } else if (fs::exists(ini)) {
    fs::copy_file(ini, config);
  } else {
    support::writeFile(config, "[cdaudio]\ndevice = tour.cue\n");
  }

  if (const fs::path make = kCases / (c.name + ".sh"); fs::exists(make)) {
    const std::string run = "bash '" + make.string() + "' '" + dir.path().string() + "'";
    ASSERT_EQ(std::system(run.c_str()), 0);
  }

  support::Command command;
  command.program = support::programPath(c.program);
  if (!c.script.empty()) command.args = {c.script.string()};
  command.env = {{"MMPM2_INI", config.string()}, {"LD_LIBRARY_PATH", support::libDir().string()}};
  if (const fs::path env = kCases / (c.name + ".env"); fs::exists(env)) {
    std::istringstream lines(support::readFile(env));
    for (std::string line; std::getline(lines, line);) {
      const size_t equals = line.find('=');
      if (equals != std::string::npos) {
        command.env.emplace_back(line.substr(0, equals), line.substr(equals + 1));
      }
    }
  }
  command.cwd = dir.path().string();
  const support::Output out = support::runSeparate(command);
  EXPECT_EQ(out.status, c.status);

  const std::string folder = dir.path().string();
  // Texts that name the drivers' folder say it as the real path.
  const std::string build = fs::weakly_canonical(support::buildDir()).string();
  const fs::path expectedOut = kCases / (c.name + ".stdout");
  const fs::path expectedErr = kCases / (c.name + ".stderr");
  if (std::getenv("UPDATE_CASES") != nullptr) {
    support::writeFile(expectedOut,
                       replaceAll(replaceAll(out.out, folder, "@DIR@"), build, "@BUILD@"));
    support::writeFile(expectedErr,
                       replaceAll(replaceAll(out.err, folder, "@DIR@"), build, "@BUILD@"));
    return;
  }
  auto expected = [&](const fs::path& file) {
    return replaceAll(replaceAll(support::readFile(file), "@DIR@", folder), "@BUILD@", build);
  };
  EXPECT_EQ(support::visible(out.out), support::visible(expected(expectedOut)));
  EXPECT_EQ(support::visible(out.err), support::visible(expected(expectedErr)));
}

INSTANTIATE_TEST_SUITE_P(Cases, Program, ::testing::ValuesIn(cases()), [](const auto& info) {
  std::string name = info.param.name;
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
});

}  // namespace
