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

}  // namespace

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
// Measures a rejection only with a disc of fewer than 99 tracks.
BENCHMARK_CAPTURE(command, error_out_of_range, "status cd length track 99",
                  "set cd time format msf");

BENCHMARK_MAIN();
