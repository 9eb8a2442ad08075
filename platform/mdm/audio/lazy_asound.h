// ALSA, loaded when something plays or records, never with the driver: a
// table of contents or a silent play needs none of it.
#pragma once

#include <alsa/asoundlib.h>

#include <memory>
#include <string>

#include "loading/shared_library.h"

namespace mdm {

#define MDM_ASOUND_CALLS(X)       \
  X(snd_config_delete)            \
  X(snd_config_get_string)        \
  X(snd_config_search)            \
  X(snd_config_search_definition) \
  X(snd_config_unref)             \
  X(snd_config_update_ref)        \
  X(snd_lib_error_set_handler)    \
  X(snd_pcm_avail)                \
  X(snd_pcm_close)                \
  X(snd_pcm_delay)                \
  X(snd_pcm_drain)                \
  X(snd_pcm_drop)                 \
  X(snd_pcm_get_params)           \
  X(snd_pcm_open)                 \
  X(snd_pcm_prepare)              \
  X(snd_pcm_readi)                \
  X(snd_pcm_recover)              \
  X(snd_pcm_rewind)               \
  X(snd_pcm_rewindable)           \
  X(snd_pcm_set_params)           \
  X(snd_pcm_state)                \
  X(snd_pcm_wait)                 \
  X(snd_pcm_writei)               \
  X(snd_strerror)

struct Asound {
  MDM_ASOUND_CALLS(MDM_CALL_POINTER)
  SharedLibrary library;
  bool bind(std::string& why) { return true MDM_ASOUND_CALLS(MDM_CALL_BIND); }
};

// libasound, told not to print its errors (every error reaches the caller as
// a code); null, with the reason in `why`, when it cannot be loaded.
std::shared_ptr<const Asound> loadAsound(std::string& why);

}  // namespace mdm
