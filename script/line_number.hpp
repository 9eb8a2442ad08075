// The running line number kept as decimal text, right-justified in a field of
// three blanks: counting up touches only the digits that change, so the echo
// of a line never converts a number.
#ifndef SCRIPT_LINE_NUMBER_HPP
#define SCRIPT_LINE_NUMBER_HPP

#include <cstddef>
#include <string_view>

class LineNumber {
 public:
  LineNumber() { text_[capacity - 1] = '0'; }

  void increment() {
    size_t at = capacity - 1;
    while (text_[at] == '9') text_[at--] = '0';
    text_[at] = text_[at] == ' ' ? '1' : static_cast<char>(text_[at] + 1);
    if (at < first_) first_ = at;
  }

  // The number, blank-filled on the left to three characters.
  std::string_view text() const {
    size_t start = first_ < capacity - 3 ? first_ : capacity - 3;
    return {text_ + start, capacity - start};
  }

 private:
  static constexpr size_t capacity = 24;  // room for every 64-bit count
  char text_[capacity] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                          ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  size_t first_ = capacity - 1;
};

#endif
