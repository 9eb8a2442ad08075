// The media time conversion and its printed forms, and the stream state that
// the track line relies on afterwards.
#include "media_time.hpp"

#include <gtest/gtest.h>

#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t second = 3000;
constexpr uint32_t minute = 60 * second;
constexpr uint32_t hour = 60 * minute;

uint32_t packed(uint32_t hours, uint32_t minutes, uint32_t seconds) {
  return hours | minutes << 8 | seconds << 16;
}

struct Row {
  uint32_t time;
  uint32_t packed;
  std::string printed;
};

std::vector<Row> rows() {
  std::vector<Row> table = {
      {0, 0, " 0.00"},
      {second - 51, 0, " 0.00"},
      {second - 50, packed(0, 0, 1), " 0.01"},
      {minute, packed(0, 1, 0), " 1.00"},
      {4 * minute + 33 * second, packed(0, 4, 33), " 4.33"},
      {12 * minute + 5 * second + 2999 - 50, packed(0, 12, 5), "12.05"},
      {12 * minute + 5 * second + 2999 - 49, packed(0, 12, 6), "12.06"},
      {hour - 51, packed(0, 59, 59), "59.59"},
      {hour - 50, packed(1, 0, 0), "0001.00.00"},
      {hour + 2 * minute + 7 * second, packed(1, 2, 7), "0001.02.07"},
      {100 * hour + 10 * second, packed(100, 0, 10), "0100.00.10"},
      {0xA4CB7FFFu - 50, packed(255, 59, 59), "0255.59.59"},
      {0xA4CB7FFFu - 49, 0, " 0.00"},
      {0xFFFFFFFFu - 50, 0, " 0.00"},
  };
  // The 50 largest values wrap to 0..49 when the allowance is added.
  for (uint32_t time = 0xFFFFFFFFu - 49; time != 0; ++time) table.push_back({time, 0, " 0.00"});
  return table;
}

// Captures what goes to std::cout; its format state stays std::cout's own.
class CapturedOutput {
 public:
  CapturedOutput() : saved_(std::cout.rdbuf(text_.rdbuf())) {}
  ~CapturedOutput() { std::cout.rdbuf(saved_); }
  std::string take() {
    std::string result = text_.str();
    text_.str("");
    return result;
  }

 private:
  std::ostringstream text_;
  std::streambuf* saved_;
};

TEST(MediaTime, ConvertsAndPrintsEachRow) {
  CapturedOutput output;
  for (const Row& row : rows()) {
    SCOPED_TRACE("time " + std::to_string(row.time));
    EXPECT_EQ(row.packed, packMediaTime(row.time));
    printMediaTime(row.time);
    EXPECT_EQ(row.printed, output.take());
  }
}

TEST(MediaTime, RightJustifiedUnderLeftJustification) {
  CapturedOutput output;
  const std::vector<Row> table = rows();
  for (const Row& row : table) {
    SCOPED_TRACE("time " + std::to_string(row.time));
    std::cout << std::left;
    printMediaTime(row.time);
    EXPECT_EQ(row.printed, output.take());
  }
  std::cout << std::right;
}

TEST(MediaTime, LeavesBlankFillAndNoWidthAfterEitherForm) {
  CapturedOutput output;
  const uint32_t times[] = {0, 4 * minute + 33 * second, hour, 0xA4CB7FFFu - 50};
  for (uint32_t time : times) {
    SCOPED_TRACE("time " + std::to_string(time));
    // State a caller might have left: it must not leak into the display or out of it.
    std::cout << std::setfill('*') << std::setw(9);
    printMediaTime(time);
    output.take();
    EXPECT_EQ(' ', std::cout.fill());
    EXPECT_EQ(0, std::cout.width());
    std::cout << std::setw(3) << 7 << '|';
    EXPECT_EQ("  7|", output.take());
  }
}

}  // namespace
