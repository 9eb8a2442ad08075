// lurvo's save against the host libmdm, run as a user the file system holds
// to its permissions (nobody; root writes whatever the modes say): a file it
// may not write is refused, a writable file in a folder it may not write is
// written in place, and a new file there names the folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "process.hpp"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// A WAV file of `frames` frames of 16-bit mono silence but for a ramp.
std::string smallWav(uint32_t frames) {
  const auto le = [](uint32_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i));
    return out;
  };
  std::string data;
  for (uint32_t i = 0; i < frames; ++i) data += le(i * 64, 2);
  return "RIFF" + le(36 + frames * 2, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) +
         le(8000, 4) + le(16000, 4) + le(2, 2) + le(16, 2) + "data" + le(frames * 2, 4) + data;
}

ino_t inodeOf(const fs::path& file) {
  struct stat info {};
  return ::stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST(SavePermissions, AreThoseOfTheEffectiveUser) {
  const char* setpriv = "/usr/bin/setpriv";
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to make the files nobody's";
  if (::access(setpriv, X_OK) != 0) GTEST_SKIP() << "no setpriv to run lurvo as another user";
  support::TempDir temp;
  const fs::path dir = temp.path();
  fs::permissions(dir, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  support::writeFile(dir / "take.wav", smallWav(400));
  const auto nobodys = [](const fs::path& path) {
    ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0) << path;
  };
  // "mine": nobody's; "shut": root's, which nobody may not write.
  for (const char* folder : {"mine", "shut", "work"}) fs::create_directory(dir / folder);
  nobodys(dir / "mine");
  nobodys(dir / "work");
  const std::string old = "an older file\n";
  for (const char* file : {"mine/read-only.wav", "mine/twice.wav", "shut/writable.wav"}) {
    support::writeFile(dir / file, old);
    nobodys(dir / file);
  }
  fs::permissions(dir / "mine/read-only.wav",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::create_hard_link(dir / "mine/twice.wav", dir / "mine/twice too.wav");
  const ino_t writable = inodeOf(dir / "shut/writable.wav");
  support::writeFile(dir / "mmpm2.ini", "[sysvalues]\nworkpath = " + (dir / "work").string() +
                                            "\n[audio]\noutput = none\n");
  support::writeFile(dir / "save.mci",
                     "open take.wav alias w\nsave w mine/read-only.wav\n"
                     "save w shut/writable.wav\nsave w shut/new.wav\nsave w mine/twice.wav\n"
                     "save w mine/new.wav\nclose w\n");

  support::Command command;
  command.program = setpriv;
  command.args = {"--reuid=65534", "--regid=65534", "--clear-groups", support::programPath("lurvo"),
                  "save.mci"};
  command.env = {{"MMPM2_INI", (dir / "mmpm2.ini").string()},
                 {"LD_LIBRARY_PATH", support::libDir().string()}};
  command.cwd = dir.string();
  const support::Output run = support::runSeparate(command);
  if (run.status == 127 || run.out.empty())
    GTEST_SKIP() << "nobody cannot run the built lurvo where the build is: " << run.err;
  EXPECT_EQ(run.out,
            "  1: [open take.wav alias w]\n      -> 1\n\n  2: [save w mine/read-only.wav]\n"
            "  3: [save w shut/writable.wav]\n  4: [save w shut/new.wav]\n"
            "  5: [save w mine/twice.wav]\n  6: [save w mine/new.wav]\n  7: [close w]\n");
  EXPECT_EQ(run.err,
            "      -> MCI error: Cannot save to mine/read-only.wav: the file is read-only.\n\n"
            "      -> MCI error: Cannot save in shut: the folder is not writable.\n\n");
  EXPECT_EQ(run.status, 0);

  // What a plain save writes, which the others must hold.
  const std::string saved = support::readFile(dir / "mine/new.wav");
  EXPECT_NE(saved, "");
  EXPECT_EQ(support::readFile(dir / "mine/read-only.wav"), old);
  EXPECT_EQ(support::readFile(dir / "shut/writable.wav"), saved);
  EXPECT_EQ(inodeOf(dir / "shut/writable.wav"), writable) << "written in place";
  EXPECT_FALSE(fs::exists(dir / "shut/new.wav"));
  EXPECT_EQ(support::readFile(dir / "mine/twice.wav"), saved);
  EXPECT_EQ(support::readFile(dir / "mine/twice too.wav"), saved);
  EXPECT_TRUE(fs::is_empty(dir / "work"));
}

}  // namespace
