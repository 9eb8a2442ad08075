/*
 * Turns command strings and binary messages into calls on open devices, all under one
 * non-recursive mutex. A string passes from sendString to interpret and run, which picks a
 * process-wide, type-wide or single-device path; a message goes from sendCommand to one of three
 * handlers, and both ways of opening meet in openDevice. On failure the text is left in detail_,
 * and finish files it under the error's code for errorString to read. Notices collect in a Call
 * and are handed on after the lock is dropped. Waiting also happens unlocked, so ending_ has to be
 * looked at again once the lock is back.
 */
#include "manager.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "empty_device.h"
#include "files/descriptor.h"
#include "files/movie_pictures.h"
#include "language/command_table.h"
#include "language/detail_text.h"
#include "language/parser.h"
#include "language/suggestion.h"
#include "language/text.h"
#include "settings/extensions.h"

namespace mdm {
namespace {

// Longer strings are refused rather than scanned without end.
constexpr size_t kMaxCommandLength = 4096;
// MCI_NOTIFY: the notification goes to the process's handler.
constexpr uint32_t kNotifyFlag = 0x1;

// Commands that end the work in progress on their device when they succeed.
bool endsWork(const CommandDef& def, const ParsedCommand& parsed) {
  switch (def.verb) {
    case Verb::Play:
    case Verb::Record:
    case Verb::Stop:
    case Verb::Pause:
    case Verb::Seek:
    case Verb::Cue:
    case Verb::Load:
      return true;
    case Verb::Set:
      // A door that opens or closes; a lock leaves the work alone.
      return parsed.has(Item::Door) && parsed.value(Item::Door).number <= 1;
    default:
      return false;
  }
}

// The Windows dialect's names for a movie's type: the file's extension
// decides, as for an open that names no type.
bool typeByExtension(std::string_view type) {
  return iequals(type, "mpegvideo") || iequals(type, "avivideo");
}

// Codes from 5000 up map to slots of details_, so 5003 gives slot 3; anything lower gives 0. The
// result is not bounded here: callers compare it with the array's 64 entries, of which 5063 takes
// the last.
constexpr size_t detailSlot(uint32_t code) { return code >= 5000 ? code - 5000 : 0; }

// Counts decimal digits, and at least one, so that 0 counts as a digit too: 120 becomes 12, then
// 1, and gives 3. open uses it to tell whether the new ID will fit the reply.
size_t digits(uint32_t v) {
  size_t n = 1;
  while (v >= 10) {
    v /= 10;
    ++n;
  }
  return n;
}

}  // namespace

// A device's file name or alias past what the registry holds.
std::string tooLong(std::string_view name, std::string_view what) {
  return DetailText()
      .text("\"")
      .name(name)
      .text("\" is longer than " + std::to_string(Registry::kMaxNameLength) +
            " bytes, the most a device's " + std::string(what) + " may be.")
      .str();
}

// With env_ left unset, config() reads the process environment. The callback given to
// notifications_ ends in keepDetail, which takes mutex_, so it has to be called from a thread that
// does not hold that lock already.
Manager::Manager()
    : clock_(steadyClock()),
      drivers_(&DriverLoader::besideThisLibrary),
      notifications_([this](uint32_t code, std::string detail) { keepDetail(code, detail); }) {}

Manager::Manager(const Environment& env, Clock& clock)
    : env_(env),
      clock_(clock),
      notifications_([this](uint32_t code, std::string detail) { keepDetail(code, detail); }) {}

Manager::~Manager() { end(true); }

void Manager::end(bool wait) {
  // Nothing is told as the process ends; the work ends, so that the
  // watchers waiting on it do too.
  notifications_.setHandler(nullptr, nullptr);
  {
    std::lock_guard lock(mutex_);
    // A handler still running has its commands refused from here on.
    ending_ = true;
    // Work is ended while the registry still lists the devices; clear() then drops the registry's
    // hold on them. A command waiting in interpret has its own shared pointer, so its device
    // outlives this.
    for (const auto& d : registry_.devices()) d.device->shutdown();
    // Whoever still waits on a device holds it until the wait has returned.
    registry_.clear();
    // Wakes the acquires queued in interpret. They need mutex_ to go on, and by then find ending_
    // set and return ProcessEnding instead of running against the emptied registry.
    released_.notify_all();
  }
  // Comes after the locked block because it may join a thread: joining one that still needs mutex_
  // while holding it would deadlock.
  stopWatchingPositions(wait);
  if (!wait) notifications_.letGo();
}

void Manager::endForExit() { end(false); }

// Only sets detail_ and returns the code, so the caller must hold the lock and pass the result to
// finish, which files the text.
Err Manager::ending(std::string_view what) {
  detail_ = "The process is ending: " + std::string(what);
  return Err::ProcessEnding;
}

void Manager::setNotifyHandler(MDM_NOTIFY_HANDLER handler, void* context) {
  std::lock_guard lock(mutex_);
  if (!ending_) notifications_.setHandler(handler, context);
}

void Manager::keepDetail(uint32_t code, const std::string& detail) {
  // Takes the lock itself, for work that fails outside a command. Code already under the lock must
  // use storeDetail, since locking mutex_ twice on one thread is undefined.
  std::lock_guard lock(mutex_);
  storeDetail(code, detail);
}

void Manager::storeDetail(uint32_t code, const std::string& detail) {
  // A code whose slot lies past the array is dropped here, and errorString then answers with the
  // general text alone.
  if (detailSlot(code) < details_.size()) details_[detailSlot(code)] = detail;
}

Notice Manager::noticeOf(const Call& call, uint16_t id, std::string_view device,
                         std::string_view command) {
  // Window and user are copied as they stand in `call`, which is why the message handlers set
  // call.window before they ask for a notice.
  Notice notice;
  notice.window = call.window;
  notice.user = call.user;
  notice.deviceId = id;
  notice.device = device;
  notice.command = command;
  return notice;
}

const ConfigResult& Manager::config() {
  // A file read to its end is kept, good or bad; a refusal of the system may
  // pass, so the next command reads the file again.
  if (!config_ || config_->error == Err::SystemFailure) {
    config_ = loadConfig(env_ ? *env_ : Environment::fromProcess());
  }
  // The reference points into config_ itself. After a SystemFailure the next call overwrites that
  // object, so a caller should not keep a failed result across another config(); a result without
  // error stays as it is.
  return *config_;
}

uint32_t Manager::finish(Err e) {
  const uint32_t code = toCode(e);
  // An error that comes without a text stores an empty string, which wipes an older detail of the
  // same code, so errorString cannot explain this failure with the last one's words. Clearing
  // detail_ afterwards keeps it from leaking into the next command.
  if (e != Err::Ok) storeDetail(code, detail_);
  detail_.clear();
  return code;
}

uint32_t Manager::sendString(const char* command, char* reply, uint32_t replyLength,
                             uint32_t window, uint32_t user) {
  Call call;
  call.window = window;
  call.user = user;
  const uint32_t code = interpret(command, reply, replyLength, call);
  // The lock went when interpret returned. A handler that sends a command of its own needs mutex_,
  // so telling notices while holding it would deadlock.
  notifications_.give(call.notices);
  return code;
}

uint32_t Manager::interpret(const char* command, char* reply, uint32_t replyLength, Call& call) {
  std::unique_lock lock(mutex_);
  if (ending_) return finish(ending("no command is taken."));
  if (command == nullptr) return finish(Err::NullParameter);
  // Scanning one byte past the limit is enough to tell the two cases apart: 4096 bytes come back
  // as 4096 and pass, while anything longer comes back as 4097 and is refused.
  const size_t length = strnlen(command, kMaxCommandLength + 1);
  if (length > kMaxCommandLength) {
    detail_ = "The command is longer than " + std::to_string(kMaxCommandLength) + " bytes.";
    return finish(Err::CommandTooLong);
  }
  // A view into the caller's buffer, not a copy, so the buffer has to stay unchanged until
  // sendString returns.
  call.text = std::string_view(command, length);

  // The answer is gathered here and copied to the caller only at the very end, which is how a
  // failing command leaves `reply` untouched. A null reply counts as a length of 0.
  Reply text;
  Err e = run(std::string_view(command, length), text, reply == nullptr ? 0 : replyLength, call);
  // A queued acquire runs again each time a device is released.
  while (e == Err::Ok && call.queued) {
    // Cleared first, so that only the new run can queue the command again. The whole string is run
    // anew because wait() gives up the lock and the device may have been closed meanwhile; a
    // wake-up without cause merely costs one more run.
    call.queued = false;
    released_.wait(lock);
    e = ending_ ? ending("the acquire waited for nothing.")
                : run(std::string_view(command, length), text, reply == nullptr ? 0 : replyLength,
                      call);
  }
  if (e != Err::Ok) return finish(e);
  if (call.pending.work) {
    // One entry for each waiting command: two threads waiting on the same device leave two, and
    // each erases a single one afterwards. The raw pointer stays valid because call.pending holds
    // the device.
    waitedOn_.push_back(call.pending.device.get());
    lock.unlock();
    // A local string, since detail_ belongs to whoever holds the lock and other commands may run
    // during the wait. It is moved into detail_ only after relocking.
    std::string detail;
    const Err waited = call.pending.work->wait(detail);
    lock.lock();
    waitedOn_.erase(std::find(waitedOn_.begin(), waitedOn_.end(), call.pending.device.get()));
    this->waited(call.pending.device, call.notices);
    if (call.pending.notice)
      notifications_.ended(call.pending.notice, toCode(waited), call.notices);
    // Assigning {} directly would replace the members in order and let go of the device before the
    // work that may use it. The temporary that exchange returns is destroyed in reverse order
    // instead: notice, work, device.
    std::exchange(call.pending, {});  // the old one goes as a whole, work first
    // The lock was free during the wait, so the registry may have been emptied by end().
    // ProcessEnding then takes precedence over whatever the wait itself returned.
    if (ending_) return finish(ending("the work waited for was ended."));
    if (call.autoOpened != 0) closeAutoOpened(call.notices);
    if (waited != Err::Ok) {
      detail_ = std::move(detail);
      return finish(waited);
    }
  }
  const std::string_view answer = text.view();
  if (reply == nullptr || replyLength == 0) {
    return finish(answer.empty() ? Err::Ok : Err::ParameterOverflow);
  }
  // The NUL needs a byte too: an answer of 5 characters fits a replyLength of 6 and overflows one
  // of 5.
  if (answer.size() >= replyLength) return finish(Err::ParameterOverflow);
  std::memcpy(reply, answer.data(), answer.size());
  reply[answer.size()] = '\0';
  return finish(Err::Ok);
}

void Manager::close(uint16_t id, bool notify, std::vector<Notice>& notices) {
  // Held, so that the work's end is told as the close's doing.
  notifications_.hold(id);
  if (OpenDevice* device = registry_.find(id)) device->device->shutdown();
  // Gives up what the device had acquired, while the last call below lets go of the held notice.
  // Both come after the shutdown, so the notice's fate is settled once the work has ended.
  release(id);
  advice_.erase(id);
  registry_.remove(id);
  notifications_.release(id, true, notify, notices);
}

void Manager::closeAll(bool notify, std::vector<Notice>& notices) {
  // The IDs are copied first because close() removes entries from the registry, which must not
  // change under a loop that walks it.
  std::vector<uint16_t> ids;
  for (const auto& d : registry_.devices()) ids.push_back(d.id);
  for (uint16_t id : ids) close(id, notify, notices);
}

Err Manager::run(std::string_view command, Reply& reply, uint32_t replyLength, Call& call) {
  Tokens tokens;
  if (Err e = tokenize(command, tokens); e != Err::Ok) {
    // Quotes before the last one pair up, so the last one is unclosed.
    if (e == Err::UnterminatedQuote) {
      detail_ = DetailText()
                    .text("A quoted word lacks its closing mark: ")
                    .name(command.substr(command.rfind('"')))
                    .str();
    } else if (e == Err::CommandTooLong) {
      detail_ = "The command has more than " + std::to_string(kMaxTokens) + " words.";
    }
    return e;
  }
  // A quoted first word is never taken as a command, so \"play\" in quotes is refused as
  // unrecognized although the bare word is known.
  const CommandDef* def = tokens[0].quoted ? nullptr : findCommand(tokens[0].text);
  if (def == nullptr) {
    std::vector<std::string_view> commands;
    for (const auto& c : coreCommands()) commands.push_back(c.name);
    const std::string_view meant = closestWord(tokens[0].text, commands);
    detail_ = DetailText()
                  .text("\"")
                  .name(tokens[0].text)
                  .text(meant.empty()
                            ? "\" is not a command."
                            : "\" is not a command; did you mean \"" + std::string(meant) + "\"?")
                  .str();
    return Err::UnrecognizedCommand;
  }
  // Process-wide commands leave before the word count is checked, as they name no device and may
  // be shorter than two words.
  if (def->target == Target::Process) return masteraudio(tokens, reply, call);
  if (tokens.size() < 2) {
    detail_ = std::string(def->name) + " names no device.";
    return Err::MissingDeviceName;
  }

  switch (def->target) {
    case Target::DeviceTypeName:
      return open(tokens, reply, replyLength, call);
    case Target::System: {
      ParsedCommand parsed;
      const Err e = sysinfo(tokens, reply, parsed);
      if (e == Err::Ok && parsed.has(Item::Notify)) {
        call.notices.push_back(noticeOf(call, 0, tokens[1].text, def->name));
      }
      return e;
    }
    case Target::Device:
    case Target::DeviceOrAll:
    case Target::Process:
      break;
  }

  const std::string_view name = tokens[1].text;
  ParsedCommand parsed;
  if (iequals(name, "all") && !tokens[1].quoted) {
    if (def->target != Target::DeviceOrAll) return cannotUseAll(def->name);
    // The items are parsed before anything is closed, so a wrong keyword after \"close all\"
    // leaves the devices open.
    if (Err e = parseItems(tokens, 2, *def, nullptr, parsed, {}, detail_); e != Err::Ok) return e;
    closeAll(parsed.has(Item::Notify), call.notices);
    // One notice stands for the whole command, under ID 0, as no single device is meant. It
    // follows those that closeAll added for the work it ended.
    if (parsed.has(Item::Notify)) call.notices.push_back(noticeOf(call, 0, name, def->name));
    return Err::Ok;
  }
  // Done before the lookup: a device that an earlier command opened for itself, and whose work has
  // ended, should not be found under its name and used again.
  closeAutoOpened(call.notices);
  OpenDevice* device = registry_.find(name);
  // A quoted name is left to mean an open device only, and close is left out because it would open
  // a device merely to close it. autoOpen may return Ok with `device` still null, hence the second
  // check.
  if (device == nullptr && !tokens[1].quoted && def->verb != Verb::Close) {
    if (Err e = autoOpen(name, call, device); e != Err::Ok) return e;
  }
  if (device == nullptr) {
    detail_ = DetailText()
                  .text("\"")
                  .name(name)
                  .text("\" is not open: no device has that name or alias.")
                  .str();
    return Err::InvalidDeviceName;
  }
  const CommandDef* extension = findExtension(device->type->commands, def->verb);
  if (Err e = parseItems(tokens, 2, *def, extension, parsed, device->type->name, detail_);
      e != Err::Ok) {
    return e;
  }
  if (def->verb == Verb::Close) {
    // Copied out because close() removes the registry's entry, after which `device` must not be
    // used.
    const uint16_t id = device->id;
    close(id, parsed.has(Item::Notify), call.notices);
    if (parsed.has(Item::Notify)) call.notices.push_back(noticeOf(call, id, name, def->name));
    return Err::Ok;
  }
  if (def->verb == Verb::Acquire) return acquire(parsed, *device, call);
  if (def->verb == Verb::SetPositionAdvise || def->verb == Verb::SetCuePoint) {
    return adviseOn(parsed, *device, call);
  }
  if (def->verb == Verb::Release) {
    release(device->id);
    if (parsed.has(Item::Notify))
      call.notices.push_back(noticeOf(call, device->id, name, def->name));
    return Err::Ok;
  }
  // Guards load and the commands that run on the device itself. close, acquire, release,
  // setpositionadvise and setcuepoint have returned by now and do not pass through this check.
  if (Err e = heldElsewhere(*device); e != Err::Ok) return e;
  if (def->verb == Verb::Load) {
    return load(parsed, *device, parsed.value(Item::LoadFile).text, call);
  }
  // A record on an empty device records afresh, as "load ALIAS new" would.
  if (def->verb == Verb::Record && device->type->loads == Loads::FilesOrNew &&
      dynamic_cast<EmptyDevice*>(device->device.get()) != nullptr) {
    // Carries no items, so the inner load asks for neither a wait nor a notice; those given with
    // the record are dealt with once, in runOnDevice.
    ParsedCommand quiet;
    if (Err e = load(quiet, *device, "new", call); e != Err::Ok) return e;
  }
  const Err e = runOnDevice(*def, parsed, *device, name, reply, call);
  // Closed at once unless work goes on: after the wait, or once it ends.
  if (call.autoOpened != 0 && !call.pending.work) closeAutoOpened(call.notices);
  return e;
}

Err Manager::runOnDevice(const CommandDef& def, const ParsedCommand& parsed, OpenDevice& device,
                         std::string_view name, Reply& reply, Call& call) {
  const uint16_t id = device.id;
  // A shared copy, so the device can be handed to the pending wait and outlive its registry entry
  // if another thread closes it meanwhile.
  const std::shared_ptr<Device> target = device.device;
  const bool notify = parsed.has(Item::Notify) && notifications_.wanted();
  // A file the command writes is named as scripts name it.
  std::string path;
  // Made only for a save: an empty optional of it is cleared all the same.
  std::unique_ptr<ParsedCommand> saving;
  if (parsed.has(Item::SaveFile)) {
    if (Err e = hostName(parsed.value(Item::SaveFile).text, path); e != Err::Ok) return e;
    // The path is swapped in a copy, so that `parsed` keeps the name as the script wrote it, which
    // nameAsWritten needs if the command fails.
    saving = std::make_unique<ParsedCommand>(parsed);
    saving->slot(Item::SaveFile).text = path;
  }
  positionMoved(def, device, true, call.notices);
  // Brackets execute together with the release below. The release stands ahead of the error return
  // so that a failed command does not leave the notice held.
  notifications_.hold(id);
  const Err e = target->execute(saving ? *saving : parsed, reply);
  if (e != Err::Ok) detail_ = target->takeDetail();
  if (e != Err::Ok && saving) nameAsWritten(parsed.value(Item::SaveFile).text, path);
  // The second argument says whether this command ended the earlier work: true for a play that
  // succeeded, false for a play that failed or for a status query, which leave that work and its
  // notice as they were.
  notifications_.release(id, e == Err::Ok && endsWork(def, parsed), parsed.has(Item::Notify),
                         call.notices);
  if (e != Err::Ok) return e;
  if (def.verb == Verb::Set && device.type->loads != Loads::Nothing) keepSetting(device, call.text);

  const bool wait = parsed.has(Item::Wait);
  std::shared_ptr<Waitable> work = wait || notify ? target->waitable() : nullptr;
  // After waitable(): a device's waitable is what its last command started.
  positionMoved(def, device, false, call.notices);
  std::shared_ptr<Notifications::Expected> expected;
  if (notify && work) {
    // When wait was given too, `expected` travels in call.pending, and interpret reports the
    // outcome through ended() once the wait returns.
    expected = notifications_.expect(noticeOf(call, id, name, def.name), target, work, !wait,
                                     call.notices);
  } else if (notify) {
    // No work was left running, so the command is already complete and its notice can go out with
    // this call.
    call.notices.push_back(noticeOf(call, id, name, def.name));
  }
  if (wait && work) call.pending = {target, work, expected};
  return Err::Ok;
}

Err Manager::open(const Tokens& tokens, Reply& reply, uint32_t replyLength, Call& call) {
  ParsedCommand parsed;
  const CommandDef& def = *findCommand("open");
  if (Err e = parseItems(tokens, 2, def, nullptr, parsed, {}, detail_); e != Err::Ok) {
    // "open My Song.wav": the element's own words run on up to a keyword.
    const size_t more = tokens[1].quoted ? 0 : wordsBeforeKeyword(tokens, 2, def);
    if (e == Err::UnrecognizedKeyword && more > 0) {
      std::string name(tokens[1].text);
      for (size_t i = 2; i < 2 + more; ++i) name += " " + std::string(tokens[i].text);
      detail_ = DetailText()
                    .text("\"")
                    .name(tokens[2].text)
                    .text("\" is not a keyword of open; quote a name with blanks: \"")
                    .name(name)
                    .text("\"")
                    .str();
    }
    return e;
  }
  const std::string_view first = tokens[1].text;
  if (iequals(first, "all") && !tokens[1].quoted) return cannotUseAll(def.name);

  // "open cdaudio", "open ELEMENT type cdaudio", "open cdaudio!ELEMENT", or
  // "open ELEMENT" of a type its extension names.
  std::string typeName;
  std::string_view element;
  if (parsed.has(Item::Type) && typeByExtension(parsed.value(Item::Type).text)) {
    if (Err e = typeOfExtension(first, typeName); e != Err::Ok) return e;
    element = first;
  } else if (parsed.has(Item::Type)) {
    typeName = parsed.value(Item::Type).text;
    element = first;
  } else if (Err e = typeOfElement(first, typeName, element); e != Err::Ok) {
    return e;
  }
  const DeviceType* type = nullptr;
  if (Err e = findType(typeName, type); e != Err::Ok) return e;
  // An alias wins. Without one the element names the device, so \"open waveaudio!a.wav\" is called
  // a.wav, and a bare type with no element goes by the word given.
  const std::string_view name = parsed.has(Item::Alias) ? parsed.value(Item::Alias).text
                                : element.empty()       ? first
                                                        : element;

  // The reply is the new ID; make sure it fits before anything is opened.
  const uint16_t next = registry_.nextId();
  // ID 12 has 2 digits and needs 3 bytes with its NUL, so a replyLength of 2 is refused. A null
  // reply arrives as 0 and is refused here too, before any device is opened.
  if (next != 0 && digits(next) >= replyLength) return Err::ParameterOverflow;

  std::string path;
  if (Err e = hostName(element, path); e != Err::Ok) return e;
  uint16_t id = 0;
  if (Err e = openDevice(*type, path, name, parsed.has(Item::Shareable), id); e != Err::Ok) {
    nameAsWritten(element, path);
    return e;
  }
  reply.appendUnsigned(id);
  if (parsed.has(Item::Notify)) {
    call.notices.push_back(noticeOf(call, id, name, def.name));
  }
  return Err::Ok;
}

Err Manager::typeOfElement(std::string_view word, std::string& type, std::string_view& element) {
  // A name before "!" is a type only when there is such a type, so a file
  // whose name holds "!" still opens by its extension.
  if (const size_t bang = word.find('!'); bang != std::string_view::npos) {
    if (auto known = drivers_.known(word.substr(0, bang))) {
      type = *known;
      element = word.substr(bang + 1);
      return Err::Ok;
    }
  }
  if (auto known = drivers_.known(word)) {
    type = *known;
    element = {};
    return Err::Ok;
  }
  if (const Err e = typeOfExtension(word, type); e != Err::Ok) return e;
  element = word;
  return Err::Ok;
}

Err Manager::typeOfExtension(std::string_view word, std::string& type) {
  const std::string_view extension = extensionOf(word);
  if (extension.empty()) {
    detail_ = DetailText()
                  .text("\"")
                  .name(word)
                  .text("\" is not a device type, nor a file with an extension that names one.")
                  .str();
    return Err::UnknownDeviceType;
  }
  // The reference stays good although hostName below may call config() again, because a result
  // without error is not reloaded.
  const ConfigResult& c = config();
  if (c.error != Err::Ok) {
    detail_ = c.detail;
    return c.error;
  }
  const ExtensionTable table(c.config.extensions);
  const auto found = table.typeFor(extension);
  if (!found) {
    detail_ = DetailText()
                  .text("No device type opens \".")
                  .name(extension)
                  .text("\" files; give one with type, or add it to [extensions].")
                  .str();
    return Err::UnknownDeviceType;
  }
  type = *found;
  // An MP4 or Matroska file without pictures is sound, as an album's track
  // is: unless the configuration says what its extension opens.
  const bool configured =
      std::any_of(c.config.extensions.begin(), c.config.extensions.end(),
                  [&](const ExtensionRow& row) { return iequals(row.extension, extension); });
  if (type == "digitalvideo" && !configured) {
    // Looked at under its host name; a name that leads nowhere is left for
    // the open to refuse.
    std::string path;
    // hostName may leave a text in detail_ even though this method goes on to return Ok. Putting
    // the old one back keeps that text from being attached to a later, unrelated failure of the
    // same open.
    const std::string kept = detail_;
    if (hostName(word, path) == Err::Ok && moviePictures(path) == Pictures::None)
      type = "waveaudio";
    detail_ = kept;
  }
  return Err::Ok;
}

Err Manager::cannotUseAll(std::string_view command) {
  detail_ = "\"all\" cannot be used with " + std::string(command) + ".";
  return Err::CannotUseAll;
}

Err Manager::findType(std::string_view name, const DeviceType*& type) {
  return drivers_.find(name, type, detail_);
}

Err Manager::openDevice(const DeviceType& type, std::string_view element, std::string_view name,
                        bool shareable, uint16_t& id) {
  if (element.size() > Registry::kMaxNameLength) {
    detail_ = tooLong(element, "file name");
    return Err::OutOfRange;
  }
  DeviceIdentity identity = identify(element);
  // Empty until a load: a device of its own, shared with nobody.
  const bool empty = element.empty() && type.loads != Loads::Nothing;
  if (empty) identity.fresh = true;
  // Asked before the driver opens anything, so that a taken name or a device in use is refused
  // without touching the file or drive.
  if (Err e = admit(name, type, identity, shareable); e != Err::Ok) return e;
  makeRoomForDevices(registry_.devices().size());
  OpenResult opened;
  if (empty) {
    auto device = std::make_unique<EmptyDevice>(type);
    device->rename(name);
    opened.device = std::move(device);
  } else {
    // The driver gets the manager as its OpenContext and can ask it for the configuration and
    // clock. mutex_ is held throughout, so it must not call back into the public methods that
    // lock.
    opened = type.open(element, *this);
  }
  if (opened.error != Err::Ok) {
    // Out of descriptors that the devices hold: the devices are too many.
    uint64_t limit = 0;
    // The devices are blamed only when twice their number reaches the limit. With a limit of 1024
    // that takes 512 open devices; with 100, something else uses up the descriptors and the
    // driver's own error is returned.
    if (descriptorsExhausted(limit) && 2 * registry_.devices().size() >= limit) {
      detail_ = "Too many devices are open: the process's " + std::to_string(limit) +
                " descriptors are all in use; close one first.";
      return Err::TooManyDevices;
    }
    detail_ = std::move(opened.detail);
    return opened.error;
  }
  // The configured device is known by its file only once it is open.
  if (element.empty() && !opened.source.empty()) {
    identity = identify(opened.source);
    // The same checks again with the identity now known, as the file may already be open under
    // another name. On refusal the device just opened goes away with `opened`.
    if (Err e = admit(name, type, identity, shareable); e != Err::Ok) return e;
  }
  OpenDevice device;
  device.name = name;
  device.type = &type;
  device.element = element;
  device.identity = std::move(identity);
  device.shareable = shareable;
  device.device = std::move(opened.device);
  // Must come before add(), because moving `device` into the registry leaves its pointer null.
  if (const uint32_t master = masterLevel(); master == 0) device.device->setMasterVolume(master);
  id = registry_.add(std::move(device));
  return Err::Ok;
}

Err Manager::admit(std::string_view name, const DeviceType& type, const DeviceIdentity& identity,
                   bool shareable) {
  const Err e = registry_.admit(name, type, identity, shareable);
  if (e == Err::DuplicateAlias) {
    detail_ =
        DetailText().text("\"").name(name).text("\" is already the name of an open device.").str();
  } else if (e == Err::DeviceInUse) {
    // Whichever open did not ask to share keeps the device to itself.
    const OpenDevice& d = *registry_.holder(type, identity, shareable);
    detail_ = DetailText()
                  .text(d.shareable ? "The device is open, shareable, as \""
                                    : "The device is open for exclusive use as \"")
                  .name(d.name)
                  .text("\"; open it shareable every time to share it.")
                  .str();
  } else if (e == Err::CannotUseAll) {
    detail_ = "\"all\" cannot be the name of a device.";
  } else if (e == Err::InvalidDeviceName) {
    detail_ = "A device cannot be opened with an empty name.";
  } else if (e == Err::OutOfRange) {
    detail_ = tooLong(name, "name");
  }
  return e;
}

Err Manager::sysinfo(const Tokens& tokens, Reply& reply, ParsedCommand& parsed) {
  if (Err e = parseItems(tokens, 2, *findCommand("sysinfo"), nullptr, parsed, {}, detail_);
      e != Err::Ok) {
    return e;
  }
  // The target is all, a device type, or an open device standing for its
  // type. Types are named by their drivers' files: listing them loads none.
  std::optional<std::string> type;
  // `type` stays unset for a bare all and then filters nothing below. A type's name is tried
  // before the open devices, so it wins over an alias spelled the same.
  if (!iequals(tokens[1].text, "all") || tokens[1].quoted) {
    type = drivers_.known(tokens[1].text);
    if (!type) {
      const OpenDevice* device = registry_.find(tokens[1].text);
      if (device == nullptr) {
        detail_ = DetailText()
                      .text("\"")
                      .name(tokens[1].text)
                      .text("\" is neither a device type nor an open device.")
                      .str();
        return Err::UnknownDeviceType;
      }
      type = std::string(device->type->name);
    }
  }
  if (parsed.has(Item::Extensions)) return extensions(type, reply);
  if (parsed.has(Item::InstallName)) {
    if (!type) return cannotUseAll("sysinfo installname");
    const DeviceType* loaded = nullptr;
    // Needs the driver itself loaded, unlike the listings below, because the install name is read
    // from the loaded type.
    if (Err e = findType(*type, loaded); e != Err::Ok) return e;
    reply.append(loaded->installName);
    return Err::Ok;
  }

  const bool openOnly = parsed.has(Item::OpenOnly);
  const uint32_t wanted = parsed.value(Item::Name).number;
  uint32_t count = 0;
  auto visit = [&](std::string_view name) {
    // Counting goes on past the wanted name, so the total serves both quantity and the range
    // check. With three types, name 2 appends the second and ends with count 3; name 0 or name 4
    // appends nothing and is OutOfRange.
    if (++count == wanted && parsed.has(Item::Name)) reply.append(name);
  };
  if (openOnly) {
    for (const auto& d : registry_.devices()) {
      if (!type || iequals(d.type->name, *type)) visit(d.name);
    }
  } else {
    for (const auto& name : drivers_.names()) {
      if (!type || name == *type) visit(name);
    }
  }
  if (parsed.has(Item::Quantity)) {
    reply.appendUnsigned(count);
    return Err::Ok;
  }
  if (wanted >= 1 && wanted <= count) return Err::Ok;
  detail_ = "name " + std::to_string(wanted) + " is not among the " + std::to_string(count) +
            (openOnly ? " open devices." : " device types.");
  return Err::OutOfRange;
}

Err Manager::extensions(const std::optional<std::string>& type, Reply& reply) {
  const ConfigResult& c = config();
  if (c.error != Err::Ok) {
    detail_ = c.detail;
    return c.error;
  }
  bool any = false;
  const ExtensionTable table(c.config.extensions);
  for (const auto& row : table.rows()) {
    if (type && !iequals(row.type, *type)) continue;
    // `any` is false for the first match, so blanks stand only between extensions. A type without
    // extensions gives an empty reply and Ok.
    if ((any && !reply.append(" ")) || !reply.append(row.extension)) return Err::ParameterOverflow;
    any = true;
  }
  return Err::Ok;
}

uint32_t Manager::errorString(uint32_t code, char* text, uint32_t length) {
  std::lock_guard lock(mutex_);
  std::string_view message = errorText(static_cast<Err>(code));
  // Errors are returned directly rather than through finish, so asking for a text does not disturb
  // the details kept for earlier failures.
  if (message.empty()) return toCode(Err::OutOfRange);
  if (text == nullptr) return toCode(Err::NullParameter);
  if (length == 0) return toCode(Err::ParameterOverflow);
  const size_t slot = detailSlot(code);
  // Code 0 is left out because it maps to slot 0 just as 5000 does, and success would otherwise be
  // described with that error's detail.
  if (code != 0 && slot < details_.size() && !details_[slot].empty()) message = details_[slot];
  // With a length of 10, a message of 9 bytes is copied whole, while one of 12 is cut to 9 so that
  // the NUL still fits.
  const size_t n = message.size() < length ? message.size() : length - 1;
  std::memcpy(text, message.data(), n);
  text[n] = '\0';
  return 0;
}

uint32_t Manager::sendCommand(uint16_t deviceId, uint16_t message, uint32_t flags, void* parameters,
                              uint32_t user) {
  Call call;
  call.user = user;
  uint32_t code;
  {
    std::lock_guard lock(mutex_);
    if (ending_) return finish(ending("no command is taken."));
    switch (message) {
      case MCI_OPEN:
        code = finish(openMessage(flags, parameters, call));
        break;
      case MCI_GETTOC:
        code = finish(tocMessage(deviceId, flags, parameters, call));
        break;
      case MCI_CLOSE:
        code = finish(closeMessage(deviceId, flags, parameters, call));
        break;
      default:
        code = finish(Err::UnsupportedFunction);
    }
  }
  notifications_.give(call.notices);
  return code;
}

Err Manager::openMessage(uint32_t flags, void* parameters, Call& call) {
  constexpr uint32_t kKnown =
      MCI_WAIT | kNotifyFlag | MCI_OPEN_SHAREABLE | MCI_OPEN_ELEMENT | MCI_OPEN_ALIAS;
  // An unknown flag is refused rather than ignored, so a caller learns that its request was not
  // understood. MCI_WAIT is accepted but changes nothing, as the open is done when this returns.
  if ((flags & ~kKnown) != 0) return Err::UnsupportedFunction;
  if (parameters == nullptr) return Err::NullParameter;
  auto* open = static_cast<MCI_OPEN_PARMS*>(parameters);
  // The element and alias are read only when their flags say they are set;
  // they are whole names, with no quoting to undo.
  auto text = [](const char* p) {
    // Reads at most one byte past the limit: a name that is too long still arrives too long, and
    // openDevice or admit refuses it instead of opening a shortened one.
    return std::string_view(p, strnlen(p, Registry::kMaxNameLength + 1));
  };
  const bool withElement = (flags & MCI_OPEN_ELEMENT) != 0;
  const bool withAlias = (flags & MCI_OPEN_ALIAS) != 0;
  if ((withElement && open->pszElementName == nullptr) ||
      (withAlias && open->pszAlias == nullptr)) {
    return Err::NullParameter;
  }
  const std::string_view element = withElement ? text(open->pszElementName) : std::string_view();
  std::string typeName;
  if (open->pszDeviceType != nullptr) {
    typeName = text(open->pszDeviceType);
  } else if (!withElement) {
    return Err::MissingDeviceName;
  } else if (Err e = typeOfExtension(element, typeName); e != Err::Ok) {
    return e;
  }
  const DeviceType* type = nullptr;
  if (Err e = findType(typeName, type); e != Err::Ok) return e;
  const std::string_view name = withAlias     ? text(open->pszAlias)
                                : withElement ? element
                                              : std::string_view(type->name);
  // Names in a message carry no quoting, so there is no way to mark all as an ordinary name, as a
  // quoted word does in a command string.
  if (iequals(name, "all")) return cannotUseAll("open");
  std::string path;
  if (Err e = hostName(element, path); e != Err::Ok) return e;
  uint16_t id = 0;
  if (Err e = openDevice(*type, path, name, (flags & MCI_OPEN_SHAREABLE) != 0, id); e != Err::Ok) {
    nameAsWritten(element, path);
    return e;
  }
  open->usDeviceID = id;
  if ((flags & kNotifyFlag) != 0) {
    call.window = open->hwndCallback;
    call.notices.push_back(noticeOf(call, id, name, "open"));
  }
  return Err::Ok;
}

Err Manager::tocMessage(uint16_t deviceId, uint32_t flags, void* parameters, Call& call) {
  if ((flags & ~uint32_t{MCI_WAIT | kNotifyFlag}) != 0) return Err::UnsupportedFunction;
  OpenDevice* device = registry_.find(deviceId);
  if (device == nullptr) return Err::InvalidDeviceId;
  if (parameters == nullptr) return Err::NullParameter;
  auto* toc = static_cast<MCI_TOC_PARMS*>(parameters);
  if (toc->pBuf == nullptr) return Err::NullParameter;
  // The division rounds down, so a buffer with room for two and a half records offers two, and one
  // smaller than a record offers none. The device cannot be given a slot that is only partly
  // there.
  std::span<MCI_TOC_REC> out(static_cast<MCI_TOC_REC*>(toc->pBuf),
                             toc->ulBufSize / sizeof(MCI_TOC_REC));
  size_t written = 0;
  const Err e = device->device->getToc(out, written);
  if (e == Err::Ok && (flags & kNotifyFlag) != 0) {
    call.window = toc->hwndCallback;
    call.notices.push_back(noticeOf(call, deviceId, device->name, "gettoc"));
  }
  return e;
}

Err Manager::closeMessage(uint16_t deviceId, uint32_t flags, void* parameters, Call& call) {
  if ((flags & ~uint32_t{MCI_WAIT | kNotifyFlag}) != 0) return Err::UnsupportedFunction;
  const OpenDevice* device = registry_.find(deviceId);
  if (device == nullptr) return Err::InvalidDeviceId;
  if (parameters == nullptr) return Err::NullParameter;
  const bool notify = (flags & kNotifyFlag) != 0;
  // A copy, since the entry that `device` points to is gone after close(). The close's own notice
  // is added after it, behind any that the ended work still owed.
  const std::string name = device->name;
  close(deviceId, notify, call.notices);
  if (notify) {
    call.window = static_cast<MCI_GENERIC_PARMS*>(parameters)->hwndCallback;
    call.notices.push_back(noticeOf(call, deviceId, name, "close"));
  }
  return Err::Ok;
}

uint32_t Manager::querySysValue(uint32_t index, void* value) {
  std::lock_guard lock(mutex_);
  if (index > MSV_SYSQOSERRORFLAG) return finish(Err::OutOfRange);
  if (value == nullptr) return finish(Err::NullParameter);
  const ConfigResult& c = config();
  if (c.error != Err::Ok) {
    detail_ = c.detail;
    return finish(c.error);
  }
  // The qualifier is needed to reach the free function, as the member of the same name hides it
  // here.
  return finish(mdm::querySysValue(c.config.sys, index, value));
}

uint16_t Manager::deviceId(const char* name) {
  if (name == nullptr) return 0;
  // No name the registry holds is longer; a longer one is not scanned to its end.
  const std::string_view n(name, strnlen(name, Registry::kMaxNameLength + 1));
  std::lock_guard lock(mutex_);
  const OpenDevice* device = registry_.find(n);
  return device == nullptr ? 0 : device->id;
}

}  // namespace mdm
