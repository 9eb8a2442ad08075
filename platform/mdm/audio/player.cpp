#include "player.h"

#include "alsa_player.h"
#include "clock_player.h"

namespace mdm {

std::shared_ptr<Player> makePlayer(std::string_view output, SampleSource& source, Clock& clock,
                                   bool readSilently) {
  if (output == kSilentOutput) return std::make_shared<ClockPlayer>(source, clock, readSilently);
  return std::make_shared<AlsaPlayer>(std::string(output), source);
}

}  // namespace mdm
