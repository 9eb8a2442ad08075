/*
 * Picks the player by output name: the silent output's exact name gets the clock-paced one, and
 * other text goes to ALSA as a PCM name.
 */
#include "player.h"

#include "alsa_player.h"
#include "clock_player.h"

namespace mdm {

std::shared_ptr<Player> makePlayer(std::string_view output, std::shared_ptr<SampleSource> source,
                                   Clock& clock, bool readSilently) {
  if (output == kSilentOutput) {
    return std::make_shared<ClockPlayer>(std::move(source), clock, readSilently);
  }
  return std::make_shared<AlsaPlayer>(std::string(output), std::move(source));
}

}  // namespace mdm
