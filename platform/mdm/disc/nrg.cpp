/*
 * Looks for a Nero footer, checking the length first so short tails give false.
 */
#include "disc/nrg.h"

namespace mdm {

bool hasNrgFooter(std::string_view tail) {
  if (tail.size() >= 8 && tail.substr(tail.size() - 8, 4) == "NERO") return true;
  return tail.size() >= 12 && tail.substr(tail.size() - 12, 4) == "NER5";
}

}  // namespace mdm
