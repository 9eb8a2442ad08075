// Command strings and error texts through libmdm, with buffers that grow
// until the answer fits.
#pragma once

#include <cstdint>
#include <string>

namespace mciapi {

// mciSendString's result; `reply` holds the whole reply on success and is
// empty otherwise.
uint32_t sendString(const std::string& command, uint32_t window, uint32_t user, std::string& reply);

// mciGetErrorString's result; `text` holds the text when it is 0.
uint32_t errorString(uint32_t code, std::string& text);

}  // namespace mciapi
