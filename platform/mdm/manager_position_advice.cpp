// setpositionadvise and setcuepoint: a thread of the manager's watches the
// devices that have marks and tells the handler each mark a play passes.
#include <algorithm>

#include "language/detail_text.h"
#include "language/text.h"
#include "manager.h"
#include "quiet_command.h"
#include "thread_end.h"

namespace mdm {
namespace {

// How often the watcher looks: well under any mark a script asks for.
constexpr uint64_t kWatchMicros = 10'000;

}  // namespace

void Manager::positionMoved(const CommandDef& def, const OpenDevice& device, bool before,
                            std::vector<Notice>& out) {
  const auto it = advice_.find(device.id);
  if (it == advice_.end()) return;
  uint64_t position = 0;
  switch (def.verb) {
    case Verb::Stop:
    case Verb::Pause:
      // What the play passed up to where it stops is told.
      if (before && numericPosition(device, position)) it->second.observe(position, out);
      return;
    case Verb::Play:
    case Verb::Seek:
    case Verb::Cue:
    case Verb::Record:
    case Verb::Delete:
    case Verb::Set:
    case Verb::Load:
      // Moved, not played through: counted on from where it now stands.
      if (!before && numericPosition(device, position)) it->second.note(position);
      return;
    default:
      return;
  }
}

bool Manager::numericPosition(const OpenDevice& device, uint64_t& position) {
  Reply reply;
  if (!runQuietly(device, "status device position", reply)) return false;
  uint32_t number = 0;
  if (parseUnsigned(reply.view(), number) != NumberResult::Ok) return false;
  position = number;
  return true;
}

Err Manager::adviseOn(const ParsedCommand& parsed, const OpenDevice& device, Call& call) {
  const bool cue = parsed.command->verb == Verb::SetCuePoint;
  const Item valueItem = cue ? Item::CueAt : Item::Every;
  const std::string_view command = parsed.command->name;
  uint32_t value = 0;
  if (parsed.has(valueItem)) {
    const std::string_view text = parsed.value(valueItem).text;
    if (parseUnsigned(text, value) != NumberResult::Ok || (!cue && value == 0)) {
      detail_ = DetailText()
                    .text(std::string(command) + " needs a position above 0, not \"")
                    .name(text)
                    .text("\".")
                    .str();
      return Err::BadInteger;
    }
  } else if (parsed.has(Item::On) || (cue && parsed.has(Item::Off))) {
    detail_ = std::string(command) + (cue ? " needs at POSITION." : " on needs every N.");
    return Err::MissingParameter;
  }
  uint64_t position = 0;
  if (parsed.has(Item::On) && !numericPosition(device, position)) {
    detail_ = std::string(command) +
              " counts in a time format of one number: set the time format to milliseconds.";
    return Err::BadTimeFormat;
  }

  PositionAdvice& advice = advice_[device.id];
  const Notice to = noticeOf(call, device.id, device.name, command);
  if (!cue && parsed.has(Item::On)) advice.markTo = to;
  if (!cue) {
    advice.setEvery(parsed.has(Item::On) ? value : 0);
  } else if (parsed.has(Item::Off)) {
    advice.removeCue(value);
  } else if (!advice.addCue(value, to)) {
    detail_ = DetailText()
                  .text("\"")
                  .name(device.name)
                  .text("\" has " + std::to_string(PositionAdvice::kMaxCuePoints) +
                        " cue points, the most a device may have.")
                  .str();
    return Err::OutOfRange;
  }
  // Where the play stands now is where its marks count from.
  if (parsed.has(Item::On)) advice.observe(position, call.notices);
  if (advice.empty()) advice_.erase(device.id);
  if (parsed.has(Item::Notify))
    call.notices.push_back(noticeOf(call, device.id, device.name, command));
  if (advice_.empty() || watching_) return Err::Ok;
  // A watcher that ended is joined before the next one starts; it let go of
  // the lock as it ended.
  if (watcher_.joinable()) watcher_.join();
  watching_ = true;
  watcher_ = std::thread([this] { watchPositions(); });
  return Err::Ok;
}

void Manager::waited(const std::shared_ptr<Device>& device, std::vector<Notice>& out) {
  if (advice_.empty()) return;
  for (const auto& d : registry_.devices()) {
    const auto it = advice_.find(d.id);
    uint64_t position = 0;
    if (d.device == device && it != advice_.end() && numericPosition(d, position)) {
      it->second.observe(position, out);
    }
  }
}

void Manager::watchPositions() {
  std::unique_lock lock(mutex_);
  while (!stopWatching_ && !advice_.empty()) {
    std::vector<Notice> notices;
    for (auto it = advice_.begin(); it != advice_.end();) {
      const OpenDevice* device = registry_.find(it->first);
      if (device == nullptr) {
        it = advice_.erase(it);  // closed
        continue;
      }
      uint64_t position = 0;
      const bool waited =
          std::find(waitedOn_.begin(), waitedOn_.end(), device->device.get()) != waitedOn_.end();
      if (!waited && numericPosition(*device, position)) it->second.observe(position, notices);
      ++it;
    }
    lock.unlock();
    positionsTelling_ = true;
    notifications_.give(notices);
    positionsTelling_ = false;
    clock_.sleepMicros(kWatchMicros);
    lock.lock();
  }
  watching_ = false;
}

void Manager::stopWatchingPositions(bool join) {
  {
    std::lock_guard lock(mutex_);
    stopWatching_ = true;
  }
  // Let go at exit while in a handler. Not yet in one, it finds no handler.
  joinOrLetGo(watcher_, !join && positionsTelling_);
}

}  // namespace mdm
