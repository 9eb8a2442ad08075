/*
 * Runs a command text directly on one open device: split it, look up its verb, parse the items,
 * execute. A failing step ends it with false, and the parser's detail text is discarded.
 */
#include "quiet_command.h"

#include <string>

#include "language/command_table.h"
#include "language/parser.h"
#include "language/tokenizer.h"

namespace mdm {

bool runQuietly(const OpenDevice& device, std::string_view text, Reply& reply) {
  Tokens tokens;
  if (tokenize(text, tokens) != Err::Ok || tokens.size() < 2) return false;
  const CommandDef* def = findCommand(tokens[0].text);
  if (def == nullptr) return false;
  const CommandDef* extension = findExtension(device.type->commands, def->verb);
  ParsedCommand parsed;
  std::string detail;
  // Items start at index 2, so "status 1 mode" parses only "mode".
  if (parseItems(tokens, 2, *def, extension, parsed, device.type->name, detail) != Err::Ok)
    return false;
  if (device.device->execute(parsed, reply) == Err::Ok) return true;
  (void)device.device->takeDetail();
  return false;
}

}  // namespace mdm
