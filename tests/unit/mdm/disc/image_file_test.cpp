// Where a disc image's files are looked for: beside the image, however the
// sheet wrote their folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "disc/image_text.h"
#include "process.hpp"

namespace mdm {
namespace {

namespace fs = std::filesystem;

// Each row is checked against a literal and against a std::filesystem join, so neither can drift
// alone. None of the named files may exist, or the search could pick another place. An absolute
// written name replaces the image's folder in the join: "/abs/no-such-track.wav" stays itself.
TEST(ImageFileTest, ANameNotFoundIsTakenAsWrittenInTheImagesFolder) {
  struct Case {
    const char* image;
    const char* written;
    const char* want;
  };
  const Case cases[] = {
      {"disc.cue", "no-such-track.wav", "no-such-track.wav"},
      {"dir/disc.cue", "no-such-track.wav", "dir/no-such-track.wav"},
      {"dir//disc.cue", "no-such-track.wav", "dir/no-such-track.wav"},
      {"/disc.cue", "no-such-track.wav", "/no-such-track.wav"},
      {"/x/y/disc.cue", "sub/no-such-track.wav", "/x/y/sub/no-such-track.wav"},
      {"./disc.cue", "no-such-track.wav", "./no-such-track.wav"},
      {"dir/disc.cue", "/abs/no-such-track.wav", "/abs/no-such-track.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.image) + " + " + c.written);
    EXPECT_EQ(resolveImageFile(c.image, c.written), c.want);
    // As std::filesystem joins them.
    EXPECT_EQ(resolveImageFile(c.image, c.written),
              (fs::path(c.image).parent_path() / c.written).string());
  }
}

// Real files are needed here, since what exists decides the answer.
TEST(ImageFileTest, AFileWrittenWithAnotherMachinesFoldersIsFoundBesideTheImage) {
  support::TempDir dir;
  const std::string folder = dir.path().string();
  fs::create_directory(dir.path() / "sub");
  std::ofstream(dir.path() / "a.wav") << "x";
  std::ofstream(dir.path() / "sub" / "b.wav") << "x";
  const std::string image = folder + "/disc.cue";
  EXPECT_EQ(resolveImageFile(image, "a.wav"), folder + "/a.wav");
  // Backslashes count as folder separators, and the part below the image's folder is kept.
  EXPECT_EQ(resolveImageFile(image, "sub\\b.wav"), folder + "/sub/b.wav");
  // The drive and the folder do not exist here, so the last part, a.wav, is looked for beside the
  // image.
  EXPECT_EQ(resolveImageFile(image, "C:\\music\\a.wav"), folder + "/a.wav");
  EXPECT_EQ(resolveImageFile(image, "/elsewhere/a.wav"), folder + "/a.wav");
  // There is no c.wav to find, so the name falls back to the plain join.
  EXPECT_EQ(resolveImageFile(image, "elsewhere/c.wav"), folder + "/elsewhere/c.wav");
}

}  // namespace
}  // namespace mdm
