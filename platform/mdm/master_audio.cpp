// masteraudio: the process's master volume, speakers and headphones, the
// values mciQuerySysValue reports.
#include "language/detail_text.h"
#include "manager.h"

namespace mdm {

uint32_t Manager::masterLevel() {
  // Read only once masteraudio or an open has read the configuration: an
  // open that names its own element needs none.
  if (!config_ || config_->error != Err::Ok) return 100;
  const SysValues& sys = config_->config.sys;
  return sys.speakers == 0 ? 0 : static_cast<uint32_t>(sys.masterVolume);
}

Err Manager::masteraudio(const Tokens& tokens, Reply& reply, Call& call) {
  ParsedCommand parsed;
  const CommandDef& def = *findCommand("masteraudio");
  if (Err e = parseItems(tokens, 1, def, nullptr, parsed, {}, detail_); e != Err::Ok) return e;
  const ConfigResult& c = config();
  if (c.error != Err::Ok) {
    detail_ = c.detail;
    return c.error;
  }
  SysValues& sys = config_->config.sys;
  if (parsed.has(Item::QueryVolume)) {
    if (!reply.appendUnsigned(static_cast<uint32_t>(sys.masterVolume)))
      return Err::ParameterOverflow;
  } else if (parsed.has(Item::Headphones)) {
    sys.headphones = static_cast<int32_t>(parsed.value(Item::Headphones).number);
  } else {
    if (parsed.has(Item::MasterVolume)) {
      const uint32_t percent = parsed.value(Item::MasterVolume).number;
      if (percent > 100) {
        detail_ = "masteraudio volume " + std::to_string(percent) + " is more than 100.";
        return Err::OutOfRange;
      }
      sys.masterVolume = static_cast<int32_t>(percent);
    } else {
      sys.speakers = static_cast<int32_t>(parsed.value(Item::Speakers).number);
    }
    const uint32_t level = masterLevel();
    for (const auto& d : registry_.devices()) d.device->setMasterVolume(level);
  }
  if (parsed.has(Item::Notify)) call.notices.push_back(noticeOf(call, 0, "masteraudio", def.name));
  return Err::Ok;
}

}  // namespace mdm
