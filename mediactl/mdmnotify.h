// Notifications (libmdm's own, beside the fixed calls of <mediactl/mdm.h>):
// how a command given with notify ended. This host has no window to post to,
// so a process sets one handler and every notification goes to it, with the
// callback window and user parameter the command was sent with.
#ifndef MEDIACTL_MDMNOTIFY_H
#define MEDIACTL_MDMNOTIFY_H

#include <mediactl/mdm.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  // The command's work is done: a play or recording reached its end, or a
  // command without lasting work succeeded.
  MDM_NOTIFY_SUCCESSFUL = 1,
  // Another command given with notify ended the work first.
  MDM_NOTIFY_SUPERSEDED = 2,
  // A command without notify ended the work first (a stop, a pause, a seek,
  // another play, a close).
  MDM_NOTIFY_ABORTED = 4,
  // The work ended with an error: ulError is its code.
  MDM_NOTIFY_FAILURE = 8,
  // A play passed a mark that setpositionadvise asked for: ulPosition is the
  // mark, in the device's time format; the play goes on.
  MDM_NOTIFY_POSITION = 16,
  // A play passed a cue point that setcuepoint set: ulPosition is the point.
  MDM_NOTIFY_CUEPOINT = 32,
};

typedef struct MDM_NOTIFICATION {
  uint32_t hwndCallback;  // as the command gave it
  uint32_t ulUserParm;    // as the command gave it
  uint16_t usDeviceID;
  uint16_t usReserved0;
  uint32_t ulResult;       // one of MDM_NOTIFY_*
  uint32_t ulError;        // a failure's code, for mciGetErrorString; else 0
  const char* pszDevice;   // the name or alias the command gave the device
  const char* pszCommand;  // the command's word, as "play"
  uint32_t ulPosition;     // MDM_NOTIFY_POSITION and MDM_NOTIFY_CUEPOINT: where
} MDM_NOTIFICATION;

// The record and its texts live only for the call.
typedef void (*MDM_NOTIFY_HANDLER)(const MDM_NOTIFICATION* notification, void* context);

// Sets the process's one handler; null sets none, and notifications are then
// dropped. A notification of a command's own end, or of work that a command
// ended, is given on that command's thread before the command returns; one of
// work that ended by itself, on a thread of libmdm's. The handler is never
// called while libmdm holds its lock, so it may send commands, and may be
// called from two threads at once. It may end the process with exit(). Once
// the process is ending, nothing more is told and every command fails.
MDM_API void mdmSetNotifyHandler(MDM_NOTIFY_HANDLER handler, void* context);

#ifdef __cplusplus
}
#endif

#endif
