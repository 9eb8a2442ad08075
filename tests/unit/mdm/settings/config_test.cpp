/*
 * Checks how a configuration text becomes settings: which keys and values are taken, what stands
 * in for those left out, and how a fault is worded. Many tests go through parse(), which writes a
 * file into a temporary folder and hands it to parseConfigFile; locating, loading and querying are
 * called directly. A ConfigResult carries Err::Ok with the settings, or another code with a detail
 * text, which is why tests print the detail when an expected success fails. The environment is
 * passed in as an Environment value whose fields the tests set themselves.
 */
#include "settings/config.h"

#include <gtest/gtest.h>
#include <mediactl/mdm.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "process.hpp"
#include "settings/extensions.h"
#include "settings/sysvalues.h"

namespace mdm {
namespace {

namespace fs = std::filesystem;
using support::TempDir;
using support::writeFile;

// Writes text as mmpm2.ini in dir and parses it. The name is fixed, so a second call with the same
// dir replaces the first text, and the expected messages can spell the path out. Home is a made-up
// folder so that the default work path has a known value.
ConfigResult parse(const TempDir& dir, const std::string& text) {
  const std::string path = (dir.path() / "mmpm2.ini").string();
  writeFile(path, text);
  Environment env;
  env.home = "/home/me";
  return parseConfigFile(path, env);
}

// The text mixes a byte order mark, CR LF and LF line ends, capitals in section and key names, and
// a comment after a value. None of the values equals its default, so a key that went unread would
// show.
TEST(Config, ReadsEveryKey) {
  TempDir dir;
  const ConfigResult r = parse(dir,
                               "\xEF\xBB\xBF; example\r\n"
                               "[CDaudio]\r\n"
                               "Device = discs/tour.cue\r\n"
                               "Playback = Analog\r\n"
                               "[sysvalues]\n"
                               "closedcaption = 1\n"
                               "mastervolume = 50 ; half\n"
                               "headphones = 0\n"
                               "speakers = 0\n"
                               "workpath = /var/cache/media\n"
                               "sysqosvalue = 2147483647\n"
                               "sysqoserrorflag = 3\n");
  ASSERT_EQ(r.error, Err::Ok) << r.detail;
  // A relative device is taken from the folder that holds the file, while cdDeviceText keeps the
  // words as written.
  EXPECT_EQ(r.config.cdDevice, dir.path().string() + "/discs/tour.cue");
  EXPECT_EQ(r.config.cdDeviceText, "discs/tour.cue");
  // Lines count from 1 and comment lines count too: the comment is 1, the section header 2, the
  // device 3.
  EXPECT_EQ(r.config.cdDeviceLine, 3);
  EXPECT_EQ(r.config.cdPlayback, CdPlayback::Analog);
  const SysValues& s = r.config.sys;
  EXPECT_EQ(s.closedCaption, 1);
  EXPECT_EQ(s.masterVolume, 50);
  EXPECT_EQ(s.headphones, 0);
  EXPECT_EQ(s.speakers, 0);
  EXPECT_EQ(s.workPath, "/var/cache/media");
  // The largest int32_t, which is also the top of the range the key accepts.
  EXPECT_EQ(s.sysQosValue, 2147483647);
  EXPECT_EQ(s.sysQosErrorFlag, 3);
}

TEST(Config, KeepsDefaultsForWhatTheFileLeavesOut) {
  TempDir dir;
  const ConfigResult r = parse(dir, "[cdaudio]\ndevice = /dev/sr0\n");
  ASSERT_EQ(r.error, Err::Ok) << r.detail;
  // An absolute device path is left as it is, not joined to the file's folder.
  EXPECT_EQ(r.config.cdDevice, "/dev/sr0");
  EXPECT_EQ(r.config.cdPlayback, CdPlayback::Digital);
  const SysValues& s = r.config.sys;
  EXPECT_EQ(s.closedCaption, 0);
  EXPECT_EQ(s.masterVolume, 100);
  EXPECT_EQ(s.headphones, 1);
  EXPECT_EQ(s.speakers, 1);
  // Built from the home folder that parse() sets.
  EXPECT_EQ(s.workPath, "/home/me/.cache/mmpm2");
  EXPECT_EQ(s.sysQosValue, 0);
  EXPECT_EQ(s.sysQosErrorFlag, 0);
}

TEST(Config, TakesAnEmptyDeviceAsTheDefaultDrive) {
  TempDir dir;
  const ConfigResult r = parse(dir, "[cdaudio]\ndevice =\n");
  ASSERT_EQ(r.error, Err::Ok) << r.detail;
  // An empty device is not joined to the file's folder either, or it would come out as that
  // folder.
  EXPECT_EQ(r.config.cdDevice, "");
  EXPECT_EQ(r.config.cdDeviceLine, 0) << "the file names no device a failure could blame it for";
}

TEST(Config, ReadsTheAudioPcmsAsGiven) {
  TempDir dir;
  ConfigResult r = parse(dir, "[cdaudio]\ndevice = /dev/sr0\n");
  ASSERT_EQ(r.error, Err::Ok) << r.detail;
  EXPECT_EQ(r.config.audioOutput, "default");
  EXPECT_EQ(r.config.audioInput, "default");
  // The quotes, the comma and the blank belong to the PCM name and must come through untouched.
  r = parse(dir, "[Audio]\nOutput = file:'/tmp/out raw',raw\ninput = plughw:1,0\n");
  ASSERT_EQ(r.error, Err::Ok) << r.detail;
  EXPECT_EQ(r.config.audioOutput, "file:'/tmp/out raw',raw");
  EXPECT_EQ(r.config.audioInput, "plughw:1,0");
  r = parse(dir, "[audio]\noutput =\ninput = none\n");
  ASSERT_EQ(r.error, Err::Ok) << r.detail;
  EXPECT_EQ(r.config.audioOutput, "default") << "empty keeps the default";
  EXPECT_EQ(r.config.audioInput, "none");
  // A repeated key is an error although each line is valid alone; neither the first nor the last
  // wins.
  r = parse(dir, "[audio]\noutput = null\noutput = hw:0\n");
  EXPECT_EQ(r.error, Err::BadConfiguration);
}

TEST(Config, ReadsTheVideoOutput) {
  TempDir dir;
  // Values are compared as written: a relative file: path is not joined to the configuration
  // file's folder as a device is, and an empty value stays empty.
  for (const std::string value : {"window", "none", "file:/tmp/frames.y4m", "file:a b.y4m", ""}) {
    const ConfigResult r = parse(dir, "[video]\noutput = " + value + "\n");
    ASSERT_EQ(r.error, Err::Ok) << r.detail;
    EXPECT_EQ(r.config.videoOutput, value);
  }
}

TEST(Config, NamesProblemThenFileAndLine) {
  struct Case {
    std::string text;
    int line;
    std::string problem;
  };
  // 12 characters up to the slash plus 190 make 202, over the limit of 198.
  const std::string longLine = "workpath = /" + std::string(190, 'x');
  const std::string notALine = "not a [section] header, a key = value line or a comment";
  const std::vector<Case> cases{
      {"[cdaudio]\ndevice = a.cue\nspeed = 4\n", 3, "unknown key 'speed' in section [cdaudio]"},
      {"[screen]\nmode = 1\n", 1, "unknown section [screen]"},
      {"; nothing in it\n[screen]\n", 2, "unknown section [screen]"},
      {"[ screen ]\n", 1, "unknown section [screen]"},
      {"[ cdaudio ]\nspeed = 1\n", 2, "unknown key 'speed' in section [cdaudio]"},
      {"[video]\noutput = screen\n", 2,
       "video output must be window, none or file:PATH, not 'screen'"},
      {"[video]\noutput = file:\n", 2,
       "video output must be window, none or file:PATH, not 'file:'"},
      {"[sysvalues] mastervolume = 5\n", 1,
       "text after the section header's ']': 'mastervolume = 5'"},
      {"[sysvalues]x\n", 1, "text after the section header's ']': 'x'"},
      // inih would take a second mark away and read the header unchecked.
      {"\xEF\xBB\xBF\xEF\xBB\xBF[sysvalues] mastervolume = 5\n", 1,
       "a second byte order mark starts the file"},
      {"device = a.cue\n", 1, "key 'device' comes before any [section]"},
      {"[sysvalues]\nmastervolume = loud\n", 2, "mastervolume must be a whole number, not 'loud'"},
      {"[sysvalues]\nmastervolume =\n", 2, "mastervolume must be a whole number, not ''"},
      {"[sysvalues]\nmastervolume = +5\n", 2, "mastervolume must be a whole number, not '+5'"},
      {"[sysvalues]\nmastervolume = 12345678901\n", 2,
       "mastervolume must be between 0 and 100, not 12345678901"},
      {"[sysvalues]\nmastervolume = 101\n", 2, "mastervolume must be between 0 and 100, not 101"},
      {"[cdaudio]\nplayback = loud\n", 2, "playback must be digital or analog, not 'loud'"},
      {"[cdaudio]\nplayback =\n", 2, "playback must be digital or analog, not ''"},
      {"[cdaudio]\ndeemphasis = yes\n", 2, "deemphasis must be on or off, not 'yes'"},
      {"[sysvalues]\nheadphones = -1\n", 2, "headphones must be between 0 and 1, not -1"},
      {"[sysvalues]\nsysqosvalue = 99999999999999999999\n", 2,
       "sysqosvalue must be between 0 and 2147483647, not 99999999999999999999"},
      {"[sysvalues]\nsysqosvalue = 0000000000002147483648\n", 2,
       "sysqosvalue must be between 0 and 2147483647, not 0000000000002147483648"},
      {"[sysvalues]\nsysqoserrorflag = -99999999999999999999\n", 2,
       "sysqoserrorflag must be between 0 and 2147483647, not -99999999999999999999"},
      {"[sysvalues]\nspeakers = 1\n\nspeakers = 0\n", 4, "key 'speakers' is given more than once"},
      {"[sysvalues]\nthis line is wrong\n", 2, notALine},
      {"[sysvalues]\nmastervolume: 5\n", 2, notALine},
      {"[sysvalues]\nwork:path = /x\n", 2, notALine},
      {"[sysvalues\n", 1, notALine},
      {"junk\n[sysvalues]\nspeed = 1\n", 1, notALine},
      {"[sysvalues]\nspeed = 1\njunk\n", 2, "unknown key 'speed' in section [sysvalues]"},
      {"[sysvalues]\n" + longLine + "\nspeakers = 0\n", 2,
       "the line is longer than 198 characters"},
      {"[cdaudio]\n\x7f" + std::string("ELF\0\1", 5) + "\n", 2,
       "the line holds a NUL byte; the file is not text"},
      // Every line end counts a line: CR alone, CR LF, LF, mixed.
      {"[sysvalues]\rspeakers = 1\rmastervolume = 101\r", 3,
       "mastervolume must be between 0 and 100, not 101"},
      {"[sysvalues]\r\n\r\nmastervolume = 101\r\n", 3,
       "mastervolume must be between 0 and 100, not 101"},
      {"[sysvalues]\r\r\nspeakers = 1\n\rmastervolume = 101", 5,
       "mastervolume must be between 0 and 100, not 101"},
      {"[sysvalues]\r" + longLine + "\r", 2, "the line is longer than 198 characters"},
      {"[extensions]\nw.av = waveaudio\n", 2,
       "'w.av' is not an extension: up to 16 letters and digits"},
      {"[extensions]\nabcdefghijklmnopq = waveaudio\n", 2,
       "'abcdefghijklmnopq' is not an extension: up to 16 letters and digits"},
      {"[extensions]\nwav =\n", 2, "'' is not a device type name"},
      {"[extensions]\nwav = ../evil\n", 2, "'../evil' is not a device type name"},
      {"[extensions]\nwav = sequencer\nWAV = waveaudio\n", 3,
       "extension 'WAV' is given more than once"},
      {"[drives]\ncd = /x\n", 2, "'cd' is not a drive: one letter, a to z"},
      {"[drives]\n1 = /x\n", 2, "'1' is not a drive: one letter, a to z"},
      {"[drives]\nc =\n", 2, "drive c names no folder"},
      {"[drives]\nc = /x\nC = /y\n", 3, "drive c is given more than once"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TempDir dir;
    const ConfigResult r = parse(dir, c.text);
    // EXPECT rather than ASSERT lets the remaining cases run after a failure; the trace names the
    // text at fault.
    EXPECT_EQ(r.error, Err::BadConfiguration);
    // The path is expected whole, so problem, path and line must fit the 127 bytes of a detail
    // text together. A temporary folder with a long name would lose its middle and fail the longer
    // cases.
    EXPECT_EQ(r.detail, c.problem + " (" + (dir.path() / "mmpm2.ini").string() + ", line " +
                            std::to_string(c.line) + ").");
  }
}

TEST(Config, ReadsTheDrivesEachToItsFolder) {
  TempDir dir;
  const ConfigResult r = parse(dir, "[Drives]\nC = /home/me/os2/c\nd = cd-rom\n");
  ASSERT_EQ(r.error, Err::Ok) << r.detail;
  // Slots go by letter from a at 0, so C is 2 and d is 3. A letter the file leaves out keeps an
  // empty folder.
  EXPECT_EQ(r.config.drives[2], "/home/me/os2/c");
  EXPECT_EQ(r.config.drives[3], (dir.path() / "cd-rom").string()) << "beside the file";
  EXPECT_EQ(r.config.drives[0], "");
}

TEST(Config, ReadsTheExtensionsInTheirOrder) {
  TempDir dir;
  const ConfigResult r =
      parse(dir, "[Extensions]\nWAV = sequencer\nwave = waveaudio\nbin = cdaudio\n");
  ASSERT_EQ(r.error, Err::Ok) << r.detail;
  ASSERT_EQ(r.config.extensions.size(), 3u);
  // The entry keeps the file's spelling; it is the table's lookup that ignores case.
  EXPECT_EQ(r.config.extensions[0].extension, "WAV");
  EXPECT_EQ(r.config.extensions[0].type, "sequencer");
  EXPECT_EQ(r.config.extensions[2].extension, "bin");
  // Overrides keep a built-in extension's place; additions follow.
  const ExtensionTable table(r.config.extensions);
  EXPECT_EQ(table.typeFor("Wav"), "sequencer");
  EXPECT_EQ(table.typeFor("flac"), "waveaudio");
  EXPECT_EQ(table.typeFor("BIN"), "cdaudio");
  EXPECT_EQ(table.typeFor("xyz"), std::nullopt);
  // The built-in row keeps its place and its own spelling, although WAV changed its type.
  EXPECT_EQ(table.rows().front().extension, "wav");
  EXPECT_EQ(table.rows().back().extension, "bin");
  // Three entries add two rows: WAV overrides a built-in one, while wave and bin are new.
  EXPECT_EQ(table.rows().size(), builtInExtensions().size() + 2);
}

TEST(Config, FindsTheExtensionOfTheLastName) {
  // What counts is the part after the last dot of the last path element, in the spelling given. A
  // dot that starts or ends the name gives no extension, and dots in folder names are not looked
  // at: /music/a.b/song.FLAC gives FLAC, dir.d/file gives nothing.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"chime.wav", "wav"},
      {"/music/a.b/song.FLAC", "FLAC"},
      {"dir.d/file", ""},
      {".hidden", ""},
      {"noext", ""},
      {"trailing.", ""},
      {"a/.config.mid", "mid"},
      {"x.tar.gz", "gz"},
  };
  for (const auto& [element, extension] : cases) {
    EXPECT_EQ(extensionOf(element), extension) << element;
  }
}

// The environment names the device and the PCMs for one run, over the file
// and over the defaults alike; a relative device stays relative to the
// current folder, not to the file.
TEST(Config, TakesTheEnvironmentsOverridesBeforeTheFile) {
  TempDir dir;
  const std::string path = (dir.path() / "mmpm2.ini").string();
  // The file sets device, output and input, so each has a value to be overridden or, for the empty
  // input, kept.
  writeFile(path, "[cdaudio]\ndevice = tour.cue\n[audio]\noutput = hw:0\ninput = hw:1\n");
  Environment env;
  env.mmpm2Ini = path.c_str();
  env.cdaudio = "discs/album.cue";
  env.output = "null";
  env.input = "";
  env.video = "file:frames.y4m";
  ConfigResult r = loadConfig(env);
  ASSERT_EQ(r.error, Err::Ok) << r.detail;
  EXPECT_EQ(r.config.cdDevice, "discs/album.cue");
  EXPECT_EQ(r.config.cdDeviceText, "discs/album.cue");
  EXPECT_EQ(r.config.cdDeviceLine, 0) << "a failure is not the file's";
  EXPECT_EQ(r.config.audioOutput, "null");
  EXPECT_EQ(r.config.audioInput, "hw:1") << "empty leaves the file's value";
  EXPECT_EQ(r.config.videoOutput, "file:frames.y4m");

  Environment none;
  none.home = dir.path().c_str();
  // With no system file and a home that holds no configuration, no file is found, and the override
  // lands on the defaults.
  none.systemFile = nullptr;
  none.input = "file:'in.raw'";
  r = loadConfig(none);
  ASSERT_EQ(r.error, Err::Ok) << r.detail;
  EXPECT_EQ(r.config.file, "");
  EXPECT_EQ(r.config.audioInput, "file:'in.raw'");
  EXPECT_EQ(r.config.audioOutput, "default");

  // env still names this path, so the next load reads the new text, in which loudness is not a
  // known key. The output override alone would have given a usable setting.
  writeFile(path, "[audio]\nloudness = 3\n");
  r = loadConfig(env);
  EXPECT_EQ(r.error, Err::BadConfiguration) << "an override does not hide a faulty file";
}

TEST(Config, ReadsWhateverEndsTheLines) {
  // The doubled line end makes an empty line, which must be passed over whichever end is used.
  for (const std::string end : {"\n", "\r\n", "\r"}) {
    SCOPED_TRACE(support::visible(end));
    TempDir dir;
    const ConfigResult r =
        parse(dir, "[cdaudio]" + end + "device = a.cue" + end + "[ sysvalues ]" + end +
                       "mastervolume = 5" + end + end + "speakers = 0" + end);
    ASSERT_EQ(r.error, Err::Ok) << r.detail;
    EXPECT_EQ(r.config.cdDeviceLine, 2);
    EXPECT_EQ(r.config.sys.masterVolume, 5);
    EXPECT_EQ(r.config.sys.speakers, 0);
  }
}

TEST(Config, TakesWhatTheManPageAllows) {
  TempDir dir;
  // A comment may follow a header, though other text there is an error. The value starts after the
  // first '=', so a later ':' or '=' belongs to it. Leading zeros do not make a number octal, or
  // 00000000000040 would be 32, and -0 is 0, which is in range.
  const ConfigResult r = parse(dir,
                               "[sysvalues] ; the values\n"
                               "workpath = /srv/a:b=c\n"
                               "sysqosvalue = 00000000000040\n"
                               "mastervolume = -0\n");
  ASSERT_EQ(r.error, Err::Ok) << r.detail;
  EXPECT_EQ(r.config.sys.workPath, "/srv/a:b=c");
  EXPECT_EQ(r.config.sys.sysQosValue, 40);
  EXPECT_EQ(r.config.sys.masterVolume, 0);
}

TEST(Config, TakesTheLongestLineThatFitsWhateverEndsIt) {
  // The line comes to exactly 198 characters: 11 for "workpath = ", the slash and 186 letters. Its
  // end must not be counted, or the cases with one would go over the limit.
  const std::string path = "/" + std::string(198 - std::strlen("workpath = /"), 'p');
  for (const std::string end : {"", "\n", "\r\n", "\r"}) {
    SCOPED_TRACE(support::visible(end));
    TempDir dir;
    const ConfigResult r = parse(dir, "[sysvalues]\nworkpath = " + path + end);
    ASSERT_EQ(r.error, Err::Ok) << r.detail;
    EXPECT_EQ(r.config.sys.workPath, path);
  }
  // A byte order mark before the first line does not count.
  TempDir dir;
  // Header, blanks and comment start take 16 characters and the letters 182, so the line is at
  // 198. Counting the mark's three bytes would make it 201.
  const ConfigResult r =
      parse(dir, "\xEF\xBB\xBF[sysvalues]   ; " + std::string(198 - 16, 'c') + "\n");
  EXPECT_EQ(r.error, Err::Ok) << r.detail;
}

// A problem whose words and file name do not fit 127 bytes together: the
// name loses its middle, never the problem or the line.
TEST(Config, KeepsTheProblemWhole) {
  TempDir dir;
  // The two folder names alone take 120 characters and the problem 47, so the message cannot fit
  // 127 bytes with the path whole.
  const fs::path deep = dir.path() / std::string(60, 'd') / std::string(60, 'e');
  fs::create_directories(deep);
  const std::string path = (deep / "mmpm2.ini").string();
  writeFile(path, "[sysvalues]\nmastervolume = 101\n");
  const ConfigResult r = parseConfigFile(path, Environment{});
  EXPECT_EQ(r.error, Err::BadConfiguration);
  EXPECT_LE(r.detail.size(), 127u) << r.detail;
  // The start and the end of the path both survive, so the file can still be recognised.
  EXPECT_TRUE(r.detail.starts_with("mastervolume must be between 0 and 100, not 101 (/"));
  EXPECT_TRUE(r.detail.ends_with("/mmpm2.ini, line 2).")) << r.detail;
  // These three bytes are the UTF-8 ellipsis that stands where the name was cut.
  EXPECT_NE(r.detail.find("\xE2\x80\xA6"), std::string::npos) << r.detail;
}

TEST(Config, ReportsAFileThatCannotBeRead) {
  TempDir dir;
  Environment env;
  const std::string missing = (dir.path() / "none.ini").string();
  ConfigResult r = parseConfigFile(missing, env);
  EXPECT_EQ(r.error, Err::BadConfiguration);
  EXPECT_EQ(r.detail,
            "cannot open the configuration file: No such file or directory (" + missing + ").");

  // A directory can be opened for reading and fails at the first read, hence the other wording.
  // Neither message has a line number, as no text was reached.
  r = parseConfigFile(dir.path().string(), env);
  EXPECT_EQ(r.error, Err::BadConfiguration);
  EXPECT_EQ(r.detail,
            "cannot read the configuration file: Is a directory (" + dir.path().string() + ").");

  // A FIFO is not waited on for a writer. Read in a child, so that a wait
  // fails the test rather than hanging it.
  const std::string fifo = (dir.path() / "fifo.ini").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // The child sends the detail through the pipe and leaves with _exit, which skips the exit
  // handlers and the rest of the test run it inherited from the parent.
  const pid_t child = ::fork();
  if (child == 0) {
    const std::string detail = parseConfigFile(fifo, env).detail;
    (void)!::write(ends[1], detail.data(), detail.size());
    ::_exit(0);
  }
  ::close(ends[1]);
  // The parent has closed its own write end, so if the child dies without an answer, poll reports
  // the hang-up, read returns 0 and detail stays empty. It stays empty after ten silent seconds
  // too, and the comparison below then fails.
  struct pollfd answer = {ends[0], POLLIN, 0};
  std::string detail;
  if (::poll(&answer, 1, 10000) == 1) {
    char text[256];
    const ssize_t got = ::read(ends[0], text, sizeof text);
    if (got > 0) detail.assign(text, static_cast<size_t>(got));
  }
  ::close(ends[0]);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(detail, "the configuration file is a FIFO, not a regular file (" + fifo + ").");
}

TEST(Config, IsFoundWhereTheEnvironmentSays) {
  TempDir dir;
  const fs::path xdg = dir.path() / "xdg";
  const fs::path home = dir.path() / "home";
  const fs::path system = dir.path() / "etc-mmpm2.ini";
  // The files are created from the lowest place in the order to the highest, so each step shows
  // who wins: MMPM2_INI, then the XDG folder or, when that is unset or relative, ~/.config, then
  // the system file.
  const std::string xdgFile = (xdg / "mmpm2/mmpm2.ini").string();
  const std::string homeFile = (home / ".config/mmpm2/mmpm2.ini").string();
  fs::create_directories(xdg / "mmpm2");
  fs::create_directories(home / ".config/mmpm2");

  Environment env;
  env.systemFile = nullptr;
  EXPECT_EQ(locateConfig(env), "") << "nothing set, nothing there: the built-in defaults";

  // These strings live to the end of the test because env is given pointers into them.
  const std::string x = xdg.string(), h = home.string(), s = system.string();
  env.home = h.c_str();
  env.xdgConfigHome = x.c_str();
  env.systemFile = s.c_str();
  // The places are named now, but none of them has a file yet.
  EXPECT_EQ(locateConfig(env), "");
  // Being there is enough: an empty file is found too.
  writeFile(system, "");
  EXPECT_EQ(locateConfig(env), s);
  writeFile(homeFile, "");
  EXPECT_EQ(locateConfig(env), s) << "XDG_CONFIG_HOME is set, so ~/.config is not looked at";
  writeFile(xdgFile, "");
  EXPECT_EQ(locateConfig(env), xdgFile);
  env.xdgConfigHome = "relative/path";
  EXPECT_EQ(locateConfig(env), homeFile) << "a relative XDG_CONFIG_HOME is ignored";
  env.mmpm2Ini = "";
  EXPECT_EQ(locateConfig(env), homeFile) << "an empty MMPM2_INI is unset";
  // A missing file named outright is still the answer. Parsing it then gives an error, rather than
  // another file being used quietly.
  env.mmpm2Ini = "/no/such.ini";
  EXPECT_EQ(locateConfig(env), "/no/such.ini") << "MMPM2_INI wins even when missing";
}

TEST(Config, WorkPathDefaultsToTheUsersCache) {
  Environment env;
  // With neither a home nor a cache folder set, the path falls back to /tmp.
  EXPECT_EQ(defaultWorkPath(env), "/tmp/mmpm2");
  env.home = "/home/me";
  EXPECT_EQ(defaultWorkPath(env), "/home/me/.cache/mmpm2");
  // A relative cache folder is ignored, just as a relative XDG_CONFIG_HOME is.
  env.xdgCacheHome = "cache";
  EXPECT_EQ(defaultWorkPath(env), "/home/me/.cache/mmpm2");
  env.xdgCacheHome = "/var/cache/me";
  EXPECT_EQ(defaultWorkPath(env), "/var/cache/me/mmpm2");

  env.systemFile = nullptr;
  // The same default must reach the settings when there is no file to load.
  const ConfigResult r = loadConfig(env);
  EXPECT_EQ(r.error, Err::Ok);
  EXPECT_EQ(r.config.file, "");
  EXPECT_EQ(r.config.sys.workPath, "/var/cache/me/mmpm2");
  EXPECT_EQ(r.config.sys.masterVolume, 100);
}

TEST(SysValues, WritesEachValue) {
  SysValues v;
  v.closedCaption = 1;
  v.masterVolume = 42;
  v.headphones = 0;
  // -1 here and INT32_MIN below are outside what the file allows, yet must come out as stored: the
  // query does not check ranges.
  v.speakers = -1;
  v.workPath = "/w";
  v.sysQosValue = 7;
  v.sysQosErrorFlag = INT32_MIN;
  // The 0 at index 4 is a filler for the work path, which is text and is skipped by the loop.
  const int32_t expected[] = {1, 42, 0, -1, 0, 7, INT32_MIN};
  for (uint32_t index = 0; index <= 6; ++index) {
    if (index == MSV_WORKPATH) continue;
    // Unaligned on purpose: the caller's storage has no alignment promise.
    unsigned char storage[8];
    // The value goes into bytes 1 to 4; byte 5 keeps its fill unless the query writes too much.
    std::memset(storage, 0xAB, sizeof storage);
    ASSERT_EQ(querySysValue(v, index, storage + 1), Err::Ok) << index;
    int32_t got;
    // Copied out bytewise, since reading an int32_t through an unaligned pointer is undefined.
    std::memcpy(&got, storage + 1, sizeof got);
    EXPECT_EQ(got, expected[index]) << index;
    EXPECT_EQ(storage[5], 0xAB) << index;
  }
  char path[MSV_WORKPATH_SIZE];
  ASSERT_EQ(querySysValue(v, MSV_WORKPATH, path), Err::Ok);
  EXPECT_STREQ(path, "/w");
}

TEST(SysValues, RefusesBadIndexNullPointerAndTooLongPath) {
  SysValues v;
  int32_t n = 5;
  // 7 is the first index past the last value. A refused query must leave n as it was.
  EXPECT_EQ(querySysValue(v, 7, &n), Err::OutOfRange);
  EXPECT_EQ(querySysValue(v, UINT32_MAX, &n), Err::OutOfRange);
  EXPECT_EQ(n, 5);
  for (uint32_t index = 0; index <= 6; ++index) {
    EXPECT_EQ(querySysValue(v, index, nullptr), Err::NullParameter) << index;
  }

  // One byte longer than the size a caller is told to provide, to catch a write past the end.
  char path[MSV_WORKPATH_SIZE + 1];
  std::memset(path, 'x', sizeof path);
  // The longest path that is taken: its terminator lands at kWorkPathMax and the extra byte keeps
  // its fill.
  v.workPath = std::string(kWorkPathMax, 'p');
  ASSERT_EQ(querySysValue(v, MSV_WORKPATH, path), Err::Ok);
  EXPECT_EQ(path[kWorkPathMax], '\0');
  EXPECT_EQ(path[MSV_WORKPATH_SIZE], 'x');

  std::memset(path, 'x', sizeof path);
  // One character more is refused, and the first byte keeps its fill, so no shortened path is
  // handed out.
  v.workPath += 'p';
  EXPECT_EQ(querySysValue(v, MSV_WORKPATH, path), Err::ParameterOverflow);
  EXPECT_EQ(path[0], 'x');
}

}  // namespace
}  // namespace mdm
