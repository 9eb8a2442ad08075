// Notifications from libmdm, for the shell: its handler writes each as a
// line into a pipe, which the shell reads whenever it can show them.
#ifndef MDMCTL_NOTICES_HPP
#define MDMCTL_NOTICES_HPP

#include <string>
#include <vector>

namespace mdmctl {

struct NoticeLine {
  bool failure = false;  // an error: for standard error
  std::string text;      // "NAME: COMMAND successful"
};

// Sets libmdm's handler for the rest of the process. False where the
// library bound has no notifications (another implementation of the calls).
bool listenForNotices();
// The descriptor that is readable when a notice has arrived; -1 without.
int noticeDescriptor();
// What has arrived, without waiting.
std::vector<NoticeLine> takeNotices();

}  // namespace mdmctl

#endif
