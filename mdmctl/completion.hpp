// What the shell's Tab offers after the words typed: command words, the
// aliases of open devices, and then only the items, values and time formats
// that the device in hand takes, from the language's tables; or file names
// where an element or a file goes.
#ifndef MDMCTL_COMPLETION_HPP
#define MDMCTL_COMPLETION_HPP

#include <string>
#include <string_view>
#include <vector>

namespace mdmctl {

struct Offer {
  std::vector<std::string> words;
  bool files = false;  // file names go here (words may add to them)
};

Offer offerAfter(const std::vector<std::string>& before);

// "help" and "help COMMAND": the shell's own words and the command's items,
// with what each device type adds.
std::string helpText(std::string_view command);

}  // namespace mdmctl

#endif
