// mdmctl record: sound from the input into a file, as arecord and sox's rec
// do: for a duration or until Ctrl-C, which ends the recording and keeps it.
#include <getopt.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "background.hpp"
#include "common.hpp"
#include "mdm_session.hpp"
#include "terminal.hpp"
#include "text.hpp"

namespace mdmctl {
namespace {

constexpr const char* kAlias = "mdmctl_record";
constexpr int kRefreshMs = 250;
constexpr size_t kMeterWidth = 20;
constexpr const char* kRecordUsage =
    "Usage: mdmctl record [-i INPUT] [--duration POS] [--rate R] [--channels C] [--bits B] FILE\n";

std::string command(std::string_view verb, std::string_view rest) {
  return std::string(verb) + " " + kAlias + " " + std::string(rest);
}

struct Format {
  const char* option;
  const char* item;
  std::optional<uint32_t> value;
};

// The format asked for, where it differs from the recording's own; a value
// libmdm refuses is told in the option's terms.
bool setFormat(Format (&formats)[3], const std::string& name) {
  for (Format& f : formats) {
    if (!f.value) continue;
    const auto own = sendNumber(command("status", std::string(f.item) + " wait"));
    if (own && *own == *f.value) continue;
    const Answer set =
        send(command("set", std::string(f.item) + " " + std::to_string(*f.value) + " wait"));
    if (!set.ok()) {
      std::string text = set.text;
      if (text.starts_with(std::string(f.item) + " "))
        text = f.option + text.substr(std::strlen(f.item));
      complain(name + ": " + text);
      return false;
    }
  }
  return true;
}

// Whether libmdm's save takes the format the extension names (none is WAVE):
// known before anything is recorded.
bool savesAs(const std::string& name) {
  static constexpr std::string_view kSaved[] = {"wav", "aif", "aiff", "flac",
                                                "ogg", "oga", "opus", "mp3"};
  const std::string ext = lowerExtension(name);
  if (ext.empty()) return true;
  for (std::string_view saved : kSaved) {
    if (ext == saved) return true;
  }
  return false;
}

}  // namespace

int runRecord(int argc, char** argv) {
  static const option options[] = {{"input", required_argument, nullptr, 'i'},
                                   {"duration", required_argument, nullptr, 'd'},
                                   {"rate", required_argument, nullptr, 'r'},
                                   {"channels", required_argument, nullptr, 'c'},
                                   {"bits", required_argument, nullptr, 'b'},
                                   {"help", no_argument, nullptr, 'h'},
                                   {nullptr, 0, nullptr, 0}};
  const char* input = nullptr;
  std::optional<uint64_t> duration;
  Format formats[3] = {{"--rate", "samplespersec", {}},
                       {"--channels", "channels", {}},
                       {"--bits", "bitspersample", {}}};
  int opt;
  while ((opt = ::getopt_long(argc, argv, ":i:d:h", options, nullptr)) != -1) {
    switch (opt) {
      case 'i':
        input = optarg;
        if (*input == '\0') return usageError("-i needs an input name");
        break;
      case 'd':
        duration = parsePosition(optarg);
        if (!duration || *duration == 0) {
          return usageError(std::string("not a duration as [[h:]m:]s[.fff]: ") + optarg);
        }
        break;
      case 'r':
      case 'c':
      case 'b': {
        Format& f = formats[opt == 'r' ? 0 : opt == 'c' ? 1 : 2];
        f.value = parseCount(optarg);
        if (!f.value)
          return usageError(std::string("not a whole number for ") + f.option + ": " + optarg);
        break;
      }
      case 'h':
        std::fputs(kRecordUsage, stdout);
        return kOk;
      default:
        return optionError(argv, opt);
    }
  }
  if (optind == argc) return usageError("record: no file named");
  if (argc - optind > 1) return usageError("record: one file at a time");
  const std::string name = argv[optind];
  if (!savesAs(name)) {
    complain(name + ": record saves .wav .aif .aiff .flac .ogg .oga .opus or .mp3 files");
    return kFailed;
  }
  // Opus takes no 44.1 kHz, the recording's own rate: its own rate unless
  // another is asked for.
  if (!formats[0].value && lowerExtension(name) == "opus") formats[0].value = 48000;
  const std::optional<std::string> target = quoted(name);
  if (!target) {
    complain(name + ": a name with a double quote or a line break cannot be saved to");
    return kFailed;
  }
  // Before libmdm reads its settings, which it does once.
  if (input != nullptr) ::setenv("MMPM2_INPUT", input, 1);

  // Ctrl-C ends the recording and keeps it, on a terminal or not: caught
  // before libmdm starts a thread.
  CaughtSignals signals;
  const bool shown = ::isatty(STDERR_FILENO) != 0;
  const Answer opened = send(std::string("open new type waveaudio alias ") + kAlias + " wait");
  if (!opened.ok()) {
    complain(name + ": " + opened.text);
    return kFailed;
  }
  auto fail = [&](const std::string& text) {
    complain(name + ": " + inOwnTerms(text));
    send(command("close", "wait"));
    return kFailed;
  };
  if (!setFormat(formats, name)) {
    send(command("close", "wait"));
    return kFailed;
  }
  send(command("set", "time format milliseconds wait"));
  int ending = 0;
  std::optional<Answer> recorded;
  {
    Background recording(
        command("record", (duration ? "to " + std::to_string(*duration) + " " : "") + "wait"));
    std::string last;
    while (!recorded) {
      pollfd fds[2] = {{recording.fd(), POLLIN, 0}, {signals.fd(), POLLIN, 0}};
      if (::poll(fds, 2, shown ? kRefreshMs : -1) < 0) continue;
      if (fds[0].revents & POLLIN) {
        recorded = recording.finish();
        break;
      }
      if (fds[1].revents & POLLIN) {
        const int signal = signals.take();
        if (signal == SIGTSTP) {
          signals.suspend();
        } else if (signal != 0) {
          if (signal != SIGINT) ending = signal;
          recorded = recording.endWith(command("stop", "wait"));
          break;
        }
      }
      if (!shown) continue;
      const auto at = sendNumber(command("status", "length wait"));
      if (!at) continue;
      std::string line = "\rrecording " + clockText(*at);
      if (duration) line += " / " + clockText(*duration);
      // The meter, where libmdm tells the level: the last block's peak.
      if (auto level = sendNumber(command("status", "level wait"))) {
        const size_t filled = std::min<uint64_t>(*level, 100) * kMeterWidth / 100;
        line += "  [" + std::string(filled, '#') + std::string(kMeterWidth - filled, ' ') + "]";
      }
      line += "  " + visible(name) + "\x1b[K";
      if (line != last) {
        [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
        last = line;
      }
    }
    if (shown && !last.empty()) {
      [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, "\n", 1);
    }
  }
  // A recording that failed midway keeps what it had: saved, then told.
  const auto length = sendNumber(command("status", "length wait")).value_or(0);
  if (length > 0) {
    if (const Answer saved = send(command("save", *target + " wait")); !saved.ok()) {
      // What was recorded is not lost: kept as WAVE beside the name asked for.
      const std::string kept = name + ".wav";
      const Answer rescue = send(command("save", *quoted(kept) + " wait"));
      std::string text = saved.text;
      if (rescue.ok()) {
        if (!text.empty() && text.back() == '.') text.pop_back();
        text += "; what was recorded is kept in " + kept + ".";
      }
      return fail(text);
    }
  }
  if (!recorded->ok()) return fail(recorded->text);
  send(command("close", "wait"));
  return ending != 0 ? 128 + ending : kOk;
}

}  // namespace mdmctl
