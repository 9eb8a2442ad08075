// Fixed-capacity text that a command builds its reply in, so that answering a
// query allocates nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mdm {

class Reply {
 public:
  static constexpr size_t kCapacity = 320;

  void clear() { size_ = 0; }
  std::string_view view() const { return {data_.data(), size_}; }

  // Returns false, and leaves the reply as it was, when the text would not fit.
  bool append(std::string_view s) {
    if (s.size() > kCapacity - size_) return false;
    for (char c : s) data_[size_++] = c;
    return true;
  }

  bool appendUnsigned(uint64_t v) {
    char digits[20];
    size_t n = 0;
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    if (n > kCapacity - size_) return false;
    while (n > 0) data_[size_++] = digits[--n];
    return true;
  }

  // At least two digits, zero-filled, as the fields of msf and tmsf times.
  bool appendTwoDigits(uint32_t v) {
    if (v < 10 && !append("0")) return false;
    return appendUnsigned(v);
  }

 private:
  std::array<char, kCapacity> data_{};
  size_t size_ = 0;
};

}  // namespace mdm
