/*
 * Runs the example script under bash with the target folder as its last argument. A non-zero exit
 * throws with the script's error text; otherwise the path of the expected sheet is returned.
 */
#include "disc_image.h"

#include <stdexcept>

#include "process.hpp"

namespace mdm::test {

std::string makeDiscImage(const std::filesystem::path& dir, ImageKind kind) {
  support::Command command;
  command.program = "/bin/bash";
  command.args = {(support::sourceDir() / "examples/make-disc-image.sh").string()};
  if (kind == ImageKind::Toc) command.args.push_back("--toc");
  command.args.push_back(dir.string());
  const support::Output out = support::runSeparate(command);
  if (out.status != 0) throw std::runtime_error("make-disc-image.sh failed: " + out.err);
  return (dir / (kind == ImageKind::Toc ? "tour.toc" : "tour.cue")).string();
}

}  // namespace mdm::test
