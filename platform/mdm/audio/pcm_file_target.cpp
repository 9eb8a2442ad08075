#include "audio/pcm_file_target.h"

#include <cstring>

#include "audio/lazy_asound.h"

namespace mdm {
namespace {

// Deeper chains of slaves than this are not followed.
constexpr int kMaxSlaves = 8;

std::string definitionTarget(const Asound& a, snd_config_t* top, const char* pcm, int depth);

const char* stringAt(const Asound& a, snd_config_t* node, const char* key) {
  snd_config_t* found = nullptr;
  const char* value = nullptr;
  if (a.snd_config_search(node, key, &found) < 0 || a.snd_config_get_string(found, &value) < 0)
    return nullptr;
  return value;
}

std::string nodeTarget(const Asound& a, snd_config_t* top, snd_config_t* pcm, int depth) {
  const char* type = stringAt(a, pcm, "type");
  if (type != nullptr && std::strcmp(type, "file") == 0) {
    const char* file = stringAt(a, pcm, "file");
    return file != nullptr ? file : "";
  }
  snd_config_t* slave = nullptr;
  if (depth >= kMaxSlaves || a.snd_config_search(pcm, "slave.pcm", &slave) < 0) return {};
  // The slave by its name, or defined in place.
  const char* name = nullptr;
  if (a.snd_config_get_string(slave, &name) >= 0) return definitionTarget(a, top, name, depth + 1);
  return nodeTarget(a, top, slave, depth + 1);
}

std::string definitionTarget(const Asound& a, snd_config_t* top, const char* pcm, int depth) {
  snd_config_t* definition = nullptr;
  // The definition with the arguments the name gives, expanded into a tree
  // of its own.
  if (a.snd_config_search_definition(top, "pcm", pcm, &definition) < 0) return {};
  std::string target = nodeTarget(a, top, definition, depth);
  a.snd_config_delete(definition);
  return target;
}

}  // namespace

std::string pcmFileTarget(const Asound& asound, const std::string& pcm) {
  snd_config_t* top = nullptr;
  if (asound.snd_config_update_ref(&top) < 0) return {};
  std::string target = definitionTarget(asound, top, pcm.c_str(), 0);
  asound.snd_config_unref(top);
  return target;
}

}  // namespace mdm
