// What a recording costs to store where it goes: `seconds` of CD sound put
// in 1024-frame blocks, as the recorder puts them, at the end of a store
// that holds `minutes` of sound already, and at its start. Prints the two
// times in microseconds, medians of a few rounds: "append insert".
//
//   record_insert MINUTES SECONDS [FOLDER]     FOLDER defaults to /tmp
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sample_store.h"

namespace {

constexpr uint64_t kRate = 44100;
constexpr uint64_t kChannels = 2;
constexpr uint64_t kBlock = 1024 * kChannels;  // samples

std::unique_ptr<mdm::SampleStore> filled(const std::string& folder, uint64_t samples) {
  std::string reason;
  auto store = mdm::SampleStore::create(folder, reason);
  if (!store) return nullptr;
  std::vector<int16_t> second(kRate * kChannels, 1);
  for (uint64_t done = 0; done < samples; done += second.size()) {
    const auto n = static_cast<size_t>(std::min<uint64_t>(second.size(), samples - done));
    if (!store->put(done, std::span(second.data(), n), false, reason)) return nullptr;
  }
  return store;
}

// Microseconds to put `samples` block by block from `at` on.
long long record(mdm::SampleStore& store, uint64_t at, uint64_t samples, bool insert) {
  std::vector<int16_t> block(kBlock, 2);
  std::string reason;
  const auto start = std::chrono::steady_clock::now();
  for (uint64_t done = 0; done < samples; done += kBlock) {
    const auto n = static_cast<size_t>(std::min<uint64_t>(kBlock, samples - done));
    if (!store.put(at + done, std::span(block.data(), n), insert, reason)) {
      std::fprintf(stderr, "record_insert: %s\n", reason.c_str());
      std::exit(1);
    }
  }
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: record_insert MINUTES SECONDS [FOLDER]\n");
    return 2;
  }
  const uint64_t held = std::strtoull(argv[1], nullptr, 10) * 60 * kRate * kChannels;
  const uint64_t added = std::strtoull(argv[2], nullptr, 10) * kRate * kChannels;
  const std::string folder = argc > 3 ? argv[3] : "/tmp";
  auto appended = filled(folder, held);
  auto inserted = filled(folder, held);
  if (!appended || !inserted) {
    std::fprintf(stderr, "record_insert: cannot fill a store in %s\n", folder.c_str());
    return 1;
  }
  // Interleaved rounds, the medians: what the machine's load does to one
  // round it does to the other.
  constexpr int kRounds = 5;
  std::vector<long long> append;
  std::vector<long long> insert;
  for (int round = 0; round < kRounds; ++round) {
    append.push_back(record(*appended, appended->size(), added, true));
    insert.push_back(record(*inserted, 0, added, true));
  }
  std::sort(append.begin(), append.end());
  std::sort(insert.begin(), insert.end());
  std::printf("%lld %lld\n", append[kRounds / 2], insert[kRounds / 2]);
  return 0;
}
