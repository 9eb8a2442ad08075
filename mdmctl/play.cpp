// mdmctl play: each file, disc or playlist entry in turn through whichever
// device type opens it, with a progress line and mpv's keys on a terminal,
// silent elsewhere.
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
#include <vector>

#include "background.hpp"
#include "common.hpp"
#include "mdm_session.hpp"
#include "playlist.hpp"
#include "terminal.hpp"
#include "text.hpp"

namespace mdmctl {
namespace {

constexpr const char* kAlias = "mdmctl";
constexpr int kRefreshMs = 250;
constexpr uint64_t kShortSeekMs = 5000;
constexpr uint64_t kLongSeekMs = 60000;
constexpr uint32_t kVolumeStep = 5;
constexpr const char* kPlayUsage =
    "Usage: mdmctl play [-o OUTPUT] [-V OUTPUT] [--volume N] [--track N] [--from POS]\n"
    "                   [--to POS] FILE|LIST|cd...\n";
constexpr const char* kKeys =
    "keys: space pause, Left/Right seek 5 s, Down/Up 60 s, 9/0 volume, m mute,\n"
    "      </> previous/next track or entry, q quit, h or ? these keys";

struct Request {
  std::optional<uint32_t> track;
  std::optional<uint64_t> from;
  std::optional<uint64_t> to;
};

enum class Outcome { Played, Failed, Quit, Signalled, Previous, Next };

// The line on the terminal that moves.
class ProgressLine {
 public:
  explicit ProgressLine(bool shown) : shown_(shown) {}
  bool shown() const { return shown_; }

  void draw(const std::string& text) {
    if (!shown_) return;
    std::string line = text;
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
  // Lines above the moving one, which is drawn again below them.
  void above(const std::string& text) {
    if (!shown_) return;
    write("\r\x1b[K" + text + "\n");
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
  bool disc = false;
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
  range.disc = send(command("capability", "device type wait")).text == "cdaudio";
  if (request.track && !range.disc) {
    complain(name +
             ": --track is only for discs and disc images; --from and --to take a file's "
             "part");
    return std::nullopt;
  }
  if (range.disc) range.perMs = 3;
  const std::string format = range.disc ? "mmtime" : "milliseconds";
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
    const auto tracks = sendNumber(command("status", "number of tracks wait")).value_or(0);
    if (*request.track > tracks) {
      complain(name + ": no track " + std::to_string(*request.track) + "; it has " +
               std::to_string(tracks));
      return std::nullopt;
    }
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
  // Past the end plays to the end, as sox does.
  const uint64_t to = std::min(request.to ? *request.to * range.perMs : range.length, range.length);
  if (from >= range.length) {
    complain(name + ": --from " + clockText(range.ms(from)) + " is past the end (" +
             clockText(range.ms(range.length)) + ")");
    return std::nullopt;
  }
  if (from >= to) {
    complain(name + ": --from must come before --to");
    return std::nullopt;
  }
  range.start = range.base + from;
  range.end = range.base + to;
  if (request.from || (request.to && to < range.length)) range.whole = false;
  return range;
}

// A key as read raw: arrows come as escape sequences.
enum class Key { None, Left, Right, Up, Down, Other };

struct Keypress {
  Key key = Key::None;
  char c = 0;
};

std::vector<Keypress> keysOf(const char* bytes, size_t n) {
  std::vector<Keypress> keys;
  for (size_t i = 0; i < n; ++i) {
    if (bytes[i] == '\x1b' && i + 2 < n && (bytes[i + 1] == '[' || bytes[i + 1] == 'O')) {
      const char last = bytes[i + 2];
      const Key k = last == 'A'   ? Key::Up
                    : last == 'B' ? Key::Down
                    : last == 'C' ? Key::Right
                    : last == 'D' ? Key::Left
                                  : Key::None;
      i += 2;
      if (k != Key::None) keys.push_back({k, 0});
      continue;
    }
    keys.push_back({Key::Other, bytes[i]});
  }
  return keys;
}

class Player {
 public:
  // Without `signals` nothing watches the play: no line, no keys.
  Player(CaughtSignals* signals, RawKeys* keys, ProgressLine* progress,
         std::optional<uint32_t> volume)
      : signals_(signals),
        keys_(keys),
        progress_(progress),
        volume_(volume.value_or(100)),
        volumeSet_(volume.has_value()) {}

  Outcome play(const std::string& name, const Request& request, const std::string& entry) {
    const bool disc = name == "cd";
    if (!disc) {
      if (std::string why = unusableFile(name); !why.empty()) {
        complain(why);
        return Outcome::Failed;
      }
    }
    const Answer opened = openElement(disc ? std::string() : name, kAlias);
    if (!opened.ok()) {
      complain(name + ": " + inOwnTerms(opened.text));
      return Outcome::Failed;
    }
    titles_.clear();
    tracks_.reset();
    Outcome outcome = Outcome::Failed;
    if (applyVolume(name)) {
      outcome = signals_ ? playOpen(name, request, entry) : playUnwatched(name, request);
    }
    send(command("close", "wait"));
    return outcome;
  }

 private:
  bool applyVolume(const std::string& name) {
    if (volumeSet_ || volume_ != 100) {
      const Answer a = send(command("set", "audio volume " + std::to_string(volume_) + " wait"));
      if (!a.ok()) {
        complain(name + ": " + a.text);
        return false;
      }
    }
    if (muted_) send(command("set", "audio all off wait"));
    return true;
  }

  // Off a terminal: the play alone, with its range when one is asked for.
  Outcome playUnwatched(const std::string& name, const Request& request) {
    std::string limits;
    if (request.track || request.from || request.to) {
      const std::optional<Range> range = rangeOf(request, name);
      if (!range) return Outcome::Failed;
      limits = "from " + std::to_string(range->start) + " to " + std::to_string(range->end) + " ";
    }
    if (const Answer a = send(command("play", limits + "wait")); !a.ok()) {
      complain(name + ": " + inOwnTerms(a.text));
      return Outcome::Failed;
    }
    return Outcome::Played;
  }

  // The span of the track in play on a whole disc: its start and length.
  std::pair<uint64_t, uint64_t> trackSpan(uint32_t track) {
    auto found = spans_.find(track);
    if (found == spans_.end()) {
      const std::string which = " track " + std::to_string(track) + " wait";
      const uint64_t start = sendNumber(command("status", "position" + which)).value_or(0);
      const uint64_t length = sendNumber(command("status", "length" + which)).value_or(0);
      found = spans_.emplace(track, std::make_pair(start, length)).first;
    }
    return found->second;
  }

  std::string statusLine(const Range& range, uint64_t position, const std::string& name,
                         const std::string& entry, bool paused) {
    uint64_t from = range.base;
    uint64_t length = range.length;
    std::string label = label_;
    if (range.whole && range.disc && hasTracks()) {
      // A whole disc: the track in play, counted from its own start.
      if (auto current = sendNumber(command("status", "current track wait"))) {
        const auto track = static_cast<uint32_t>(*current);
        std::tie(from, length) = trackSpan(track);
        label = trackLabel(track) + "  " + name;
      }
    }
    const uint64_t total = range.ms(length);
    const uint64_t elapsed = std::min(range.ms(position > from ? position - from : 0), total);
    std::string line = clockText(elapsed) + " / " + clockText(total);
    // Of the seconds shown, so that the line changes when they do.
    if (total >= 1000) line += " (" + std::to_string(elapsed / 1000 * 100 / (total / 1000)) + "%)";
    if (paused) line += " (paused)";
    if (muted_) {
      line += " (muted)";
    } else if (volume_ != 100) {
      line += " (volume " + std::to_string(volume_) + "%)";
    }
    line += "  " + label + entry;
    return visible(line);
  }

  Outcome playOpen(const std::string& name, const Request& request, const std::string& entry) {
    const std::optional<Range> range = rangeOf(request, name);
    if (!range) return Outcome::Failed;
    label_ = name;
    spans_.clear();
    if (request.track) {
      label_ = trackLabel(*request.track) + "  " + name;
    } else if (!range->disc) {
      const Answer title = send(command("info", "title wait"));
      if (title.ok() && !title.text.empty()) label_ = title.text + "  " + name;
    }
    const std::string to = " to " + std::to_string(range->end);
    Outcome outcome = Outcome::Played;
    bool paused = false;
    std::optional<Background> playing;
    playing.emplace(command(
        "play",
        (range->whole ? std::string() : "from " + std::to_string(range->start) + to) + " wait"));
    uint64_t shownFrom = range->start;  // until the play has moved there
    auto position = [&]() -> std::optional<uint64_t> {
      auto at = sendNumber(command("status", "position wait"));
      if (at && *at < shownFrom) at = shownFrom;
      return at;
    };
    auto redraw = [&] {
      if (auto at = position()) progress_->draw(statusLine(*range, *at, name, entry, paused));
    };
    // A move within the range: the waiting play ends, and the next plays on from there.
    auto moveTo = [&](uint64_t target) {
      const std::string seek = command("seek", "to " + std::to_string(target) + " wait");
      if (playing) {
        playing->endWith(seek);
        playing.reset();
      } else {
        send(seek);
      }
      shownFrom = target;
      if (!paused) playing.emplace(command("play", (range->whole ? "" : to.substr(1)) + " wait"));
    };
    auto seekBy = [&](int64_t ms) -> bool {
      auto at = sendNumber(command("status", "position wait"));
      if (!at) return true;
      const int64_t delta = ms * static_cast<int64_t>(range->perMs);
      const int64_t target = static_cast<int64_t>(*at) + delta;
      if (target >= static_cast<int64_t>(range->end)) return false;  // past the end: the next
      moveTo(static_cast<uint64_t>(std::max(target, static_cast<int64_t>(range->start))));
      return true;
    };
    // < and >: the disc's tracks when it plays whole, else the entries.
    auto skip = [&](bool forward) -> std::optional<Outcome> {
      if (!(range->whole && range->disc && hasTracks())) {
        return forward ? Outcome::Next : Outcome::Previous;
      }
      const uint32_t current =
          static_cast<uint32_t>(sendNumber(command("status", "current track wait")).value_or(1));
      const uint32_t track = forward ? current + 1 : std::max<uint32_t>(current, 2) - 1;
      if (track > *tracks_) return Outcome::Next;
      moveTo(std::max(trackSpan(track).first, range->start));
      return std::nullopt;
    };
    auto setVolume = [&](uint32_t volume) {
      volume_ = volume;
      send(command("set", "audio volume " + std::to_string(volume_) + " wait"));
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
          complain(name + ": " + inOwnTerms(answer.text));
          return Outcome::Failed;
        }
        if (!paused) break;
      }
      if (fds[2].revents & (POLLHUP | POLLERR)) {
        // The terminal went away; its SIGHUP, if it has one, ends the run.
        keys_->restore();
      } else if (fds[2].revents & POLLIN) {
        char bytes[16];
        const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
        if (n <= 0) {
          keys_->restore();
          continue;
        }
        std::optional<Outcome> ending;
        for (const Keypress& k : keysOf(bytes, static_cast<size_t>(n))) {
          if (k.key == Key::Left || k.key == Key::Right || k.key == Key::Up || k.key == Key::Down) {
            const int64_t ms = static_cast<int64_t>(
                k.key == Key::Left || k.key == Key::Right ? kShortSeekMs : kLongSeekMs);
            const bool back = k.key == Key::Left || k.key == Key::Down;
            if (!seekBy(back ? -ms : ms)) ending = Outcome::Next;
          } else if (k.c == 'q' || k.c == 'Q') {
            ending = Outcome::Quit;
          } else if (k.c == ' ') {
            if (paused) {
              paused = false;
              playing.emplace(command("play", (range->whole ? "" : to.substr(1)) + " wait"));
            } else if (playing) {
              // A pause ends the waiting play; the next space starts one
              // again from where it held.
              playing->endWith(command("pause"));
              playing.reset();
              paused = true;
            }
          } else if (k.c == '9' || k.c == '/') {
            setVolume(volume_ > kVolumeStep ? volume_ - kVolumeStep : 0);
          } else if (k.c == '0' || k.c == '*') {
            setVolume(std::min<uint32_t>(volume_ + kVolumeStep, 100));
          } else if (k.c == 'm' || k.c == 'M') {
            muted_ = !muted_;
            send(command("set", std::string("audio all ") + (muted_ ? "off" : "on") + " wait"));
          } else if (k.c == '<' || k.c == '>') {
            ending = skip(k.c == '>');
          } else if (k.c == 'h' || k.c == '?') {
            progress_->above(kKeys);
          }
          if (ending) break;
        }
        if (ending) {
          outcome = *ending;
          break;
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
  uint32_t volume_;
  bool volumeSet_;
  bool muted_ = false;
  std::string label_;
  std::optional<uint64_t> tracks_;
  std::map<uint32_t, std::string> titles_;
  std::map<uint32_t, std::pair<uint64_t, uint64_t>> spans_;
};

bool knownVideoOutput(std::string_view output) {
  return output == "window" || output == "none" ||
         (output.rfind("file:", 0) == 0 && output.size() > 5);
}

}  // namespace

int runPlay(int argc, char** argv) {
  static const option options[] = {
      {"output", required_argument, nullptr, 'o'}, {"video", required_argument, nullptr, 'V'},
      {"volume", required_argument, nullptr, 'v'}, {"track", required_argument, nullptr, 't'},
      {"from", required_argument, nullptr, 'f'},   {"to", required_argument, nullptr, 'T'},
      {"help", no_argument, nullptr, 'h'},         {nullptr, 0, nullptr, 0}};
  Request request;
  const char* output = nullptr;
  const char* video = nullptr;
  std::optional<uint32_t> volume;
  int opt;
  while ((opt = ::getopt_long(argc, argv, ":o:V:h", options, nullptr)) != -1) {
    switch (opt) {
      case 'o':
        output = optarg;
        if (*output == '\0') return usageError("-o needs an output name");
        break;
      case 'V':
        video = optarg;
        if (!knownVideoOutput(video)) {
          return usageError(std::string("not a video output (window, none or file:PATH): ") +
                            optarg);
        }
        break;
      case 'v': {
        const std::string_view text = optarg;
        volume = text == "0" ? std::optional<uint32_t>(0) : parseCount(text);
        if (!volume || *volume > 100) {
          return usageError(std::string("not a volume from 0 to 100: ") + optarg);
        }
        break;
      }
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
        std::fputs(kPlayUsage, stdout);
        std::fputs(kKeys, stdout);
        std::fputs("\n", stdout);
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
  if (video != nullptr) ::setenv("MMPM2_VIDEO", video, 1);

  int status = kOk;
  std::vector<std::string> named(argv + optind, argv + argc);
  const std::vector<PlaylistEntry> entries = expandPlaylists(named, status);
  if (!::isatty(STDIN_FILENO) && !::isatty(STDERR_FILENO)) {
    // Nothing to show and no keys: each play waits in this thread, and a
    // signal ends the process as it would any other.
    Player player(nullptr, nullptr, nullptr, volume);
    for (const PlaylistEntry& e : entries) {
      if (player.play(e.path, request, {}) == Outcome::Failed) status = kFailed;
    }
    return status;
  }
  CaughtSignals signals;
  RawKeys keys;
  ProgressLine progress(::isatty(STDERR_FILENO) != 0);
  Player player(&signals, &keys, &progress, volume);
  for (size_t i = 0; i < entries.size();) {
    const std::string entry = entries.size() > 1 ? " (" + std::to_string(i + 1) + "/" +
                                                       std::to_string(entries.size()) + ")"
                                                 : std::string();
    const Outcome outcome = player.play(entries[i].path, request, entry);
    if (outcome == Outcome::Failed) status = kFailed;
    if (outcome == Outcome::Quit) break;
    if (outcome == Outcome::Signalled) return 128 + signals.ending();
    // A signal that came while no play was waiting.
    while (const int signal = signals.take()) {
      if (signal != SIGTSTP) return 128 + signal;
    }
    if (outcome == Outcome::Previous) {
      i = i > 0 ? i - 1 : 0;
    } else {
      ++i;
    }
  }
  return status;
}

}  // namespace mdmctl
