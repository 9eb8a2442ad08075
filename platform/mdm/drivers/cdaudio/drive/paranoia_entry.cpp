// The entry point of cdaudio/paranoia.so, the one symbol it exports: the
// digital reading of a drive, loaded when a drive first plays.
#include "paranoia_reader.h"

extern "C" __attribute__((visibility("default"))) const mdm::ParanoiaModule* mdmCdParanoia() {
  static const mdm::ParanoiaModule module{mdm::openParanoiaReader};
  return &module;
}
