// The configuration loader on arbitrary file contents, read as the manager
// reads it. A file it takes must hold values in their ranges; a file it
// refuses must be told by a text that fits 127 bytes and ends with the file
// and a line that exists and, for an overlong line, a line that is overlong
// indeed. The manager must hand the same text to mciGetErrorString.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "manager.h"
#include "scratch_folder.h"
#include "settings/config.h"

namespace {

using namespace mdm;

std::string file;

class StillClock final : public Clock {
 public:
  uint64_t nowMicros() override { return 0; }
  void sleepMicros(uint64_t) override {}
};

// Lines as the file has them, without their ends: LF, CR LF or CR.
std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find_first_of("\r\n");
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
    text.remove_prefix(end + (crlf ? 2 : 1));
  }
  return lines;
}

// "PROBLEM (FILE, line N)." or "PROBLEM (FILE).", FILE possibly elided.
void checkRefusal(const std::string& detail, const std::vector<std::string_view>& lines) {
  if (detail.size() > 127 || !detail.ends_with(").")) std::abort();
  if (detail.find('\n') != std::string::npos) std::abort();
  const size_t open = detail.rfind(" (");
  if (open == std::string::npos || open == 0) std::abort();
  const std::string place = detail.substr(open + 2, detail.size() - open - 4);
  if (place.find("mmpm2.ini") == std::string::npos) std::abort();
  const size_t marker = place.rfind(", line ");
  if (marker == std::string::npos) return;
  const size_t line = std::strtoul(place.c_str() + marker + 7, nullptr, 10);
  if (line < 1 || line > lines.size()) std::abort();
  std::string_view text = lines[line - 1];
  if (line == 1 && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (detail.starts_with("the line is longer than") && text.size() <= 198) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  file = fuzz::scratchFolder() + "/mmpm2.ini";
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
    if (r.error != Err::BadConfiguration && r.error != Err::SystemFailure) std::abort();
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
