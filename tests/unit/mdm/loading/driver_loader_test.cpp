#include "loading/driver_loader.h"

#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "language/detail_text.h"
#include "loading/driver_file.h"
#include "loading/shared_library.h"
#include "process.hpp"

namespace mdm {
namespace {

namespace fs = std::filesystem;
using support::TempDir;

const fs::path kBuiltDrivers = support::buildDir() / "lib/mmpm2";

const DeviceType kLinked{"linked", "linked01", {}, nullptr};

// An ELF header of this machine with `segments` program headers after it,
// the file's bytes `size` long (cut, or padded with zeros).
std::string elfFile(const std::vector<Elf64_Phdr>& segments, uint16_t count, size_t size,
                    uint64_t headersAt = sizeof(Elf64_Ehdr)) {
  Elf64_Ehdr header{};
  std::memcpy(header.e_ident, ELFMAG, SELFMAG);
  header.e_ident[EI_CLASS] = ELFCLASS64;
  header.e_ident[EI_DATA] = ELFDATA2LSB;
  header.e_ident[EI_VERSION] = EV_CURRENT;
  header.e_type = ET_DYN;
  header.e_machine = EM_X86_64;
  header.e_version = EV_CURRENT;
  header.e_ehsize = sizeof header;
  header.e_phoff = headersAt;
  header.e_phentsize = sizeof(Elf64_Phdr);
  header.e_phnum = count;
  std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
  for (const Elf64_Phdr& segment : segments)
    bytes.append(reinterpret_cast<const char*>(&segment), sizeof segment);
  bytes.resize(size, '\0');
  return bytes;
}

Elf64_Phdr loadSegment(uint64_t offset, uint64_t size) {
  Elf64_Phdr segment{};
  segment.p_type = PT_LOAD;
  segment.p_offset = offset;
  segment.p_filesz = size;
  segment.p_memsz = size;
  return segment;
}

// A driver folder: the built cdaudio driver, and files that look like
// drivers but are not, or are not named as drivers are.
class DriverLoaderTest : public ::testing::Test {
 protected:
  DriverLoaderTest() {
    const fs::path& dir = folder_.path();
    fs::copy_file(kBuiltDrivers / "cdaudio.so", dir / "cdaudio.so");
    fs::copy_file(kBuiltDrivers / "cdaudio.so", dir / "video.so");  // not its type
    fs::copy_file(support::buildDir() / "lib/libmdm.so.1", dir / "noentry.so");
    support::writeFile(dir / "broken.so", std::string(200, 'x'));
    // Cut files the system loader would map past their end (SIGBUS).
    support::writeFile(dir / "cut.so",
                       support::readFile(kBuiltDrivers / "cdaudio.so").substr(0, 20000));
    support::writeFile(dir / "headless.so", elfFile({}, 2, 120));
    support::writeFile(dir / "segmentless.so", elfFile({loadSegment(0, 4096)}, 1, 120));
    support::writeFile(dir / "wrapped.so", elfFile({loadSegment(UINT64_MAX - 8, 16)}, 1, 200));
    support::writeFile(dir / "farheaders.so", elfFile({}, 1, 200, UINT64_MAX - 8));
    support::writeFile(dir / "bad name.so", "");
    support::writeFile(dir / "old.so.1", "");
    support::writeFile(dir / "README", "");
    fs::create_directory(dir / "folder.so");
  }

  // "error N: detail" for a failed find, else the type's name.
  std::string find(DriverLoader& loader, std::string_view name) {
    const DeviceType* type = nullptr;
    std::string detail;
    const Err e = loader.find(name, type, detail);
    if (e != Err::Ok) {
      EXPECT_EQ(type, nullptr);
      return "error " + std::to_string(toCode(e)) + (detail.empty() ? "" : ": " + detail);
    }
    return std::string(type->name);
  }

  std::string file(const char* name) const { return (folder_.path() / name).string(); }

  TempDir folder_;
};

TEST_F(DriverLoaderTest, ListsTheFolderDriversByFileNameWithTheLinkedTypes) {
  DriverLoader loader(folder_.path());
  loader.add(std::span(&kLinked, 1));
  EXPECT_EQ(loader.names(),
            (std::vector<std::string>{"broken", "cdaudio", "cut", "farheaders", "headless",
                                      "linked", "noentry", "segmentless", "video", "wrapped"}));
  EXPECT_EQ(loader.known("CDAudio"), "cdaudio");
  EXPECT_EQ(loader.known("bad name"), std::nullopt);
  // Listing loaded nothing: a driver is loaded (and a broken one fails) only
  // when it is asked for.
  EXPECT_EQ(find(loader, "broken").substr(0, 10), "error 5030");
}

TEST_F(DriverLoaderTest, FindsLoadsOrExplains) {
  const std::string unknownCode = "error " + std::to_string(toCode(Err::UnknownDeviceType));
  // The text names the file looked for and the folder, for a name that can
  // be a driver's; a name that cannot is never looked for.
  auto unknown = [&](const std::string& name) {
    return unknownCode + ": \"" + name + "\" is not a device type: no " + name + ".so in " +
           folder_.path().string() + ".";
  };
  auto notAName = [&](const std::string& name) {
    return unknownCode + ": \"" + name + "\" is not a device type.";
  };
  const std::string notLoaded = "error " + std::to_string(toCode(Err::DriverNotLoaded)) + ": ";
  const struct {
    std::string name, expected;
  } cases[] = {
      {"cdaudio", "cdaudio"},
      {"CDAUDIO", "cdaudio"},
      {"linked", "linked"},
      {"nothere", unknown("nothere")},
      {"bad name", notAName("bad name")},
      {"old", unknown("old")},
      {"folder", unknown("folder")},
      {"README", unknown("README")},
      {"../mmpm2/cdaudio", notAName("../mmpm2/cdaudio")},
      {kBuiltDrivers.string() + "/cdaudio", notAName(kBuiltDrivers.string() + "/cdaudio")},
      {"", notAName("")},
      {"broken", notLoaded + "Cannot load the broken driver: invalid ELF header (" +
                     file("broken.so") + ")."},
      {"headless", notLoaded + "Cannot load the headless driver: cut short at 120 of 176 bytes (" +
                       file("headless.so") + ")."},
      {"segmentless", notLoaded +
                          "Cannot load the segmentless driver: cut short at 120 of 4096 bytes (" +
                          file("segmentless.so") + ")."},
      {"wrapped", notLoaded + "Cannot load the wrapped driver: its program headers are damaged (" +
                      file("wrapped.so") + ")."},
      {"farheaders", notLoaded +
                         "Cannot load the farheaders driver: its program headers are damaged (" +
                         file("farheaders.so") + ")."},
      {"noentry", notLoaded + "Cannot load the noentry driver: no entry point mdmDeviceType (" +
                      file("noentry.so") + ")."},
      {"video",
       notLoaded + "Cannot load the video driver: not its type (" + file("video.so") + ")."},
  };
  DriverLoader loader(folder_.path());
  loader.add(std::span(&kLinked, 1));
  for (const auto& c : cases) EXPECT_EQ(find(loader, c.name), c.expected) << c.name;
}

TEST_F(DriverLoaderTest, ADriverCutShortIsRefusedBeforeTheSystemLoaderMapsIt) {
  DriverLoader loader(folder_.path());
  const std::string got = find(loader, "cut");
  EXPECT_TRUE(got.starts_with("error 5030: Cannot load the cut driver: cut short at 20000 of "))
      << got;
  EXPECT_TRUE(got.ends_with(" bytes (" + file("cut.so") + ").")) << got;
}

// No program headers at all: nothing to check, and nothing read (the
// sanitizer build stops on a copy into an empty buffer's null data()); the
// system loader gives its own reason.
TEST_F(DriverLoaderTest, AFileWithNoProgramHeadersIsLeftToTheSystemLoader) {
  const fs::path bare = folder_.path() / "bare";
  support::writeFile(bare, elfFile({}, 0, 120));
  const int fd = ::open(bare.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(driverFileFault(fd), "");
  ::close(fd);
  std::string reason;
  EXPECT_FALSE(openOwnObject(bare.string(), reason));
  EXPECT_FALSE(reason.empty());
}

// A driver's module is one of libmdm's own objects too: the same look
// refuses a cut one before the system loader maps it.
TEST_F(DriverLoaderTest, AModuleCutShortIsRefusedToo) {
  const fs::path cut = folder_.path() / "cut-module.so";
  support::writeFile(cut, support::readFile(kBuiltDrivers / "cdaudio/drive.so").substr(0, 20000));
  std::string reason;
  EXPECT_FALSE(openOwnObject(cut.string(), reason));
  EXPECT_TRUE(reason.starts_with("cut short at 20000 of ")) << reason;
}

// Libraries loaded on demand, found on LD_LIBRARY_PATH as the system loader
// finds them: folder `a`, then `b`. What the test sets there is seen by the
// look ahead only (the loader read the variable when the process started),
// so a library that passes the look is not found by dlopen, whose reason is
// then given.
class LibrarySearchTest : public ::testing::Test {
 protected:
  LibrarySearchTest() {
    if (const char* old = std::getenv("LD_LIBRARY_PATH")) old_ = old;
    fs::create_directory(a());
    fs::create_directory(b());
    setenv("LD_LIBRARY_PATH", (a().string() + ":" + b().string()).c_str(), 1);
  }
  ~LibrarySearchTest() override {
    if (old_) {
      setenv("LD_LIBRARY_PATH", old_->c_str(), 1);
    } else {
      unsetenv("LD_LIBRARY_PATH");
    }
  }
  fs::path a() const { return root_.path() / "a"; }
  fs::path b() const { return root_.path() / "b"; }

  // A library whose one segment runs past its end: the loader would map it.
  static std::string cut() { return elfFile({loadSegment(0, 4096)}, 1, 120); }
  // The built drive module, needing "libcutio.so.1" where it needs libcdio.
  static std::string needingCutio() {
    std::string module = support::readFile(kBuiltDrivers / "cdaudio/drive.so");
    const std::string from = "libcdio.so.19";
    const size_t at = module.find(from);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) module.replace(at, from.size(), "libcutio.so.1");
    return module;
  }

  TempDir root_;
  std::optional<std::string> old_;
};

TEST_F(LibrarySearchTest, ALibraryOrOneItNeedsCutShortIsNamedBeforeTheLoaderMapsIt) {
  std::string otherClass = cut();
  otherClass[EI_CLASS] = ELFCLASS32;
  const std::string notFound = "cannot open shared object file: No such file or directory";
  const std::string cutShort = "cut short at 120 of 4096 bytes";
  // A long folder loses its middle: the name stays.
  const std::string cutio = elideMiddle((b() / "libcutio.so.1").string(), 48);
  const struct {
    std::string name;
    std::vector<std::pair<fs::path, std::string>> files;
    std::string why;  // empty: it loads
  } cases[] = {
      {"libmdm-cut.so.1",
       {{a() / "libmdm-cut.so.1", cut()}},
       "libmdm-cut.so.1: " + cutShort + " (" + elideMiddle((a() / "libmdm-cut.so.1").string(), 48) +
           ")"},
      // An object of another class is passed over, as the loader does.
      {"libmdm-class.so.1",
       {{a() / "libmdm-class.so.1", otherClass}, {b() / "libmdm-class.so.1", cut()}},
       "libmdm-class.so.1: " + cutShort + " (" +
           elideMiddle((b() / "libmdm-class.so.1").string(), 48) + ")"},
      // The first file that is not an object at all stops the loader, with
      // its own error; the cut one after it is never mapped.
      {"libmdm-text.so.1",
       {{a() / "libmdm-text.so.1", "text"}, {b() / "libmdm-text.so.1", cut()}},
       "libmdm-text.so.1 cannot be loaded: " + notFound},
      {"libmdm-none.so.1", {}, "libmdm-none.so.1 cannot be loaded: " + notFound},
      // One it needs, found on the same path.
      {"libmdm-needs.so.1",
       {{a() / "libmdm-needs.so.1", needingCutio()}, {b() / "libcutio.so.1", cut()}},
       "libmdm-needs.so.1 needs libcutio.so.1: " + cutShort + " (" + cutio + ")"},
      // Loaded already: dlopen takes the loaded one, whatever the path holds.
      {"libc.so.6", {{a() / "libc.so.6", cut()}}, ""},
  };
  for (const auto& c : cases) {
    for (const auto& [path, bytes] : c.files) support::writeFile(path, bytes);
    std::string why;
    const SharedLibrary library = SharedLibrary::open(c.name.c_str(), why);
    EXPECT_EQ(static_cast<bool>(library), c.why.empty()) << c.name;
    EXPECT_EQ(why, c.why) << c.name;
    for (const auto& [path, bytes] : c.files) fs::remove(path);
  }
}

// A driver's module is opened by its path; the libraries it needs are looked
// at the same way (the drive module needs libcdio).
TEST_F(LibrarySearchTest, AModuleNeedingACutLibraryIsRefused) {
  support::writeFile(a() / "drive.so", needingCutio());
  support::writeFile(b() / "libcutio.so.1", cut());
  std::string reason;
  EXPECT_FALSE(openOwnObject((a() / "drive.so").string(), reason));
  EXPECT_EQ(reason, "libcutio.so.1: cut short at 120 of 4096 bytes");
}

TEST_F(DriverLoaderTest, LoadsADriverOnceAndKeepsIt) {
  DriverLoader loader(folder_.path());
  const DeviceType* first = nullptr;
  const DeviceType* again = nullptr;
  std::string detail;
  ASSERT_EQ(loader.find("cdaudio", first, detail), Err::Ok);
  ASSERT_EQ(loader.find("Cdaudio", again, detail), Err::Ok);
  EXPECT_EQ(first, again);
  EXPECT_EQ(first->installName, "cdaudio01");
  EXPECT_FALSE(first->commands.empty());
  // Gone from the folder, the loaded driver still serves.
  fs::remove(folder_.path() / "cdaudio.so");
  ASSERT_EQ(loader.find("cdaudio", again, detail), Err::Ok);
  EXPECT_EQ(first, again);
}

TEST_F(DriverLoaderTest, ALinkedTypeHidesTheDriverOfTheSameName) {
  const DeviceType linked{"cdaudio", "linked01", {}, nullptr};
  DriverLoader loader(folder_.path());
  loader.add(std::span(&linked, 1));
  const DeviceType* type = nullptr;
  std::string detail;
  ASSERT_EQ(loader.find("cdaudio", type, detail), Err::Ok);
  EXPECT_EQ(type, &linked);
  EXPECT_EQ(std::count(loader.names().begin(), loader.names().end(), "cdaudio"), 1);
}

TEST(DriverLoader, ALongFolderLosesItsMiddleNeverTheProblem) {
  TempDir root;
  fs::path deep = root.path();
  for (int i = 0; i < 8; ++i) deep /= "a-rather-long-folder-name-" + std::to_string(i);
  fs::create_directories(deep);
  support::writeFile(deep / "broken.so", std::string(200, 'x'));
  DriverLoader loader(deep);
  const DeviceType* type = nullptr;
  std::string detail;
  ASSERT_EQ(loader.find("broken", type, detail), Err::DriverNotLoaded);
  EXPECT_LE(detail.size(), kDetailRoom);
  EXPECT_TRUE(detail.starts_with("Cannot load the broken driver: invalid ELF header (")) << detail;
  EXPECT_TRUE(detail.ends_with("/broken.so).")) << detail;
  EXPECT_NE(detail.find("…"), std::string::npos) << detail;
}

TEST(DriverLoader, NoFolderOrAMissingOneHasNoDrivers) {
  DriverLoader none;
  EXPECT_TRUE(none.names().empty());
  TempDir root;
  DriverLoader missing(root.path() / "not-there");
  EXPECT_TRUE(missing.names().empty());
  const DeviceType* type = nullptr;
  std::string detail;
  EXPECT_EQ(missing.find("cdaudio", type, detail), Err::UnknownDeviceType);
  EXPECT_EQ(detail, "\"cdaudio\" is not a device type: no cdaudio.so in " +
                        (root.path() / "not-there").string() + ".");
  EXPECT_EQ(none.find("cdaudio", type, detail), Err::UnknownDeviceType);
  EXPECT_EQ(detail, "\"cdaudio\" is not a device type.");
}

TEST(DriverLoader, TheFolderIsBesideTheObjectThatHoldsTheLoader) {
  // Linked into this test program: tests/bin/mmpm2, where no driver is, so
  // the engine's tests see only the types they add.
  EXPECT_EQ(DriverLoader::besideThisLibrary(),
            (fs::weakly_canonical(support::buildDir() / "tests/bin") / "mmpm2").string());
}

}  // namespace
}  // namespace mdm
