// The entry points of libmdm.so.1. The ABI leaves no room for a context,
// so one manager serves the process; it is made on the first call.
#include <mediactl/mdm.h>
#include <mediactl/mdmnotify.h>

#include <cstdlib>
#include <new>

#include "manager.h"

static_assert(MCIERR_PARAM_OVERFLOW == mdm::toCode(mdm::Err::ParameterOverflow));

namespace {

mdm::Manager& manager() {
  // Never destroyed: exit() may come from any thread (a notification
  // handler's among them) while others are still in a call or a wait. At
  // exit the manager only ends its work and takes no more.
  static mdm::Manager* const instance = [] {
    auto* made = new mdm::Manager;
    std::atexit([] { manager().endForExit(); });
    return made;
  }();
  return *instance;
}

// No exception may cross the C boundary.
template <typename F>
uint32_t guarded(F&& call) {
  try {
    return call();
  } catch (const std::bad_alloc&) {
    return mdm::toCode(mdm::Err::OutOfMemory);
  } catch (...) {
    return mdm::toCode(mdm::Err::Hardware);
  }
}

}  // namespace

extern "C" {

// The callback window and user parameter travel with the command's
// notification to the handler the process set (mdmSetNotifyHandler).
uint32_t mciSendString(const char* command, char* reply, uint32_t replyLength,
                       uint32_t callbackWindow, uint32_t userParameter) {
  return guarded([&] {
    return manager().sendString(command, reply, replyLength, callbackWindow, userParameter);
  });
}

uint32_t mciGetErrorString(uint32_t error, char* text, uint32_t textLength) {
  return guarded([&] { return manager().errorString(error, text, textLength); });
}

uint32_t mciSendCommand(uint16_t deviceId, uint16_t message, uint32_t flags, void* parameters,
                        uint32_t userParameter) {
  return guarded(
      [&] { return manager().sendCommand(deviceId, message, flags, parameters, userParameter); });
}

uint32_t mciQuerySysValue(uint32_t index, void* value) {
  return guarded([&] { return manager().querySysValue(index, value); });
}

uint16_t mciGetDeviceID(const char* name) {
  try {
    return manager().deviceId(name);
  } catch (...) {
    return 0;
  }
}

void mdmSetNotifyHandler(MDM_NOTIFY_HANDLER handler, void* context) {
  guarded([&] {
    manager().setNotifyHandler(handler, context);
    return 0u;
  });
}

}  // extern "C"
