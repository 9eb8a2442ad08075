// Packing text into four-character codes, and the codes libsndfile's formats get.
#include "fourcc.hpp"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cctype>
#include <set>
#include <string>

#include "format_table.hpp"

namespace {

using libmmio::fourccBytes;
using libmmio::packFourcc;

// One row of the table. text is a C string, so the packer sees "a\0bc" as just "a", while bytes is
// a std::string holding all four expected bytes, first character first.
struct PackCase {
  const char* text;
  uint32_t flags;
  std::string bytes;
};

// googletest calls this to show a failing parameter. Going through PrintToString escapes bytes
// such as \xe4 that would not print.
void PrintTo(const PackCase& c, std::ostream* out) { *out << testing::PrintToString(c.text); }

class PackFourcc : public testing::TestWithParam<PackCase> {};

TEST_P(PackFourcc, PacksFirstFourCharactersPaddedWithBlanks) {
  // Packing and unpacking are checked as a pair here, so a byte order swapped in both would pass.
  // The test on the lowest byte pins the order by number.
  EXPECT_EQ(GetParam().bytes, fourccBytes(packFourcc(GetParam().text, GetParam().flags)));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PackFourcc,
    testing::Values(PackCase{"wave", MMIO_TOUPPER, "WAVE"}, PackCase{"wave", 0, "wave"},
                    PackCase{"WaVe", MMIO_TOUPPER, "WAVE"}, PackCase{"au", MMIO_TOUPPER, "AU  "},
                    PackCase{"", MMIO_TOUPPER, "    "}, PackCase{"toolong", MMIO_TOUPPER, "TOOL"},
                    PackCase{"a\0bc", MMIO_TOUPPER, "A   "},
                    // only ASCII letters change; other bytes pass as they are
                    PackCase{"\xe4z1.", MMIO_TOUPPER, "\xe4Z1."},
                    PackCase{"@[`{", MMIO_TOUPPER, "@[`{"},
                    // flag bits other than MMIO_TOUPPER change nothing
                    PackCase{"wave", 0xFFFFFFFE, "wave"}));

// 'W' is 0x57, 'A' 0x41, 'V' 0x56 and 'E' 0x45, so the last character ends up in the highest byte.
TEST(PackFourcc, FirstCharacterInTheLowestByte) { EXPECT_EQ(0x45564157u, packFourcc("WAVE", 0)); }

// A null pointer differs from an empty text, which packs to four blanks and so to a nonzero code.
TEST(PackFourcc, NullTextPacksToZero) { EXPECT_EQ(0u, packFourcc(nullptr, MMIO_TOUPPER)); }

TEST(FormatTable, WellKnownFormatsHaveTheirDocumentedCodes) {
  const std::pair<int, const char*> documented[] = {
      {SF_FORMAT_WAV, "WAVE"},  {SF_FORMAT_AIFF, "AIFF"}, {SF_FORMAT_AU, "AU  "},
      {SF_FORMAT_FLAC, "FLAC"}, {SF_FORMAT_OGG, "OGG "},  {SF_FORMAT_RAW, "RAW "},
      {SF_FORMAT_W64, "W64 "},  {SF_FORMAT_RF64, "RF64"}, {SF_FORMAT_CAF, "CAF "}};
  for (const auto& [major, code] : documented)
    EXPECT_EQ(code, fourccBytes(libmmio::fourccForMajor(major))) << major;
}

TEST(FormatTable, CodesAreDistinctAndNeverOfTheFallbackShape) {
  std::set<std::string> seen;
  std::set<int> majors;
  for (const libmmio::KnownFormat& known : libmmio::knownFormats()) {
    std::string code = known.code;
    EXPECT_EQ(4u, code.size()) << code;
    EXPECT_TRUE(seen.insert(code).second) << "code used twice: " << code;
    EXPECT_TRUE(majors.insert(known.major).second) << "format listed twice: " << known.major;
    // An X with three hex digits is what a format outside the table gets, so a table code of that
    // shape could collide with one.
    EXPECT_FALSE(code[0] == 'X' && std::isxdigit(code[1]) && std::isxdigit(code[2]) &&
                 std::isxdigit(code[3]))
        << code;
  }
}

// The type sits in bits 16 to 27 of a libsndfile format, which three hex digits cover: 0x240000
// shifted down by 16 is 0x024, giving "X024".
TEST(FormatTable, FormatsNotInTheTableGetXAndTheirNumberInHex) {
  const std::pair<int, const char*> rule[] = {
      {0x240000, "X024"}, {0x0AB0000, "X0AB"}, {0xFFF0000, "XFFF"}};
  for (const auto& [major, code] : rule)
    EXPECT_EQ(code, fourccBytes(libmmio::fourccForMajor(major))) << major;
}

}  // namespace
