#include "manager.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "disc_image.h"
#include "fake_clock.h"
#include "language/toc.h"
#include "process.hpp"

namespace mdm {
namespace {

using support::TempDir;
using test::FakeClock;
using test::ImageKind;

// A manager over the example disc, with a configuration naming it, the
// silent output and a clock that moves only when slept on.
class ManagerTest : public ::testing::Test {
 protected:
  // The configuration names tour.cue without a folder; it is looked for in the folder of
  // mmpm2.ini, which is why the images and the configuration are written side by side.
  ManagerTest() {
    cue_ = test::makeDiscImage(dir_.path(), ImageKind::Cue);
    toc_ = test::makeDiscImage(dir_.path(), ImageKind::Toc);
    ini_ = (dir_.path() / "mmpm2.ini").string();
    support::writeFile(ini_,
                       "[cdaudio]\ndevice = tour.cue\n[audio]\noutput = none\n"
                       "[sysvalues]\nmastervolume = 80\n");
    env_.mmpm2Ini = ini_.c_str();
    env_.home = "/home/me";
  }

  // Built at the first call and kept, so a test that needs another configuration writes ini_
  // before it sends anything. The device types are added here because the manager would otherwise
  // know only the drivers found in a folder.
  Manager& manager() {
    if (!manager_) {
      manager_ = std::make_unique<Manager>(env_, clock_);
      manager_->drivers().add(deviceTypes());
    }
    return *manager_;
  }

  // The reply, or "error N" for a failed command.
  std::string send(const std::string& command, uint32_t length = 128) {
    // One byte more than the manager is told of, all filled with 'x'. The last byte then shows a
    // write past the given length, and the first one shows a reply written by a command that
    // failed.
    std::vector<char> reply(length + 1, 'x');
    const uint32_t rc = manager().sendString(command.c_str(), reply.data(), length);
    if (rc != 0) {
      EXPECT_EQ(reply[0], 'x') << command << ": nothing is written on error";
      return "error " + std::to_string(rc);
    }
    EXPECT_EQ(reply[length], 'x') << command;
    return reply.data();
  }

  // Asks the same manager that failed, so the text carries the detail of that failure where there
  // is one. The buffer takes 127 characters and the end zero; "none" stands for a code the manager
  // has no text for.
  std::string errorText(uint32_t code) {
    char text[128];
    return manager().errorString(code, text, sizeof text) == 0 ? text : "none";
  }

  TempDir dir_;
  std::string cue_, toc_, ini_;
  Environment env_;
  FakeClock clock_;
  // Declared last, so it is destroyed first: the manager sleeps on clock_ and has files of dir_ in
  // use, and both must outlive it.
  std::unique_ptr<Manager> manager_;
};

// The same form as send gives a failed command, so a table can hold replies and errors in one
// column.
std::string fails(Err e) { return "error " + std::to_string(toCode(e)); }

// A command and what send must return for it. Steps run in order on one manager, so moving or
// removing one can change the replies of those after it.
struct Step {
  std::string command;
  std::string reply;
};

// The times all follow from one disc, which runs from 00:02:00 to 63:37:00. Its length is
// 63:35:00, or 3815 seconds, which mmtime counts as 3815 * 3000 = 11445000. Track 6 starts at
// 61:37:00, or 3697 seconds, hence 3697000 milliseconds. A second has 75 frames, so 00:01:74 is
// one frame before the start of the disc and 63:37:01 one frame past its end; both are out of
// range.
TEST_F(ManagerTest, AnswersCommandStrings) {
  // IDs and names carry over from step to step. The disc opened as cd has ID 1, img has 2, and the
  // image opened without an alias has 3 and goes by its path. Closing cd frees ID 1, which cd2
  // then takes. The refused opens in between use up no ID.
  const std::vector<Step> steps{
      {"open cdaudio alias cd", "1"},
      {"status cd number of tracks", "6"},
      {"STATUS CD Number Of Tracks", "6"},
      {"status cd mode wait notify", "stopped"},
      {"status cd time format", "msf"},
      {"status cd length", "63:35:00"},
      {"status cd length track 2", "06:10:00"},
      {"status cd position", "00:02:00"},
      {"status cd start position", "00:02:00"},
      {"status cd position track 6", "61:37:00"},
      {"status cd current track", "1"},
      {"status cd ready", "TRUE"},
      {"status cd media present", "TRUE"},
      {"status cd type track 6", "other"},
      {"status cd track 5 type", "audio"},
      {"set cd time format tmsf", ""},
      {"status cd time format", "tmsf"},
      {"status cd position track 3", "03:00:00:00"},
      {"status cd length track 3", "12:00:00"},
      {"set cd time format milliseconds", ""},
      {"status cd position track 6", "3697000"},
      {"set cd time format ms", ""},
      {"status cd time format", "milliseconds"},
      {"status cd length track 1", "275000"},
      {"set cd time format mmtime wait", ""},
      {"status cd position", "6000"},
      {"status cd length", "11445000"},
      {"set cd time format msf", ""},
      {"capability cd can play", "TRUE"},
      {"capability cd can eject", "TRUE"},
      {"capability cd can record", "FALSE"},
      {"capability cd can save", "FALSE"},
      {"capability cd has audio", "TRUE"},
      {"capability cd has video", "FALSE"},
      {"capability cd device type", "cdaudio"},
      {"capability cd uses files", "FALSE"},
      {"capability cd compound device", "FALSE"},
      {"info cd product", "CD audio disc image (cue sheet)"},
      {"info cd upc", "1234567890128"},
      {"info cd identity", "660ee706"},
      // Seek and play; the clock moves only while a play waits.
      {"seek cd to 10:47:00", ""},
      {"status cd current track", "3"},
      {"seek cd to end", ""},
      {"status cd position", "63:37:00"},
      {"status cd current track", "6"},
      {"seek cd to start", ""},
      {"status cd position", "00:02:00"},
      {"play cd from 04:37:00 to 04:38:00", ""},
      {"status cd mode", "playing"},
      {"pause cd", ""},
      {"status cd mode", "paused"},
      {"resume cd", ""},
      {"status cd mode", "playing"},
      {"stop cd", ""},
      {"status cd mode", "stopped"},
      {"status cd position", "04:37:00"},
      {"play cd from 00:02:00 to 00:03:00 wait", ""},
      {"status cd mode", "stopped"},
      {"status cd position", "00:03:00"},
      {"play cd to 00:03:00", ""},
      {"status cd mode", "stopped"},
      // The door.
      {"set cd door open", ""},
      {"status cd mode", "open"},
      {"status cd media present", "FALSE"},
      {"status cd ready", "FALSE"},
      {"status cd time format", "msf"},
      {"status cd length", fails(Err::DeviceNotReady)},
      {"play cd", fails(Err::DeviceNotReady)},
      {"stop cd", fails(Err::DeviceNotReady)},
      {"info cd upc", fails(Err::DeviceNotReady)},
      {"info cd identity", fails(Err::DeviceNotReady)},
      {"set cd door closed", ""},
      {"status cd mode", "stopped"},
      {"status cd position", "00:02:00"},
      // Names, sharing and IDs.
      {"open cdaudio alias cd", fails(Err::DuplicateAlias)},
      {"open cdaudio alias CD", fails(Err::DuplicateAlias)},
      {"open cdaudio alias other shareable", fails(Err::DeviceInUse)},
      {"open cdaudio alias all", fails(Err::CannotUseAll)},
      {"open cdaudio alias \"\"", fails(Err::InvalidDeviceName)},
      {"open @TOC@ type cdaudio alias img shareable", "2"},
      {"open @TOC@ type CDAudio shareable", "3"},
      {"status @TOC@ number of tracks", "6"},
      {"info img product", "CD audio disc image (cdrdao TOC)"},
      {"status img length track 5", "13:30:00"},
      {"sysinfo all quantity", "4"},
      {"sysinfo all quantity open", "3"},
      {"sysinfo cdaudio quantity open", "3"},
      {"sysinfo all name 1", "cdaudio"},
      {"sysinfo all name 2", "digitalvideo"},
      {"sysinfo all name 3", "sequencer"},
      {"sysinfo all name 4", "waveaudio"},
      {"sysinfo all name 5", fails(Err::OutOfRange)},
      {"sysinfo all name 0", fails(Err::OutOfRange)},
      {"sysinfo all name 2 open", "img"},
      {"sysinfo all name 3 open", "@TOC@"},
      {"sysinfo all name 4 open", fails(Err::OutOfRange)},
      {"sysinfo cdaudio installname", "cdaudio01"},
      {"sysinfo img installname", "cdaudio01"},
      {"sysinfo all installname", fails(Err::CannotUseAll)},
      {"sysinfo video quantity", fails(Err::UnknownDeviceType)},
      {"sysinfo all", fails(Err::MissingParameter)},
      {"sysinfo all quantity name 1", fails(Err::FlagsNotCompatible)},
      {"sysinfo all installname open", fails(Err::FlagsNotCompatible)},
      {"sysinfo all open", fails(Err::MissingParameter)},
      {"close cd", ""},
      {"open cdaudio alias cd2", "1"},  // the lowest free ID
      {"close @TOC@", ""},
      {"close all", ""},
      {"close all", ""},
      {"sysinfo all quantity open", "0"},
      {"open cdaudio", "1"},
      {"status cdaudio mode", "stopped"},
      {"close cdaudio", ""},
      // Errors before any device.
      {"", fails(Err::EmptyCommand)},
      {" \t", fails(Err::EmptyCommand)},
      {"frobnicate cd", fails(Err::UnrecognizedCommand)},
      {"\"status\" cd mode", fails(Err::UnrecognizedCommand)},
      {"status", fails(Err::MissingDeviceName)},
      {"status nobody mode", fails(Err::InvalidDeviceName)},
      {"status all mode", fails(Err::CannotUseAll)},
      {"open", fails(Err::MissingDeviceName)},
      {"open video", fails(Err::UnknownDeviceType)},
      {"open cdaudio type", fails(Err::MissingParameter)},
      {"open cdaudio alias", fails(Err::MissingParameter)},
      {"open cdaudio shareable shareable", fails(Err::DuplicateKeyword)},
      {"open all", fails(Err::CannotUseAll)},
      {"open cdaudio alias x loudly", fails(Err::UnrecognizedKeyword)},
      {"sysinfo", fails(Err::MissingDeviceName)},
      {"close cd", fails(Err::InvalidDeviceName)},
      {"sysinfo all quantity open", "0"},
      // Errors of items.
      {"open cdaudio alias cd", "1"},
      {"status cd", fails(Err::MissingParameter)},
      {"status cd bogus", fails(Err::UnrecognizedKeyword)},
      {"status cd \"mode\"", fails(Err::UnrecognizedKeyword)},
      {"status cd number of", fails(Err::UnrecognizedKeyword)},
      {"status cd mode ready", fails(Err::FlagsNotCompatible)},
      {"status cd mode mode", fails(Err::DuplicateKeyword)},
      {"status cd type", fails(Err::MissingParameter)},
      {"status cd mode track 1", fails(Err::FlagsNotCompatible)},
      {"status cd length track", fails(Err::MissingParameter)},
      {"status cd length track x", fails(Err::BadInteger)},
      {"status cd length track -1", fails(Err::BadInteger)},
      {"status cd length track 99999999999", fails(Err::OutOfRange)},
      {"status cd length track 7", fails(Err::OutOfRange)},
      {"status cd length track 0", fails(Err::OutOfRange)},
      {"status cd mode \"", fails(Err::UnterminatedQuote)},
      {"set cd", fails(Err::MissingParameter)},
      {"set cd time format", fails(Err::MissingParameter)},
      {"set cd time format frames", fails(Err::BadConstant)},
      {"set cd door ajar", fails(Err::BadConstant)},
      {"seek cd", fails(Err::MissingParameter)},
      {"seek cd to start to end", fails(Err::FlagsNotCompatible)},
      {"seek cd to 1:2:3:4", fails(Err::BadTimeFormat)},
      {"seek cd to 00:01:74", fails(Err::OutOfRange)},
      {"seek cd to 63:37:01", fails(Err::OutOfRange)},
      {"play cd from 10:00:00 to 05:00:00", fails(Err::OutOfRange)},
      {"play cd from x", fails(Err::BadTimeFormat)},
      {"play cd from", fails(Err::MissingParameter)},
      {"capability cd", fails(Err::MissingParameter)},
      {"capability cd can play can eject", fails(Err::FlagsNotCompatible)},
      {"info cd", fails(Err::MissingParameter)},
      {"info cd upc product", fails(Err::FlagsNotCompatible)},
      {"info cd upc identity", fails(Err::FlagsNotCompatible)},
      {"status cd mode", "stopped"},
      {"close cd wait", ""},
  };
  for (const auto& step : steps) {
    // The image's path is known only at run time, so the table writes @TOC@ for it, in commands
    // and replies alike. The search starts over from the front after each replacement, so the path
    // itself must not contain the marker, or the loop would not end.
    auto withToc = [&](std::string s) {
      for (size_t at; (at = s.find("@TOC@")) != std::string::npos;) s.replace(at, 5, toc_);
      return s;
    };
    EXPECT_EQ(send(withToc(step.command)), withToc(step.reply)) << step.command;
  }
}

// "open ELEMENT" finds the type from the extension, [extensions] adding to
// and overriding the built-in table; "TYPE!ELEMENT" names it.
// Names an open cannot take are told as such, not as a value out of range or
// a device that is not open.
TEST_F(ManagerTest, TellsWhyAnOpenCannotTakeAName) {
  // 1 + 300 + 4 = 305 bytes, over the 255 allowed. The file need not exist, since the length alone
  // refuses it.
  const std::string file = "/" + std::string(300, 'f') + ".cue";
  EXPECT_EQ(send("open " + file + " type cdaudio"), fails(Err::OutOfRange));
  std::string text = errorText(toCode(Err::OutOfRange));
  // The whole message would not fit a 128-byte buffer, so the name loses its middle. Its start,
  // its extension and the reason must all survive, which is why both ends of the text are checked.
  EXPECT_LE(text.size(), 127u);
  EXPECT_TRUE(text.starts_with("\"/fff")) << text;
  EXPECT_TRUE(
      text.ends_with(".cue\" is longer than 255 bytes, the most a device's file name may be."))
      << text;
  // The same code as for the file name, but the text now speaks of the device's name: the detail
  // has to come from this failure and not from the one before.
  EXPECT_EQ(send("open cdaudio alias " + std::string(300, 'a')), fails(Err::OutOfRange));
  text = errorText(toCode(Err::OutOfRange));
  EXPECT_TRUE(text.ends_with("aaa\" is longer than 255 bytes, the most a device's name may be."))
      << text;
  EXPECT_EQ(send("open cdaudio alias \"\""), fails(Err::InvalidDeviceName));
  EXPECT_EQ(errorText(toCode(Err::InvalidDeviceName)),
            "A device cannot be opened with an empty name.");
}

// A long word gives way to the values taken, which are told whole.
TEST_F(ManagerTest, TellsTheValuesTakenWholeWhateverTheWord) {
  // The word is looked at only for an open device; without this step the set would fail on its
  // device name instead.
  ASSERT_EQ(send("open cdaudio alias cd"), "1");
  EXPECT_EQ(send("set cd time format " + std::string(100, 'z')), fails(Err::BadConstant));
  const std::string text = errorText(toCode(Err::BadConstant));
  // The opening quote and the ending checked below take 81 characters, which leaves 46 of the 127
  // for the word. The 100 letters have to be cut, and the list of values must not be.
  EXPECT_LE(text.size(), 127u) << text;
  EXPECT_TRUE(text.starts_with("\"zzz")) << text;
  EXPECT_TRUE(text.ends_with(
      "\" is not a value of time format; it takes milliseconds, ms, msf, tmsf or mmtime."))
      << text;
}

TEST_F(ManagerTest, FindsTheTypeFromTheElement) {
  support::writeFile(ini_,
                     "[cdaudio]\ndevice = tour.cue\n[audio]\noutput = none\n"
                     "[extensions]\nwave = waveaudio\nTOC = waveaudio\nxyz = video\n");
  const std::string d = dir_.path().string();
  const std::vector<Step> steps{
      {"open " + d + "/tour-01.wav alias w", "1"},
      {"capability w device type", "waveaudio"},
      {"open waveaudio!" + d + "/tour-02.wav alias w2 wait", "2"},
      {"capability w2 device type", "waveaudio"},
      {"open " + d + "/tour.cue alias c shareable", "3"},
      {"capability c device type", "cdaudio"},
      {"status c number of tracks", "6"},
      // The override sends .toc to waveaudio; a type named outright wins.
      {"open " + d + "/tour.toc alias t", fails(Err::UnsupportedFile)},
      {"open CDAudio!" + d + "/tour.toc alias t", "4"},
      {"info t product", "CD audio disc image (cdrdao TOC)"},
      {"open " + d + "/missing.WAVE", fails(Err::CannotOpenFile)},
      {"open " + d + "/tour-06.bin", fails(Err::UnknownDeviceType)},
      {"open chime", fails(Err::UnknownDeviceType)},
      {"open a.xyz", fails(Err::UnknownDeviceType)},
      // No type "video": the whole word is a file name.
      {"open video!a.wav", fails(Err::CannotOpenFile)},
      // A type and no file: the device opens empty.
      {"open waveaudio! alias e", "5"},
      {"status e media present", "FALSE"},
      {"close e", ""},
      // Without an alias the element is the name.
      {"open " + d + "/tour-03.wav", "5"},
      {"status " + d + "/tour-03.wav mode", "stopped"},
      {"open waveaudio!" + d + "/tour-04.wav", "6"},
      {"status " + d + "/tour-04.wav mode", "stopped"},
      {"open cdaudio!" + d + "/tour.cue shareable", "7"},
      {"sysinfo " + d + "/tour.cue quantity open", "3"},
      // The table, as sysinfo lists it.
      {"sysinfo waveaudio extensions",
       "wav aif aiff aifc flac ogg oga mp3 au snd m4a aac opus wma ape wv mpc tta mka toc wave"},
      {"sysinfo c extensions", "cue"},
      // The whole table no longer fits the programs' 128 bytes.
      {"sysinfo all extensions", fails(Err::ParameterOverflow)},
      {"sysinfo all extensions quantity", fails(Err::FlagsNotCompatible)},
      {"sysinfo all extensions open", fails(Err::FlagsNotCompatible)},
      {"close all", ""},
  };
  for (const auto& step : steps) EXPECT_EQ(send(step.command), step.reply) << step.command;
  EXPECT_EQ(
      send("sysinfo all extensions", 256),
      "wav aif aiff aifc flac ogg oga mp3 au snd m4a aac opus wma ape wv mpc tta mka mid midi "
      "rmi kar cue toc avi mp4 m4v mov mkv webm mpg mpeg ogv flv wave xyz");
  EXPECT_EQ(send("sysinfo all extensions", 20), fails(Err::ParameterOverflow));
}

TEST_F(ManagerTest, OpensByExtensionOnlyWithAReadableConfiguration) {
  // The entry for wav names no type, which makes the configuration bad. An open by extension needs
  // the table and so reports it.
  support::writeFile(ini_, "[extensions]\nwav = \n");
  EXPECT_EQ(send("open " + dir_.path().string() + "/tour-01.wav"), fails(Err::BadConfiguration));
  // A type named outright needs no table.
  EXPECT_EQ(send("open " + dir_.path().string() + "/tour.cue type cdaudio"), "1");
}

// The empty string needs its own check: find_first_not_of finds nothing wrong in it and would let
// it pass as a number.
bool allDigits(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// Time is checked as msf, the format the test sets.
bool hasShape(const std::string& reply, ReplyKind kind) {
  switch (kind) {
    case ReplyKind::None:
      return reply.empty();
    case ReplyKind::Integer:
      return allDigits(reply);
    case ReplyKind::Boolean:
      return reply == "TRUE" || reply == "FALSE";
    case ReplyKind::Time:
      // For "00:02:00" the colons stand at 2 and 5, and the three pairs join to "000200", which
      // must be digits only. The size is tested first, so the indexes and substr stay inside the
      // string.
      return reply.size() == 8 && reply[2] == ':' && reply[5] == ':' &&
             allDigits(reply.substr(0, 2) + reply.substr(3, 2) + reply.substr(6, 2));
    case ReplyKind::Text:
      // rfind with position 0 looks for "error" at the very start only, so this refuses the "error
      // N" that send returns for a failed command, while a text with that word further on still
      // passes.
      return !reply.empty() && reply.rfind("error", 0) != 0;
  }
  // Reached only by a kind that has no case above; it then fails the check.
  return false;
}

// Every query item of the tables, asked of a cdaudio device, answers in the
// shape its table entry declares; a table and a device that drift apart
// show up here.
TEST_F(ManagerTest, AnswersEachQueryInItsDeclaredShape) {
  ASSERT_EQ(send("open cdaudio alias cd"), "1");
  ASSERT_EQ(send("set cd time format msf"), "");
  size_t asked = 0;
  auto ask = [&](const CommandDef& command, const CommandDef* extension) {
    for (const auto& item : command.items) {
      if (item.reply == ReplyKind::None) continue;
      const bool system = command.verb == Verb::Sysinfo;
      const bool process = command.verb == Verb::Masteraudio;
      std::string text = std::string(command.name) +
                         (system    ? " cdaudio "
                          : process ? " "
                                    : " cd ") +
                         std::string(item.keyword);
      if (item.arg == Arg::Integer) text += " 1";
      if (item.needs & bit(Item::Track)) text += " track 1";
      const std::string reply = send(text);
      EXPECT_TRUE(hasShape(reply, item.reply)) << text << " -> " << reply;
      ++asked;
    }
    (void)extension;
  };
  for (const auto& c : coreCommands()) ask(c, nullptr);
  for (const auto& c : cdaudioCommands()) ask(c, &c);
  EXPECT_GT(asked, 20u);
}

TEST_F(ManagerTest, RefusesRepliesThatDoNotFit) {
  // The open's reply is its ID: without room for it nothing is opened.
  EXPECT_EQ(send("open cdaudio alias cd", 1), fails(Err::ParameterOverflow));
  EXPECT_EQ(send("sysinfo all quantity open"), "0");
  EXPECT_EQ(send("open cdaudio alias cd", 2), "1");
  EXPECT_EQ(send("status cd mode", 8), "stopped");
  EXPECT_EQ(send("status cd mode", 7), fails(Err::ParameterOverflow));
  EXPECT_EQ(manager().sendString("status cd mode", nullptr, 128), toCode(Err::ParameterOverflow));
  // A command with no reply needs no buffer at all.
  EXPECT_EQ(manager().sendString("seek cd to end", nullptr, 0), 0u);
  char one = 'x';
  EXPECT_EQ(manager().sendString("seek cd to start", &one, 1), 0u);
  EXPECT_EQ(one, '\0');
  EXPECT_EQ(manager().sendString(nullptr, &one, 1), toCode(Err::NullParameter));
  const std::string huge(5000, 'a');
  EXPECT_EQ(send(huge), fails(Err::CommandTooLong));
  // Nor is a command without its NUL read past the limit (the sanitizer
  // build tells): a buffer of exactly the limit and one more.
  const std::vector<char> unended(4097, 'a');
  EXPECT_EQ(manager().sendString(unended.data(), nullptr, 0), toCode(Err::CommandTooLong));
}

TEST_F(ManagerTest, GivesErrorTexts) {
  // Nothing has failed on this manager yet, so each code gives the plain text of the table; after
  // a failure the detail could stand in its place.
  for (const auto& e : errorTable()) {
    char text[128];
    // An assertion that ends the test, because text is not initialised and must not be read if the
    // call gave nothing.
    ASSERT_EQ(manager().errorString(toCode(e.code), text, sizeof text), 0u) << toCode(e.code);
    EXPECT_EQ(std::string(text), e.text);
    EXPECT_EQ(e.text.back(), '.') << "each text is a sentence: " << e.text;
  }
  char text[8];
  std::memset(text, 'x', sizeof text);
  // Codes without a text are refused, and so are a null buffer and a length of 0 below. The 'x'
  // checked after them shows that none of these calls wrote anything.
  for (uint32_t unknown : {1u, 4999u, 5000u, 6000u, UINT32_MAX}) {
    EXPECT_NE(manager().errorString(unknown, text, sizeof text), 0u) << unknown;
  }
  EXPECT_NE(manager().errorString(toCode(Err::OutOfRange), nullptr, 128), 0u);
  EXPECT_NE(manager().errorString(toCode(Err::OutOfRange), text, 0), 0u);
  EXPECT_EQ(text[0], 'x');
  // Unlike a reply, an error text is cut to fit: room for 5 gives 4 characters and the end zero,
  // and text[5] stays as it was. With room for 1 only the end zero is left.
  ASSERT_EQ(manager().errorString(toCode(Err::OutOfRange), text, 5), 0u);
  EXPECT_STREQ(text, "A va");
  EXPECT_EQ(text[5], 'x');
  ASSERT_EQ(manager().errorString(toCode(Err::OutOfRange), text, 1), 0u);
  EXPECT_STREQ(text, "");
}

TEST_F(ManagerTest, ExplainsConfigurationErrorsWithFileAndLine) {
  support::writeFile(ini_, "[cdaudio]\ndevice = missing.cue\n[sysvalues]\nspeakers = 2\n");
  int32_t value = 7;
  EXPECT_EQ(manager().querySysValue(MSV_SPEAKERS, &value), toCode(Err::BadConfiguration));
  // A failed query leaves the caller's variable alone.
  EXPECT_EQ(value, 7);
  EXPECT_EQ(errorText(toCode(Err::BadConfiguration)),
            "speakers must be between 0 and 1, not 2 (" + ini_ + ", line 4).");
  // Bad index and null pointer are told before the file is looked at.
  EXPECT_EQ(manager().querySysValue(7, &value), toCode(Err::OutOfRange));
  EXPECT_EQ(manager().querySysValue(MSV_SPEAKERS, nullptr), toCode(Err::NullParameter));
  // This open takes its disc from the configuration, so the bad speakers value stops it as well.
  EXPECT_EQ(send("open cdaudio"), fails(Err::BadConfiguration));
  // A device named in the command needs no configuration.
  EXPECT_EQ(send("open " + cue_ + " type cdaudio alias cd"), "1");
}

// One image under several spellings (and through a link) is one device:
// exclusive use of it shuts out every spelling, the configured one included.
TEST_F(ManagerTest, AnImageIsOneDeviceHoweverItIsSpelled) {
  const std::filesystem::path dir = dir_.path();
  // The folder has to exist for the second spelling, since the system walks into sub before it
  // goes back up through "..".
  std::filesystem::create_directory(dir / "sub");
  std::filesystem::create_symlink(cue_, dir / "link.cue");
  const std::string spellings[] = {
      (dir / "." / "tour.cue").string(),
      (dir / "sub" / ".." / "tour.cue").string(),
      (dir / "link.cue").string(),
  };
  ASSERT_EQ(send("open " + cue_ + " type cdaudio alias a"), "1");
  for (const std::string& spelling : spellings) {
    SCOPED_TRACE(spelling);
    // The device is held exclusively, so asking to share it does not help; both forms are refused
    // for each spelling.
    EXPECT_EQ(send("open " + spelling + " type cdaudio alias b"), fails(Err::DeviceInUse));
    EXPECT_EQ(send("open " + spelling + " type cdaudio alias b shareable"),
              fails(Err::DeviceInUse));
  }
  EXPECT_EQ(send("open cdaudio alias c shareable"), fails(Err::DeviceInUse));
  // None of the refused opens left a device behind.
  EXPECT_EQ(send("sysinfo all quantity open"), "1");
  ASSERT_EQ(send("close a"), "");

  // Shared by every open that agrees to share, whatever spelling each uses.
  ASSERT_EQ(send("open cdaudio alias c shareable"), "1");
  // Now the open device agrees to share and the new open does not, which is refused as well. The
  // text names the holder, c, and not the spelling that was tried.
  EXPECT_EQ(send("open " + spellings[2] + " type cdaudio alias b"), fails(Err::DeviceInUse));
  EXPECT_EQ(errorText(toCode(Err::DeviceInUse)),
            "The device is open, shareable, as \"c\"; open it shareable every time to share it.");
  EXPECT_EQ(send("open " + spellings[0] + " type cdaudio alias b shareable"), "2");
  // The TOC file describes the disc too, but it is another image file and so another device: it
  // opens exclusively while the cue sheet is shared.
  EXPECT_EQ(send("open " + toc_ + " type cdaudio alias t"), "3");
}

// Out of descriptors while the file is read: the system's failure, told as
// such, and not kept: once descriptors are free the next call reads the file.
TEST_F(ManagerTest, SystemFailureIsToldAndNotKept) {
  // The same calls, made once on another manager while descriptors are
  // free: the undefined-behaviour sanitizer's first check of each object's
  // type needs a pipe of its own, and would fail for the wrong reason.
  ASSERT_EQ(send("sysinfo all quantity open"), "0");
  {
    // A separate manager, so that the one under test still has its configuration file to read when
    // descriptors run out.
    Manager other(env_, clock_);
    other.drivers().add(deviceTypes());
    char reply[128] = "";
    ASSERT_EQ(other.sendString("open cdaudio alias cd", reply, sizeof reply), 0u);
    ASSERT_EQ(other.sendString("close cd", reply, sizeof reply), 0u);
  }
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // The system hands out the lowest unused descriptor, so this number tells how many are taken
  // from 0 up. If it is 5, then 0 to 4 are in use, and a limit of 5 leaves none to open.
  const int free = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(free, 0);
  ::close(free);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(free);  // the next descriptor is one too many
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  int32_t value = 7;
  // Both results are kept and checked only after the limit is back. An assertion that failed in
  // between would leave the test at once, with the tight limit still set for the tests after it.
  const uint32_t starved = manager().querySysValue(MSV_MASTERVOLUME, &value);
  const std::string opened = send("open cdaudio alias cd");
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

  EXPECT_EQ(starved, toCode(Err::SystemFailure));
  EXPECT_EQ(opened, fails(Err::SystemFailure));
  EXPECT_EQ(value, 7);
  EXPECT_EQ(errorText(toCode(Err::SystemFailure)),
            "cannot open the configuration file: Too many open files (" + ini_ + ").");
  // The same call now succeeds and gives the 80 of the fixture's file, so the failure was not
  // remembered in place of the file's contents.
  EXPECT_EQ(manager().querySysValue(MSV_MASTERVOLUME, &value), 0u);
  EXPECT_EQ(value, 80);
  EXPECT_EQ(send("open cdaudio alias cd"), "1");

  // The image itself, with the file read and kept: the same holds.
  ASSERT_EQ(send("close cd"), "");
  // The configuration has been read by now and needs no descriptor, so what fails under the limit
  // this time is the opening of the image.
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  const std::string image = send("open cdaudio alias cd");
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(image, fails(Err::SystemFailure));
  EXPECT_NE(errorText(toCode(Err::SystemFailure)).find("Too many open files"), std::string::npos)
      << errorText(toCode(Err::SystemFailure));
  EXPECT_EQ(send("open cdaudio alias cd"), "1");
}

TEST_F(ManagerTest, ExplainsADeviceThatCannotBeOpened) {
  support::writeFile(ini_, "; disc\n[cdaudio]\ndevice = missing.cue\n");
  // The name of the missing image came from the configuration, so the configuration is to blame.
  EXPECT_EQ(send("open cdaudio"), fails(Err::BadConfiguration));
  // The image as the file names it, in the file's folder.
  EXPECT_EQ(errorText(toCode(Err::BadConfiguration)),
            "cannot open the CD drive or disc image: No such file or directory (" +
                dir_.path().string() + "/missing.cue).");
  // An image just as absent, but named in the command: the code is NoDevice, and the text gives
  // the path as it was typed.
  EXPECT_EQ(send("open /no/such.cue type cdaudio"), fails(Err::NoDevice));
  EXPECT_EQ(errorText(toCode(Err::NoDevice)),
            "cannot open the CD drive or disc image: No such file or directory (/no/such.cue).");
  // The detail belongs to the failure it came with.
  EXPECT_EQ(send("open cdaudio alias x"), fails(Err::BadConfiguration));
  // Three failed opens, and none of them left a device.
  EXPECT_EQ(send("sysinfo all quantity open"), "0");
}

TEST_F(ManagerTest, WaitedPlayTakesTheRangesTime) {
  ASSERT_EQ(send("open cdaudio alias cd"), "1");
  ASSERT_EQ(send("play cd from 00:02:00 to 00:04:30 wait"), "");
  // From 00:02:00 to 00:04:30 is 2 seconds and 30 frames, and 30 / 75 is 0.4 of a second: 2.4
  // seconds, or 2,400,000 microseconds.
  EXPECT_EQ(clock_.slept(), 2'400'000u);
  // Without wait the play returns at once, so the total slept stays the same. The test then moves
  // the clock by 1 second itself: the position reaches 00:03:00, and with 1.4 seconds still to go
  // the device is playing.
  ASSERT_EQ(send("play cd from 00:02:00 to 00:04:30"), "");
  EXPECT_EQ(clock_.slept(), 2'400'000u);
  clock_.sleepMicros(1'000'000);
  EXPECT_EQ(send("status cd position"), "00:03:00");
  EXPECT_EQ(send("status cd mode"), "playing");
}

// Goes through a device's life by messages: open fills in the ID, MCI_GETTOC copies the contents
// into the caller's buffer, and close ends the ID. Strings are sent in between to show that both
// ways see the same devices.
TEST_F(ManagerTest, ReadsTheTableOfContentsByMessage) {
  MCI_OPEN_PARMS open{};
  open.pszDeviceType = "CDaudio";
  open.pszElementName = reinterpret_cast<const char*>(1);  // never read: no flag says it is set
  open.pszAlias = reinterpret_cast<const char*>(1);
  ASSERT_EQ(manager().sendCommand(0, MCI_OPEN, MCI_WAIT | MCI_OPEN_SHAREABLE, &open), 0u);
  EXPECT_EQ(open.usDeviceID, 1);
  // With no alias given, the device goes by the type's own name, not by the caller's spelling
  // "CDaudio".
  EXPECT_EQ(send("sysinfo all name 1 open"), "cdaudio");

  MCI_TOC_REC recs[99];
  // A fill no record would leave by chance, so the checks can tell bytes that were written from
  // bytes that were not.
  std::memset(recs, 0xAB, sizeof recs);
  MCI_TOC_PARMS toc{};
  toc.pBuf = recs;
  toc.ulBufSize = sizeof recs;
  ASSERT_EQ(manager().sendCommand(1, MCI_GETTOC, MCI_WAIT, &toc), 0u);
  // The unary plus passes EXPECT_EQ a plain value instead of a reference to the record's field,
  // and makes a byte print as a number.
  EXPECT_EQ(+recs[0].TrackNum, 1);
  // Addresses are in mmtime, 3000 units to the second and so 40 to the frame: 2 seconds are 150
  // frames, or 6000.
  EXPECT_EQ(+recs[0].ulStartAddr, 150u * 40);
  EXPECT_EQ(+recs[0].usCountry, 'Z' | 'Z' << 8);
  EXPECT_EQ(+recs[0].ulSerialNum, 9200001u);
  EXPECT_EQ(+recs[1].Control, kControlPreEmphasis);
  EXPECT_EQ(+recs[2].Control, kControlCopyPermitted);
  EXPECT_EQ(+recs[4].Control, kControlFourChannel);
  EXPECT_EQ(+recs[5].Control, kControlData);
  // The end of the last track is the end of the disc, 63:37:00: 3817 seconds * 75 * 40 = 11451000.
  EXPECT_EQ(+recs[5].ulEndAddr, (63u * 60 + 37) * 75 * 40);
  // After the six tracks comes an end record with track number 0, and the buffer beyond it is left
  // alone.
  EXPECT_EQ(+recs[6].TrackNum, 0);
  EXPECT_EQ(+recs[7].TrackNum, 0xAB);

  // Room for 1 record and a few bytes: one record, no end record.
  std::memset(recs, 0xAB, sizeof recs);
  toc.ulBufSize = 39;
  ASSERT_EQ(manager().sendCommand(1, MCI_GETTOC, MCI_WAIT, &toc), 0u);
  EXPECT_EQ(+recs[0].TrackNum, 1);
  EXPECT_EQ(+recs[1].TrackNum, 0xAB);
  // Less than one record: now the call fails, where room for some of the records was enough above.
  toc.ulBufSize = 19;
  EXPECT_EQ(manager().sendCommand(1, MCI_GETTOC, MCI_WAIT, &toc), toCode(Err::ParameterOverflow));
  toc.pBuf = nullptr;
  toc.ulBufSize = sizeof recs;
  EXPECT_EQ(manager().sendCommand(1, MCI_GETTOC, MCI_WAIT, &toc), toCode(Err::NullParameter));
  EXPECT_EQ(manager().sendCommand(1, MCI_GETTOC, MCI_WAIT, nullptr), toCode(Err::NullParameter));
  // toc still has no buffer in this call and the next two, yet they report the device ID, the flag
  // and the message: those are checked before the buffer.
  EXPECT_EQ(manager().sendCommand(2, MCI_GETTOC, MCI_WAIT, &toc), toCode(Err::InvalidDeviceId));
  EXPECT_EQ(manager().sendCommand(1, MCI_GETTOC, 0x100, &toc), toCode(Err::UnsupportedFunction));
  EXPECT_EQ(manager().sendCommand(1, 7, MCI_WAIT, &toc), toCode(Err::UnsupportedFunction));

  MCI_GENERIC_PARMS generic{};
  EXPECT_EQ(manager().sendCommand(1, MCI_CLOSE, MCI_WAIT, nullptr), toCode(Err::NullParameter));
  // The close refused just before left the device open, or this one would fail with
  // InvalidDeviceId, as the repeat below does.
  EXPECT_EQ(manager().sendCommand(1, MCI_CLOSE, MCI_WAIT, &generic), 0u);
  EXPECT_EQ(manager().sendCommand(1, MCI_CLOSE, MCI_WAIT, &generic), toCode(Err::InvalidDeviceId));
  EXPECT_EQ(send("sysinfo all quantity open"), "0");
}

// The record carries whole names: a file whose name the command language
// cannot quote opens by its extension, under the alias given or its own name.
TEST_F(ManagerTest, OpensAnElementByMessageWhateverItsName) {
  const std::string odd = (dir_.path() / "say \"hi\"\ttoo.wav").string();
  std::filesystem::copy_file(dir_.path() / "tour-01.wav", odd);
  MCI_OPEN_PARMS open{};
  open.pszElementName = odd.c_str();
  open.pszAlias = "odd one";
  ASSERT_EQ(manager().sendCommand(0, MCI_OPEN, MCI_WAIT | MCI_OPEN_ELEMENT | MCI_OPEN_ALIAS, &open),
            0u);
  EXPECT_EQ(open.usDeviceID, 1);
  EXPECT_EQ(send("capability \"odd one\" device type"), "waveaudio");
  EXPECT_EQ(send("info \"odd one\" file"), odd);
  // A type given outright; no alias: the element's name is the device's.
  const std::string other = (dir_.path() / "it's \"2\".wav").string();
  std::filesystem::copy_file(dir_.path() / "tour-02.wav", other);
  open.pszElementName = other.c_str();
  open.pszDeviceType = "waveaudio";
  ASSERT_EQ(manager().sendCommand(0, MCI_OPEN, MCI_WAIT | MCI_OPEN_ELEMENT, &open), 0u);
  EXPECT_EQ(open.usDeviceID, 2);
  EXPECT_EQ(send("sysinfo all name 2 open"), other);
  // No type and an extension that names none.
  open.pszDeviceType = nullptr;
  open.pszElementName = "notes.txt";
  EXPECT_EQ(manager().sendCommand(0, MCI_OPEN, MCI_WAIT | MCI_OPEN_ELEMENT, &open),
            toCode(Err::UnknownDeviceType));
}

TEST_F(ManagerTest, RefusesBadOpenMessages) {
  MCI_OPEN_PARMS open{};
  EXPECT_EQ(manager().sendCommand(0, MCI_OPEN, MCI_WAIT, nullptr), toCode(Err::NullParameter));
  EXPECT_EQ(manager().sendCommand(0, MCI_OPEN, MCI_WAIT, &open), toCode(Err::MissingDeviceName));
  open.pszDeviceType = "videodisc";
  EXPECT_EQ(manager().sendCommand(0, MCI_OPEN, MCI_WAIT, &open), toCode(Err::UnknownDeviceType));
  open.pszDeviceType = "cdaudio";
  EXPECT_EQ(manager().sendCommand(0, MCI_OPEN, MCI_WAIT | 0x8000, &open),
            toCode(Err::UnsupportedFunction));
  // A flag that says a name is set, and none is.
  EXPECT_EQ(manager().sendCommand(0, MCI_OPEN, MCI_WAIT | MCI_OPEN_ELEMENT, &open),
            toCode(Err::NullParameter));
  EXPECT_EQ(manager().sendCommand(0, MCI_OPEN, MCI_WAIT | MCI_OPEN_ALIAS, &open),
            toCode(Err::NullParameter));
  open.pszAlias = "ALL";
  EXPECT_EQ(manager().sendCommand(0, MCI_OPEN, MCI_WAIT | MCI_OPEN_ALIAS, &open),
            toCode(Err::CannotUseAll));
  EXPECT_EQ(open.usDeviceID, 0);
  // An exclusive open of a device that is open already.
  ASSERT_EQ(send("open cdaudio alias cd shareable"), "1");
  EXPECT_EQ(manager().sendCommand(0, MCI_OPEN, MCI_WAIT, &open), toCode(Err::DeviceInUse));
  ASSERT_EQ(manager().sendCommand(0, MCI_OPEN, MCI_WAIT | MCI_OPEN_SHAREABLE, &open), 0u);
  EXPECT_EQ(open.usDeviceID, 2);
}

namespace mdm {
namespace {

// acquire with queue waits for another thread's release, then holds the
// drive itself; the holder's own thread is refused rather than left waiting.
TEST_F(ManagerTest, AQueuedAcquireWaitsForAnotherThreadsRelease) {
  ASSERT_EQ(send("open cdaudio alias a shareable"), "1");
  ASSERT_EQ(send("open cdaudio alias b shareable"), "2");
  ASSERT_EQ(send("acquire a exclusive"), "");
  EXPECT_EQ(send("acquire b queue"), fails(Err::DeviceInUse));
  EXPECT_EQ(errorText(toCode(Err::DeviceInUse)),
            "\"a\" holds the device, acquired by this same thread: a queue would wait for ever.");
  std::atomic<bool> acquired{false};
  std::string queued;
  std::thread waiter([&] {
    queued = send("acquire b exclusive queue wait");
    acquired = true;
  });
  // The waiter cannot get past the hold until a releases it; the pause only
  // gives it the time to try.
  for (int i = 0; i < 50 && !acquired; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(acquired);
  ASSERT_EQ(send("release a return resource"), "");
  waiter.join();
  EXPECT_EQ(queued, "");
  EXPECT_EQ(send("status a mode"), fails(Err::DeviceInUse));
  EXPECT_EQ(errorText(toCode(Err::DeviceInUse)),
            "\"b\" holds the device for exclusive use until it is released.");
  ASSERT_EQ(send("close b"), "");
  EXPECT_EQ(send("status a mode"), "stopped") << "a close releases";
}

// A holder that loads another file no longer holds the one it held: an
// acquire queued behind it takes the file then, not at some later release.
TEST_F(ManagerTest, AQueuedAcquireTakesTheFileItsHolderLoadsAwayFrom) {
  const std::string d = dir_.path().string();
  for (const std::string& fresh : {d + "/tour-02.wav", std::string("new")}) {
    SCOPED_TRACE(fresh);
    ASSERT_EQ(send("open " + d + "/tour-01.wav alias a shareable"), "1");
    ASSERT_EQ(send("open " + d + "/tour-01.wav alias b shareable"), "2");
    ASSERT_EQ(send("acquire a exclusive"), "");
    std::atomic<bool> acquired{false};
    std::string queued;
    std::thread waiter([&] {
      queued = send("acquire b exclusive queue wait");
      acquired = true;
    });
    // The pause gives the waiter the time to queue; the load frees the file.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(send("load a " + fresh), "");
    for (int i = 0; i < 10'000 && !acquired; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(acquired) << "the queued acquire still waits";
    if (!acquired) {
      ASSERT_EQ(send("release a"), "");
    }
    waiter.join();
    EXPECT_EQ(queued, "");
    EXPECT_EQ(send("status a mode"), "stopped");
    ASSERT_EQ(send("close all"), "");
  }
}

}  // namespace
}  // namespace mdm

namespace mdm {
namespace {

struct Heard {
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<std::string> lines;

  static void handler(const MDM_NOTIFICATION* n, void* context) {
    auto& heard = *static_cast<Heard*>(context);
    std::lock_guard lock(heard.mutex);
    heard.lines.push_back(std::string(n->pszDevice) + " " + n->pszCommand + " " +
                          std::to_string(n->ulResult) + " " + std::to_string(n->ulPosition) + " " +
                          std::to_string(n->ulUserParm));
    heard.arrived.notify_all();
  }
  // The lines once `count` have come, or what came within a generous while.
  std::vector<std::string> await(size_t count) {
    std::unique_lock lock(mutex);
    arrived.wait_for(lock, std::chrono::seconds(10), [&] { return lines.size() >= count; });
    return lines;
  }
};

// The handler hears each mark and cue point as the play passes it, with the
// position in the device's time format and the user parameter of the command
// that set it; a mark turned off, a cue point taken away and a closed device
// are heard no more.
TEST_F(ManagerTest, APlayTellsItsMarksAndCuePointsAsItPassesThemAcrossThreads) {
  Heard heard;
  manager().setNotifyHandler(&Heard::handler, &heard);
  ASSERT_EQ(send("open cdaudio alias cd shareable"), "1");
  EXPECT_EQ(send("setpositionadvise cd on every 1000"), fails(Err::BadTimeFormat));
  ASSERT_EQ(send("set cd time format ms"), "");
  const std::vector<Step> refused{
      {"setpositionadvise cd on", fails(Err::MissingParameter)},
      {"setpositionadvise cd on every 0", fails(Err::BadInteger)},
      {"setpositionadvise cd on every soon", fails(Err::BadInteger)},
      {"setpositionadvise cd on off", fails(Err::FlagsNotCompatible)},
      {"setcuepoint cd on", fails(Err::MissingParameter)},
  };
  for (const auto& step : refused) EXPECT_EQ(send(step.command), step.reply) << step.command;
  ASSERT_EQ(manager().sendString("setpositionadvise cd on every 1000", nullptr, 0, 0, 7), 0u);
  ASSERT_EQ(manager().sendString("setcuepoint cd on at 4500", nullptr, 0, 0, 8), 0u);
  ASSERT_EQ(send("setcuepoint cd on at 3500"), "");
  ASSERT_EQ(send("setcuepoint cd off at 3500"), "");
  // A seek back is no play: only a play that passes a mark tells it.
  ASSERT_EQ(send("seek cd to 4000 wait"), "");
  ASSERT_EQ(send("seek cd to start wait"), "");
  ASSERT_EQ(send("play cd from 2000 to 5000 wait"), "");
  const std::vector<std::string> expected{
      "cd setpositionadvise 16 3000 7",
      "cd setpositionadvise 16 4000 7",
      "cd setcuepoint 32 4500 8",
      "cd setpositionadvise 16 5000 7",
  };
  std::vector<std::string> lines = heard.await(expected.size());
  // A mark and a cue point passed in one look are told mark first.
  EXPECT_EQ(lines, expected);
  ASSERT_EQ(send("setpositionadvise cd off"), "");
  ASSERT_EQ(send("setcuepoint cd off at 4500"), "");
  ASSERT_EQ(send("play cd from 2000 to 5000 wait"), "");
  // Heard once the watcher has looked again: what cd still told would come
  // before it.
  ASSERT_EQ(send("open cdaudio alias cd2 shareable"), "2");
  ASSERT_EQ(send("set cd2 time format ms"), "");
  ASSERT_EQ(manager().sendString("setcuepoint cd2 on at 2500", nullptr, 0, 0, 9), 0u);
  ASSERT_EQ(send("play cd2 from 2000 to 3000 wait"), "");
  std::vector<std::string> more = expected;
  more.push_back("cd2 setcuepoint 32 2500 9");
  EXPECT_EQ(heard.await(more.size()), more);
  manager().setNotifyHandler(nullptr, nullptr);
}

}  // namespace
}  // namespace mdm

namespace mdm {
namespace {

// A load ends what the device held: its play stops and the notice it owed is
// aborted (superseded when the load asks for notify itself); the new file is
// stopped at its start, with the device's settings.
TEST_F(ManagerTest, ALoadEndsThePlayAndItsNotice) {
  Heard heard;
  manager().setNotifyHandler(&Heard::handler, &heard);
  const std::string d = dir_.path().string();
  ASSERT_EQ(send("open waveaudio alias w"), "1");
  ASSERT_EQ(send("set w time format samples"), "");
  ASSERT_EQ(send("load w " + d + "/tour-01.wav"), "");
  ASSERT_EQ(manager().sendString("play w notify", nullptr, 0, 0, 5), 0u);
  ASSERT_EQ(send("status w mode"), "playing");
  ASSERT_EQ(send("load w " + d + "/tour-02.wav"), "");
  EXPECT_EQ(send("status w mode"), "stopped");
  EXPECT_EQ(send("status w time format"), "samples");
  ASSERT_EQ(manager().sendString("play w notify", nullptr, 0, 0, 6), 0u);
  const std::string load = "load w " + d + "/tour-03.wav notify";
  ASSERT_EQ(manager().sendString(load.c_str(), nullptr, 0, 0, 7), 0u);
  EXPECT_EQ(heard.await(3),
            (std::vector<std::string>{"w play 4 0 5", "w play 2 0 6", "w load 1 0 7"}));
  EXPECT_EQ(send("load w " + d + "/missing.wav"), fails(Err::CannotOpenFile));
  EXPECT_EQ(send("info w file"), d + "/tour-03.wav") << "a failed load keeps the file";
  manager().setNotifyHandler(nullptr, nullptr);
}

// A script's name that ends in a separator names a folder, so open, load and
// save refuse it as they refuse a folder, and say it as the script wrote it.
TEST_F(ManagerTest, ANameEndingInASeparatorNamesAFolder) {
  const std::string d = dir_.path().string();
  std::filesystem::create_directories(d + "/c/Sounds");
  std::filesystem::copy_file(d + "/tour-01.wav", d + "/c/Sounds/BigBen.wav");
  support::writeFile(ini_,
                     "[cdaudio]\ndevice = tour.cue\n[audio]\noutput = none\ninput = null\n"
                     "[drives]\nc = " +
                         d + "/c\n");
  ASSERT_EQ(send("open waveaudio alias w"), "1");
  ASSERT_EQ(send("record w to 50 wait"), "");
  struct Case {
    std::string command;
    Err error;
    std::string text;
  };
  const std::string bigBen =
      "Cannot open the audio file C:\\SOUNDS\\BIGBEN.WAV\\: Not a directory.";
  const std::vector<Case> cases{
      {"open C:\\SOUNDS\\BIGBEN.WAV\\ type waveaudio", Err::CannotOpenFile, bigBen},
      {"load w C:\\SOUNDS\\BIGBEN.WAV\\", Err::CannotOpenFile, bigBen},
      {"load w c:/sounds/bigben.wav/", Err::CannotOpenFile,
       "Cannot open the audio file c:/sounds/bigben.wav/: Not a directory."},
      {"load w " + d + "/c/Sounds/BigBen.wav/", Err::CannotOpenFile,
       "Cannot open the audio file " + d + "/c/Sounds/BigBen.wav/: Not a directory."},
      {"save w C:\\SOUNDS\\BIGBEN.WAV\\", Err::CannotSave,
       "Cannot save to C:\\SOUNDS\\BIGBEN.WAV\\: Not a directory."},
      {"load w C:\\SOUNDS\\", Err::CannotOpenFile, "Not a regular file: C:\\SOUNDS\\."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(send(c.command), fails(c.error));
    EXPECT_EQ(errorText(toCode(c.error)), c.text);
  }
  EXPECT_EQ(send("status w length"), "50") << "the recording stays in the device";
  EXPECT_EQ(std::filesystem::file_size(d + "/c/Sounds/BigBen.wav"),
            std::filesystem::file_size(d + "/tour-01.wav"));
}

}  // namespace
}  // namespace mdm

// Where the drives' folders are deep, errors still name the file as the
// script wrote it, shortened as any name is; open and load both measure the
// host's path against what the registry holds.
TEST_F(ManagerTest, ADeepDrivesErrorsNameTheFileAsWritten) {
  const std::string d = dir_.path().string();
  const std::string c = d + "/" + std::string(150, 'c');
  std::filesystem::create_directories(c + "/Sounds");
  std::filesystem::copy_file(d + "/tour-01.wav", c + "/Sounds/BigBen.wav");
  support::writeFile(
      ini_, "[cdaudio]\ndevice = tour.cue\n[audio]\noutput = none\n[drives]\nc = " + c + "\n");
  ASSERT_EQ(send("open waveaudio alias w"), "1");
  const std::string longName = "C:\\SOUNDS\\" + std::string(120, 'n') + ".WAV";
  const std::string missing = "C:\\SOUNDS\\" + std::string(60, 'n') + ".WAV";
  const std::string elided =
      "Cannot open the audio file "
      "C:\\SOUNDS\\nnnnnnnnnnnnn…nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn.WAV: No such file or "
      "directory.";
  const std::string tooLong =
      "\"C:\\SOUNDS\\nnnnnnnnn…nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn.WAV\" is longer than 255 "
      "bytes, the most a device's file name may be.";
  struct Case {
    std::string command;
    std::string reply;
    std::string text;
  };
  const std::vector<Case> cases{
      {"open C:\\SOUNDS\\NOSUCH.WAV alias n", fails(Err::CannotOpenFile),
       "Cannot open the audio file C:\\SOUNDS\\NOSUCH.WAV: No such file or directory."},
      {"load w C:\\SOUNDS\\NOSUCH.WAV", fails(Err::CannotOpenFile),
       "Cannot open the audio file C:\\SOUNDS\\NOSUCH.WAV: No such file or directory."},
      {"load w " + missing, fails(Err::CannotOpenFile), elided},
      {"open " + missing + " alias m", fails(Err::CannotOpenFile), elided},
      {"open " + longName + " alias z", fails(Err::OutOfRange), tooLong},
      {"load w " + longName, fails(Err::OutOfRange), tooLong},
      // A name longer than the registry holds, whose host path is not.
      {"open C:" + std::string(300, '\\') + "SOUNDS\\BIGBEN.WAV alias b", "2", ""},
      {"close b", "", ""},
      {"load w C:" + std::string(300, '\\') + "SOUNDS\\BIGBEN.WAV", "", ""},
  };
  for (const auto& step : cases) {
    SCOPED_TRACE(step.command);
    EXPECT_EQ(send(step.command), step.reply);
    if (!step.text.empty()) {
      EXPECT_EQ(errorText(toCode(step.reply == fails(Err::OutOfRange) ? Err::OutOfRange
                                                                      : Err::CannotOpenFile)),
                step.text);
    }
  }
  EXPECT_EQ(send("info w file", 512), c + "/Sounds/BigBen.wav");
}

}  // namespace
}  // namespace mdm
