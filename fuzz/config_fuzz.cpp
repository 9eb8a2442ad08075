// The configuration loader on arbitrary file contents, read as the manager
// reads it. A file it takes must hold values in their ranges; a file it
// refuses must be told by a text that names the file, a line that exists
// and, for an overlong line, a line that is overlong indeed. The manager
// must hand the same text to mciGetErrorString.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "config.h"
#include "manager.h"

namespace {

using namespace mdm;

std::string folder;
std::string file;

class StillClock final : public Clock {
 public:
  uint64_t nowMicros() override { return 0; }
  void sleepMicros(uint64_t) override {}
};

void removeFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

// Lines as the file has them, without their line feeds.
std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t feed = text.find('\n');
    lines.push_back(text.substr(0, feed));
    if (feed == std::string_view::npos) break;
    text.remove_prefix(feed + 1);
  }
  return lines;
}

void checkRefusal(const std::string& detail, const std::vector<std::string_view>& lines) {
  if (detail.rfind(file, 0) != 0 || detail.back() != '.') std::abort();
  if (detail.find('\n') != std::string::npos) std::abort();
  const std::string marker = file + ", line ";
  if (detail.rfind(marker, 0) != 0) return;
  char* rest = nullptr;
  const size_t line = std::strtoul(detail.c_str() + marker.size(), &rest, 10);
  if (line < 1 || line > lines.size()) std::abort();
  if (std::string_view(rest).starts_with(": the line is longer than") &&
      lines[line - 1].size() <= 198) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (std::filesystem::temp_directory_path() / "mmpm-fuzz-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  folder = pattern;
  file = folder + "/mmpm2.ini";
  std::atexit(removeFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(file.c_str(), "wb");
  if (f == nullptr || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) std::abort();

  Environment env;
  env.mmpm2Ini = file.c_str();
  env.home = "/home/me";
  const ConfigResult r = loadConfig(env);
  const auto lines = linesOf(std::string_view(reinterpret_cast<const char*>(data), size));
  if (r.error == Err::Ok) {
    const Config& c = r.config;
    const SysValues& s = c.sys;
    if (!r.detail.empty() || c.file != file) std::abort();
    if (c.cdDeviceLine < 0 || static_cast<size_t>(c.cdDeviceLine) > lines.size()) std::abort();
    if (c.cdDevice.empty() != (c.cdDeviceLine == 0)) std::abort();
    if (s.closedCaption < 0 || s.closedCaption > 1 || s.masterVolume < 0 || s.masterVolume > 100 ||
        s.headphones < 0 || s.headphones > 1 || s.speakers < 0 || s.speakers > 1 ||
        s.sysQosValue < 0 || s.sysQosErrorFlag < 0 || s.workPath.size() > kWorkPathMax) {
      std::abort();
    }
  } else {
    if (r.error != Err::BadConfiguration) std::abort();
    checkRefusal(r.detail, lines);
  }

  // The same file through the manager: a refusal comes back as its text.
  StillClock clock;
  Manager manager(env, clock);
  int32_t value = -1;
  const uint32_t rc = manager.querySysValue(MSV_MASTERVOLUME, &value);
  if (r.error == Err::Ok) {
    if (rc != 0 || value != r.config.sys.masterVolume) std::abort();
    return 0;
  }
  char text[128];
  if (rc != toCode(r.error) || manager.errorString(rc, text, sizeof text) != 0) std::abort();
  if (r.detail.compare(0, sizeof text - 1, text) != 0) std::abort();
  return 0;
}
