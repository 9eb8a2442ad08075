// A command the manager itself sends a device (a status it needs, a setting
// it replays), run on the device alone: no name to resolve, no notices, and
// the device's texts dropped.
#pragma once

#include <string_view>

#include "language/reply.h"
#include "registry.h"

namespace mdm {

// Runs `text` ("status 1 mode"; its second word is not read) on `device`,
// with the items of its type; false when it does not parse or the device
// refuses it.
bool runQuietly(const OpenDevice& device, std::string_view text, Reply& reply);

}  // namespace mdm
