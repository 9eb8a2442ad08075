#include "language/suggestion.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace mdm {
namespace {

TEST(Suggestion, NamesTheClosestKnownWordWithinTwoEdits) {
  constexpr std::array<std::string_view, 8> known{"play",   "pause", "status", "stop",
                                                  "length", "seek",  "set",    "to"};
  struct Case {
    std::string word;
    std::string meant;  // empty: nothing close enough
  };
  const std::vector<Case> cases{
      {"plya", "play"},      // a swap of neighbours is one edit
      {"PLAY!", "play"},     // case does not count; one letter added
      {"lenght", "length"},  // a swap
      {"lngth", "length"},   // a letter dropped
      {"stauts", "status"},  // two edits
      {"sttaus", "status"},  // two edits
      {"stpo", "stop"},      // the closer word wins over set, two edits away
      {"sek", "seek"},
      {"xy", ""},      // two edits to a short word could be anything
      {"tp", "to"},    // but one edit to it is a slip
      {"sa", ""},      // nor two edits to a word of two letters
      {"play", ""},    // a known word is no slip
      {"plxyzw", ""},  // three edits
      {"", ""},
      {std::string(40, 'p'), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(closestWord(c.word, known), c.meant) << c.word;
  }
}

TEST(Suggestion, ArticleFollowsTheFirstLetter) {
  EXPECT_EQ(articleFor("info"), "an");
  EXPECT_EQ(articleFor("Open"), "an");
  EXPECT_EQ(articleFor("status"), "a");
  EXPECT_EQ(articleFor(""), "a");
}

}  // namespace
}  // namespace mdm
