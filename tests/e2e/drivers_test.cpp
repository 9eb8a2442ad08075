// The drivers as the programs meet them: libmdm links no CD, image or audio
// library; a program that opens nothing loads no driver; the first open of a
// type loads its driver from lib/mmpm2 beside libmdm, wherever the tree is
// moved; a driver that cannot be loaded is named with the loader's reason, a
// library loaded on demand that is cut short with its file.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "disc_image.h"
#include "process.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path kLib = fs::canonical(support::libDir());

// The file names of what readelf -d lists as NEEDED.
std::set<std::string> needed(const fs::path& object) {
  support::Command readelf;
  readelf.program = "/usr/bin/readelf";
  readelf.args = {"-d", object.string()};
  const support::Output out = support::runSeparate(readelf);
  EXPECT_EQ(out.status, 0) << out.err;
  std::set<std::string> names;
  std::istringstream lines(out.out);
  for (std::string line; std::getline(lines, line);) {
    const size_t open = line.find("(NEEDED)");
    if (open == std::string::npos) continue;
    const size_t from = line.find('[', open) + 1;
    names.insert(line.substr(from, line.find(']', from) - from));
  }
  return names;
}

// The objects the dynamic loader initialised in a run, by file name, with
// whatever path they came from, as LD_DEBUG=libs reports them.
std::multiset<std::string> loaded(support::Command command) {
  command.env.emplace_back("LD_DEBUG", "libs");
  const support::Output out = support::runSeparate(command);
  EXPECT_EQ(out.status, 0) << out.err;
  std::multiset<std::string> objects;
  std::istringstream lines(out.err);
  const std::string mark = "calling init: ";
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find(mark);
    if (at != std::string::npos) objects.insert(line.substr(at + mark.size()));
  }
  return objects;
}

// How many bytes an ELF object's program headers and segments take, as
// the loader maps them.
uint64_t mappedLength(const std::string& bytes) {
  Elf64_Ehdr header{};
  std::memcpy(&header, bytes.data(), sizeof header);
  uint64_t end = header.e_phoff + uint64_t{header.e_phnum} * sizeof(Elf64_Phdr);
  for (int i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment{};
    std::memcpy(&segment, bytes.data() + header.e_phoff + i * sizeof segment, sizeof segment);
    end = std::max(end, segment.p_offset + segment.p_filesz);
  }
  return end;
}

std::set<std::string> fileNames(const std::multiset<std::string>& paths) {
  std::set<std::string> names;
  for (const auto& p : paths) names.insert(fs::path(p).filename().string());
  return names;
}

class Drivers : public ::testing::Test {
 protected:
  Drivers() {
    mdm::test::makeDiscImage(dir_.path(), mdm::test::ImageKind::Cue);
    support::writeFile(dir_.path() / "mmpm2.ini", "[cdaudio]\ndevice = tour.cue\n");
    support::writeFile(dir_.path() / "comments.mci", "# nothing is opened\n");
    support::writeFile(dir_.path() / "open.mci", "open cdaudio alias cd wait\n");
  }

  support::Command program(const std::string& path, const std::string& script = {}) const {
    support::Command command;
    command.program = path;
    if (!script.empty()) command.args = {script};
    command.env = {{"MMPM2_INI", (dir_.path() / "mmpm2.ini").string()},
                   {"XDG_CACHE_HOME", dir_.path().string()}};
    command.cwd = dir_.path().string();
    return command;
  }

  // movie.mkv, a fifth of a second, and movie.mci that plays it.
  void makeMovie() const {
    support::Command ffmpeg;
    ffmpeg.program = "/usr/bin/ffmpeg";
    ffmpeg.args = {"-v",       "error",
                   "-f",       "lavfi",
                   "-i",       "testsrc=size=32x24:duration=0.2",
                   "-f",       "lavfi",
                   "-i",       "sine=duration=0.2",
                   "-c:v",     "libx264",
                   "-c:a",     "pcm_s16le",
                   "movie.mkv"};
    ffmpeg.cwd = dir_.path().string();
    ASSERT_EQ(support::runSeparate(ffmpeg).status, 0);
    support::writeFile(dir_.path() / "movie.mci", "open movie.mkv alias v wait\nplay v wait\n");
  }

  support::TempDir dir_;
};

TEST_F(Drivers, TheCoreLinksNoCdImageOrAudioLibraryAndTheDriverItsOwn) {
  const std::set<std::string> core = needed(kLib / "libmdm.so.1");
  for (const auto& name : core) {
    EXPECT_EQ(name.find("cdio"), std::string::npos) << name;
    EXPECT_EQ(name.find("sndfile"), std::string::npos) << name;
    EXPECT_EQ(name.find("asound"), std::string::npos) << name;
  }
  // libcdio comes with the drive module, paranoia with the module that reads
  // a drive digitally; the driver itself plays images without either.
  const std::set<std::string> driver = needed(kLib / "mmpm2/cdaudio.so");
  for (const auto& name : driver) EXPECT_EQ(name.find("cdio"), std::string::npos) << name;
  EXPECT_FALSE(driver.contains("libmdm.so.1"));
  const std::set<std::string> drive = needed(kLib / "mmpm2/cdaudio/drive.so");
  EXPECT_TRUE(drive.contains("libcdio.so.19"));
  EXPECT_FALSE(drive.contains("libcdio_paranoia.so.2"));
  EXPECT_TRUE(needed(kLib / "mmpm2/cdaudio/paranoia.so").contains("libcdio_paranoia.so.2"));
}

TEST_F(Drivers, ProgramsThatOpenNothingLoadOnlyTheCoreAndItsLibraries) {
  // Beyond what any C++ program of this build loads: libmdm and inih, what
  // quillop and lurvo loaded before the drivers left libmdm, less libcdio.
  std::set<std::string> core =
      fileNames(loaded(program(support::buildDir() / "tests/bin/mdm_test_hello")));
  ASSERT_TRUE(core.contains("libstdc++.so.6"));
  core.insert({"libmdm.so.1", "libinih.so.1"});
  EXPECT_EQ(fileNames(loaded(program(support::programPath("quillop")))), core);
  EXPECT_EQ(fileNames(loaded(program(support::programPath("lurvo"), "comments.mci"))), core);

  // The first open brings in the driver, from beside libmdm; a disc image
  // needs no libcdio, nor does trakkel's table of contents of one.
  const std::multiset<std::string> opened =
      loaded(program(support::programPath("lurvo"), "open.mci"));
  EXPECT_EQ(opened.count((kLib / "mmpm2/cdaudio.so").string()), 1u);
  for (const auto& run : {opened, loaded(program(support::programPath("trakkel")))}) {
    for (const auto& name : fileNames(run)) EXPECT_EQ(name.find("cdio"), std::string::npos) << name;
  }
}

// A drive brings in the drive module and libcdio, and no paranoia until it
// plays. A block device no driver answers (major 240 is for local use) is a
// drive that libcdio cannot open; making it needs the right to.
TEST_F(Drivers, ADriveLoadsLibcdioButNoParanoiaUntilItPlays) {
  const fs::path node = dir_.path() / "cd";
  if (mknod(node.c_str(), S_IFBLK | 0600, makedev(240, 0)) != 0) {
    GTEST_SKIP() << "cannot make a block device node here";
  }
  support::writeFile(dir_.path() / "mmpm2.ini", "[cdaudio]\ndevice = cd\n");
  support::Command trakkel = program(support::programPath("trakkel"));
  trakkel.env.emplace_back("LD_DEBUG", "libs");
  const support::Output out = support::runSeparate(trakkel);
  EXPECT_EQ(out.status, 1);
  EXPECT_NE(out.err.find("calling init: " + (kLib / "mmpm2/cdaudio/drive.so").string()),
            std::string::npos);
  EXPECT_NE(out.err.find("libcdio.so.19"), std::string::npos);
  EXPECT_EQ(out.err.find("libcdio_paranoia"), std::string::npos);
}

// The heavy libraries come with the file or the play that needs them: a
// table of contents of WAVE files reads them with the driver's own reader,
// a WAV plays through ALSA alone, a FLAC brings libsndfile, an M4A FFmpeg.
TEST_F(Drivers, ADeviceLoadsOnlyTheLibrariesItsFilesAndItsPlayNeed) {
  support::Command sox;
  sox.program = "/usr/bin/sox";
  sox.args = {"tour-01.wav", "tour-01.flac"};
  sox.cwd = dir_.path().string();
  ASSERT_EQ(support::runSeparate(sox).status, 0);
  for (const char* kind : {"wav", "flac"}) {
    support::writeFile(dir_.path() / (std::string("play-") + kind + ".mci"),
                       std::string("open tour-01.") + kind +
                           " type waveaudio alias s wait\nplay s wait\nclose s\n");
  }
  auto withOutput = [](support::Command command) {
    command.env.emplace_back("MMPM2_OUTPUT", "null");
    return command;
  };
  const std::set<std::string> heavy = {"libsndfile.so.1",   "libmpg123.so.0",   "libasound.so.2",
                                       "libavformat.so.59", "libavcodec.so.59", "libSDL2-2.0.so.0"};
  auto heavyIn = [&](const std::multiset<std::string>& objects) {
    std::set<std::string> found;
    for (const auto& name : fileNames(objects))
      if (heavy.contains(name)) found.insert(name);
    return found;
  };
  EXPECT_EQ(heavyIn(loaded(program(support::programPath("trakkel")))), std::set<std::string>{});
  EXPECT_EQ(heavyIn(loaded(withOutput(program(support::programPath("lurvo"), "play-wav.mci")))),
            std::set<std::string>{"libasound.so.2"});
  const std::set<std::string> flac =
      heavyIn(loaded(withOutput(program(support::programPath("lurvo"), "play-flac.mci"))));
  EXPECT_TRUE(flac.contains("libsndfile.so.1")) << testing::PrintToString(flac);
  EXPECT_TRUE(flac.contains("libasound.so.2")) << testing::PrintToString(flac);
  EXPECT_FALSE(flac.contains("libavformat.so.59")) << testing::PrintToString(flac);
  // An M4A, which only FFmpeg reads, brings FFmpeg (and what FFmpeg links:
  // its libopenmpt links libmpg123), neither libsndfile nor a window's toolkit.
  support::Command ffmpeg;
  ffmpeg.program = "/usr/bin/ffmpeg";
  ffmpeg.args = {"-v", "error", "-i", "tour-01.wav", "-c:a", "aac", "tour-01.m4a"};
  ffmpeg.cwd = dir_.path().string();
  ASSERT_EQ(support::runSeparate(ffmpeg).status, 0);
  support::writeFile(dir_.path() / "play-m4a.mci",
                     "open tour-01.m4a alias s wait\nplay s wait\nclose s\n");
  const std::set<std::string> m4a =
      heavyIn(loaded(withOutput(program(support::programPath("lurvo"), "play-m4a.mci"))));
  for (const char* name : {"libasound.so.2", "libavformat.so.59", "libavcodec.so.59"})
    EXPECT_TRUE(m4a.contains(name)) << name << " " << testing::PrintToString(m4a);
  for (const char* name : {"libsndfile.so.1", "libSDL2-2.0.so.0"})
    EXPECT_FALSE(m4a.contains(name)) << name << " " << testing::PrintToString(m4a);
}

// A movie brings FFmpeg when it is opened; a window's toolkit comes only with
// a window's play.
TEST_F(Drivers, AMovieLoadsFfmpegAndSdlOnlyForAWindow) {
  ASSERT_NO_FATAL_FAILURE(makeMovie());
  support::Command play = program(support::programPath("lurvo"), "movie.mci");
  play.env.emplace_back("MMPM2_OUTPUT", "null");
  play.env.emplace_back("MMPM2_VIDEO", "none");
  const std::set<std::string> movie = fileNames(loaded(play));
  for (const char* name : {"digitalvideo.so", "libavformat.so.59", "libavcodec.so.59",
                           "libswresample.so.4", "libasound.so.2"}) {
    EXPECT_TRUE(movie.contains(name)) << name << " " << testing::PrintToString(movie);
  }
  EXPECT_FALSE(movie.contains("libSDL2-2.0.so.0")) << testing::PrintToString(movie);

  support::writeFile(dir_.path() / "open.mci", "open movie.mkv alias v wait\nstatus v length\n");
  support::Command window = program(support::programPath("lurvo"), "movie.mci");
  support::Command opened = program(support::programPath("lurvo"), "open.mci");
  for (support::Command* c : {&window, &opened}) {
    // Silent, on the steady clock: ALSA's null output takes the sound at
    // once, and every frame would be late and dropped.
    c->env.emplace_back("MMPM2_OUTPUT", "none");
    c->env.emplace_back("DISPLAY", ":0");
    c->env.emplace_back("SDL_VIDEODRIVER", "offscreen");
    c->env.emplace_back("SDL_RENDER_DRIVER", "software");
    c->env.emplace_back("SDL_FRAMEBUFFER_ACCELERATION", "0");
  }
  const std::set<std::string> shown = fileNames(loaded(window));
  EXPECT_TRUE(shown.contains("libSDL2-2.0.so.0")) << testing::PrintToString(shown);
  const std::set<std::string> unplayed = fileNames(loaded(opened));
  EXPECT_FALSE(unplayed.contains("libSDL2-2.0.so.0")) << testing::PrintToString(unplayed);
}

// A display that cannot be reached fails a window's play with an error that
// names it, rather than SDL falling back to a driver that shows nothing; SDL
// and the libwayland it loads say nothing on standard error. A driver that
// SDL_VIDEODRIVER names is still the one used.
TEST_F(Drivers, AWindowOnADisplayThatCannotBeReachedFailsThePlay) {
  ASSERT_NO_FATAL_FAILURE(makeMovie());
  struct Case {
    const char* wayland;  // WAYLAND_DISPLAY
    const char* driver;   // SDL_VIDEODRIVER
    std::string err;
  };
  const std::vector<Case> cases{
      {"", "", "      -> MCI error: No window (cannot reach the display :4094): movie.mkv.\n\n"},
      {"wayland-4094", "",
       "      -> MCI error: No window (cannot reach the display :4094 or wayland-4094): "
       "movie.mkv.\n\n"},
      {"", "offscreen", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.wayland) + "/" + c.driver);
    support::Command play = program(support::programPath("lurvo"), "movie.mci");
    play.env.insert(play.env.end(), {{"MMPM2_OUTPUT", "none"},
                                     {"MMPM2_VIDEO", "window"},
                                     {"DISPLAY", ":4094"},
                                     {"WAYLAND_DISPLAY", c.wayland},
                                     {"XDG_RUNTIME_DIR", ""},
                                     {"SDL_VIDEODRIVER", c.driver},
                                     {"SDL_RENDER_DRIVER", "software"},
                                     {"SDL_FRAMEBUFFER_ACCELERATION", "0"}});
    const support::Output out = support::runSeparate(play);
    EXPECT_EQ(out.out, "  1: [open movie.mkv alias v wait]\n      -> 1\n\n  2: [play v wait]\n");
    EXPECT_EQ(out.err, c.err);
    EXPECT_EQ(out.status, 0);
  }
}

// libdiscid comes with the first question for a MusicBrainz ID, not with
// the disc's other identity or its text.
TEST_F(Drivers, ACdDeviceLoadsLibdiscidOnlyForAMusicbrainzId) {
  support::writeFile(dir_.path() / "text.mci",
                     "open cdaudio alias cd wait\ninfo cd identity\ninfo cd title track 1\n");
  support::writeFile(dir_.path() / "id.mci", "open cdaudio alias cd wait\ninfo cd musicbrainz\n");
  EXPECT_FALSE(fileNames(loaded(program(support::programPath("lurvo"), "text.mci")))
                   .contains("libdiscid.so.0"));
  EXPECT_TRUE(fileNames(loaded(program(support::programPath("lurvo"), "id.mci")))
                  .contains("libdiscid.so.0"));
}

// A MIDI file is read by the driver's own reader: FluidSynth, with its audio
// drivers and glib, comes only with the first play that sounds.
TEST_F(Drivers, ASequencerLoadsFluidSynthOnlyToSound) {
  const std::string track("\0\x90\x3C\x64\x83\x60\x80\x3C\x40\0\xFF\x2F\0", 13);
  support::writeFile(dir_.path() / "tune.mid", std::string("MThd\0\0\0\6\0\0\0\1\1\xE0", 14) +
                                                   "MTrk" + std::string("\0\0\0\x0D", 4) + track);
  support::writeFile(dir_.path() / "mmpm2.ini",
                     "[audio]\noutput = null\n[sequencer]\n"
                     "soundfont = /usr/share/sounds/sf2/TimGM6mb.sf2\n");
  const std::string open = "open tune.mid type sequencer alias m wait\nstatus m length\n";
  support::writeFile(dir_.path() / "length.mci", open);
  support::writeFile(dir_.path() / "play.mci", open + "play m wait\n");
  const std::set<std::string> length =
      fileNames(loaded(program(support::programPath("lurvo"), "length.mci")));
  EXPECT_TRUE(length.contains("sequencer.so")) << testing::PrintToString(length);
  EXPECT_FALSE(length.contains("libfluidsynth.so.3")) << testing::PrintToString(length);
  const std::set<std::string> play =
      fileNames(loaded(program(support::programPath("lurvo"), "play.mci")));
  EXPECT_TRUE(play.contains("libfluidsynth.so.3")) << testing::PrintToString(play);
  EXPECT_FALSE(play.contains("libavformat.so.59")) << testing::PrintToString(play);
}

// The file this process maps for the system library `soname`.
fs::path systemLibrary(const char* soname) {
  void* handle = dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
  link_map* map = nullptr;
  if (handle == nullptr || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0) return {};
  return map->l_name;
}

// A copy of a library cut short, first on LD_LIBRARY_PATH, would be mapped
// past its end by the system loader (SIGBUS at the first play or open); it
// is named instead, and the file that needed it is not blamed.
TEST_F(Drivers, ALibraryCutShortFailsTheCommandThatNeedsItWithItsName) {
  const fs::path cut = dir_.path() / "l";
  fs::create_directory(cut);
  std::map<std::string, std::string> failures;
  for (const char* soname :
       {"libasound.so.2", "libsndfile.so.1", "libmpg123.so.0", "libfluidsynth.so.3"}) {
    const fs::path real = systemLibrary(soname);
    ASSERT_FALSE(real.empty()) << soname;
    const std::string bytes = support::readFile(real);
    support::writeFile(cut / soname, bytes.substr(0, 20000));
    failures[soname] = std::string(soname) + ": cut short at 20000 of " +
                       std::to_string(mappedLength(bytes)) + " bytes (l/" + soname + ")";
  }
  support::Command lame;
  lame.program = "/usr/bin/lame";
  lame.args = {"--quiet", "tour-01.wav", "tour-01.mp3"};
  lame.cwd = dir_.path().string();
  support::Command sox;
  sox.program = "/usr/bin/sox";
  sox.args = {"tour-01.wav", "tour-01.flac"};
  sox.cwd = dir_.path().string();
  ASSERT_EQ(support::runSeparate(lame).status, 0);
  ASSERT_EQ(support::runSeparate(sox).status, 0);
  support::writeFile(dir_.path() / "cut.mci",
                     "open tour-01.flac type waveaudio alias f\n"
                     "open tour-01.mp3 type waveaudio alias m\n"
                     "open tour-01.wav type waveaudio alias w\n"
                     "play w wait\n"
                     "open tune.mid type sequencer alias s\n"
                     "play s wait\n");
  const std::string track("\0\x90\x3C\x64\x83\x60\x80\x3C\x40\0\xFF\x2F\0", 13);
  support::writeFile(dir_.path() / "tune.mid", std::string("MThd\0\0\0\6\0\0\0\1\1\xE0", 14) +
                                                   "MTrk" + std::string("\0\0\0\x0D", 4) + track);
  support::writeFile(dir_.path() / "mmpm2.ini",
                     "[sequencer]\nsoundfont = /usr/share/sounds/sf2/TimGM6mb.sf2\n");
  support::Command lurvo = program(support::programPath("lurvo"), "cut.mci");
  lurvo.env.emplace_back("LD_LIBRARY_PATH", "l:" + kLib.string());
  lurvo.env.emplace_back("MMPM2_OUTPUT", "null");
  const support::Output out = support::runCombined(lurvo);
  EXPECT_EQ(support::visible(out.out),
            support::visible("  1: [open tour-01.flac type waveaudio alias f]\n"
                             "      -> MCI error: Cannot open the audio file tour-01.flac: " +
                             failures["libsndfile.so.1"] +
                             ".\n\n"
                             "  2: [open tour-01.mp3 type waveaudio alias m]\n"
                             "      -> MCI error: Cannot open the audio file tour-01.mp3: " +
                             failures["libmpg123.so.0"] +
                             ".\n\n"
                             "  3: [open tour-01.wav type waveaudio alias w]\n      -> 1\n\n"
                             "  4: [play w wait]\n      -> MCI error: ALSA cannot open the "
                             "sound output null: " +
                             failures["libasound.so.2"] +
                             ".\n\n"
                             "  5: [open tune.mid type sequencer alias s]\n      -> 2\n\n"
                             "  6: [play s wait]\n      -> MCI error: " +
                             failures["libfluidsynth.so.3"] + ".\n\n"));
  EXPECT_EQ(out.status, 0);
}

// The drive module needs libcdio: a cut copy of it is named before the
// module is mapped. A block device no driver answers (see above) makes
// trakkel open a drive.
TEST_F(Drivers, ACutLibcdioIsNamedBeforeTheDriveModuleLoads) {
  const fs::path node = dir_.path() / "cd";
  if (mknod(node.c_str(), S_IFBLK | 0600, makedev(240, 0)) != 0) {
    GTEST_SKIP() << "cannot make a block device node here";
  }
  support::writeFile(dir_.path() / "mmpm2.ini", "[cdaudio]\ndevice = cd\n");
  const std::string libcdio = support::readFile(systemLibrary("libcdio.so.19"));
  fs::create_directory(dir_.path() / "l");
  support::writeFile(dir_.path() / "l/libcdio.so.19", libcdio.substr(0, 20000));
  support::Command trakkel = program(support::programPath("trakkel"));
  trakkel.env.emplace_back("LD_LIBRARY_PATH", "l:" + kLib.string());
  const support::Output out = support::runSeparate(trakkel);
  EXPECT_EQ(out.out, "trakkel -- Audio CD Table of Contents\n\n");
  // The module's path loses its middle to fit, as far as the build tree's
  // place asks.
  const std::string text =
      "MCI error: Cannot load the cdaudio driver's module: libcdio.so.19: "
      "cut short at 20000 of " +
      std::to_string(mappedLength(libcdio)) + " bytes (";
  EXPECT_TRUE(out.err.starts_with(text)) << out.err;
  EXPECT_TRUE(out.err.ends_with("/drive.so).\n\n")) << out.err;
  EXPECT_EQ(out.status, 1);
}

TEST_F(Drivers, AMovedTreeFindsItsDriversAndNamesOneThatCannotLoad) {
  const fs::path prefix = dir_.path() / "prefix";
  // The programs look in ../LIBDIR, as configured.
  const fs::path lib = prefix / support::libDir().lexically_relative(support::buildDir());
  fs::create_directories(prefix / "bin");
  fs::create_directories(lib / "mmpm2");
  fs::copy_file(support::programPath("lurvo"), prefix / "bin/lurvo");
  fs::copy_file(kLib / "libmdm.so.1", lib / "libmdm.so.1");
  fs::copy_file(kLib / "mmpm2/cdaudio.so", lib / "mmpm2/cdaudio.so");
  support::writeFile(lib / "mmpm2/video.so", std::string(200, 'x'));
  // Cut short, as a copy that stopped early leaves it: the system loader
  // would map it past its end and the process die of SIGBUS.
  const std::string waveaudio = support::readFile(kLib / "mmpm2/waveaudio.so");
  support::writeFile(lib / "mmpm2/waveaudio.so", waveaudio.substr(0, 20000));
  support::writeFile(dir_.path() / "drivers.mci",
                     "sysinfo all quantity\n"
                     "sysinfo all name 2\n"
                     "open video\n"
                     "sysinfo video installname\n"
                     "open tour-01.wav type waveaudio\n"
                     "open tour.cue type CDAUDIO alias cd\n"
                     "sysinfo cd installname\n"
                     "status cd number of tracks\n");
  const support::Output out =
      support::runCombined(program((prefix / "bin/lurvo").string(), "drivers.mci"));
  const std::string videoFailed =
      "      -> MCI error: Cannot load the video driver: invalid ELF header (" +
      fs::canonical(lib / "mmpm2/video.so").string() + ").\n\n";
  const std::string waveaudioFailed =
      "      -> MCI error: Cannot load the waveaudio driver: cut short at 20000 of " +
      std::to_string(mappedLength(waveaudio)) + " bytes (" +
      fs::canonical(lib / "mmpm2/waveaudio.so").string() + ").\n\n";
  EXPECT_EQ(support::visible(out.out),
            support::visible("  1: [sysinfo all quantity]\n      -> 3\n\n"
                             "  2: [sysinfo all name 2]\n      -> video\n\n"
                             "  3: [open video]\n" +
                             videoFailed + "  4: [sysinfo video installname]\n" + videoFailed +
                             "  5: [open tour-01.wav type waveaudio]\n" + waveaudioFailed +
                             "  6: [open tour.cue type CDAUDIO alias cd]\n      -> 1\n\n"
                             "  7: [sysinfo cd installname]\n      -> cdaudio01\n\n"
                             "  8: [status cd number of tracks]\n      -> 6\n\n"));
  EXPECT_EQ(out.status, 0);
}

}  // namespace
