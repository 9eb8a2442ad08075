// lurvo against the host libmdm: each scripts/NAME.mci runs with a
// configuration (scripts/NAME.ini, else one naming the example disc) over
// disc images made in a fresh folder, which is also lurvo's current folder.
// Standard output, standard error and the exit status must match
// scripts/NAME.stdout and NAME.stderr byte for byte, with @DIR@ standing for
// that folder. The tour of examples/ runs the same way.
// UPDATE_CASES=1 writes what lurvo does into the expected files instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "disc_image.h"
#include "process.hpp"

namespace {

namespace fs = std::filesystem;
using mdm::test::ImageKind;

const fs::path kScripts = support::sourceDir() / "tests/unit/mdm/e2e/scripts";

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) {
    s.replace(at, from.size(), to);
  }
  return s;
}

struct Case {
  std::string name;
  fs::path script;
};

std::vector<Case> cases() {
  std::vector<Case> out{{"tour", support::sourceDir() / "examples/tour.mci"}};
  for (const auto& entry : fs::directory_iterator(kScripts)) {
    if (entry.path().extension() == ".mci") {
      out.push_back({entry.path().stem().string(), entry.path()});
    }
  }
  return out;
}

class LurvoScript : public ::testing::TestWithParam<Case> {};

TEST_P(LurvoScript, PrintsWhatItPrintedBefore) {
  const Case& c = GetParam();
  support::TempDir dir;
  mdm::test::makeDiscImage(dir.path(), ImageKind::Cue);
  mdm::test::makeDiscImage(dir.path(), ImageKind::Toc);
  const fs::path ini = kScripts / (c.name + ".ini");
  const fs::path config = dir.path() / "mmpm2.ini";
  if (c.name == "tour") {
    fs::copy_file(support::sourceDir() / "examples/mmpm2.ini", config);
  } else if (fs::exists(ini)) {
    fs::copy_file(ini, config);
  } else {
    support::writeFile(config, "[cdaudio]\ndevice = tour.cue\n");
  }

  support::Command command;
  command.program = support::programPath("lurvo");
  command.args = {c.script.string()};
  command.env = {{"MMPM2_INI", config.string()},
                 {"LD_LIBRARY_PATH", (support::buildDir() / "lib").string()}};
  command.cwd = dir.path().string();
  const support::Output out = support::runSeparate(command);
  EXPECT_EQ(out.status, 0);

  const std::string folder = dir.path().string();
  const fs::path expectedOut = kScripts / (c.name + ".stdout");
  const fs::path expectedErr = kScripts / (c.name + ".stderr");
  if (std::getenv("UPDATE_CASES") != nullptr) {
    support::writeFile(expectedOut, replaceAll(out.out, folder, "@DIR@"));
    support::writeFile(expectedErr, replaceAll(out.err, folder, "@DIR@"));
    return;
  }
  EXPECT_EQ(support::visible(out.out),
            support::visible(replaceAll(support::readFile(expectedOut), "@DIR@", folder)));
  EXPECT_EQ(support::visible(out.err),
            support::visible(replaceAll(support::readFile(expectedErr), "@DIR@", folder)));
}

INSTANTIATE_TEST_SUITE_P(Scripts, LurvoScript, ::testing::ValuesIn(cases()), [](const auto& info) {
  std::string name = info.param.name;
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
});

}  // namespace
