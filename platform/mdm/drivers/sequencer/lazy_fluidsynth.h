// FluidSynth, loaded when a sequencer first sounds, never with the driver:
// it brings its own audio drivers and glib, and opening a MIDI file, asking
// its length or a silent play needs none of it.
#pragma once

#include <fluidsynth.h>

#include <memory>
#include <string>

#include "loading/shared_library.h"

namespace mdm {

#define MDM_FLUIDSYNTH_CALLS(X)         \
  X(delete_fluid_settings)              \
  X(delete_fluid_synth)                 \
  X(fluid_set_log_function)             \
  X(fluid_settings_setnum)              \
  X(fluid_synth_add_sfont)              \
  X(fluid_synth_all_notes_off)          \
  X(fluid_synth_cc)                     \
  X(fluid_synth_channel_pressure)       \
  X(fluid_synth_get_active_voice_count) \
  X(fluid_synth_get_sfont_by_id)        \
  X(fluid_synth_key_pressure)           \
  X(fluid_synth_noteoff)                \
  X(fluid_synth_noteon)                 \
  X(fluid_synth_pitch_bend)             \
  X(fluid_synth_program_change)         \
  X(fluid_synth_remove_sfont)           \
  X(fluid_synth_sfload)                 \
  X(fluid_synth_sysex)                  \
  X(fluid_synth_write_float)            \
  X(new_fluid_settings)                 \
  X(new_fluid_synth)

struct FluidSynthCalls {
  MDM_FLUIDSYNTH_CALLS(MDM_CALL_POINTER)
  SharedLibrary library;
  bool bind(std::string& why) { return true MDM_FLUIDSYNTH_CALLS(MDM_CALL_BIND); }
};

// libfluidsynth, told not to print its complaints (standard error is the
// programs'); null, with the reason in `why`, when it cannot be loaded.
std::shared_ptr<const FluidSynthCalls> loadFluidSynth(std::string& why);

}  // namespace mdm
