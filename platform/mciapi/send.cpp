#include "send.h"

#include <mediactl/mdm.h>

#include <array>
#include <cstring>
#include <vector>

namespace mciapi {
namespace {

// Room for what commands reply (a title, a path); a reply that does not fit
// is asked for again with more room, up to a limit that no reply of sense
// reaches. The first buffer is small because it is zeroed for every command.
constexpr uint32_t kFirstRoom = 512;
constexpr uint32_t kMostRoom = 1 << 21;
// Texts are cut to the buffer, never refused, so theirs is large at once.
constexpr uint32_t kTextRoom = 4096;

}  // namespace

uint32_t sendString(const std::string& command, uint32_t window, uint32_t user,
                    std::string& reply) {
  reply.clear();
  std::array<char, kFirstRoom> first{};
  uint32_t rc = mciSendString(command.c_str(), first.data(), first.size(), window, user);
  if (rc == 0) {
    reply.assign(first.data(), strnlen(first.data(), first.size()));
    return rc;
  }
  // A command that replies changes nothing, so it may be sent again.
  std::vector<char> more;
  for (uint32_t room = kFirstRoom * 16; rc == MCIERR_PARAM_OVERFLOW && room <= kMostRoom;
       room *= 16) {
    more.assign(room, '\0');
    rc = mciSendString(command.c_str(), more.data(), room, window, user);
  }
  if (rc == 0) reply.assign(more.data(), strnlen(more.data(), more.size()));
  return rc;
}

uint32_t errorString(uint32_t code, std::string& text) {
  text.clear();
  std::array<char, kTextRoom> buffer{};
  const uint32_t rc = mciGetErrorString(code, buffer.data(), buffer.size());
  if (rc == 0) text.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
  return rc;
}

}  // namespace mciapi
