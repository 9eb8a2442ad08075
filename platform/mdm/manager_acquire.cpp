// acquire and release: among the process's devices that share one file or
// drive, one may hold it for exclusive use; the others' commands fail, or,
// with queue, an acquire waits for the release.
#include "language/detail_text.h"
#include "manager.h"

namespace mdm {
namespace {

bool sameResource(const OpenDevice& a, const OpenDevice& b) {
  return a.id != b.id && a.type == b.type && a.identity == b.identity && !a.identity.fresh;
}

}  // namespace

Err Manager::heldElsewhere(const OpenDevice& device) {
  for (const auto& [holder, thread] : exclusive_) {
    const OpenDevice* other = registry_.find(holder);
    if (other == nullptr || !sameResource(device, *other)) continue;
    detail_ = DetailText()
                  .text("\"")
                  .name(other->name)
                  .text("\" holds the device for exclusive use until it is released.")
                  .str();
    return Err::DeviceInUse;
  }
  return Err::Ok;
}

Err Manager::acquire(const ParsedCommand& parsed, const OpenDevice& device, Call& call) {
  if (Err e = heldElsewhere(device); e != Err::Ok) {
    if (!parsed.has(Item::Queue)) return e;
    // A release can only come from another thread: the holder's own would
    // wait for itself.
    for (const auto& [holder, thread] : exclusive_) {
      const OpenDevice* other = registry_.find(holder);
      if (other != nullptr && sameResource(device, *other) &&
          thread == std::this_thread::get_id()) {
        detail_ = DetailText()
                      .text("\"")
                      .name(other->name)
                      .text(
                          "\" holds the device, acquired by this same thread: a queue would "
                          "wait for ever.")
                      .str();
        return e;
      }
    }
    detail_.clear();
    call.queued = true;
    return Err::Ok;
  }
  release(device.id);
  if (parsed.has(Item::Exclusive)) exclusive_.emplace_back(device.id, std::this_thread::get_id());
  if (parsed.has(Item::Notify))
    call.notices.push_back(noticeOf(call, device.id, device.name, "acquire"));
  return Err::Ok;
}

void Manager::release(uint16_t id) {
  if (std::erase_if(exclusive_, [id](const auto& hold) { return hold.first == id; }) > 0) {
    released_.notify_all();
  }
}

}  // namespace mdm
