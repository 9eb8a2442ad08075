// A process that ends while libmdm has work in hand: exit() from a
// notification handler, a handler that plays on past main's return, a wait
// that the exit ends. Each runs as a child (tests/e2e/exits.cpp) against the
// built libmdm, its sound to ALSA's file PCM; a child that hangs is ended.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "process.hpp"

namespace {

namespace fs = std::filesystem;

// A CD-quality stereo WAV of `frames` frames of silence, written as a hole.
void writeSilence(const fs::path& path, uint64_t frames) {
  const auto data = static_cast<uint32_t>(frames * 4);
  std::string head = "RIFF";
  auto le = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) head += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  le(36 + data, 4);
  head += "WAVEfmt ";
  for (const auto& [value, bytes] :
       {std::pair{16u, 4}, {1u, 2}, {2u, 2}, {44100u, 4}, {176400u, 4}, {4u, 2}, {16u, 2}}) {
    le(value, bytes);
  }
  head += "data";
  le(data, 4);
  support::writeFile(path, head);
  fs::resize_file(path, head.size() + data);
}

TEST(ExitThreads, ExitInAHandlerEndsTheProcessAndExitTakesNoMoreWorkAndEndsEveryWait) {
  support::TempDir dir;
  writeSilence(dir.path() / "short.wav", 4410);
  writeSilence(dir.path() / "long.wav", uint64_t{6} * 3600 * 44100);
  support::writeFile(dir.path() / "mmpm2.ini", "[audio]\noutput = file:'/dev/null',raw\n");
  const struct {
    const char* mode;
    std::string out;
    int status;
  } cases[]{
      // On libmdm's watcher thread: the status given, not an abort.
      {"exit-in-handler", "s play 1\n", 7},
      // On the thread that tells position marks, which exit cannot join.
      {"exit-at-mark", "l mark on the 100\n", 8},
      // Past main's return the handler's play is refused, so the process
      // ends; as does the wait that the exit ended, with the same code.
      {"handler-plays-on", "play s notify: 5041\n", 0},
      {"mark-plays-on", "play s notify: 5041\n", 0},
      {"wait-at-exit", "play l wait: 5041\n", 0},
      {"queue-at-exit", "acquire m queue: 5041\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    support::Command command;
    // Ended should it hang, as a process kept alive by its handler would.
    command.program = "/usr/bin/timeout";
    command.args = {"120", (support::buildDir() / "tests/bin/mdm_test_exits").string(), c.mode,
                    (dir.path() / "short.wav").string(), (dir.path() / "long.wav").string()};
    command.env = {{"MMPM2_INI", (dir.path() / "mmpm2.ini").string()}};
    const support::Output run = support::runSeparate(command);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, c.status);
  }
}

}  // namespace
