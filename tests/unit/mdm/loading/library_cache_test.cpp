// The loader's cache as the library search reads it: the paths of one name,
// and nothing taken from an entry the file cannot hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "loading/library_search.h"

namespace mdm {
namespace {

struct Entry {
  uint32_t key;  // offsets from the file's start
  uint32_t value;
  uint64_t hwcap = 0;
};

// A cache in the current format: magic, count, the header's other bytes,
// the entries, then `strings`, which start at offset `stringsAt()`.
std::string cacheOf(const std::vector<Entry>& entries, const std::string& strings) {
  std::string bytes = "glibc-ld.so.cache1.1";
  const auto count = static_cast<uint32_t>(entries.size());
  bytes.append(reinterpret_cast<const char*>(&count), sizeof count);
  bytes.resize(48, '\0');
  for (const Entry& e : entries) {
    char entry[24] = {};
    std::memcpy(entry + 4, &e.key, sizeof e.key);
    std::memcpy(entry + 8, &e.value, sizeof e.value);
    std::memcpy(entry + 16, &e.hwcap, sizeof e.hwcap);
    bytes.append(entry, sizeof entry);
  }
  return bytes + strings;
}

TEST(LibraryCache, GivesTheNamesPathsAndPassesOverWhatItCannotHold) {
  // Strings after 48 + 6 * 24 = 192 bytes.
  const std::string strings = std::string("libfoo.so.1\0/lib/libfoo.so.1\0", 30) +
                              std::string("libfoo.so.12\0/lib/libfoo.so.12\0", 32) +
                              std::string("/hw/libfoo.so.1\0", 16) + "libfoo.so.1";
  const uint32_t at = 192;
  const std::string cache = cacheOf(
      {
          {at, at + 12},                     // libfoo.so.1
          {at + 30, at + 43},                // libfoo.so.12 begins with the name
          {at, at + 62, uint64_t{1} << 62},  // a glibc-hwcaps subfolder's
          {at, 100000},                      // its path outside the file
          {at + 78, at + 12},                // its key runs to the end, unended
          {at, at + 12},                     // the same again: both are given
      },
      strings);
  EXPECT_EQ(cachedPaths(cache, "libfoo.so.1"),
            (std::vector<std::string>{"/lib/libfoo.so.1", "/lib/libfoo.so.1"}));
  EXPECT_EQ(cachedPaths(cache, "libfoo.so.12"), std::vector<std::string>{"/lib/libfoo.so.12"});
  EXPECT_TRUE(cachedPaths(cache, "libfoo.so").empty());
  // Another format, a file cut inside its header, or a count past its end.
  EXPECT_TRUE(cachedPaths("ld.so-1.7.0" + cache.substr(11), "libfoo.so.1").empty());
  EXPECT_TRUE(cachedPaths(cache.substr(0, 40), "libfoo.so.1").empty());
  EXPECT_EQ(cachedPaths(cache.substr(0, 48 + 24), "libfoo.so.1").size(), 0u);
}

}  // namespace
}  // namespace mdm
