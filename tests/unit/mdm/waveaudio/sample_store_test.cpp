// The store of a recording's samples against a plain vector that does each
// edit the obvious way: after every step both hold the same samples.
#include "sample_store.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <numeric>
#include <vector>

#include "process.hpp"

namespace mdm {
namespace {

struct Step {
  enum { Put, Insert, Erase } kind;
  uint64_t at;
  uint64_t count;  // samples put, or the end of what is erased
};

std::vector<int16_t> fresh(uint64_t count) {
  static int16_t next = 1;
  std::vector<int16_t> samples(count);
  for (int16_t& s : samples) s = next++;
  return samples;
}

std::vector<int16_t> all(const SampleStore& store) {
  std::vector<int16_t> out(store.size());
  std::string reason;
  EXPECT_TRUE(store.read(0, out, reason)) << reason;
  return out;
}

TEST(SampleStore, EveryEditHoldsWhatAVectorHolds) {
  support::TempDir dir;
  std::string reason;
  const std::unique_ptr<SampleStore> store = SampleStore::create(dir.path().string(), reason);
  ASSERT_TRUE(store) << reason;
  std::vector<int16_t> model;
  const Step steps[] = {
      {Step::Put, 0, 1000},       // a recording
      {Step::Insert, 0, 100},     // at the start
      {Step::Insert, 100, 50},    // right after, as the next block of a recording
      {Step::Insert, 600, 7},     // in the middle of a piece
      {Step::Put, 90, 80},        // over three pieces
      {Step::Put, 1100, 200},     // over the end and past it
      {Step::Erase, 95, 160},     // across pieces
      {Step::Erase, 1200, 5000},  // the end, given back
      {Step::Insert, 5000, 30},   // past the end: at the end
      {Step::Put, 5000, 30},     {Step::Erase, 0, 1},      {Step::Erase, 10, 10},  // nothing
      {Step::Insert, 1, 1},      {Step::Erase, 0, 100000},                         // all
      {Step::Insert, 0, 64},
  };
  for (const Step& step : steps) {
    const uint64_t size = model.size();
    if (step.kind == Step::Erase) {
      ASSERT_TRUE(store->erase(step.at, step.count, reason)) << reason;
      const uint64_t to = std::min(step.count, size);
      if (step.at < to)
        model.erase(model.begin() + static_cast<ptrdiff_t>(step.at),
                    model.begin() + static_cast<ptrdiff_t>(to));
    } else {
      const std::vector<int16_t> samples = fresh(step.count);
      ASSERT_TRUE(store->put(step.at, samples, step.kind == Step::Insert, reason)) << reason;
      const auto at = static_cast<ptrdiff_t>(std::min(step.at, size));
      if (step.kind == Step::Insert) {
        model.insert(model.begin() + at, samples.begin(), samples.end());
      } else {
        model.resize(std::max<uint64_t>(size, static_cast<uint64_t>(at) + samples.size()));
        std::copy(samples.begin(), samples.end(), model.begin() + at);
      }
    }
    ASSERT_EQ(store->size(), model.size()) << step.at;
    ASSERT_EQ(all(*store), model) << step.at;
  }
  // Past the end reads as silence.
  std::vector<int16_t> tail(8, 1);
  ASSERT_TRUE(store->read(60, tail, reason));
  EXPECT_EQ(tail, (std::vector<int16_t>{model[60], model[61], model[62], model[63], 0, 0, 0, 0}));
}

// A full disk fails the edit and leaves what the store held, however the
// edit would have placed its samples.
TEST(SampleStore, AnEditTheDiskCannotHoldChangesNothing) {
  support::TempDir dir;
  std::string reason;
  const std::unique_ptr<SampleStore> store = SampleStore::create(dir.path().string(), reason);
  ASSERT_TRUE(store) << reason;
  ASSERT_TRUE(store->put(0, fresh(1000), false, reason));
  const std::vector<int16_t> held = all(*store);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small{2100, old.rlim_max};  // room for 50 more samples
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const struct {
    bool insert;
    uint64_t at;
    bool fits;
  } cases[] = {
      {true, 0, false},    {true, 500, false},
      {true, 1000, false}, {false, 990, false},  // 10 over what is there, 90 past it
      {false, 500, true},                        // over what is there: no room needed
  };
  for (const auto& c : cases) {
    reason.clear();
    EXPECT_EQ(store->put(c.at, fresh(100), c.insert, reason), c.fits) << c.at;
    if (!c.fits) {
      EXPECT_EQ(reason, "File too large") << c.at;
      EXPECT_EQ(all(*store), held) << c.at;
    }
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
}

}  // namespace
}  // namespace mdm
