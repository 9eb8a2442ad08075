// mdmctl on a terminal (a pty): the progress line, the keys, the signals and
// the terminal going away, each leaving the terminal's mode as it was; the
// shell's completion and history. Every wait for output has a deadline.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "process.hpp"

namespace {

namespace fs = std::filesystem;
constexpr auto kDeadline = std::chrono::seconds(20);

std::string silentWav(uint32_t seconds) {
  const uint32_t bytes = seconds * 44100 * 4;
  auto u32 = [](uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
  };
  return "RIFF" + u32(36 + bytes) + "WAVEfmt " + u32(16) + std::string("\1\0\2\0", 4) + u32(44100) +
         u32(44100 * 4) + std::string("\4\0\20\0", 4) + "data" + u32(bytes) +
         std::string(bytes, '\0');
}

// mdmctl with a pty for its standard streams and controlling terminal.
class OnTerminal {
 public:
  OnTerminal(const fs::path& dir, const std::vector<std::string>& args) {
    std::vector<std::string> argv{support::programPath("mdmctl")};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (auto& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    const std::string ini = (dir / "empty.ini").string();
    const std::string state = (dir / "state").string();
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 200;
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      if (::chdir(dir.c_str()) != 0) ::_exit(127);
      ::setenv("MMPM2_INI", ini.c_str(), 1);
      ::setenv("XDG_STATE_HOME", state.c_str(), 1);
      ::setenv("TERM", "dumb", 1);
      ::execv(pointers[0], pointers.data());
      ::_exit(127);
    }
  }
  ~OnTerminal() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }

  // Reads until `text` has been seen after `from`; false at the deadline or
  // the end.
  bool waitFor(const std::string& text, size_t from = 0) {
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (seen_.find(text, from) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !readSome(static_cast<int>(left.count()))) return false;
    }
    return true;
  }
  void type(const std::string& keys) {
    ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  tcflag_t localModes() const {
    termios mode{};
    ::tcgetattr(master_, &mode);
    return mode.c_lflag;
  }
  void hangUp() {
    ::close(master_);
    master_ = -1;
  }
  // Keys typed before the program reads them raw could be flushed by it.
  bool waitForRawMode() {
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while ((localModes() & ICANON) != 0) {
      if (std::chrono::steady_clock::now() > end) return false;
      readSome(10);
    }
    return true;
  }
  // Reads to the end and gives the exit status (128 + a signal that ended
  // it); -1 for a program still running at the deadline, which is killed.
  int finish() {
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) return -1;
      if (master_ < 0 || !readSome(10)) {
        // Nothing to read: wait a little on a descriptor that never becomes ready.
        ::poll(nullptr, 0, 10);
      }
    }
    while (master_ >= 0 && readSome(0)) {
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  const std::string& seen() const { return seen_; }
  pid_t pid() const { return pid_; }

 private:
  bool readSome(int timeoutMs) {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;  // EIO once the child's side has closed
    seen_.append(buffer, static_cast<size_t>(n));
    return true;
  }
  pid_t pid_ = -1;
  int master_ = -1;
  std::string seen_;
};

constexpr tcflag_t kCooked = ICANON | ECHO;

class Terminal : public ::testing::Test {
 protected:
  void SetUp() override {
    support::writeFile(dir_.path() / "empty.ini", "");
    support::writeFile(dir_.path() / "one.wav", silentWav(1));
    support::writeFile(dir_.path() / "long.wav", silentWav(60));
  }
  support::TempDir dir_;
};

TEST_F(Terminal, ProgressLineMovesInPlaceAndEndsWithANewLine) {
  OnTerminal t(dir_.path(), {"play", "-o", "none", "one.wav"});
  EXPECT_EQ(t.finish(), 0);
  EXPECT_EQ(
      support::visible(t.seen()),
      support::visible("\r0:00 / 0:01 (0%)  one.wav\x1b[K\r0:01 / 0:01 (100%)  one.wav\x1b[K\r\n"));
}

// Counted from the start of the disc or track, as --from is; a title's
// escape sequences shown, not sent.
TEST_F(Terminal, ProgressLineOfADiscCountsFromItsStartAndShowsTitlesHarmless) {
  support::writeFile(dir_.path() / "three.wav", silentWav(3));
  support::writeFile(dir_.path() / "three.cue",
                     "FILE \"three.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"\x1b]0;x\x07\"\n"
                     "    INDEX 01 00:00:00\n");
  {
    OnTerminal t(dir_.path(), {"play", "-o", "none", "--from", "1", "--to", "2", "three.cue"});
    EXPECT_EQ(t.finish(), 0);
    EXPECT_EQ(support::visible(t.seen()),
              support::visible(
                  "\r0:01 / 0:03 (33%)  three.cue\x1b[K\r0:02 / 0:03 (66%)  three.cue\x1b[K\r\n"));
  }
  OnTerminal t(dir_.path(), {"play", "-o", "none", "--track", "1", "--from", "2", "three.cue"});
  EXPECT_EQ(t.finish(), 0);
  EXPECT_EQ(support::visible(t.seen()),
            support::visible("\r0:02 / 0:03 (66%)  track 1: ^[]0;x^G  three.cue\x1b[K"
                             "\r0:03 / 0:03 (100%)  track 1: ^[]0;x^G  three.cue\x1b[K\r\n"));
}

// A disc played whole shows the track in play, from its own start; < and >
// move between its tracks, past the last to the next file.
TEST_F(Terminal, ADiscPlayedWholeShowsAndMovesByTrack) {
  support::writeFile(dir_.path() / "album.cue",
                     "FILE \"long.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                     "  TRACK 02 AUDIO\n    INDEX 01 00:20:00\n  TRACK 03 AUDIO\n"
                     "    TITLE \"Last\"\n    INDEX 01 00:40:00\n");
  OnTerminal t(dir_.path(), {"play", "-o", "none", "album.cue", "one.wav"});
  ASSERT_TRUE(t.waitFor("\r0:00 / 0:20 (0%)  track 1  album.cue (1/2)\x1b[K") &&
              t.waitForRawMode());
  for (const auto& [keys, shows] : std::vector<std::pair<std::string, std::string>>{
           {">", "\r0:00 / 0:20 (0%)  track 2  album.cue (1/2)\x1b[K"},
           {"\x1b[C", "\r0:05 / 0:20 (25%)  track 2  album.cue (1/2)\x1b[K"},
           {">", "\r0:00 / 0:20 (0%)  track 3: Last  album.cue (1/2)\x1b[K"},
           {"<", "\r0:00 / 0:20 (0%)  track 2  album.cue (1/2)\x1b[K"},
           {"<<", "\r0:00 / 0:20 (0%)  track 1  album.cue (1/2)\x1b[K"},
           {">>>", "\r\n\r0:00 / 0:01 (0%)  one.wav (2/2)\x1b[K"},
       }) {
    SCOPED_TRACE(support::visible(keys));
    const size_t from = t.seen().size();
    t.type(keys);
    ASSERT_TRUE(t.waitFor(shows, from)) << support::visible(t.seen().substr(from));
  }
  EXPECT_EQ(t.finish(), 0);
}

TEST_F(Terminal, KeysPauseAndQuit) {
  OnTerminal t(dir_.path(), {"play", "-o", "none", "long.wav", "one.wav"});
  ASSERT_TRUE(t.waitFor("long.wav (1/2)\x1b[K"));
  EXPECT_EQ(t.localModes() & kCooked, 0u) << "keys are read raw while playing";
  t.type(" ");
  ASSERT_TRUE(t.waitFor(" (paused)  long.wav (1/2)\x1b[K"));
  t.type(" ");
  const size_t resumed = t.seen().size();
  ASSERT_TRUE(t.waitFor(" / 1:00 (", resumed));
  ASSERT_TRUE(t.waitFor("%)  long.wav (1/2)\x1b[K", resumed));
  // q ends the whole run, not just this file.
  t.type("q");
  EXPECT_EQ(t.finish(), 0);
  EXPECT_EQ(t.seen().find("one.wav"), std::string::npos);
  EXPECT_EQ(t.seen().substr(t.seen().size() - 2), "\r\n");
  EXPECT_EQ(t.localModes() & kCooked, kCooked);
}

// mpv's keys, each waited for in the line it changes.
TEST_F(Terminal, KeysSeekSetTheVolumeMuteAndMoveBetweenEntries) {
  OnTerminal t(dir_.path(), {"play", "-o", "none", "long.wav", "long.wav"});
  ASSERT_TRUE(t.waitFor("long.wav (1/2)\x1b[K") && t.waitForRawMode());
  struct Step {
    std::string keys, shows;
  };
  for (const Step& step : std::vector<Step>{
           {"\x1b[C", "\r0:05 / 1:00 (8%)  long.wav (1/2)\x1b[K"},
           {"\x1b[D", "\r0:00 / 1:00 (0%)  long.wav (1/2)\x1b[K"},
           {"\x1b[A", "\r\n\r0:00 / 1:00 (0%)  long.wav (2/2)\x1b[K"},  // past the end: the next
           {"9", "(volume 95%)  long.wav (2/2)\x1b[K"},
           {"m", "(muted)  long.wav (2/2)\x1b[K"},
           {" ", "(paused) (muted)  long.wav (2/2)\x1b[K"},
           {"<", "(0%) (muted)  long.wav (1/2)\x1b[K"},
           {"mh",
            "\r\x1b[Kkeys: space pause, Left/Right seek 5 s, Down/Up 60 s, 9/0 volume, m "
            "mute,\r\n      </> previous/next track or entry, q quit, h or ? these keys\r\n"},
           {"0", "(0%)  long.wav (1/2)\x1b[K"},
           {">", "(0%)  long.wav (2/2)\x1b[K"},
       }) {
    SCOPED_TRACE(support::visible(step.keys));
    const size_t from = t.seen().size();
    t.type(step.keys);
    ASSERT_TRUE(t.waitFor(step.shows, from)) << support::visible(t.seen().substr(from));
  }
  t.type(">");
  EXPECT_EQ(t.finish(), 0);
  EXPECT_EQ(t.localModes() & kCooked, kCooked);
}

TEST_F(Terminal, SignalsStopThePlayAndRestoreTheTerminal) {
  struct Case {
    std::string name;
    int signal;  // sent to the process; 0: Ctrl-C typed
    int status;
  };
  for (const Case& c :
       std::vector<Case>{{"Ctrl-C", 0, 130}, {"SIGTERM", SIGTERM, 143}, {"SIGHUP", SIGHUP, 129}}) {
    SCOPED_TRACE(c.name);
    OnTerminal t(dir_.path(), {"play", "-o", "none", "long.wav", "one.wav"});
    ASSERT_TRUE(t.waitFor("long.wav (1/2)\x1b[K"));
    ASSERT_EQ(t.localModes() & kCooked, 0u);
    if (c.signal == 0) {
      t.type("\x03");
    } else {
      ::kill(t.pid(), c.signal);
    }
    EXPECT_EQ(t.finish(), c.status);
    EXPECT_EQ(t.seen().find("one.wav"), std::string::npos);
    EXPECT_EQ(t.seen().substr(t.seen().size() - 2), "\r\n");
    EXPECT_EQ(t.localModes() & kCooked, kCooked);
  }
}

// Without a duration a recording goes on until Ctrl-C, which keeps it. The
// input reads a FIFO: two seconds of sound, then nothing until Ctrl-C (ALSA's
// file input would otherwise give sound as fast as it is read).
TEST_F(Terminal, RecordShowsItsTimeAndCtrlCKeepsWhatWasRecorded) {
  std::string input;
  for (uint32_t i = 0; i < 2 * 44100 * 2; ++i) {
    const auto v = static_cast<uint16_t>(i * 7919u + 13u);
    input += static_cast<char>(v & 0xFF);
    input += static_cast<char>(v >> 8);
  }
  const fs::path fifo = dir_.path() / "in.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int feed = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(feed, 0);
  ASSERT_GE(::fcntl(feed, F_SETPIPE_SZ, 1 << 20), static_cast<int>(input.size()));
  ASSERT_EQ(::write(feed, input.data(), input.size()), static_cast<ssize_t>(input.size()));
  const fs::path conf = dir_.path() / "alsa.conf";
  support::writeFile(conf,
                     "</usr/share/alsa/alsa.conf>\npcm.testin { type file slave.pcm null file "
                     "\"/dev/null\" infile \"" +
                         fifo.string() + "\" format raw }\n");
  ::setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
  OnTerminal t(dir_.path(), {"record", "-i", "testin", "take.wav"});
  ::unsetenv("ALSA_CONFIG_PATH");
  // The meter: the pattern's samples come near full scale.
  ASSERT_TRUE(t.waitFor("\rrecording 0:02  [###################"));
  t.type("\x03");
  ::close(feed);
  EXPECT_EQ(t.finish(), 0);
  // The terminal echoes the ^C.
  const std::string last = "]  take.wav\x1b[K^C\r\n";
  ASSERT_GE(t.seen().size(), last.size());
  EXPECT_EQ(support::visible(t.seen().substr(t.seen().size() - last.size())),
            support::visible(last));
  const std::string take = support::readFile(dir_.path() / "take.wav");
  ASSERT_GE(take.size(), 44 + input.size());
  EXPECT_EQ(take.substr(0, 4), "RIFF");
  EXPECT_TRUE(take.substr(44, input.size()) == input);
}

TEST_F(Terminal, ATerminalThatGoesAwayEndsThePlay) {
  OnTerminal t(dir_.path(), {"play", "-o", "none", "long.wav"});
  ASSERT_TRUE(t.waitFor("long.wav\x1b[K"));
  t.hangUp();
  EXPECT_EQ(t.finish(), 129);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    left.push_back(entry.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"empty.ini", "long.wav", "one.wav"}));
}

TEST_F(Terminal, ShellCompletesWordsAndAliasesAndKeepsItsHistory) {
  // Each line is typed at a prompt, once the shell reads keys raw.
  auto atPrompt = [](OnTerminal& t, size_t from) {
    return t.waitFor("mdm> ", from) && t.waitForRawMode();
  };
  {
    OnTerminal t(dir_.path(), {"shell"});
    ASSERT_TRUE(atPrompt(t, 0));
    t.type("open one.wav alias snd\n");
    ASSERT_TRUE(t.waitFor("1\r\n"));
    ASSERT_TRUE(atPrompt(t, t.seen().find("1\r\n")));
    // "sta" completes to status, "s" to the open alias, "mo" to mode.
    size_t asked = t.seen().size();
    t.type("sta\ts\tmo\t\n");
    ASSERT_TRUE(t.waitFor("stopped\r\n", asked));
    ASSERT_TRUE(atPrompt(t, t.seen().find("stopped\r\n", asked)));
    asked = t.seen().size();
    t.type("plya\n");
    ASSERT_TRUE(t.waitFor("mdmctl: \"plya\" is not a command; did you mean \"play\"?\r\n", asked));
    ASSERT_TRUE(atPrompt(t, t.seen().find("mdmctl: \"plya\"", asked)));
    t.type("quit\n");
    EXPECT_EQ(t.finish(), 0);
  }
  EXPECT_EQ(support::readFile(dir_.path() / "state/mmpm2/history"),
            "open one.wav alias snd\nstatus snd mode \nplya\n");
  EXPECT_EQ(fs::status(dir_.path() / "state/mmpm2").permissions() & fs::perms::all,
            fs::perms::owner_all);
  // The next run takes it up again: three lines up is the open.
  OnTerminal t(dir_.path(), {"shell"});
  ASSERT_TRUE(atPrompt(t, 0));
  t.type("\x1b[A\x1b[A\x1b[A\n");
  ASSERT_TRUE(t.waitFor("1\r\n"));
  ASSERT_TRUE(atPrompt(t, t.seen().find("1\r\n")));
  t.type("\x04");
  EXPECT_EQ(t.finish(), 0);
}

TEST_F(Terminal, ShellCtrlCClearsTheLineOrEndsTheWaitButNeverTheShell) {
  support::writeFile(dir_.path() / "empty.ini", "[audio]\noutput = none\n");
  OnTerminal t(dir_.path(), {"shell"});
  ASSERT_TRUE(t.waitFor("mdm> ") && t.waitForRawMode());
  t.type("stat");
  ASSERT_TRUE(t.waitFor("mdm> stat"));
  t.type("\x03");
  ASSERT_TRUE(t.waitFor("mdm> stat^C\r\nmdm> "));
  t.type("open long.wav alias s\n");
  ASSERT_TRUE(t.waitFor("1\r\nmdm> "));
  size_t from = t.seen().size();
  t.type("play s wait\n");
  ASSERT_TRUE(t.waitFor("play s wait\r\n", from));
  t.type("\x03");
  ASSERT_TRUE(t.waitFor("^C\r\nmdm> ", from));
  // The device is still open, stopped where Ctrl-C found it.
  from = t.seen().size();
  t.type("status s mode\n");
  ASSERT_TRUE(t.waitFor("stopped\r\nmdm> ", from));
  from = t.seen().size();
  t.type("help pause\n");
  ASSERT_TRUE(t.waitFor("pause DEVICE [wait] [notify]\r\nmdm> ", from));
  t.type("exit\n");
  EXPECT_EQ(t.finish(), 0);
}

TEST_F(Terminal, ShellCompletesFileNamesAndOnlyWhatTheDeviceTakes) {
  support::writeFile(dir_.path() / "my song.wav", silentWav(1));
  OnTerminal t(dir_.path(), {"shell"});
  ASSERT_TRUE(t.waitFor("mdm> ") && t.waitForRawMode());
  t.type("open on\t");
  ASSERT_TRUE(t.waitFor("mdm> open one.wav "));
  t.type("alias s\n");
  ASSERT_TRUE(t.waitFor("1\r\nmdm> "));
  // A name with a blank comes quoted, as the command language takes it,
  // and one whose quote was typed is closed.
  for (const auto& [typed, alias] : {std::pair{"open my\t", "q1"}, {"open \"my\t", "q2"}}) {
    SCOPED_TRACE(typed);
    size_t from = t.seen().size();
    t.type(typed);
    ASSERT_TRUE(t.waitFor("song.wav\" ", from)) << support::visible(t.seen().substr(from));
    from = t.seen().size();
    t.type(std::string("alias ") + alias + " shareable\n");
    ASSERT_TRUE(t.waitFor("\r\nmdm> ", from));
    EXPECT_NE(t.seen().find(std::string("alias ") + alias + " shareable\r\n", from),
              std::string::npos);
    EXPECT_EQ(t.seen().find("mdmctl:", from), std::string::npos)
        << support::visible(t.seen().substr(from));
  }
  // waveaudio's time formats, not the core's nor a disc's.
  size_t from = t.seen().size();
  t.type("set s time format \t\t");
  ASSERT_TRUE(t.waitFor("bytes         milliseconds  mmtime        ms            samples", from));
  t.type("\x03");
  // Keys typed before the line editor takes the terminal back would be
  // echoed by the terminal itself.
  ASSERT_TRUE(t.waitFor("^C\r\nmdm> ", from) && t.waitForRawMode());
  // No track for waveaudio: nothing to complete.
  from = t.seen().size();
  t.type("status s tr\tx");
  // Ctrl-C flushes what the shell has not read yet: the x shows it has read the Tab.
  ASSERT_TRUE(t.waitFor("x", from));
  t.type("\x03");
  ASSERT_TRUE(t.waitFor("^C\r\nmdm> ", from));
  EXPECT_EQ(support::visible(t.seen().substr(from)), support::visible("status s trx^C\r\nmdm> "));
  // Ctrl-D leaves the terminal at the start of a line.
  t.type("\x04");
  EXPECT_EQ(t.finish(), 0);
  EXPECT_EQ(t.seen().substr(t.seen().size() - 2), "\r\n");
}

TEST_F(Terminal, ShellShowsANotificationAsItArrivesAboveTheLineBeingTyped) {
  support::writeFile(dir_.path() / "empty.ini", "[audio]\noutput = none\n");
  support::writeFile(dir_.path() / "three.wav", silentWav(3));
  OnTerminal t(dir_.path(), {"shell"});
  ASSERT_TRUE(t.waitFor("mdm> ") && t.waitForRawMode());
  t.type("open three.wav alias snd\n");
  ASSERT_TRUE(t.waitFor("1\r\n"));
  ASSERT_TRUE(t.waitFor("mdm> ", t.seen().find("1\r\n")));
  t.type("play snd notify\n");
  const size_t played = t.seen().size();
  ASSERT_TRUE(t.waitFor("mdm> ", played));
  // Half a command is typed when the sound has played out.
  t.type("stat");
  ASSERT_TRUE(t.waitFor("\r\x1b[Ksnd: play successful\r\nmdm> stat", played));
  t.type("us snd mode\n");
  ASSERT_TRUE(t.waitFor("stopped\r\n", played));
  t.type("quit\n");
  EXPECT_EQ(t.finish(), 0);
}

}  // namespace
