// mdmctl devices: the installed device types (named by their drivers' files,
// none loaded), the ALSA outputs and inputs, the CD drives, and the
// configuration, soundfont and outputs in force.
#include <alsa/asoundlib.h>
#include <cdio/cdio.h>
#include <dlfcn.h>
#include <getopt.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common.hpp"
#include "mdm_session.hpp"
#include "settings/config.h"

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

void line(std::string& out, bool chosen, const std::string& text) {
  out += chosen ? "* " : "  ";
  out += text;
  out += '\n';
}

}  // namespace

int runDevices(int argc, char** argv) {
  static const option options[] = {{"help", no_argument, nullptr, 'h'}, {nullptr, 0, nullptr, 0}};
  int opt;
  while ((opt = ::getopt_long(argc, argv, "+:h", options, nullptr)) != -1) {
    if (opt != 'h') return optionError(argv, opt);
    std::fputs("Usage: mdmctl devices\n", stdout);
    return kOk;
  }
  if (optind != argc) return usageError("devices: takes no arguments");

  const mdm::ConfigResult config = mdm::loadConfig(mdm::Environment::fromProcess());
  std::string out = "device types:\n";
  const auto count = sendNumber("sysinfo all quantity");
  for (uint64_t i = 1; count && i <= *count; ++i) {
    const Answer name = send("sysinfo all name " + std::to_string(i));
    if (!name.ok()) continue;
    std::string row = name.text;
    const Answer extensions = send("sysinfo " + name.text + " extensions");
    if (extensions.ok() && !extensions.text.empty()) {
      row.resize(std::max<size_t>(row.size() + 2, 14), ' ');
      row += extensions.text;
    }
    line(out, false, row);
  }
  const std::vector<Pcm> pcms = alsaPcms();
  const std::string& output = config.config.audioOutput;
  const std::string& input = config.config.audioInput;
  out += "outputs:\n";
  bool listed = false;
  for (const Pcm& p : pcms) {
    if (p.output) line(out, p.name == output, p.name);
    listed = listed || (p.output && p.name == output);
  }
  // What is in force though ALSA does not list it: none, or a PCM the
  // configuration names in full.
  if (!listed) line(out, true, output);
  out += "inputs:\n";
  listed = false;
  for (const Pcm& p : pcms) {
    if (p.input) line(out, p.name == input, p.name);
    listed = listed || (p.input && p.name == input);
  }
  if (!listed) line(out, true, input);
  out += "cd drives:\n";
  const std::string& cd = config.config.cdDevice;
  listed = false;
  for (const std::string& drive : cdDrives()) {
    line(out, drive == cd, drive);
    listed = listed || drive == cd;
  }
  if (!listed && !cd.empty()) line(out, true, cd);
  out += "soundfont: " + config.config.soundfont + "\n";
  // A faulty file is still the one in force: named, and its fault told below.
  const std::string file = config.error != mdm::Err::Ok
                               ? mdm::locateConfig(mdm::Environment::fromProcess()) + " (faulty)"
                               : config.config.file;
  out += "configuration: " + (file.empty() ? std::string("none (built-in defaults)") : file) + "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  if (config.error != mdm::Err::Ok) {
    complain(config.detail);
    return kFailed;
  }
  return kOk;
}

}  // namespace mdmctl
