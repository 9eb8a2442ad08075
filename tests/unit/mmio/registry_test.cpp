// The registry and the four calls over it: template masks, counts, short
// buffers, unknown records and null pointers.
#include "registry.hpp"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <strings.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "calls.hpp"
#include "fourcc.hpp"
#include "process.hpp"
#include "sndfile_formats.hpp"

namespace {

using libmmio::Format;
using libmmio::Registry;

// Packs with flags 0, so letter case is kept and code("wave") differs from code("WAVE"); the
// CodeIsExact case relies on that. Codes shorter than four letters are spelled with their spaces,
// as in "AU  ".
FOURCC code(const char* text) { return libmmio::packFourcc(text, 0); }

// Built on the first call and then shared read-only by the tests below. The order of the entries
// matters, because listings are compared with expected codes in this order. The entries are chosen
// for edge cases: WAVE and NIST share an extension, LONG has one that is too long for the record
// field, and NONE has an empty name and extension.
const Registry& sample() {
  static const Registry registry({
      {code("WAVE"), "WAV (Microsoft)", "wav"},
      {code("NIST"), "WAV (NIST Sphere)", "wav"},
      {code("AIFF"), "AIFF (Apple/SGI)", "aiff"},
      {code("AU  "), "AU (Sun/NeXT)", "au"},
      {code("LONG"), "long extension", "abcdefg"},
      {code("NONE"), "", ""},
  });
  return registry;
}

// Builds both templates for the count and listing calls and records for getFormatName. A null or
// zero argument leaves its field zero, which in a template matches everything, so pattern()
// selects all six sample entries.
MMFORMATINFO pattern(const char* fcc = nullptr, const char* ext = nullptr, int32_t length = 0) {
  MMFORMATINFO p{};
  if (fcc != nullptr) p.fccIOProc = code(fcc);
  // Up to all 5 bytes: a template may fill the field without a NUL.
  if (ext != nullptr)
    std::memcpy(p.szDefaultFormatExt, ext, std::min(std::strlen(ext), sizeof p.szDefaultFormatExt));
  // The meaning depends on the call: in a template this is a name length to match, while for
  // getFormatName it is the number of bytes the name buffer may take.
  p.lNameLength = length;
  return p;
}

// Runs getFormats with space for the given number of records and returns the codes it wrote, in
// order. One extra record is allocated as a guard, so even a room of 0 passes a real pointer. Its
// checks are EXPECTs, so a failure is charged to the calling test and the codes are still
// returned.
std::vector<std::string> listed(const MMFORMATINFO& p, uint32_t room) {
  std::vector<MMFORMATINFO> records(room + 1);
  // A fill other than zero lets the guard check notice stray zeros as well as stray data.
  std::memset(records.data(), 0xAB, records.size() * sizeof(MMFORMATINFO));
  // 0xDEAD is 57005, far above any room used here, so a call that leaves the number unset fails
  // the check against room below.
  uint32_t read = 0xDEAD;
  EXPECT_EQ(MMIO_SUCCESS, libmmio::getFormats(sample(), &p, room, records.data(), &read, 0, 0));
  std::vector<std::string> codes;
  // The second bound keeps the loop inside the filled part of the array even if the number read
  // comes back too large.
  for (uint32_t i = 0; i < read && i < room; ++i)
    codes.push_back(libmmio::fourccBytes(records[i].fccIOProc));
  EXPECT_LE(read, room);
  // The record past the room is never touched.
  const auto* guard = reinterpret_cast<const unsigned char*>(&records[room]);
  for (size_t i = 0; i < sizeof(MMFORMATINFO); ++i) EXPECT_EQ(0xAB, guard[i]) << "byte " << i;
  return codes;
}

TEST(Registry, DropsZeroAndRepeatedCodesAndCutsExtensions) {
  Registry registry({{0, "no code", "x"},
                     {code("WAVE"), "first", "wav"},
                     {code("WAVE"), "second", "wav"},
                     {code("LONG"), "long", "abcdefg"}});
  // Four entries go in and two stay: the zero code and the second WAVE are dropped. The first
  // entry with a code wins, which the name "first" confirms below.
  ASSERT_EQ(2u, registry.formats().size());
  EXPECT_EQ("first", registry.find(code("WAVE"))->name);
  // Seven letters become four, which leaves the last of the record field's five bytes for a NUL.
  EXPECT_EQ("abcd", registry.find(code("LONG"))->extension);
  EXPECT_EQ(nullptr, registry.find(0));
}

// One template and the codes it must select. The list serves twice: its size is the expected count
// and its order is the expected listing order.
struct MaskCase {
  const char* name;
  MMFORMATINFO mask;
  std::vector<std::string> codes;
};

// GoogleTest finds this overload through the parameter's type, so it has to stay in the same
// namespace as MaskCase. Without it a failure would print the parameter as raw bytes.
void PrintTo(const MaskCase& c, std::ostream* out) { *out << c.name; }

class TemplateMask : public testing::TestWithParam<MaskCase> {};

// Puts the same mask through both calls. A room of 10 exceeds the six sample entries, so the
// listing is never cut and has to agree with the count.
TEST_P(TemplateMask, CountAndListingAgree) {
  const MaskCase& c = GetParam();
  uint32_t count = 0xDEAD;
  MMFORMATINFO mask = c.mask;
  ASSERT_EQ(MMIO_SUCCESS, libmmio::queryFormatCount(sample(), &mask, &count, 0, 0));
  EXPECT_EQ(c.codes.size(), count);
  EXPECT_EQ(c.codes, listed(c.mask, 10));
}

// Fields that are set must all match, so NIST with "wav" finds one entry and NIST with "aiff"
// none. "AU (Sun/NeXT)" is the one sample name of 13 characters. "abcde" fills all five bytes and
// matches nothing, since LONG's extension was cut to "abcd". The case names become part of the
// test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Masks, TemplateMask,
    testing::Values(
        MaskCase{"AllZeroMatchesAll", pattern(), {"WAVE", "NIST", "AIFF", "AU  ", "LONG", "NONE"}},
        MaskCase{"Code", pattern("AIFF"), {"AIFF"}}, MaskCase{"CodeIsExact", pattern("wave"), {}},
        MaskCase{"UnknownCode", pattern("ZZZZ"), {}},
        MaskCase{"Extension", pattern(nullptr, "wav"), {"WAVE", "NIST"}},
        MaskCase{"ExtensionIgnoresCase", pattern(nullptr, "AiFf"), {"AIFF"}},
        MaskCase{"ExtensionIsWhole", pattern(nullptr, "wa"), {}},
        MaskCase{"ExtensionWithoutNul", pattern(nullptr, "abcde"), {}},
        MaskCase{"CodeAndExtension", pattern("NIST", "wav"), {"NIST"}},
        MaskCase{"CodeAndOtherExtension", pattern("NIST", "aiff"), {}},
        MaskCase{"NameLength", pattern(nullptr, nullptr, 13), {"AU  "}},
        MaskCase{"NegativeNameLength", pattern(nullptr, nullptr, -13), {}}),
    [](const testing::TestParamInfo<MaskCase>& info) { return std::string(info.param.name); });

// A room smaller than the number of matches is still a success: the listing stops after the first
// entries in registry order and the number read stays within the room.
TEST(GetFormats, FillsNoMoreThanTheCountGiven) {
  EXPECT_EQ((std::vector<std::string>{"WAVE", "NIST"}), listed(pattern(), 2));
  EXPECT_EQ((std::vector<std::string>{"WAVE"}), listed(pattern(nullptr, "wav"), 1));
  EXPECT_EQ(std::vector<std::string>{}, listed(pattern(), 0));
}

TEST(GetFormats, RecordsCarryCodeExtensionAndNameLengthOnly) {
  MMFORMATINFO p = pattern("AIFF");
  MMFORMATINFO record;
  // With every byte dirty beforehand, the memcmp at the end passes only if the call also zeroes
  // the fields it has no value for.
  std::memset(&record, 0xAB, sizeof record);
  uint32_t read = 0;
  ASSERT_EQ(MMIO_SUCCESS, libmmio::getFormats(sample(), &p, 1, &record, &read, 0, 0));
  MMFORMATINFO expected{};
  expected.fccIOProc = code("AIFF");
  // Five bytes are the four letters and their NUL.
  std::memcpy(expected.szDefaultFormatExt, "aiff", 5);
  // "AIFF (Apple/SGI)" has 16 characters; the NUL is not counted.
  expected.lNameLength = 16;
  EXPECT_EQ(0, std::memcmp(&expected, &record, sizeof record));
}

// The template may be a record of the array the listing fills: it is read
// before any record is written.
TEST(GetFormats, ATemplateInsideTheArrayIsReadFirst) {
  std::vector<MMFORMATINFO> records(6);
  // The first match, WAVE, is written over this template. If the mask were read again after that,
  // it would ask for the code WAVE, NIST would no longer match and the number read would be 1
  // instead of 2.
  records[0] = pattern(nullptr, "wav");
  uint32_t read = 0;
  EXPECT_EQ(MMIO_SUCCESS,
            libmmio::getFormats(sample(), &records[0], 6, records.data(), &read, 0, 0));
  EXPECT_EQ(2u, read);
  EXPECT_EQ("WAVE", libmmio::fourccBytes(records[0].fccIOProc));
  EXPECT_EQ("NIST", libmmio::fourccBytes(records[1].fccIOProc));
}

TEST(GetFormats, NoArrayIsFineForACountOfZero) {
  MMFORMATINFO p = pattern();
  // Starting at 7 shows that the call really stores the 0.
  uint32_t read = 7;
  EXPECT_EQ(MMIO_SUCCESS, libmmio::getFormats(sample(), &p, 0, nullptr, &read, 0, 0));
  EXPECT_EQ(0u, read);
}

// A bad argument is reported and nothing the caller owns is written.
TEST(Calls, BadArgumentsAreInvalidParameter) {
  MMFORMATINFO p = pattern();
  MMFORMATINFO dirty = pattern();
  // A nonzero ulFlags inside the template is refused even when the reserved and flags arguments
  // are both 0.
  dirty.ulFlags = 1;
  MMFORMATINFO records[2];
  uint32_t count = 99;
  uint32_t read = 99;
  struct Call {
    const char* what;
    uint32_t result;
  };
  // The calls run while this array is being built, so all of them have finished before count and
  // read are checked for their starting value of 99.
  const Call calls[] = {
      {"count: null template", libmmio::queryFormatCount(sample(), nullptr, &count, 0, 0)},
      {"count: null count", libmmio::queryFormatCount(sample(), &p, nullptr, 0, 0)},
      {"count: reserved", libmmio::queryFormatCount(sample(), &p, &count, 1, 0)},
      {"count: flags", libmmio::queryFormatCount(sample(), &p, &count, 0, 1)},
      {"count: libmmio's bytes set", libmmio::queryFormatCount(sample(), &dirty, &count, 0, 0)},
      {"list: null template", libmmio::getFormats(sample(), nullptr, 2, records, &read, 0, 0)},
      {"list: null array", libmmio::getFormats(sample(), &p, 2, nullptr, &read, 0, 0)},
      {"list: null number read", libmmio::getFormats(sample(), &p, 2, records, nullptr, 0, 0)},
      {"list: reserved", libmmio::getFormats(sample(), &p, 2, records, &read, 5, 0)},
      {"list: flags", libmmio::getFormats(sample(), &p, 2, records, &read, 0, 0x80000000u)},
      {"list: libmmio's bytes set", libmmio::getFormats(sample(), &dirty, 2, records, &read, 0, 0)},
  };
  for (const Call& call : calls) EXPECT_EQ(MMIOERR_INVALID_PARAMETER, call.result) << call.what;
  EXPECT_EQ(99u, count);
  EXPECT_EQ(99u, read);
}

// A record to ask with and the bytes expected in the buffer. The size of written also marks where
// the untouched '#' fill must begin, so a NUL the call stores has to be part of it.
struct NameCase {
  const char* what;
  const char* fcc;
  int32_t nameLength;
  std::string written;  // the buffer afterwards, up to its guard
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.what; }

class GetFormatName : public testing::TestWithParam<NameCase> {};

TEST_P(GetFormatName, CopiesAtMostTheLengthGiven) {
  const NameCase& c = GetParam();
  MMFORMATINFO record = pattern(c.fcc, nullptr, c.nameLength);
  std::string buffer(64, '#');
  int32_t bytesRead = -5;
  ASSERT_EQ(MMIO_SUCCESS,
            libmmio::getFormatName(sample(), &record, buffer.data(), &bytesRead, 0, 0));
  // The buffer is checked in two parts: the bytes that should be written, then the rest of the 64,
  // which must still be '#'.
  EXPECT_EQ(c.written, buffer.substr(0, c.written.size()));
  EXPECT_EQ(std::string(64 - c.written.size(), '#'), buffer.substr(c.written.size()));
  // The number read leaves out the NUL. With a length of 20, written holds 14 bytes with the NUL
  // at index 13, so 13 is expected; cut at 5 there is no NUL and the whole size, 5, is expected.
  EXPECT_EQ(static_cast<int32_t>(c.written.find('\0') == std::string::npos ? c.written.size()
                                                                           : c.written.find('\0')),
            bytesRead);
}

// The strings holding a NUL are given an explicit size, because building a std::string from a
// plain literal stops at the first NUL. A length of exactly 13 leaves no room for the terminator,
// so none is written.
INSTANTIATE_TEST_SUITE_P(Buffers, GetFormatName,
                         testing::Values(NameCase{"exact", "AU  ", 13, "AU (Sun/NeXT)"},
                                         NameCase{"short: cut, no NUL", "AU  ", 5, "AU (S"},
                                         NameCase{"one byte", "AU  ", 1, "A"},
                                         NameCase{"room left: NUL after", "AU  ", 20,
                                                  std::string("AU (Sun/NeXT)\0", 14)},
                                         NameCase{"zero length: nothing", "AU  ", 0, ""},
                                         NameCase{"empty name", "NONE", 8, std::string("\0", 1)}));

TEST(GetFormatNameErrors, UnknownRecordsAndNullPointersAreInvalidParameter) {
  char name[32] = "untouched";
  int32_t bytesRead = 77;
  // A length of 20 fits the 32-byte buffer and covers the whole WAVE name, so in the calls below
  // only the argument being tested is wrong.
  MMFORMATINFO known = pattern("WAVE", nullptr, 20);
  MMFORMATINFO unknown = pattern("ZZZZ", nullptr, 20);
  MMFORMATINFO noCode = pattern(nullptr, nullptr, 20);
  MMFORMATINFO negative = pattern("WAVE", nullptr, -1);
  struct Call {
    const char* what;
    uint32_t result;
  };
  const Call calls[] = {
      {"unknown code", libmmio::getFormatName(sample(), &unknown, name, &bytesRead, 0, 0)},
      {"no code", libmmio::getFormatName(sample(), &noCode, name, &bytesRead, 0, 0)},
      {"negative length", libmmio::getFormatName(sample(), &negative, name, &bytesRead, 0, 0)},
      {"null record", libmmio::getFormatName(sample(), nullptr, name, &bytesRead, 0, 0)},
      {"null name", libmmio::getFormatName(sample(), &known, nullptr, &bytesRead, 0, 0)},
      {"null bytes read", libmmio::getFormatName(sample(), &known, name, nullptr, 0, 0)},
      {"reserved", libmmio::getFormatName(sample(), &known, name, &bytesRead, 1, 0)},
      {"flags", libmmio::getFormatName(sample(), &known, name, &bytesRead, 0, 1)},
  };
  for (const Call& call : calls) EXPECT_EQ(MMIOERR_INVALID_PARAMETER, call.result) << call.what;
  EXPECT_STREQ("untouched", name);
  EXPECT_EQ(77, bytesRead);
}

// The record must still be a known one and the number read must still have somewhere to go; only
// the name pointer may be null.
TEST(GetFormatNameErrors, NoBufferIsFineForAZeroLength) {
  MMFORMATINFO record = pattern("WAVE", nullptr, 0);
  int32_t bytesRead = 3;
  EXPECT_EQ(MMIO_SUCCESS, libmmio::getFormatName(sample(), &record, nullptr, &bytesRead, 0, 0));
  EXPECT_EQ(0, bytesRead);
}

// Every kind a device opens, each once, by the code and extension people
// know; nothing no device opens.
TEST(HostRegistry, ListsEachKindTheDevicesOpenOnce) {
  const std::vector<Format> formats = libmmio::hostFormats();
  Registry registry(formats);
  // Registry drops zero and repeated codes, so equal sizes mean that hostFormats returned neither.
  EXPECT_EQ(formats.size(), registry.formats().size()) << "a code is listed twice";
  std::map<std::string, std::string> extensionOf;
  for (const Format& f : formats) {
    const std::string code = libmmio::fourccBytes(f.ioProc);
    extensionOf[code] = f.extension;
    EXPECT_FALSE(f.name.empty()) << code;
  }
  for (const auto& [code, extension] :
       std::vector<std::pair<std::string, std::string>>{{"WAVE", "wav"},
                                                        {"MP3 ", "mp3"},
                                                        {"FLAC", "flac"},
                                                        {"OGG ", "ogg"},
                                                        {"AIFF", "aiff"},
                                                        {"NIST", "sph"},
                                                        {"M4A ", "m4a"},
                                                        {"OPUS", "opus"},
                                                        {"WMA ", "wma"},
                                                        {"MPCK", "mpc"},
                                                        {"MIDI", "mid"},
                                                        {"CUE ", "cue"},
                                                        {"TOC ", "toc"}}) {
    // Indexing the map with a code that is not there yields an empty extension, so a missing kind
    // fails here too.
    EXPECT_EQ(extension, extensionOf[code]) << code;
  }
  for (const char* gone : {"MPEG", "RAW ", "SD2 ", "WAVX"}) EXPECT_EQ(0u, extensionOf.count(gone));
  // The only extensions two kinds share are Matlab's, whose two versions are
  // kinds of their own, and .mpc: Akai's MPC 2000 samples and Musepack.
  std::map<std::string, int> uses;
  for (const Format& f : formats) ++uses[f.extension];
  for (const auto& [extension, n] : uses)
    EXPECT_TRUE(n == 1 || extension == "mat" || extension == "mpc") << extension;
  // The comparison is strict, as is_sorted requires, so two names that differ only in case may
  // stand in either order.
  EXPECT_TRUE(std::is_sorted(formats.begin(), formats.end(), [](const Format& a, const Format& b) {
    return strcasecmp(a.name.c_str(), b.name.c_str()) < 0;
  }));
}

// Keeps the order of the formats, so comparing two results compares the sorting as well as the
// contents.
std::vector<std::string> codesOf(const std::vector<Format>& formats) {
  std::vector<std::string> codes;
  for (const Format& f : formats) codes.push_back(libmmio::fourccBytes(f.ioProc));
  return codes;
}

// MP3 is waveaudio's own (libmpg123): listed once whether or not libsndfile
// reads MPEG audio too.
TEST(HostRegistry, ListsMp3WhateverLibsndfileReads) {
  // Stands in for one entry of libsndfile's list of major formats. The struct keeps only the
  // pointers, which is fine for the string literals passed here.
  const auto major = [](int format, const char* name, const char* extension) {
    SF_FORMAT_INFO info{};
    info.format = format;
    info.name = name;
    info.extension = extension;
    return info;
  };
  const std::vector<SF_FORMAT_INFO> withoutMpeg = {major(SF_FORMAT_WAV, "WAV", "wav"),
                                                   major(SF_FORMAT_FLAC, "FLAC", "flac")};
  std::vector<SF_FORMAT_INFO> withMpeg = withoutMpeg;
  // The extension is "m1a" on purpose: finding "mp3" below shows that the MP3 entry does not come
  // from this one.
  withMpeg.push_back(major(SF_FORMAT_MPEG, "MPEG-1/2 Audio", "m1a"));
  for (const auto& majors : {withoutMpeg, withMpeg}) {
    SCOPED_TRACE(majors.size());
    const std::vector<Format> formats = libmmio::formatsFrom(majors);
    const std::vector<std::string> codes = codesOf(formats);
    EXPECT_EQ(1, std::count(codes.begin(), codes.end(), "MP3 "));
    const auto mp3 = std::find(codes.begin(), codes.end(), "MP3 ") - codes.begin();
    EXPECT_EQ("mp3", formats[static_cast<size_t>(mp3)].extension);
    // WAV and FLAC make 2, MP3 1, FFmpeg's nine and the last three bring it to 15. The total is
    // the same for both lists because the MPEG entry adds nothing.
    EXPECT_EQ(codes.size(), 15u);  // and FFmpeg's nine, MIDI, CUE, TOC
  }
}

// The order is ASCII's, whatever locale the calling program has set: in a
// Turkish one, tolower('I') is not 'i'.
TEST(HostRegistry, OrderDoesNotFollowTheCallersLocale) {
  // Taken before the locale changes, as the order to compare with.
  const std::vector<std::string> inC = codesOf(libmmio::hostFormats());
  support::TempDir temp;
  const std::string locale = "tr_TR.ISO-8859-9";
  const std::string make =
      "localedef -i tr_TR -f ISO-8859-9 " + (temp.path() / locale).string() + " >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "localedef cannot make " << locale;
  ::setenv("LOCPATH", temp.path().c_str(), 1);
  // The outcome is only stored here and asserted after the locale and LOCPATH are put back,
  // because a failing ASSERT returns at once and would leave the Turkish locale set for later
  // tests.
  const bool set = std::setlocale(LC_ALL, locale.c_str()) != nullptr;
  const std::vector<std::string> inTurkish = codesOf(libmmio::hostFormats());
  std::setlocale(LC_ALL, "C");
  ::unsetenv("LOCPATH");
  // Had the locale not been set, both lists would have been made under the same one and their
  // equality would prove nothing.
  ASSERT_TRUE(set);
  EXPECT_EQ(inC, inTurkish);
}

}  // namespace
