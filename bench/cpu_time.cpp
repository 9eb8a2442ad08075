// Runs commands in turn, RUNS times each after two unmeasured rounds, their
// output discarded, and prints each one's median CPU time (user + system) in
// microseconds, one line per command. Interleaved, so that a change in the
// machine's load falls on every command alike.
//   cpu_time RUNS 'COMMAND ARG...' ...      (words split at spaces)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The CPU time of one run in microseconds, or -1 when it fails.
long runOnce(const std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (const auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0) _exit(127);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (child < 0 || wait4(child, &status, 0, &usage) < 0) return -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  auto micros = [](const timeval& t) { return t.tv_sec * 1'000'000L + t.tv_usec; };
  return micros(usage.ru_utime) + micros(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: cpu_time RUNS 'COMMAND ARG...' ...\n");
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  std::vector<std::vector<std::string>> commands;
  for (int i = 2; i < argc; ++i) {
    std::istringstream in(argv[i]);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    commands.push_back(words);
  }
  std::vector<std::vector<long>> times(commands.size());
  for (int round = -2; round < runs; ++round) {
    for (size_t c = 0; c < commands.size(); ++c) {
      const long t = runOnce(commands[c]);
      if (t < 0) {
        std::fprintf(stderr, "cpu_time: %s failed\n", argv[c + 2]);
        return 1;
      }
      if (round >= 0) times[c].push_back(t);
    }
  }
  for (auto& t : times) {
    std::sort(t.begin(), t.end());
    std::printf("%ld\n", t[t.size() / 2]);
  }
  return 0;
}
