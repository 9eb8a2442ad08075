#include "player.h"

#include "alsa_player.h"
#include "clock_player.h"

namespace mdm {

std::shared_ptr<Player> makePlayer(std::string_view output, std::shared_ptr<SampleSource> source,
                                   Clock& clock) {
  if (output == kSilentOutput) return std::make_shared<ClockPlayer>(*source, clock);
  return std::make_shared<AlsaPlayer>(std::string(output), std::move(source));
}

}  // namespace mdm
