// A fuzz target's own folder for the files it writes: made once, under the
// temporary directory, and removed with all it holds when the process ends.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

inline const std::string& scratchFolder() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "mmpm-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  // Registered after the folder's name is made, so it runs before that goes.
  static const int removal = std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(scratchFolder(), ignored);
  });
  (void)removal;
  return folder;
}

}  // namespace fuzz
