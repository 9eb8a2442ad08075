// The file an ALSA PCM writes the sound to, when it is the file plugin
// ("file:'/tmp/x.wav',wav", or a PCM of type file in the configuration, or
// one with such a slave): ALSA empties it as the PCM is opened, so it must
// be known first.
#pragma once

#include <string>

namespace mdm {

struct Asound;

// The file as ALSA's own configuration reads `pcm`; empty when it writes to
// none that a name gives.
std::string pcmFileTarget(const Asound& asound, const std::string& pcm);

}  // namespace mdm
