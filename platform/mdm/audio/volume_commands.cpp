/*
 * Carries the volume items of a parsed command to and from a Volume. setVolumeItems() changes the
 * levels and channel switches, and answerVolume() writes the levels into a reply; neither touches
 * the master volume.
 */
#include "volume_commands.h"

namespace mdm {

bool hasVolumeItems(const ParsedCommand& command) {
  return command.has(Item::AudioVolume) || command.has(Item::AudioAll) ||
         command.has(Item::AudioLeft) || command.has(Item::AudioRight);
}

Err setVolumeItems(const ParsedCommand& command, Volume& volume, std::string& detail) {
  // Changes are collected in a copy and stored at the end, so a refused level leaves `volume`
  // whole.
  Volume next = volume;
  if (command.has(Item::AudioVolume)) {
    const uint32_t percent = command.value(Item::AudioVolume).number;
    if (percent > 100) {
      detail = "audio volume " + std::to_string(percent) + " is more than 100.";
      return Err::OutOfRange;
    }
    // Neither or both of left and right: both channels.
    const bool left = command.has(Item::Left), right = command.has(Item::Right);
    // With left alone, only leftLevel changes, as `right` is false and `left` true in the next
    // test.
    if (left || !right) next.leftLevel = percent;
    if (right || !left) next.rightLevel = percent;
  }
  if (command.has(Item::AudioAll))
    next.left = next.right = command.value(Item::AudioAll).number != 0;
  // Read after AudioAll, so in a command with both, the item for a single channel wins.
  if (command.has(Item::AudioLeft)) next.left = command.value(Item::AudioLeft).number != 0;
  if (command.has(Item::AudioRight)) next.right = command.value(Item::AudioRight).number != 0;
  volume = next;
  return Err::Ok;
}

Err answerVolume(const ParsedCommand& command, const Volume& volume, Reply& reply) {
  const bool left = command.has(Item::Left), right = command.has(Item::Right);
  bool fits = true;
  if (left && !right) {
    fits = reply.appendUnsigned(volume.leftLevel);
  } else if (right && !left) {
    fits = reply.appendUnsigned(volume.rightLevel);
  } else if (volume.leftLevel == volume.rightLevel) {
    fits = reply.appendUnsigned(volume.leftLevel);
  } else {
    // Stops at the first part that does not fit, and the caller gets ParameterOverflow. Levels 30
    // and 70 read "30:70".
    fits = reply.appendUnsigned(volume.leftLevel) && reply.append(":") &&
           reply.appendUnsigned(volume.rightLevel);
  }
  return fits ? Err::Ok : Err::ParameterOverflow;
}

}  // namespace mdm
