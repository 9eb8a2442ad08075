/*
 * Carries volume items from a parsed command into a Volume, and a Volume's levels back into a
 * reply. Setting goes through level(), which refuses a percentage over 100, and handles general
 * items before those for one channel, so the specific one wins when a command holds both.
 */
#include "volume_commands.h"

namespace mdm {

bool hasVolumeItems(const ParsedCommand& command) {
  return command.has(Item::AudioVolume) || command.has(Item::AudioAll) ||
         command.has(Item::AudioLeft) || command.has(Item::AudioRight) ||
         command.has(Item::LeftVolume) || command.has(Item::RightVolume);
}

namespace {

// `percent` is overwritten even when the level is refused, so callers use it after Err::Ok only.
Err level(const ParsedCommand& command, Item item, uint32_t& percent, std::string& detail) {
  percent = command.value(item).number;
  if (percent <= 100) return Err::Ok;
  detail = "audio volume " + std::to_string(percent) + " is more than 100.";
  return Err::OutOfRange;
}

}  // namespace

// Item::Volume is the word in a query, while hasVolumeItems looks for Item::AudioVolume; the on
// and off items don't count as asking.
bool asksVolume(const ParsedCommand& command) {
  return command.has(Item::Volume) || command.has(Item::LeftVolume) ||
         command.has(Item::RightVolume);
}

Err setVolumeItems(const ParsedCommand& command, Volume& volume, std::string& detail) {
  // Work goes into a copy, because a later item can still fail: a good left level followed by a
  // right level of 150 must change neither.
  Volume next = volume;
  uint32_t percent = 0;
  if (command.has(Item::AudioVolume)) {
    if (Err e = level(command, Item::AudioVolume, percent, detail); e != Err::Ok) return e;
    // Neither or both of left and right: both channels.
    const bool left = command.has(Item::Left), right = command.has(Item::Right);
    // For "volume 40 right", left is false and right is true, so leftLevel stays and rightLevel
    // becomes 40.
    if (left || !right) next.leftLevel = percent;
    if (right || !left) next.rightLevel = percent;
  }
  if (command.has(Item::LeftVolume)) {
    if (Err e = level(command, Item::LeftVolume, percent, detail); e != Err::Ok) return e;
    next.leftLevel = percent;
  }
  if (command.has(Item::RightVolume)) {
    if (Err e = level(command, Item::RightVolume, percent, detail); e != Err::Ok) return e;
    next.rightLevel = percent;
  }
  if (command.has(Item::AudioAll))
    next.left = next.right = command.value(Item::AudioAll).number != 0;
  // Read after AudioAll, so all off together with left on leaves just the left channel sounding.
  if (command.has(Item::AudioLeft)) next.left = command.value(Item::AudioLeft).number != 0;
  if (command.has(Item::AudioRight)) next.right = command.value(Item::AudioRight).number != 0;
  volume = next;
  return Err::Ok;
}

// Reports the stored levels alone: a channel switched off still answers with its level, and master
// and gain don't enter into it.
Err answerVolume(const ParsedCommand& command, const Volume& volume, Reply& reply) {
  const bool left = command.has(Item::Left) || command.has(Item::LeftVolume);
  const bool right = command.has(Item::Right) || command.has(Item::RightVolume);
  bool fits = true;
  if (left && !right) {
    fits = reply.appendUnsigned(volume.leftLevel);
  } else if (right && !left) {
    fits = reply.appendUnsigned(volume.rightLevel);
  } else {
    fits = reply.appendUnsigned(volume.leftLevel) && reply.append(":") &&
           reply.appendUnsigned(volume.rightLevel);
  }
  return fits ? Err::Ok : Err::ParameterOverflow;
}

}  // namespace mdm
