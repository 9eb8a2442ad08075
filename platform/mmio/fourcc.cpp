#include "fourcc.hpp"

namespace libmmio {

FOURCC packFourcc(const char* text, uint32_t flags) {
  if (text == nullptr) return 0;
  FOURCC code = 0;
  bool ended = false;
  for (int i = 0; i < 4; ++i) {
    unsigned char c = ' ';
    if (!ended && text[i] != '\0')
      c = static_cast<unsigned char>(text[i]);
    else
      ended = true;
    // ASCII only: the code's bytes must not depend on the process's locale.
    if ((flags & MMIO_TOUPPER) != 0 && c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
    code |= static_cast<FOURCC>(c) << (8 * i);
  }
  return code;
}

std::string fourccBytes(FOURCC code) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>(code >> (8 * i));
  return bytes;
}

}  // namespace libmmio
