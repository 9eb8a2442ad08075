// Which device type opens an element named without one: by the element's
// extension, from a built-in table that [extensions] in the configuration
// adds to and overrides.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mdm {

struct ExtensionRow {
  std::string extension;  // lower case, without the dot
  std::string type;       // a device type's name
};

struct BuiltInExtension {
  std::string_view extension;
  std::string_view type;
};

std::span<const BuiltInExtension> builtInExtensions();

// The extension of the last path component, without its dot; empty when the
// name has none ("chime", ".hidden", "dir.d/file").
std::string_view extensionOf(std::string_view element);

// A word that can be an extension: ASCII letters and digits, at most
// kMaxExtensionLength of them.
inline constexpr size_t kMaxExtensionLength = 16;
bool validExtension(std::string_view word);

// The built-in table with `overrides` applied: an override of a built-in
// extension keeps its place, a new one comes after the built-in rows.
class ExtensionTable {
 public:
  explicit ExtensionTable(std::span<const ExtensionRow> overrides = {});

  // The type for `extension` (any case), if the table has one.
  std::optional<std::string_view> typeFor(std::string_view extension) const;
  const std::vector<ExtensionRow>& rows() const { return rows_; }

 private:
  std::vector<ExtensionRow> rows_;
};

}  // namespace mdm
