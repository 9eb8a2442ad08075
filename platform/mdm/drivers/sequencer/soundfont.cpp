#include "soundfont.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include "files/descriptor.h"
#include "language/detail_text.h"
#include "lazy_fluidsynth.h"

namespace mdm {
namespace {

constexpr double kRate = 44100;

// Why `path` cannot serve as a soundfont, before FluidSynth is given it;
// empty when it is a regular file that can be opened.
std::string unreadable(const std::string& path) {
  const int fd = aboveStandardStreams(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd < 0) return std::strerror(errno);
  struct stat st;
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return regular ? std::string() : "not a regular file";
}

std::string failure(std::string_view problem, const std::string& path, std::string_view why) {
  return DetailText().text(problem).name(path).text(": ").text(why).text(".").str();
}

// A float sample at 16 bits as FluidSynth's own 16-bit file output has it:
// scaled by 32768 and rounded down, with a margin of 2^-17 that keeps the
// tiniest negative values at 0. The two then compare sample for sample.
int16_t toSample(float x) {
  const double scaled = std::floor(static_cast<double>(x) * 32768.0 + 0x1p-17);
  return static_cast<int16_t>(std::clamp(scaled, -32768.0, 32767.0));
}

// A RIFF file of form "sfbk": the only kind FluidSynth's SoundFont 2 loader
// is given.
bool isSoundfont2(const std::string& path) {
  char head[12] = {};
  const int fd = aboveStandardStreams(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd < 0) return false;
  const ssize_t n = ::read(fd, head, sizeof head);
  ::close(fd);
  return n == sizeof head && std::memcmp(head, "RIFF", 4) == 0 &&
         std::memcmp(head + 8, "sfbk", 4) == 0;
}

}  // namespace

std::shared_ptr<const FluidSynthCalls> loadFluidSynth(std::string& why) {
  auto calls = loadCalls<FluidSynthCalls>("libfluidsynth.so.3", why);
  if (!calls) return nullptr;
  for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
    calls->fluid_set_log_function(level, nullptr, nullptr);
  }
  return calls;
}

std::shared_ptr<Soundfont> Soundfont::load(const std::string& path, Err& error,
                                           std::string& detail) {
  // One per process: a soundfont is megabytes of samples, and every device
  // plays the same one.
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<Soundfont>> loaded;
  std::lock_guard lock(mutex);
  if (auto it = loaded.find(path); it != loaded.end()) return it->second;

  error = Err::CannotOpenFile;
  if (std::string why = unreadable(path); !why.empty()) {
    detail = failure("Cannot read the soundfont ", path, why);
    return nullptr;
  }
  std::string why;
  auto fluid = loadFluidSynth(why);
  if (!fluid) {
    error = Err::DriverNotLoaded;
    detail = DetailText().text(why).text(".").str();  // why names the library
    return nullptr;
  }
  std::shared_ptr<Soundfont> font(new Soundfont);
  font->fluid_ = std::move(fluid);
  const FluidSynthCalls& f = *font->fluid_;
  font->settings_ = f.new_fluid_settings();
  if (font->settings_ == nullptr) {
    error = Err::OutOfMemory;
    detail = "FluidSynth cannot start: out of memory.";
    return nullptr;
  }
  f.fluid_settings_setnum(font->settings_, "synth.sample-rate", kRate);
  // Only a SoundFont 2 file reaches FluidSynth: what its SoundFont 2 loader
  // refuses goes on to its other loaders (DLS through libinstpatch), which
  // complain on standard error.
  font->owner_ = f.new_fluid_synth(font->settings_);
  const int id = font->owner_ != nullptr && isSoundfont2(path)
                     ? f.fluid_synth_sfload(font->owner_, path.c_str(), 0)
                     : FLUID_FAILED;
  if (id == FLUID_FAILED) {
    detail = failure("Cannot load the soundfont ", path, "not a SoundFont 2 file FluidSynth reads");
    return nullptr;
  }
  font->sfont_ = f.fluid_synth_get_sfont_by_id(font->owner_, id);
  loaded.emplace(path, font);
  error = Err::Ok;
  return font;
}

Soundfont::~Soundfont() {
  if (owner_ != nullptr) fluid_->delete_fluid_synth(owner_);
  if (settings_ != nullptr) fluid_->delete_fluid_settings(settings_);
}

Synth::Synth(std::shared_ptr<Soundfont> soundfont) : soundfont_(std::move(soundfont)) { reset(); }

Synth::~Synth() {
  release(synth_);
  release(spare_);
}

void Synth::release(_fluid_synth_t*& synth) {
  if (synth == nullptr) return;
  // The soundfont is the owner's to free, not this synthesizer's.
  fluid().fluid_synth_remove_sfont(synth, soundfont_->sfont_);
  fluid().delete_fluid_synth(synth);
  synth = nullptr;
}

_fluid_synth_t* Synth::make() {
  _fluid_synth_t* synth = fluid().new_fluid_synth(soundfont_->settings_);
  if (synth != nullptr) fluid().fluid_synth_add_sfont(synth, soundfont_->sfont_);
  return synth;
}

// A new synthesizer: a system reset leaves the reverb and chorus ringing
// with what played before, a new one is silent, and as FluidSynth's own
// render starts.
void Synth::reset() {
  release(synth_);
  synth_ = spare_ != nullptr ? spare_ : make();
  spare_ = nullptr;
}

void Synth::prepare() {
  if (spare_ == nullptr) spare_ = make();
}

void Synth::channelMessage(uint8_t status, uint8_t data1, uint8_t data2) {
  if (synth_ == nullptr) return;
  const int channel = status & 0x0F;
  switch (status & 0xF0) {
    case 0x80:
      fluid().fluid_synth_noteoff(synth_, channel, data1);
      break;
    case 0x90:
      fluid().fluid_synth_noteon(synth_, channel, data1, data2);
      break;
    case 0xA0:
      fluid().fluid_synth_key_pressure(synth_, channel, data1, data2);
      break;
    case 0xB0:
      fluid().fluid_synth_cc(synth_, channel, data1, data2);
      break;
    case 0xC0:
      fluid().fluid_synth_program_change(synth_, channel, data1);
      break;
    case 0xD0:
      fluid().fluid_synth_channel_pressure(synth_, channel, data1);
      break;
    case 0xE0:
      fluid().fluid_synth_pitch_bend(synth_, channel, data2 << 7 | data1);
      break;
    default:
      break;
  }
}

void Synth::sysex(std::span<const uint8_t> data) {
  if (synth_ == nullptr || data.empty()) return;
  fluid().fluid_synth_sysex(synth_, reinterpret_cast<const char*>(data.data()),
                            static_cast<int>(data.size()), nullptr, nullptr, nullptr, 0);
}

void Synth::releaseAll() {
  if (synth_ != nullptr) fluid().fluid_synth_all_notes_off(synth_, -1);
}

bool Synth::sounding() {
  return synth_ != nullptr && fluid().fluid_synth_get_active_voice_count(synth_) > 0;
}

void Synth::render(std::span<int16_t> out) {
  if (synth_ == nullptr) {
    std::fill(out.begin(), out.end(), int16_t{0});
    return;
  }
  // In pieces of a fixed size, so that nothing is allocated while playing.
  std::array<float, 2 * 256> scratch;
  while (!out.empty()) {
    const size_t n = std::min(out.size(), scratch.size());
    const int frames = static_cast<int>(n / 2);
    fluid().fluid_synth_write_float(synth_, frames, scratch.data(), 0, 2, scratch.data(), 1, 2);
    for (size_t i = 0; i < n; ++i) out[i] = toSample(scratch[i]);
    out = out.subspan(n);
  }
}

}  // namespace mdm
