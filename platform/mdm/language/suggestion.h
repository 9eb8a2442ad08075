// Words a user meant: the known word closest to a misspelt one, and the
// article a word takes.
#pragma once

#include <span>
#include <string_view>

namespace mdm {

// The first of `known` within two edits of `word` (a letter added, dropped or
// changed, or two neighbours swapped, either case), fewer edits first; empty
// when none is, or when `word` is too short for its edits to mean anything.
std::string_view closestWord(std::string_view word, std::span<const std::string_view> known);

// "an" before a word that starts with a vowel letter, else "a".
std::string_view articleFor(std::string_view word);

}  // namespace mdm
