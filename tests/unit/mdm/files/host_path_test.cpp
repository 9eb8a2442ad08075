// A script's file names on this host's folders: drive letters, backslashes,
// and parts matched without regard to case only where one entry matches.
#include "files/host_path.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "process.hpp"

namespace mdm {
namespace {

TEST(HostPath, LeadsAScriptsNameToTheOneFileItMeans) {
  support::TempDir dir;
  const std::string d = dir.path().string();
  for (const char* folder : {"/c/MMOS2/Sounds", "/c/twice", "/back\\slash", "/Upper"}) {
    std::filesystem::create_directories(d + folder);
  }
  for (const char* file : {"/c/MMOS2/Sounds/BigBen.wav", "/c/twice/a.wav", "/c/twice/A.wav",
                           "/back\\slash/x.wav", "/Upper/..wav"}) {
    support::writeFile(d + file, "");
  }
  std::array<std::string, 26> drives;
  drives['c' - 'a'] = d + "/c";
  struct Case {
    std::string written;
    std::string path;  // what the host opens
  };
  const std::vector<Case> cases{
      {d + "/c/MMOS2/Sounds/BigBen.wav", d + "/c/MMOS2/Sounds/BigBen.wav"},
      {"C:\\MMOS2\\SOUNDS\\BIGBEN.WAV", d + "/c/MMOS2/Sounds/BigBen.wav"},
      {"c:/mmos2/sounds/bigben.wav", d + "/c/MMOS2/Sounds/BigBen.wav"},
      {"C:MMOS2\\Sounds\\BigBen.wav", d + "/c/MMOS2/Sounds/BigBen.wav"},
      {"C:\\", d + "/c"},
      // A separator at the end names a folder, a file's name or not.
      {"C:\\MMOS2\\SOUNDS\\BIGBEN.WAV\\", d + "/c/MMOS2/Sounds/BigBen.wav/"},
      {"c:/mmos2/sounds/bigben.wav/", d + "/c/MMOS2/Sounds/BigBen.wav/"},
      {d + "/c/MMOS2/Sounds/BigBen.wav/", d + "/c/MMOS2/Sounds/BigBen.wav/"},
      {"C:\\MMOS2\\SOUNDS\\", d + "/c/MMOS2/Sounds/"},
      {"C:\\NOSUCH\\", d + "/c/NOSUCH/"},
      // Two entries match: none is chosen, the rest stays as written.
      {"C:\\TWICE\\a.WAV", d + "/c/twice/a.WAV"},
      {"C:\\twice\\A.wav", d + "/c/twice/A.wav"},
      {"C:\\NOSUCH\\MMOS2\\x.wav", d + "/c/NOSUCH/MMOS2/x.wav"},
      // ".." is taken as it is, never matched: no further than typed out.
      {"C:\\..\\UPPER\\..WAV", d + "/c/../Upper/..wav"},
      {"C:\\MMOS2\\..\\..\\..", d + "/c/MMOS2/../../.."},
      // A real name with a backslash opens as it is.
      {d + "/back\\slash/x.wav", d + "/back\\slash/x.wav"},
      {d + "/BACK\\SLASH/X.WAV", d + "/BACK/SLASH/X.WAV"},
      {d + "\\UPPER", d + "/Upper"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    std::string path, detail;
    EXPECT_EQ(hostPath(c.written, drives, path, detail), Err::Ok) << detail;
    EXPECT_EQ(path, c.path);
  }
  std::string path, detail;
  EXPECT_EQ(hostPath("D:\\BIGBEN.WAV", drives, path, detail), Err::CannotOpenFile);
  EXPECT_EQ(detail, "Drive D: is not in [drives]; add d = FOLDER to open D:\\BIGBEN.WAV.");
  EXPECT_TRUE(namesDrive("z:"));
  EXPECT_FALSE(namesDrive("1:x"));
  EXPECT_FALSE(namesDrive("c"));
}

}  // namespace
}  // namespace mdm
