// The host libmdm's command interpreter in-process, through its ABI:
// nanoseconds per command for typical commands, and per rejected command.
// MMPM2_INI must name a configuration whose disc image exists (bench/run.sh
// makes one).
#include <benchmark/benchmark.h>
#include <mediactl/mdm.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// For setup only: a failure ends the process, so that no benchmark times commands against a disc
// that is not open or in the wrong time format.
void send(const char* command) {
  char reply[128] = {};
  uint32_t result = mciSendString(command, reply, sizeof reply, 0, 0);
  if (result != 0) {
    std::string message = std::string("setup command failed: ") + command;
    std::fputs(message.c_str(), stderr);
    std::exit(1);
  }
}

// The library calls a benchmark function more than once while it settles the iteration count, so
// the flag keeps the alias from being opened again. The disc stays open until the process ends.
void openDisc() {
  static bool opened = false;
  if (!opened) {
    send("open cdaudio alias cd wait");
    opened = true;
  }
}

void command(benchmark::State& state, const char* text, const char* timeFormat) {
  openDisc();
  // Set outside the timed loop and for each benchmark, because all share one device and a format
  // stays in force: status_length_tmsf leaves tmsf behind.
  send(timeFormat);
  char reply[128];
  for (auto _ : state) {
    // Clearing the reply is part of the measured time. The result is not checked, since the error
    // cases expect a rejection.
    std::memset(reply, 0, sizeof reply);
    benchmark::DoNotOptimize(mciSendString(text, reply, sizeof reply, 0, 0));
    benchmark::DoNotOptimize(reply);
  }
  state.SetItemsProcessed(state.iterations());
}

// A sound file beside the configuration's disc image.
std::string soundFile() {
  const std::string ini = std::getenv("MMPM2_INI") != nullptr ? std::getenv("MMPM2_INI") : "";
  return ini.substr(0, ini.rfind('/') + 1) + "tour-01.wav";
}

// load puts the file in a device opened empty, ending the one it held: an
// open of the file and the close of the one before.
void loadIntoOpenDevice(benchmark::State& state) {
  static bool opened = false;
  if (!opened) send("open waveaudio alias lw wait");
  opened = true;
  const std::string load = "load lw " + soundFile() + " wait";
  for (auto _ : state) benchmark::DoNotOptimize(mciSendString(load.c_str(), nullptr, 0, 0, 0));
  state.SetItemsProcessed(state.iterations());
}

// The baseline: an open of the same file, and its close, with a waveaudio
// device open beside it as load has one (the last device of a type to close
// lets the libraries its files needed go).
void openAndClose(benchmark::State& state) {
  static bool opened = false;
  if (!opened) send("open waveaudio alias keep wait");
  opened = true;
  const std::string open = "open " + soundFile() + " alias ow wait";
  char reply[128];
  for (auto _ : state) {
    benchmark::DoNotOptimize(mciSendString(open.c_str(), reply, sizeof reply, 0, 0));
    benchmark::DoNotOptimize(mciSendString("close ow wait", nullptr, 0, 0, 0));
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(loadIntoOpenDevice);
BENCHMARK(openAndClose);
BENCHMARK_CAPTURE(command, status_mode, "status cd mode", "set cd time format msf");
BENCHMARK_CAPTURE(command, status_position_track_msf, "status cd position track 2",
                  "set cd time format msf");
BENCHMARK_CAPTURE(command, status_length_tmsf, "status cd length track 5 wait",
                  "set cd time format tmsf");
BENCHMARK_CAPTURE(command, status_number_of_tracks, "status cd number of tracks",
                  "set cd time format msf");
BENCHMARK_CAPTURE(command, capability_can_play, "capability cd can play", "set cd time format msf");
BENCHMARK_CAPTURE(command, seek_to_start, "seek cd to start wait", "set cd time format msf");
BENCHMARK_CAPTURE(command, error_unknown_command, "frobnicate cd", "set cd time format msf");
BENCHMARK_CAPTURE(command, error_unknown_device, "status nosuchdevice mode",
                  "set cd time format msf");
BENCHMARK_CAPTURE(command, error_out_of_range, "status cd length track 99",
                  "set cd time format msf");

BENCHMARK_MAIN();
