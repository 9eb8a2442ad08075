// libmdm.so through its four entry points, as the programs bind it: one
// process-wide manager, configured by MMPM2_INI, over disc images made here.
#include <gtest/gtest.h>
#include <mediactl/mdm.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "disc_image.h"
#include "process.hpp"

namespace {

using mdm::test::ImageKind;

// The images and the configuration lie in dir, so the paths are good only as long as the Disc
// lives.
struct Disc {
  support::TempDir dir;
  std::string cue, toc, ini;
};
// Borrowed from DiscEnvironment: set in SetUp, before the first test body, and not to be used once
// TearDown has run.
Disc* disc = nullptr;

// The configuration is read once per process, so it is set before any call.
class DiscEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    owned_ = std::make_unique<Disc>();
    disc = owned_.get();
    disc->cue = mdm::test::makeDiscImage(disc->dir.path(), ImageKind::Cue);
    disc->toc = mdm::test::makeDiscImage(disc->dir.path(), ImageKind::Toc);
    disc->ini = (disc->dir.path() / "mmpm2.ini").string();
    support::writeFile(disc->ini,
                       "[cdaudio]\ndevice = tour.cue\n"
                       "[sysvalues]\nclosedcaption = 1\nmastervolume = 42\nheadphones = 0\n"
                       "speakers = 1\nworkpath = /srv/media work\nsysqosvalue = 5\n"
                       "sysqoserrorflag = 1\n");
    // Set last, when the image and the configuration it leads to are already on disk.
    setenv("MMPM2_INI", disc->ini.c_str(), 1);
  }
  void TearDown() override { owned_.reset(); }

 private:
  std::unique_ptr<Disc> owned_;
};

// Initialised before main runs, so the environment is registered in time for the tests. GoogleTest
// owns the object and deletes it.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new DiscEnvironment);

// The reply, or the error text behind "error: ".
std::string send(const std::string& command) {
  // Zeroed, so a command that succeeds without a reply, such as close, yields "".
  char reply[128] = {};
  const uint32_t rc = mciSendString(command.c_str(), reply, sizeof reply, 0, 0);
  if (rc == 0) return reply;
  char text[128] = {};
  // A code that has no text still shows up in the failure message, as its number.
  if (mciGetErrorString(rc, text, sizeof text) != 0) return "error #" + std::to_string(rc);
  return std::string("error: ") + text;
}

// Track 5 starts at 48:07, which is 2887 s: 2887000 milliseconds, or 8661000 in mmtime at 3000
// units a second. In tmsf a position counts from its track's start, hence 05:00:00:00, while a
// length names no track and reads as in msf.
TEST(Abi, AnswersStatusInEveryTimeFormat) {
  ASSERT_EQ(send("open cdaudio alias cd wait"), "1");
  const struct {
    const char* format;
    const char* position;
    const char* length;
  } formats[] = {
      {"msf", "48:07:00", "13:30:00"},
      {"tmsf", "05:00:00:00", "13:30:00"},
      {"milliseconds", "2887000", "810000"},
      {"mmtime", "8661000", "2430000"},
  };
  for (const auto& f : formats) {
    ASSERT_EQ(send(std::string("set cd time format ") + f.format), "") << f.format;
    EXPECT_EQ(send("status cd time format"), f.format);
    EXPECT_EQ(send("status cd position track 5"), f.position) << f.format;
    EXPECT_EQ(send("status cd length track 5"), f.length) << f.format;
  }
  // The manager outlives each test, so every test closes what it opened; the next one counts on
  // IDs starting at 1 again.
  EXPECT_EQ(send("close cd"), "");
}

TEST(Abi, OpensImagesOfBothKindsByAliasAndSharesThem) {
  EXPECT_EQ(send("open cdaudio alias a shareable"), "1");
  EXPECT_EQ(send("open cdaudio alias b shareable"), "2");
  EXPECT_EQ(send("open " + disc->toc + " type cdaudio alias t"), "3");
  EXPECT_EQ(send("status t number of tracks"), "6");
  EXPECT_EQ(send("info t product"), "CD audio disc image (cdrdao TOC)");
  EXPECT_EQ(send("info b upc"), "1234567890128");
  EXPECT_EQ(send("sysinfo all quantity open"), "3");
  EXPECT_EQ(send("sysinfo cdaudio name 3 open"), "t");
  EXPECT_EQ(send("close a"), "");
  // Closing a leaves b holding the device shareable, so an open without shareable is refused.
  EXPECT_EQ(send("open cdaudio alias c"),
            "error: The device is open, shareable, as \"b\"; open it shareable every time to share "
            "it.");
  // The refused open used up no ID: c gets 1, which a gave back, although 2 and 3 are still taken.
  EXPECT_EQ(send("open cdaudio alias c shareable"), "1");
  EXPECT_EQ(send("close all"), "");
  EXPECT_EQ(send("sysinfo all quantity open"), "0");
  EXPECT_EQ(send("status b mode"), "error: \"b\" is not open: no device has that name or alias.");
}

TEST(Abi, GivesTheDeviceIdOfANameInAnyCase) {
  EXPECT_EQ(send("open cdaudio alias first shareable"), "1");
  EXPECT_EQ(send("open " + disc->toc + " type cdaudio shareable"), "2");
  const struct {
    const char* name;
    uint16_t id;
  } cases[] = {
      {"first", 1},   {"FIRST", 1}, {"First", 1},  {disc->toc.c_str(), 2},
      {"cdaudio", 0}, {"", 0},      {"first ", 0}, {nullptr, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(mciGetDeviceID(c.name), c.id) << (c.name ? c.name : "null");
  EXPECT_EQ(send("close first"), "");
  EXPECT_EQ(mciGetDeviceID("first"), 0);
  EXPECT_EQ(mciGetDeviceID(std::string(100000, 'a').c_str()), 0);
  EXPECT_EQ(send("close all"), "");
}

TEST(Abi, ReportsErrorsWithTheirTexts) {
  EXPECT_EQ(send(""), "error: The command string is empty.");
  EXPECT_EQ(send("play"), "error: play names no device.");
  EXPECT_EQ(send("open cdaudio alias cd"), "1");
  EXPECT_EQ(send("status cd length track 7"),
            "error: track 7 is not on the disc, which has tracks 1 to 6.");
  // Four fields are the tmsf form, but a newly opened device is in msf, which takes three.
  EXPECT_EQ(send("seek cd to 1:2:3:4"),
            "error: \"1:2:3:4\" is not a time in msf, the time format in force.");
  EXPECT_EQ(send("close all"), "");
  char text[16];
  EXPECT_NE(mciGetErrorString(12345, text, sizeof text), 0u);
  EXPECT_NE(mciSendString(nullptr, text, sizeof text, 0, 0), 0u);
}

TEST(Abi, ReadsTheTableOfContentsAsTrakkelDoes) {
  MCI_OPEN_PARMS open{};
  open.pszDeviceType = "CDaudio";
  ASSERT_EQ(mciSendCommand(0, MCI_OPEN, MCI_WAIT | MCI_OPEN_SHAREABLE, &open, 0), 0u);
  ASSERT_NE(open.usDeviceID, 0);
  // Zeroed, with room for the 99 tracks a CD can have, so the check of recs[6] shows that nothing
  // was written past the sixth track.
  MCI_TOC_REC recs[99] = {};
  MCI_TOC_PARMS toc{};
  toc.pBuf = recs;
  toc.ulBufSize = sizeof recs;
  ASSERT_EQ(mciSendCommand(open.usDeviceID, MCI_GETTOC, MCI_WAIT, &toc, 0), 0u);
  MCI_GENERIC_PARMS generic{};
  ASSERT_EQ(mciSendCommand(open.usDeviceID, MCI_CLOSE, MCI_WAIT, &generic, 0), 0u);

  // Start times in seconds, times 3000 for mmtime. A track ends where the next one starts, the
  // last at 63:37; track 5 runs from 2887 s to 3697 s, the 13:30 reported above.
  const uint32_t starts[] = {2, 4 * 60 + 37, 10 * 60 + 47, 22 * 60 + 47, 48 * 60 + 7, 61 * 60 + 37};
  for (int i = 0; i < 6; ++i) {
    // The unary plus passes a promoted copy, so the macro's reference parameters do not bind to
    // the record's field itself.
    EXPECT_EQ(+recs[i].TrackNum, i + 1);
    EXPECT_EQ(+recs[i].ulStartAddr, starts[i] * 3000);
    EXPECT_EQ(+recs[i].ulEndAddr, i < 5 ? starts[i + 1] * 3000 : (63 * 60 + 37) * 3000u);
  }
  // Characters are packed with the first in the lowest byte.
  EXPECT_EQ(+recs[2].usCountry, 'Z' | 'Z' << 8);
  EXPECT_EQ(+recs[2].ulOwner, static_cast<uint32_t>('M' | 'M' << 8 | 'P' << 16));
  EXPECT_EQ(+recs[2].ulSerialNum, 9200003u);
  EXPECT_EQ(+recs[6].TrackNum, 0);
  // The ID went stale with the close above, so a second close must fail.
  EXPECT_NE(mciSendCommand(open.usDeviceID, MCI_CLOSE, MCI_WAIT, &generic, 0), 0u);
}

TEST(Abi, ReportsTheConfiguredSystemValues) {
  // Indexed by the value's number; the 0 at index 4 only holds the place of the work path, which
  // is text and is queried separately below.
  const int32_t expected[] = {1, 42, 0, 1, 0, 5, 1};
  for (uint32_t index = 0; index <= 6; ++index) {
    if (index == MSV_WORKPATH) continue;
    // No expected value is -7, so a query that reports success without writing is caught.
    int32_t value = -7;
    EXPECT_EQ(mciQuerySysValue(index, &value), 0u);
    EXPECT_EQ(value, expected[index]) << index;
  }
  char path[MSV_WORKPATH_SIZE];
  ASSERT_EQ(mciQuerySysValue(MSV_WORKPATH, path), 0u);
  EXPECT_STREQ(path, "/srv/media work");
  // 6 is the last index, so 7 must be refused.
  EXPECT_NE(mciQuerySysValue(7, path), 0u);
  EXPECT_NE(mciQuerySysValue(MSV_MASTERVOLUME, nullptr), 0u);
}

}  // namespace
