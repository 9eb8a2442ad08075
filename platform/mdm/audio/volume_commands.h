// The volume items every device type that sounds takes: "set DEVICE [audio]
// volume N [left|right]", the channel word before or after volume, "audio
// [all|left|right] on|off", and "status DEVICE [left|right] volume
// [left|right]".
#pragma once

#include <string>

#include "language/errors.h"
#include "language/parser.h"
#include "language/reply.h"
#include "volume.h"

namespace mdm {

bool hasVolumeItems(const ParsedCommand& command);
// A status of the volume, the channel word before or after it.
bool asksVolume(const ParsedCommand& command);

// Applies the command's volume items to `volume`; OutOfRange, with the text
// in `detail`, for a level past 100, and `volume` is left as it was.
Err setVolumeItems(const ParsedCommand& command, Volume& volume, std::string& detail);

// "N" for one channel's level; "LEFT:RIGHT" for both, equal or not, as
// scripts split the reply at its colon.
Err answerVolume(const ParsedCommand& command, const Volume& volume, Reply& reply);

}  // namespace mdm
