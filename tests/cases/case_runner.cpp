// Runs every case folder under tests/cases against the doubles and compares
// standard output, standard error, the combined stream, the exit status and
// the call log byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "process.hpp"

namespace fs = std::filesystem;

namespace {

struct Case {
  std::string program;
  fs::path folder;
};

// GoogleTest finds this by argument-dependent lookup and shows the folder in its messages instead
// of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) { *out << c.folder.string(); }

std::vector<Case> allCases() {
  std::vector<Case> cases;
  fs::path root = support::sourceDir() / "tests" / "cases";
  for (const auto& program : fs::directory_iterator(root)) {
    if (!program.is_directory()) continue;
    for (const auto& folder : fs::directory_iterator(program.path()))
      if (folder.is_directory())
        cases.push_back({program.path().filename().string(), folder.path()});
  }
  // Directory iteration has no specified order; sorting by path keeps the order of the tests the
  // same from run to run.
  std::sort(cases.begin(), cases.end(),
            [](const Case& a, const Case& b) { return a.folder < b.folder; });
  return cases;
}

// GoogleTest allows only letters, digits and underscores here, so program "lurvo" with folder
// "no-args" gives "lurvo_no_args". Names must also be unique: folders "a-b" and "a_b" of one
// program would collide.
std::string caseName(const testing::TestParamInfo<Case>& info) {
  std::string name = info.param.program + "_" + info.param.folder.filename().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// One argument per line, without shell quoting: spaces stay inside an argument and an empty line
// is an empty argument. Without the file there are no arguments.
std::vector<std::string> readArgs(const fs::path& file) {
  std::vector<std::string> args;
  if (!fs::exists(file)) return args;
  std::ifstream in(file, std::ios::binary);
  for (std::string line; std::getline(in, line);) args.push_back(line);
  return args;
}

// A missing file stands for `otherwise`, so a case folder holds only the expectations that differ
// from the defaults; a file that exists but is empty counts as empty text.
std::string expected(const fs::path& folder, const char* name, const std::string& otherwise) {
  fs::path file = folder / name;
  return fs::exists(file) ? support::readFile(file) : otherwise;
}

void expectSame(const std::string& what, const std::string& want, const std::string& got) {
  // EXPECT_TRUE on the comparison, not EXPECT_EQ, so that a failure prints both texts through
  // visible().
  EXPECT_TRUE(want == got) << what << " differs.\n--- expected\n"
                           << support::visible(want) << "\n--- actual\n"
                           << support::visible(got);
}

class ProcessCase : public testing::TestWithParam<Case> {};

TEST_P(ProcessCase, MatchesByteForByte) {
  const Case& c = GetParam();
  support::TempDir temp;
  fs::path work = temp.path() / "work";
  fs::create_directory(work);
  // The program works on a copy, so files it changes in its working directory leave the case
  // folder as it was.
  if (fs::exists(c.folder / "files"))
    fs::copy(c.folder / "files", work, fs::copy_options::recursive);

  support::Command command;
  command.program = support::programPath(c.program);
  command.args = readArgs(c.folder / "args");
  command.cwd = work.string();
  std::string scenario = fs::exists(c.folder / "scenario") ? (c.folder / "scenario").string() : "";
  // Both runs share everything but the log path; separate logs let the calls of one be compared
  // with those of the other.
  auto withLog = [&](const fs::path& log) {
    support::Command run = command;
    run.env = {{"LD_LIBRARY_PATH", (support::buildDir() / "doubles").string()},
               {"MDM_DOUBLE_SCENARIO", scenario},
               {"MMIO_DOUBLE_SCENARIO", scenario},
               {"MDM_DOUBLE_LOG", log.string()},
               {"MMIO_DOUBLE_LOG", log.string()}};
    return run;
  };
  // Two runs, since separately captured streams do not show how output and error text interleave.
  // They use the same working directory, so the second run sees the files the first one left or
  // changed.
  support::Output separate = support::runSeparate(withLog(temp.path() / "calls"));
  support::Output combined = support::runCombined(withLog(temp.path() / "calls-combined"));
  std::string calls = support::readFile(temp.path() / "calls");

  // With UPDATE_CASES set to any value, even an empty one, the results of this run become the
  // expectations. Files that would only repeat a default are removed, so no stale one stays
  // behind.
  if (std::getenv("UPDATE_CASES") != nullptr) {
    auto update = [&](const char* name, const std::string& text, bool keep) {
      if (keep)
        support::writeFile(c.folder / name, text);
      else
        fs::remove(c.folder / name);
    };
    // With just one stream in use the combined text is that stream's, so the file is kept only
    // when both have text.
    bool both = !separate.out.empty() && !separate.err.empty();
    update("stdout", separate.out, !separate.out.empty());
    update("stderr", separate.err, !separate.err.empty());
    update("combined", combined.out, both);
    update("status", std::to_string(separate.status) + "\n", separate.status != 0);
    update("calls", calls, !calls.empty());
    // Returns from the test, so the comparisons below do not run against files just written.
    GTEST_SKIP() << "expectations written";
  }

  std::string wantOut = expected(c.folder, "stdout", "");
  std::string wantErr = expected(c.folder, "stderr", "");
  expectSame("standard output", wantOut, separate.out);
  expectSame("standard error", wantErr, separate.err);
  // Without a "combined" file the expected text is that of standard error if it has any, else that
  // of standard output.
  expectSame("combined stream", expected(c.folder, "combined", wantErr.empty() ? wantOut : wantErr),
             combined.out);
  // The line feed written after the number is no obstacle: stoi stops at the first character that
  // is not a digit. Text without a leading number makes it throw, which fails the test.
  EXPECT_EQ(std::stoi(expected(c.folder, "status", "0")), separate.status);
  EXPECT_EQ(separate.status, combined.status);
  expectSame("call log", expected(c.folder, "calls", ""), calls);
  // Compared with the first run's log rather than the expected file, so a difference here means
  // that the two runs made different calls.
  expectSame("call log of the combined run", calls,
             support::readFile(temp.path() / "calls-combined"));
}

// The folders are listed when the test program runs, so a new case folder is picked up without
// recompiling.
INSTANTIATE_TEST_SUITE_P(Cases, ProcessCase, testing::ValuesIn(allCases()), caseName);

}  // namespace
