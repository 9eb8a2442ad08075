// The own reader of plain PCM WAVE and AIFF files, against libsndfile's
// decode of the same files: whichever reader takes a file, what it gives is
// what libsndfile gives (a float file's 16-bit samples excepted: those are
// scaled, 1.0 = 32768, where libsndfile rounds the raw values).
#include "audio/pcm_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "audio/sound_open.h"
#include "process.hpp"

namespace mdm {
namespace {

// Both sample vectors hold two passes end to end: the whole file, then the part from the seek
// target on. When the file cannot be opened, ok stays false and they stay empty.
struct Decoded {
  bool ok = false;
  SF_INFO info{};
  std::vector<int16_t> shorts;
  std::vector<float> floats;
};

constexpr uint64_t kMiddle = 37;  // a seek target, inside the file where it can be

// A file of fewer than 37 frames is sought to its end, which leaves the second pass empty.
uint64_t middle(const SF_INFO& info) {
  return std::min<uint64_t>(kMiddle, static_cast<uint64_t>(info.frames));
}

bool floating(int format) {
  // Drops the container and byte order bits, so one test serves WAVE and AIFF in either order.
  const int sub = format & SF_FORMAT_SUBMASK;
  return sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE;
}

// The whole file, then again from kMiddle on, as libsndfile decodes it.
Decoded oracle(const std::string& path) {
  Decoded d;
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &d.info);
  if (f == nullptr) return d;
  d.ok = true;
  const auto frames = static_cast<size_t>(d.info.frames), ch = static_cast<size_t>(d.info.channels);
  const sf_count_t from = static_cast<sf_count_t>(middle(d.info));
  // Room for both passes: 300 stereo frames with a seek to 37 need (300 + 263) * 2 = 1126 samples.
  d.shorts.resize((frames + frames - from) * ch);
  d.floats.resize(d.shorts.size());
  sf_readf_short(f, d.shorts.data(), d.info.frames);
  sf_seek(f, from, SEEK_SET);
  // The second pass starts behind the first, at sample frames * ch. A wrong seek therefore shows
  // up as a difference in the samples.
  sf_readf_short(f, d.shorts.data() + frames * ch, d.info.frames - from);
  sf_seek(f, 0, SEEK_SET);
  sf_readf_float(f, d.floats.data(), d.info.frames);
  sf_seek(f, from, SEEK_SET);
  sf_readf_float(f, d.floats.data() + frames * ch, d.info.frames - from);
  sf_close(f);
  // For float files the 16-bit samples just read are replaced by scaled ones: 0.5 gives 16384,
  // while 1.0 gives 32768 and is clamped to 32767. NaN is handled first because clamp would let it
  // through, and converting it to an integer is undefined.
  if (floating(d.info.format)) {
    for (size_t i = 0; i < d.floats.size(); ++i) {
      const float v = d.floats[i];
      d.shorts[i] =
          std::isnan(v)
              ? int16_t{0}
              : static_cast<int16_t>(std::clamp(std::nearbyint(v * 32768.0f), -32768.0f, 32767.0f));
    }
  }
  return d;
}

// The same through openSound, whichever reader it picks.
Decoded ours(const std::string& path) {
  Decoded d;
  std::string why;
  std::unique_ptr<SoundReader> r = openSound(path, why);
  // The reason in why is not looked at; only success or failure is compared.
  if (!r) return d;
  d.ok = true;
  d.info = r->info();
  const auto frames = static_cast<size_t>(d.info.frames), ch = static_cast<size_t>(d.info.channels);
  const uint64_t from = middle(d.info);
  d.shorts.resize((frames + frames - from) * ch);
  d.floats.resize(d.shorts.size());
  // The reader must deliver all the frames asked for in one call; a short count is a failure.
  EXPECT_EQ(r->read(d.shorts.data(), frames), static_cast<int64_t>(frames));
  EXPECT_TRUE(r->seek(from));
  EXPECT_EQ(r->read(d.shorts.data() + frames * ch, frames - from),
            static_cast<int64_t>(frames - from));
  // Room for one frame, to check that a reader at the end returns 0.
  std::vector<int16_t> past(ch);
  EXPECT_EQ(r->read(past.data(), 1), 0) << "read past the end";
  // For integer files the floats keep their zeros, and the comparison leaves them out.
  if (floating(d.info.format)) {
    EXPECT_TRUE(r->seek(0));
    EXPECT_EQ(r->readFloat(d.floats.data(), frames), static_cast<int64_t>(frames));
    EXPECT_TRUE(r->seek(from));
    EXPECT_EQ(r->readFloat(d.floats.data() + frames * ch, frames - from),
              static_cast<int64_t>(frames - from));
  }
  return d;
}

// Asks the layout parser directly, because openSound does not tell which reader it picked. Opening
// at the end makes tellg give the file's size.
bool takenByOwnReader(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  return readPcmLayout(fd.get(), static_cast<uint64_t>(in.tellg())).has_value();
}

// First checks which reader claims the file, then that the decoded results agree. A file that
// libsndfile refuses must be refused by openSound too, and nothing further is compared.
void expectSameAsLibsndfile(const std::string& path, bool ownReader) {
  SCOPED_TRACE(path);
  EXPECT_EQ(takenByOwnReader(path), ownReader);
  const Decoded want = oracle(path);
  const Decoded got = ours(path);
  ASSERT_EQ(got.ok, want.ok);
  if (!want.ok) return;
  EXPECT_EQ(got.info.frames, want.info.frames);
  EXPECT_EQ(got.info.samplerate, want.info.samplerate);
  EXPECT_EQ(got.info.channels, want.info.channels);
  // Container and sample type must agree; the byte order bits are left out of the comparison.
  constexpr int kKind = SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK;
  EXPECT_EQ(got.info.format & kKind, want.info.format & kKind);
  EXPECT_EQ(got.shorts, want.shorts);
  if (floating(want.info.format)) {
    // Has to stop the test on a mismatch, since memcmp below reads the same length from both.
    ASSERT_EQ(got.floats.size(), want.floats.size());
    // Compared as bytes because NaN is unequal to itself, so comparing the vectors would fail on
    // identical data.
    EXPECT_EQ(std::memcmp(got.floats.data(), want.floats.data(), got.floats.size() * 4), 0);
  }
}

class PcmFileTest : public ::testing::Test {
 protected:
  std::string file(const std::string& name) { return (dir_.path() / name).string(); }
  // Each test gets a fixture of its own, so its files vanish when it ends.
  support::TempDir dir_;
};

// Files libsndfile writes, of every layout the own reader takes: integers
// full of low bits, floats beyond full scale and not numbers.
TEST_F(PcmFileTest, ReadsWhatLibsndfileWritesAsLibsndfileReadsIt) {
  struct Case {
    int format;
    int channels;
    int rate;
  };
  const Case cases[] = {
      {SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 2, 44100},
      {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100},
      {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000},
      {SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000},
      {SF_FORMAT_WAV | SF_FORMAT_PCM_32, 3, 96000},
      {SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100},
      {SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 1, 22050},
      {SF_FORMAT_WAV | SF_FORMAT_PCM_16 | SF_ENDIAN_BIG, 2, 44100},
      {SF_FORMAT_WAV | SF_FORMAT_PCM_24 | SF_ENDIAN_BIG, 1, 44100},
      {SF_FORMAT_WAV | SF_FORMAT_FLOAT | SF_ENDIAN_BIG, 2, 44100},
      {SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 2, 44100},
      {SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 6, 48000},
      {SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 2, 44100},
      {SF_FORMAT_WAVEX | SF_FORMAT_DOUBLE, 2, 44100},
      {SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, 2, 44100},
      {SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 44100},
      {SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1, 11025},
      {SF_FORMAT_AIFF | SF_FORMAT_PCM_32, 2, 44100},
  };
  // The fixed seed gives the same samples on every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (const Case& c : cases) {
    // Built piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) about "f" + string.
    std::string name = "f";
    // The case's index in the array, giving f0, f1 and so on, so no two cases share a file.
    name += std::to_string(&c - cases);
    const std::string path = file(name + ".snd");
    SF_INFO info{};
    info.samplerate = c.rate;
    info.channels = c.channels;
    info.format = c.format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    const sf_count_t frames = 300;
    if (floating(c.format)) {
      std::vector<float> v(static_cast<size_t>(frames * c.channels));
      // A signed 32-bit value over 1.5e9 reaches about 1.43 either way, so some samples lie beyond
      // full scale and exercise the clamping.
      for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<float>(static_cast<int32_t>(random())) / 1.5e9f;
      // These three positions exist in every case: even mono has 300 samples. They fix a NaN and
      // both ends of full scale, which random values would hardly hit.
      v[3] = NAN;
      v[4] = 1.0f;
      v[5] = -1.0f;
      sf_command(f, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
      ASSERT_EQ(sf_writef_float(f, v.data(), frames), frames);
    } else {
      std::vector<int> v(static_cast<size_t>(frames * c.channels));
      for (int& s : v) s = static_cast<int>(random());
      // The two extremes, where an error in sign or shifting shows most clearly.
      v[0] = INT32_MIN;
      v[1] = INT32_MAX;
      ASSERT_EQ(sf_writef_int(f, v.data(), frames), frames);
    }
    // Must come before the comparison, because closing completes the file that both readers then
    // open.
    sf_close(f);
    expectSameAsLibsndfile(path, true);
  }
}

// Headers made by hand: what the own reader takes and what it leaves to
// libsndfile; either way the result is libsndfile's.
std::string le(uint32_t v, int bytes) {
  std::string s;
  // Lowest byte first: 44100 in two bytes is 44 AC. bytes may be 4 at most, since a larger shift
  // of a 32-bit value is undefined.
  for (int i = 0; i < bytes; ++i) s += static_cast<char>(v >> (8 * i) & 0xFF);
  return s;
}
std::string be(uint32_t v, int bytes) {
  std::string s;
  // Highest byte first: 44100 in two bytes is AC 44.
  for (int i = bytes - 1; i >= 0; --i) s += static_cast<char>(v >> (8 * i) & 0xFF);
  return s;
}
// The stored size leaves out the padding byte: the body "x" is recorded as 1 but takes two bytes.
// big selects the byte order of the size only; the body comes ready made.
std::string chunk(const std::string& id, const std::string& body, bool big = false) {
  std::string c = id + (big ? be : le)(static_cast<uint32_t>(body.size()), 4) + body;
  if (body.size() % 2 == 1) c += '\0';
  return c;
}
std::string riff(const std::string& chunks) {
  // The container's size covers the four letters WAVE and the chunks, but not the first eight
  // bytes.
  return "RIFF" + le(static_cast<uint32_t>(chunks.size() + 4), 4) + "WAVE" + chunks;
}
// An align of 0 means the plain block size: 2 channels of 16 bits give 4 bytes and 176400 bytes a
// second. Odd cases pass their own, as 12-bit stereo would otherwise get 3.
std::string fmt(uint32_t tag, uint32_t channels, uint32_t bits, uint32_t align = 0) {
  if (align == 0) align = channels * bits / 8;
  return le(tag, 2) + le(channels, 2) + le(44100, 4) + le(44100 * align, 4) + le(align, 2) +
         le(bits, 2);
}
// Adds the 22 bytes of the extended form: 2 for the valid bits, 4 for the channel mask and 16 for
// the subtype. A valid of 0 means all the bits count.
std::string extensible(uint32_t channels, uint32_t bits, uint32_t sub, uint32_t valid = 0,
                       uint8_t guidByte = 0x00) {
  // The length 14 is given because the text contains NULs, at which a plain literal would end.
  std::string guid =
      le(sub, 2) + std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
  // Any value but 0 here turns the subtype into a different one while its leading number stays the
  // same.
  guid[2] = static_cast<char>(guidByte);
  return fmt(0xFFFE, channels, bits) + le(22, 2) + le(valid == 0 ? bits : valid, 2) + le(3, 4) +
         guid;
}
std::string samples(size_t bytes) {
  std::string s(bytes, '\0');
  // 131 is odd, so the bytes run through all 256 values before repeating: 07, 8A, 0D and so on. A
  // misplaced or swapped sample therefore differs from the right one.
  for (size_t i = 0; i < bytes; ++i) s[i] = static_cast<char>(i * 131 + 7);
  return s;
}
// 44100 as an 80-bit extended number.
const std::string kAiffRate("\x40\x0E\xAC\x44\x00\x00\x00\x00\x00\x00", 10);
std::string aiff(const std::string& kind, const std::string& chunks) {
  return "FORM" + be(static_cast<uint32_t>(chunks.size() + 4), 4) + kind + chunks;
}
// The frame count is stated apart from the sound data, so a case can make the two disagree: 500
// here against 1600 bytes, which hold 400 frames.
std::string comm(uint32_t channels, uint32_t frames, uint32_t bits) {
  return chunk("COMM", be(channels, 2) + be(frames, 4) + be(bits, 2) + kAiffRate, true);
}
// The body begins with two 4-byte numbers, the offset and a zero. The offset is then honoured with
// that many zero bytes before the samples.
std::string ssnd(size_t bytes, uint32_t offset = 0) {
  return chunk("SSND", be(offset, 4) + be(0, 4) + std::string(offset, '\0') + samples(bytes), true);
}

TEST_F(PcmFileTest, TakesOnlyWhatItUnderstandsWhole) {
  // 400 frames of 16-bit stereo, 4 bytes each. Cases with other frame sizes mostly bring their own
  // data.
  const std::string data = chunk("data", samples(400 * 4));
  // Both items have odd lengths and get padded, yet the list's body comes to an even 32 bytes. An
  // odd length is thus accepted inside a list, while at the top level it sends the file to
  // libsndfile.
  const std::string info = "INFO" + chunk("INAM", "A title") + chunk("ISFT", "sox");
  struct Case {
    const char* what;
    std::string bytes;
    // Whether the own reader must claim the file. False does not mean unreadable: the outcome is
    // then whatever libsndfile makes of it, a refusal included.
    bool own;
  };
  const Case cases[] = {
      {"plain", riff(chunk("fmt ", fmt(1, 2, 16)) + data), true},
      {"chunks around the format",
       riff(chunk("LIST", info) + chunk("fmt ", fmt(1, 2, 16)) + chunk("junk", "xy") + data), true},
      {"a chunk of odd length", riff(chunk("fmt ", fmt(1, 2, 16)) + chunk("junk", "x") + data),
       false},
      // libsndfile goes on reading chunks past the container's end.
      {"bytes past the RIFF length",
       riff(chunk("fmt ", fmt(1, 2, 16)) + data) + chunk("RIFF", "WAVEfmt "), false},
      {"a chunk not named in letters",
       riff(chunk("fmt ", fmt(1, 2, 16)) + chunk(std::string("\x02\x00D\xAC", 4), "abcd") + data),
       false},
      {"extensible, 24 bits, 3 channels",
       riff(chunk("fmt ", extensible(3, 24, 1)) + chunk("data", samples(300 * 9))), true},
      {"extensible float", riff(chunk("fmt ", extensible(2, 32, 3)) + data), true},
      // libsndfile then reads it, and its samples still come at full scale.
      {"float with a chunk left to libsndfile",
       riff(chunk("fmt ", fmt(3, 2, 32)) + chunk("abcd", "xy") + data), false},
      {"chunks after the data chunk",
       riff(chunk("fmt ", fmt(1, 2, 16)) + data + chunk("LIST", info) + chunk("id3 ", "ab")), true},
      // libsndfile reads the chunks after the samples too, and gives up the
      // file on some of those it knows.
      {"a second data chunk after the samples",
       riff(chunk("fmt ", fmt(1, 2, 16)) + data + chunk("data", "abcd")), false},
      {"a peak chunk of the wrong size",
       riff(chunk("fmt ", fmt(1, 2, 16)) + chunk("PEAK", "ab") + data), false},
      {"a list of labels without their cue points",
       riff(chunk("fmt ", fmt(1, 2, 16)) + chunk("LIST", "adtl" + chunk("labl", "ab")) + data),
       false},
      {"an INFO list whose item runs past it",
       riff(chunk("fmt ", fmt(1, 2, 16)) + chunk("LIST", "INFOIART" + le(200, 4) + "ab") + data),
       false},
      {"a fact chunk too short", riff(chunk("fmt ", fmt(1, 2, 16)) + chunk("fact", "ab") + data),
       false},
      {"a chunk past the end after the samples",
       riff(chunk("fmt ", fmt(1, 2, 16)) + data + "abcd" + le(100, 4) + "ab"), false},
      {"extensible, 20 valid bits of 24",
       riff(chunk("fmt ", extensible(2, 24, 1, 20)) + chunk("data", samples(300 * 6))), false},
      {"extensible, another subtype", riff(chunk("fmt ", extensible(2, 16, 1, 0, 0x01)) + data),
       false},
      {"24 bits in 4-byte blocks", riff(chunk("fmt ", fmt(1, 2, 24, 8)) + data), false},
      {"12 bits", riff(chunk("fmt ", fmt(1, 2, 12, 4)) + data), false},
      {"A-law", riff(chunk("fmt ", fmt(6, 2, 8)) + data), false},
      {"two format chunks",
       riff(chunk("fmt ", fmt(1, 2, 16)) + chunk("fmt ", fmt(1, 1, 16)) + data), false},
      {"data before the format", riff(data + chunk("fmt ", fmt(1, 2, 16))), false},
      {"no channels", riff(chunk("fmt ", fmt(1, 0, 16, 4)) + data), false},
      {"data cut short", riff(chunk("fmt ", fmt(1, 2, 16))) + "data" + le(4000, 4) + samples(1600),
       false},
      {"data of no whole frame count",
       riff(chunk("fmt ", fmt(1, 2, 16)) + chunk("data", samples(1602))), false},
      {"empty data", riff(chunk("fmt ", fmt(1, 2, 16)) + chunk("data", "")), false},
      {"AIFF", aiff("AIFF", comm(2, 400, 16) + ssnd(1600)), true},
      {"AIFF, 24 bits, samples first", aiff("AIFF", ssnd(300 * 3) + comm(1, 300, 24)), true},
      {"AIFF with its texts",
       aiff("AIFF",
            chunk("NAME", "ab", true) + comm(2, 400, 16) + ssnd(1600) + chunk("ANNO", "cd", true)),
       true},
      {"AIFF, a comment chunk cut short",
       aiff("AIFF", comm(2, 400, 16) + chunk("COMT", "ab", true) + ssnd(1600)), false},
      {"AIFF, a second sound chunk", aiff("AIFF", comm(2, 400, 16) + ssnd(1600) + ssnd(8)), false},
      {"AIFF, frames disagree", aiff("AIFF", comm(2, 500, 16) + ssnd(1600)), false},
      {"AIFF, 12 bits", aiff("AIFF", comm(2, 400, 12) + ssnd(1600)), false},
      {"AIFF, samples at an offset", aiff("AIFF", comm(2, 400, 16) + ssnd(1600, 4)), false},
      {"AIFF-C", aiff("AIFC", comm(2, 400, 16) + ssnd(1600)), false},
      {"RIFF of another kind", "RIFF" + le(4, 4) + "AVI ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The AIFF cases carry the .wav ending too, so the name gives no hint of the real container.
    const std::string path = file(std::string(c.what) + ".wav");
    // The unnamed stream is closed at the end of this statement, so the bytes are in the file
    // before it is read.
    std::ofstream(path, std::ios::binary) << c.bytes;
    expectSameAsLibsndfile(path, c.own);
  }
}

}  // namespace
}  // namespace mdm
