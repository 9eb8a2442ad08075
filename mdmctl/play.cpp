// mdmctl play: each file in turn through whichever device type opens it,
// with a progress line and keys on a terminal, silent elsewhere.
#include <fcntl.h>
#include <getopt.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "background.hpp"
#include "common.hpp"
#include "mdm_session.hpp"
#include "terminal.hpp"
#include "text.hpp"

namespace mdmctl {
namespace {

constexpr const char* kAlias = "mdmctl";
constexpr int kRefreshMs = 250;

struct Request {
  std::optional<uint32_t> track;
  std::optional<uint64_t> from;
  std::optional<uint64_t> to;
};

enum class Outcome { Played, Failed, Quit, Signalled };

// The line on the terminal that moves: elapsed and total time, the track
// and its title when the disc has one, the file.
class ProgressLine {
 public:
  explicit ProgressLine(bool shown) : shown_(shown) {}
  bool shown() const { return shown_; }

  void draw(uint64_t elapsed, uint64_t total, const std::string& label, bool paused) {
    if (!shown_) return;
    std::string line = clockText(elapsed) + " / " + clockText(total);
    if (paused) line += " (paused)";
    if (!label.empty()) line += "  " + visible(label);
    // Longer than the terminal is wide it would wrap, and the carriage
    // return would no longer reach its start.
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1) {
      line = clipColumns(line, size.ws_col - 1u);
    }
    // Redrawn only when it changed: four times a second is mostly the same line.
    if (drawn_ && line == last_) return;
    write("\r" + line + "\x1b[K");
    last_ = std::move(line);
    drawn_ = true;
  }
  void end() {
    if (drawn_) write("\n");
    drawn_ = false;
  }

 private:
  static std::string clipColumns(const std::string& text, size_t columns) {
    size_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      // A byte that starts a UTF-8 character is a column.
      if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == columns) {
        return text.substr(0, i);
      }
    }
    return text;
  }
  static void write(const std::string& text) {
    // A terminal that went away refuses; the play goes on to its end.
    [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
  }
  bool shown_;
  bool drawn_ = false;
  std::string last_;
};

std::string command(std::string_view verb, std::string_view rest = {}) {
  std::string c(verb);
  c += ' ';
  c += kAlias;
  if (!rest.empty()) {
    c += ' ';
    c += rest;
  }
  return c;
}

// What of the file plays, in the device's own time: a disc's is its
// address, which starts at 2 s, and a track's starts where the track does;
// positions given and shown count from `base`.
struct Range {
  uint64_t perMs = 1;  // device time units per millisecond
  uint64_t base = 0;
  uint64_t length = 0;  // of the file, the disc or the track
  uint64_t start = 0;
  uint64_t end = 0;
  bool whole = true;  // no `from` or `to` needed
  uint64_t ms(uint64_t units) const { return units / perMs; }
};

// Sets the device's time format and reads the range; an error says why not.
std::optional<Range> rangeOf(const Request& request, const std::string& name) {
  Range range;
  // A disc's frames (1/75 s) fall between milliseconds; mmtime (1/3000 s)
  // holds both exactly.
  if (send(command("capability", "device type wait")).text == "cdaudio") range.perMs = 3;
  const std::string format = range.perMs == 3 ? "mmtime" : "milliseconds";
  if (const Answer a = send(command("set", "time format " + format + " wait")); !a.ok()) {
    complain(name + ": " + a.text);
    return std::nullopt;
  }
  // A number, or the error that says why there is none.
  auto number = [&](const std::string& query) -> std::optional<uint64_t> {
    const Answer answer = send(command("status", query + " wait"));
    auto value = numberOf(answer);
    if (!value) complain(name + ": " + (answer.ok() ? "no length: " : "") + answer.text);
    return value;
  };
  if (request.track) {
    const std::string track = " track " + std::to_string(*request.track);
    auto start = number("position" + track);
    if (!start) return std::nullopt;
    auto span = number("length" + track);
    if (!span) return std::nullopt;
    range.base = *start;
    range.length = *span;
    range.whole = false;
  } else {
    auto span = number("length");
    if (!span) return std::nullopt;
    range.length = *span;
    // Where the medium starts: 0 for a file, the first track for a disc.
    range.base = sendNumber(command("status", "start position wait")).value_or(0);
  }
  const uint64_t from = request.from.value_or(0) * range.perMs;
  const uint64_t to = request.to ? *request.to * range.perMs : range.length;
  if (from > range.length || to > range.length) {
    complain(name + ": " + clockText(range.ms(from > range.length ? from : to)) +
             " is past the end (" + clockText(range.ms(range.length)) + ")");
    return std::nullopt;
  }
  if (from >= to) {
    complain(name + ": --from must come before --to");
    return std::nullopt;
  }
  range.start = range.base + from;
  range.end = range.base + to;
  if (request.from || request.to) range.whole = false;
  return range;
}

class Player {
 public:
  // Without `signals` nothing watches the play: no line, no keys.
  Player(CaughtSignals* signals, RawKeys* keys, ProgressLine* progress)
      : signals_(signals), keys_(keys), progress_(progress) {}

  Outcome play(const std::string& name, const Request& request) {
    const bool disc = name == "cd";
    if (!disc) {
      if (std::string why = unusableFile(name); !why.empty()) {
        complain(why);
        return Outcome::Failed;
      }
    }
    std::optional<std::string> element =
        disc ? std::optional<std::string>("cdaudio") : quoted(name);
    if (!element) {
      complain(name + ": a name with a double quote cannot be opened");
      return Outcome::Failed;
    }
    const Answer opened = send("open " + *element + " alias " + kAlias + " wait");
    if (!opened.ok()) {
      complain(name + ": " + opened.text);
      return Outcome::Failed;
    }
    const Outcome outcome = signals_ ? playOpen(name, request) : playUnwatched(name, request);
    send(command("close", "wait"));
    return outcome;
  }

 private:
  // Off a terminal: the play alone, with its range when one is asked for.
  Outcome playUnwatched(const std::string& name, const Request& request) {
    std::string limits;
    if (request.track || request.from || request.to) {
      const std::optional<Range> range = rangeOf(request, name);
      if (!range) return Outcome::Failed;
      limits = "from " + std::to_string(range->start) + " to " + std::to_string(range->end) + " ";
    }
    if (const Answer a = send(command("play", limits + "wait")); !a.ok()) {
      complain(name + ": " + a.text);
      return Outcome::Failed;
    }
    return Outcome::Played;
  }

  Outcome playOpen(const std::string& name, const Request& request) {
    const std::optional<Range> range = rangeOf(request, name);
    if (!range) return Outcome::Failed;
    label_ = name;
    if (request.track) label_ = trackLabel(*request.track) + "  " + name;
    std::string limits;
    if (!range->whole) {
      limits = " from " + std::to_string(range->start) + " to " + std::to_string(range->end);
    }
    std::string resumeLimits = range->whole ? "" : " to " + std::to_string(range->end);
    Outcome outcome = Outcome::Played;
    bool paused = false;
    std::optional<Background> playing;
    playing.emplace(command("play", limits.substr(limits.empty() ? 0 : 1) + " wait"));
    const bool follow = progress_->shown() && !request.track;
    auto redraw = [&] {
      auto at = sendNumber(command("status", "position wait"));
      if (!at) return;
      // Until the play has moved there, the device may be before the start.
      const uint64_t position = std::max(*at, range->start);
      std::string label = label_;
      if (follow) {
        if (auto current = sendNumber(command("status", "current track wait"));
            current && hasTracks()) {
          label = trackLabel(static_cast<uint32_t>(*current)) + "  " + name;
        }
      }
      progress_->draw(range->ms(position - range->base), range->ms(range->length), label, paused);
    };
    redraw();
    while (true) {
      pollfd fds[3] = {{playing ? playing->fd() : -1, POLLIN, 0},
                       {signals_->fd(), POLLIN, 0},
                       {keys_->active() ? STDIN_FILENO : -1, POLLIN, 0}};
      const int ready = ::poll(fds, 3, progress_->shown() ? kRefreshMs : -1);
      if (ready < 0) continue;
      if (fds[1].revents & POLLIN) {
        const int signal = signals_->take();
        if (signal == SIGTSTP) {
          progress_->end();
          keys_->restore();
          signals_->suspend();
          keys_->enter();
        } else if (signal != 0) {
          signals_->noteEnding(signal);
          outcome = Outcome::Signalled;
          break;
        }
      }
      if (playing && (fds[0].revents & POLLIN)) {
        const Answer answer = playing->finish();
        playing.reset();
        if (!answer.ok()) {
          progress_->end();
          complain(name + ": " + answer.text);
          return Outcome::Failed;
        }
        if (!paused) break;
      }
      if (fds[2].revents & (POLLHUP | POLLERR)) {
        // The terminal went away; its SIGHUP, if it has one, ends the run.
        keys_->restore();
      } else if (fds[2].revents & POLLIN) {
        char key = 0;
        if (::read(STDIN_FILENO, &key, 1) != 1) {
          keys_->restore();
        } else if (key == 'q' || key == 'Q') {
          outcome = Outcome::Quit;
          break;
        } else if (key == ' ') {
          if (paused) {
            playing.emplace(
                command("play", resumeLimits.substr(resumeLimits.empty() ? 0 : 1) + " wait"));
            paused = false;
          } else if (playing) {
            // A pause ends the waiting play; the next space starts one again
            // from where it held.
            playing->endWith(command("pause"));
            playing.reset();
            paused = true;
          }
        }
      }
      redraw();
    }
    if (outcome != Outcome::Played && playing) playing->endWith(command("stop", "wait"));
    if (outcome == Outcome::Played) redraw();
    progress_->end();
    return outcome;
  }

  bool hasTracks() {
    if (!tracks_) tracks_ = sendNumber(command("status", "number of tracks wait")).value_or(0);
    return *tracks_ > 1;
  }

  std::string trackLabel(uint32_t track) {
    auto found = titles_.find(track);
    if (found == titles_.end()) {
      const Answer title = send(command("info", "title track " + std::to_string(track) + " wait"));
      found = titles_.emplace(track, title.ok() ? title.text : std::string()).first;
    }
    std::string label = "track " + std::to_string(track);
    if (!found->second.empty()) label += ": " + found->second;
    return label;
  }

  CaughtSignals* signals_;
  RawKeys* keys_;
  ProgressLine* progress_;
  std::string label_;
  std::optional<uint64_t> tracks_;
  std::map<uint32_t, std::string> titles_;
};

}  // namespace

int runPlay(int argc, char** argv) {
  static const option options[] = {
      {"output", required_argument, nullptr, 'o'}, {"track", required_argument, nullptr, 't'},
      {"from", required_argument, nullptr, 'f'},   {"to", required_argument, nullptr, 'T'},
      {"help", no_argument, nullptr, 'h'},         {nullptr, 0, nullptr, 0}};
  Request request;
  const char* output = nullptr;
  int opt;
  while ((opt = ::getopt_long(argc, argv, ":o:h", options, nullptr)) != -1) {
    switch (opt) {
      case 'o':
        output = optarg;
        if (*output == '\0') return usageError("-o needs an output name");
        break;
      case 't':
        request.track = parseCount(optarg);
        if (!request.track) return usageError(std::string("not a track number: ") + optarg);
        break;
      case 'f':
      case 'T': {
        auto& field = opt == 'f' ? request.from : request.to;
        field = parsePosition(optarg);
        if (!field) {
          return usageError(std::string("not a position as [[h:]m:]s[.fff]: ") + optarg);
        }
        break;
      }
      case 'h':
        std::fputs(
            "Usage: mdmctl play [-o OUTPUT] [--track N] [--from POS] [--to POS] FILE|cd...\n",
            stdout);
        return kOk;
      default:
        return optionError(argv, opt);
    }
  }
  if (optind == argc) return usageError("play: no file named");
  if (request.from && request.to && *request.from >= *request.to) {
    return usageError("--from must come before --to");
  }
  // Before libmdm reads its settings, which it does once.
  if (output != nullptr) ::setenv("MMPM2_OUTPUT", output, 1);

  int status = kOk;
  if (!::isatty(STDIN_FILENO) && !::isatty(STDERR_FILENO)) {
    // Nothing to show and no keys: each play waits in this thread, and a
    // signal ends the process as it would any other.
    Player player(nullptr, nullptr, nullptr);
    for (int i = optind; i < argc; ++i) {
      if (player.play(argv[i], request) == Outcome::Failed) status = kFailed;
    }
    return status;
  }
  CaughtSignals signals;
  RawKeys keys;
  ProgressLine progress(::isatty(STDERR_FILENO) != 0);
  Player player(&signals, &keys, &progress);
  for (int i = optind; i < argc; ++i) {
    const Outcome outcome = player.play(argv[i], request);
    if (outcome == Outcome::Failed) status = kFailed;
    if (outcome == Outcome::Quit) break;
    if (outcome == Outcome::Signalled) return 128 + signals.ending();
    // A signal that came while no play was waiting.
    while (const int signal = signals.take()) {
      if (signal != SIGTSTP) return 128 + signal;
    }
  }
  return status;
}

}  // namespace mdmctl
