// mdmctl devices: the installed device types (named by their drivers' files,
// none loaded), the ALSA outputs and inputs and whether each can be opened
// now, the CD drives, and the configuration, soundfont and outputs in force;
// as lines or as one JSON object.
#include <alsa/asoundlib.h>
#include <cdio/cdio.h>
#include <dlfcn.h>
#include <getopt.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common.hpp"
#include "mdm_session.hpp"
#include "settings/config.h"
#include "text.hpp"

namespace mdmctl {
namespace {

// A library loaded for one listing and closed after it: the other commands
// never pay for ALSA or libcdio.
class Library {
 public:
  explicit Library(const char* soname) : handle_(::dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {}
  ~Library() {
    if (handle_ != nullptr) ::dlclose(handle_);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  template <typename F>
  F* symbol(const char* name) const {
    return handle_ == nullptr ? nullptr : reinterpret_cast<F*>(::dlsym(handle_, name));
  }

 private:
  void* handle_;
};

struct Pcm {
  std::string name;
  bool output = true;
  bool input = true;
};

// One row of a section: what it names, whether it is in force, and why it
// cannot be opened now (empty when it can, or was not tried).
struct Row {
  std::string name;
  bool chosen = false;
  std::string fault;
  bool tried = false;
  std::string extensions;  // a device type's, blank-separated
};

struct Section {
  std::string key;    // the JSON key
  std::string title;  // the heading line
  std::vector<Row> rows;
};

// The PCMs as `aplay -L` lists them: ALSA's name hints, each with its
// direction (none given: both).
std::vector<Pcm> alsaPcms() {
  Library asound("libasound.so.2");
  auto hint = asound.symbol<decltype(snd_device_name_hint)>("snd_device_name_hint");
  auto get = asound.symbol<decltype(snd_device_name_get_hint)>("snd_device_name_get_hint");
  auto release = asound.symbol<decltype(snd_device_name_free_hint)>("snd_device_name_free_hint");
  std::vector<Pcm> pcms;
  void** hints = nullptr;
  if (!hint || !get || !release || hint(-1, "pcm", &hints) != 0) return pcms;
  for (void** h = hints; *h != nullptr; ++h) {
    std::unique_ptr<char, decltype(&std::free)> name(get(*h, "NAME"), &std::free);
    std::unique_ptr<char, decltype(&std::free)> io(get(*h, "IOID"), &std::free);
    if (!name) continue;
    Pcm pcm{name.get()};
    if (io) {
      pcm.output = std::string_view(io.get()) == "Output";
      pcm.input = std::string_view(io.get()) == "Input";
    }
    pcms.push_back(std::move(pcm));
  }
  release(hints);
  return pcms;
}

void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

// Whether ALSA opens the PCM now, without waiting for it; nothing for one
// that an open would change: the file PCMs make or empty their file.
std::optional<std::string> openFault(const Library& asound, const std::string& name, bool output) {
  if (name == "none" || name.rfind("file", 0) == 0 || name.find("file:") != std::string::npos) {
    return std::nullopt;
  }
  auto open = asound.symbol<decltype(snd_pcm_open)>("snd_pcm_open");
  auto close = asound.symbol<decltype(snd_pcm_close)>("snd_pcm_close");
  auto error = asound.symbol<decltype(snd_strerror)>("snd_strerror");
  if (!open || !close || !error) return std::nullopt;
  // ALSA's own account of a failed open goes to standard error otherwise.
  if (auto handler =
          asound.symbol<decltype(snd_lib_error_set_handler)>("snd_lib_error_set_handler")) {
    handler(quietAlsa);
  }
  snd_pcm_t* pcm = nullptr;
  const int rc = open(&pcm, name.c_str(), output ? SND_PCM_STREAM_PLAYBACK : SND_PCM_STREAM_CAPTURE,
                      SND_PCM_NONBLOCK);
  if (rc < 0) return std::string(error(rc));
  close(pcm);
  return std::string();
}

std::vector<std::string> cdDrives() {
  Library cdio("libcdio.so.19");
  auto init = cdio.symbol<decltype(cdio_init)>("cdio_init");
  auto devices = cdio.symbol<decltype(cdio_get_devices)>("cdio_get_devices");
  auto release = cdio.symbol<decltype(cdio_free_device_list)>("cdio_free_device_list");
  std::vector<std::string> drives;
  if (!init || !devices || !release) return drives;
  init();
  // The drives of whatever driver this system has.
  char** list = devices(DRIVER_DEVICE);
  if (list == nullptr) return drives;
  for (char** d = list; *d != nullptr; ++d) drives.emplace_back(*d);
  release(list);
  return drives;
}

// A section of PCMs: those ALSA lists for the direction, and the one in
// force though ALSA does not list it (none, or a PCM named in full).
Section pcmSection(const Library& asound, const std::vector<Pcm>& pcms, bool output,
                   const std::string& inForce) {
  Section section{output ? "outputs" : "inputs", output ? "outputs:" : "inputs:", {}};
  bool listed = false;
  for (const Pcm& p : pcms) {
    if (!(output ? p.output : p.input)) continue;
    section.rows.push_back({p.name, p.name == inForce, {}, false, {}});
    listed = listed || p.name == inForce;
  }
  if (!listed) section.rows.push_back({inForce, true, {}, false, {}});
  for (Row& row : section.rows) {
    if (auto fault = openFault(asound, row.name, output)) {
      row.tried = true;
      row.fault = *fault;
    }
  }
  return section;
}

std::string textOf(const std::vector<Section>& sections) {
  std::string out;
  for (const Section& section : sections) {
    out += section.title + "\n";
    for (const Row& row : section.rows) {
      out += (row.chosen ? "* " : "  ") + visible(row.name);
      if (!row.fault.empty()) out += "  (cannot be opened: " + visible(row.fault) + ")";
      out += "\n";
    }
  }
  return out;
}

std::string jsonOf(const std::vector<Section>& sections) {
  std::string out;
  for (const Section& section : sections) {
    out += (out.empty() ? "" : ", ") + jsonString(section.key) + ": [";
    for (size_t i = 0; i < section.rows.size(); ++i) {
      const Row& row = section.rows[i];
      out += (i == 0 ? "{" : ", {") + std::string("\"name\": ") + jsonString(row.name);
      if (section.key == "device_types") {
        out += ", \"extensions\": [";
        for (size_t at = 0, n = 0; at < row.extensions.size(); ++n) {
          const size_t blank = std::min(row.extensions.find(' ', at), row.extensions.size());
          out += (n == 0 ? "" : ", ") + jsonString(row.extensions.substr(at, blank - at));
          at = blank + 1;
        }
        out += "]}";
        continue;
      }
      out += std::string(", \"in_force\": ") + (row.chosen ? "true" : "false");
      if (row.tried) {
        out += std::string(", \"openable\": ") + (row.fault.empty() ? "true" : "false");
        if (!row.fault.empty()) out += ", \"error\": " + jsonString(row.fault);
      }
      out += "}";
    }
    out += "]";
  }
  return out;
}

}  // namespace

int runDevices(int argc, char** argv) {
  static const option options[] = {{"json", no_argument, nullptr, 'j'},
                                   {"help", no_argument, nullptr, 'h'},
                                   {nullptr, 0, nullptr, 0}};
  bool json = false;
  int opt;
  while ((opt = ::getopt_long(argc, argv, "+:jh", options, nullptr)) != -1) {
    if (opt == 'j') {
      json = true;
      continue;
    }
    if (opt != 'h') return optionError(argv, opt);
    std::fputs("Usage: mdmctl devices [--json]\n", stdout);
    return kOk;
  }
  if (optind != argc) return usageError("devices: takes no arguments");

  const mdm::ConfigResult config = mdm::loadConfig(mdm::Environment::fromProcess());
  Section types{"device_types", "device types:", {}};
  const auto count = sendNumber("sysinfo all quantity");
  for (uint64_t i = 1; count && i <= *count; ++i) {
    const Answer name = send("sysinfo all name " + std::to_string(i));
    if (!name.ok()) continue;
    const Answer extensions = send("sysinfo " + name.text + " extensions");
    types.rows.push_back({name.text, false, {}, false, extensions.ok() ? extensions.text : ""});
  }
  std::vector<Section> sections;
  {
    const Library asound("libasound.so.2");
    const std::vector<Pcm> pcms = alsaPcms();
    sections.push_back(pcmSection(asound, pcms, true, config.config.audioOutput));
    sections.push_back(pcmSection(asound, pcms, false, config.config.audioInput));
  }
  Section drives{"cd_drives", "cd drives:", {}};
  const std::string& cd = config.config.cdDevice;
  bool listed = false;
  for (const std::string& drive : cdDrives()) {
    drives.rows.push_back({drive, drive == cd, {}, false, {}});
    listed = listed || drive == cd;
  }
  if (!listed && !cd.empty()) drives.rows.push_back({cd, true, {}, false, {}});
  // A faulty file is still the one in force: named, and its fault told below.
  const bool faulty = config.error != mdm::Err::Ok;
  const std::string file =
      faulty ? mdm::locateConfig(mdm::Environment::fromProcess()) : config.config.file;
  std::string out;
  if (json) {
    sections.insert(sections.begin(), types);
    sections.push_back(drives);
    out = "{" + jsonOf(sections) + ", \"soundfont\": " + jsonString(config.config.soundfont) +
          ", \"configuration\": " + (file.empty() ? std::string("null") : jsonString(file)) +
          ", \"configuration_faulty\": " + (faulty ? "true" : "false") + "}\n";
  } else {
    out = "device types:\n";
    for (const Row& row : types.rows) {
      std::string text = row.name;
      if (!row.extensions.empty()) {
        text.resize(std::max<size_t>(text.size() + 2, 14), ' ');
        text += row.extensions;
      }
      out += "  " + text + "\n";
    }
    out += textOf(sections);
    out += drives.rows.empty() ? drives.title + "\n  none\n" : textOf({drives});
    out += "soundfont: " + visible(config.config.soundfont) + "\n";
    out += "configuration: " +
           (file.empty() ? std::string("none (built-in defaults)")
                         : visible(file) + (faulty ? " (faulty)" : "")) +
           "\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  if (faulty) {
    complain(config.detail);
    return kFailed;
  }
  return kOk;
}

}  // namespace mdmctl
