#include "empty_device.h"

#include "audio/volume_commands.h"
#include "language/detail_text.h"
#include "transport.h"

namespace mdm {

Err EmptyDevice::execute(const ParsedCommand& command, Reply& reply) {
  auto fits = [](bool ok) { return ok ? Err::Ok : Err::ParameterOverflow; };
  switch (command.command->verb) {
    case Verb::Status:
      if (command.has(Item::Mode)) return fits(reply.append(modeName(Mode::NotReady)));
      if (command.has(Item::MediaPresent) || command.has(Item::Ready))
        return fits(reply.append("FALSE"));
      if (asksVolume(command)) return answerVolume(command, volume_, reply);
      break;
    case Verb::Info:
      // No file: the empty name.
      if (command.has(Item::File)) return Err::Ok;
      break;
    case Verb::Capability: {
      // What the type can do with the file to come, which scripts ask
      // before they load one.
      if (command.has(Item::DeviceType)) return fits(reply.append(type_));
      const bool records = loads_ == Loads::FilesOrNew;
      const bool yes = command.has(Item::CanPlay) || command.has(Item::HasAudio) ||
                       command.has(Item::UsesFiles) ||
                       (command.has(Item::HasVideo) && type_ == "digitalvideo") ||
                       ((command.has(Item::CanRecord) || command.has(Item::CanSave) ||
                         command.has(Item::CompoundDevice)) &&
                        records);
      return fits(reply.append(yes ? "TRUE" : "FALSE"));
    }
    case Verb::Set:
      // Kept by the manager for the file to come; what no file of the type
      // takes is refused now, not lost then.
      if (command.has(Item::Door)) return Err::UnsupportedFunction;
      if (checkSet_ != nullptr) {
        if (Err e = checkSet_(command, detail_); e != Err::Ok) return e;
      }
      return setVolumeItems(command, volume_, detail_);
    default:
      break;
  }
  detail_ = DetailText()
                .text("No file is loaded in \"")
                .name(name_)
                .text("\": load one first (load ")
                .name(name_)
                .text(" FILE).")
                .str();
  return Err::DeviceNotReady;
}

}  // namespace mdm
