#include "pcm_file.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "files/file_head.h"

namespace mdm {
namespace {

// More channels than any real file has; SoundFile refuses more anyway.
constexpr uint32_t kMostChannels = 64;
constexpr uint32_t kHighestRate = 1'000'000;
// A real file has a handful of chunks before its samples.
constexpr int kMostChunks = 64;
// How many frames' bytes are converted at a time.
constexpr uint64_t kScratchBytes = 64 * 1024;

uint32_t bytesToInt(const unsigned char* p, int count, bool bigEndian) {
  uint32_t v = 0;
  for (int i = 0; i < count; ++i) v = v << 8 | p[bigEndian ? i : count - 1 - i];
  return v;
}

bool printable(const unsigned char* id) {
  return std::all_of(id, id + 4, [](unsigned char c) { return c >= 0x20 && c < 0x7F; });
}

struct Chunk {
  char id[4];
  uint64_t length;
  uint64_t body;  // where its bytes start
};

// The chunks of a RIFF-like file after its 12-byte header, one at a time.
class ChunkWalk {
 public:
  ChunkWalk(const FileHead& file, uint64_t size, bool bigEndian)
      : file_(file), size_(size), bigEndian_(bigEndian) {}
  // The next chunk whose header lies in the file; none at the end, after
  // too many, or at a chunk that libsndfile would take another way: one not
  // named in printable characters (it resynchronises or stops there) or of
  // odd length (writers disagree on its padding).
  std::optional<Chunk> next() {
    if (count_++ >= kMostChunks || at_ + 8 > size_) return std::nullopt;
    unsigned char head[8];
    if (!file_.read(head, sizeof head, at_)) return std::nullopt;
    if (!printable(head)) return std::nullopt;
    Chunk chunk{};
    std::memcpy(chunk.id, head, 4);
    chunk.length = bytesToInt(head + 4, 4, bigEndian_);
    if (chunk.length % 2 != 0) return std::nullopt;
    chunk.body = at_ + 8;
    at_ = chunk.body + chunk.length + (chunk.length & 1);
    return chunk;
  }
  // Whether the chunks walked tile the file to its last byte.
  bool finished() const { return at_ == size_; }

 private:
  const FileHead& file_;
  uint64_t size_;
  bool bigEndian_;
  uint64_t at_ = 12;
  int count_ = 0;
};

bool is(const Chunk& chunk, const char* id) { return std::memcmp(chunk.id, id, 4) == 0; }

// Whether a LIST chunk is an INFO list whose text items tile it exactly:
// libsndfile parses lists, and gives up the whole file on an item it cannot
// make sense of (a label without its cue point, an item running past).
bool tiledInfoList(const FileHead& file, const Chunk& list, bool bigEndian) {
  unsigned char head[8];
  if (list.length < 4 || !file.read(head, 4, list.body) || std::memcmp(head, "INFO", 4) != 0)
    return false;
  const uint64_t end = list.body + list.length;
  uint64_t at = list.body + 4;
  for (int items = 0; at < end; ++items) {
    if (items >= kMostChunks || at + 8 > end || !file.read(head, sizeof head, at) ||
        head[0] != 'I' || !printable(head))
      return false;
    const uint64_t length = bytesToInt(head + 4, 4, bigEndian);
    at += 8 + length + (length & 1);
  }
  return at == end;
}

// The chunks besides the format and the samples that a file may hold and
// still be read here: those libsndfile passes over whatever they hold, or
// (a list, a fact chunk, the peak chunk it writes itself) once they have the
// shape it checks. Any other chunk may be one libsndfile judges, so a file
// with it is left to libsndfile. `channels` is 0 before the format.
bool passedOverInWave(const FileHead& file, const Chunk& chunk, bool bigEndian, uint32_t channels) {
  if (is(chunk, "LIST")) return tiledInfoList(file, chunk, bigEndian);
  if (is(chunk, "fact")) return chunk.length >= 4;
  if (is(chunk, "PEAK")) return channels > 0 && chunk.length == 8 + 8 * uint64_t{channels};
  constexpr const char* kAsides[] = {"JUNK", "junk", "PAD ", "id3 ", "ID3 "};
  return std::any_of(std::begin(kAsides), std::end(kAsides),
                     [&](const char* id) { return is(chunk, id); });
}

bool passedOverInAiff(const Chunk& chunk) {
  constexpr const char* kTexts[] = {"NAME", "AUTH", "(c) ", "ANNO"};
  return std::any_of(std::begin(kTexts), std::end(kTexts),
                     [&](const char* id) { return is(chunk, id); });
}

// The tail of the KSDATAFORMAT_SUBTYPE GUIDs: PCM is {00000001-0000-0010-
// 8000-00AA00389B71}, IEEE float the same with 3, stored little-endian.
constexpr unsigned char kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                         0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The sample encoding of a WAVE format tag and bit depth, if taken.
bool waveEncoding(uint32_t tag, uint32_t bits, PcmLayout& layout) {
  constexpr uint32_t kPcm = 1, kFloat = 3;
  if (tag == kPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) {
    layout.encoding = bits == 8 ? PcmLayout::Encoding::Unsigned : PcmLayout::Encoding::Signed;
  } else if (tag == kFloat && (bits == 32 || bits == 64)) {
    layout.encoding = PcmLayout::Encoding::Float;
  } else {
    return false;
  }
  layout.sampleBytes = bits / 8;
  return true;
}

bool sane(const PcmLayout& layout) {
  return layout.channels >= 1 && layout.channels <= kMostChannels && layout.rate >= 1 &&
         layout.rate <= kHighestRate;
}

std::optional<PcmLayout> readWave(const FileHead& file, uint64_t size, bool bigEndian) {
  PcmLayout layout;
  layout.bigEndian = bigEndian;
  bool haveFormat = false;
  bool haveData = false;
  ChunkWalk walk(file, size, bigEndian);
  while (const std::optional<Chunk> chunk = walk.next()) {
    if (is(*chunk, "fmt ")) {
      constexpr uint32_t kExtensible = 0xFFFE;
      unsigned char f[40];
      // The sizes the format has: 16 bytes, 18 with an empty extension, 40
      // extensible.
      if (haveFormat || (chunk->length != 16 && chunk->length != 18 && chunk->length != 40))
        return std::nullopt;
      const size_t want = chunk->length;
      if (!file.read(f, want, chunk->body)) return std::nullopt;
      uint32_t tag = bytesToInt(f, 2, bigEndian);
      layout.channels = bytesToInt(f + 2, 2, bigEndian);
      layout.rate = bytesToInt(f + 4, 4, bigEndian);
      const uint32_t blockAlign = bytesToInt(f + 12, 2, bigEndian);
      const uint32_t bits = bytesToInt(f + 14, 2, bigEndian);
      if (tag == kExtensible) {
        // Only the plain subtypes, with all their bits valid, in RIFF.
        if (bigEndian || want != 40 || bytesToInt(f + 16, 2, false) != 22 ||
            bytesToInt(f + 18, 2, false) != bits ||
            std::memcmp(f + 26, kGuidTail, sizeof kGuidTail) != 0)
          return std::nullopt;
        tag = bytesToInt(f + 24, 2, false);
        layout.container = PcmLayout::Container::WaveExtensible;
      }
      if (!waveEncoding(tag, bits, layout) || !sane(layout) || blockAlign != layout.frameBytes() ||
          (want == 18 && bytesToInt(f + 16, 2, bigEndian) != 0) ||
          (want == 40 && layout.container != PcmLayout::Container::WaveExtensible))
        return std::nullopt;
      haveFormat = true;
    } else if (is(*chunk, "data")) {
      // An empty or cut data chunk, or a second one, is libsndfile's to judge.
      if (!haveFormat || haveData || chunk->length == 0 || chunk->body + chunk->length > size ||
          chunk->length % layout.frameBytes() != 0)
        return std::nullopt;
      layout.dataOffset = chunk->body;
      layout.frames = chunk->length / layout.frameBytes();
      haveData = true;
    } else if (!passedOverInWave(file, *chunk, bigEndian, haveFormat ? layout.channels : 0)) {
      return std::nullopt;
    }
  }
  // libsndfile reads the chunks after the samples too.
  if (!haveData || !walk.finished()) return std::nullopt;
  return layout;
}

// An 80-bit IEEE extended number, as AIFF gives its rate: taken only when it
// is a whole number in range.
std::optional<uint32_t> extendedRate(const unsigned char* p) {
  const int exponent = (p[0] & 0x7F) << 8 | p[1];
  uint64_t mantissa = 0;
  for (int i = 2; i < 10; ++i) mantissa = mantissa << 8 | p[i];
  if ((p[0] & 0x80) != 0 || mantissa == 0) return std::nullopt;
  const int shift = 16383 + 63 - exponent;            // the value is mantissa >> shift
  if (shift < 44 || shift > 63) return std::nullopt;  // below 1 or above 2^20
  if ((mantissa & ((uint64_t{1} << shift) - 1)) != 0) return std::nullopt;
  return static_cast<uint32_t>(mantissa >> shift);
}

std::optional<PcmLayout> readAiff(const FileHead& file, uint64_t size) {
  PcmLayout layout;
  layout.container = PcmLayout::Container::Aiff;
  layout.bigEndian = true;
  bool haveFormat = false;
  bool haveData = false;
  uint64_t dataLength = 0;
  ChunkWalk walk(file, size, true);
  while (const std::optional<Chunk> chunk = walk.next()) {
    if (is(*chunk, "COMM")) {
      unsigned char c[18];
      if (haveFormat || chunk->length != 18 || !file.read(c, sizeof c, chunk->body))
        return std::nullopt;
      layout.channels = bytesToInt(c, 2, true);
      layout.frames = bytesToInt(c + 2, 4, true);
      const uint32_t bits = bytesToInt(c + 6, 2, true);
      const std::optional<uint32_t> rate = extendedRate(c + 8);
      if (!rate || (bits != 8 && bits != 16 && bits != 24 && bits != 32)) return std::nullopt;
      layout.rate = *rate;
      layout.sampleBytes = bits / 8;
      if (!sane(layout)) return std::nullopt;
      haveFormat = true;
    } else if (is(*chunk, "SSND")) {
      unsigned char s[8];
      if (haveData || chunk->length < 8 || !file.read(s, sizeof s, chunk->body))
        return std::nullopt;
      // No offset or block alignment: the samples follow the chunk's header.
      if (bytesToInt(s, 4, true) != 0 || bytesToInt(s + 4, 4, true) != 0) return std::nullopt;
      layout.dataOffset = chunk->body + 8;
      dataLength = chunk->length - 8;
      haveData = true;
    } else if (!passedOverInAiff(*chunk)) {
      return std::nullopt;
    }
  }
  if (!haveFormat || !haveData || !walk.finished() || layout.frames == 0 ||
      layout.frames * layout.frameBytes() != dataLength || layout.dataOffset + dataLength > size)
    return std::nullopt;
  return layout;
}

double floatSample(const unsigned char* p, uint32_t width, bool bigEndian) {
  if (width == 4) return std::bit_cast<float>(bytesToInt(p, 4, bigEndian));
  const uint64_t first = bytesToInt(p, 4, bigEndian), second = bytesToInt(p + 4, 4, bigEndian);
  return std::bit_cast<double>(bigEndian ? first << 32 | second : second << 32 | first);
}

// libsndfile's reduction of a sample to 16 bits: the two most significant
// bytes of an integer, an 8-bit one moved up; a float at full scale.
int16_t shortSample(const unsigned char* p, const PcmLayout& layout) {
  const uint32_t width = layout.sampleBytes;
  switch (layout.encoding) {
    case PcmLayout::Encoding::Float:
      return fullScaleSample(floatSample(p, width, layout.bigEndian));
    case PcmLayout::Encoding::Unsigned:
      return static_cast<int16_t>((p[0] - 128) * 256);
    case PcmLayout::Encoding::Signed:
      if (width == 1) return static_cast<int16_t>(static_cast<int8_t>(p[0]) * 256);
      return static_cast<int16_t>(
          bytesToInt(layout.bigEndian ? p : p + width - 2, 2, layout.bigEndian));
  }
  return 0;
}

}  // namespace

std::optional<PcmLayout> readPcmLayout(int fd, uint64_t size) {
  return readPcmLayout(FileHead(fd, size));
}

std::optional<PcmLayout> readPcmLayout(const FileHead& file) {
  const uint64_t size = file.size();
  unsigned char head[12];
  if (size < 12 || !file.read(head, sizeof head, 0)) return std::nullopt;
  // Bytes past the container's own length (or a length that runs past the
  // file) are read by libsndfile another way: such a file is left to it.
  const bool bigEndian = std::memcmp(head, "RIFF", 4) != 0;
  const uint32_t length =
      bigEndian
          ? uint32_t{head[4]} << 24 | uint32_t{head[5]} << 16 | uint32_t{head[6]} << 8 | head[7]
          : uint32_t{head[7]} << 24 | uint32_t{head[6]} << 16 | uint32_t{head[5]} << 8 | head[4];
  if (uint64_t{length} + 8 != size) return std::nullopt;
  if (std::memcmp(head + 8, "WAVE", 4) == 0) {
    if (std::memcmp(head, "RIFF", 4) == 0) return readWave(file, size, false);
    if (std::memcmp(head, "RIFX", 4) == 0) return readWave(file, size, true);
  }
  if (std::memcmp(head, "FORM", 4) == 0 && std::memcmp(head + 8, "AIFF", 4) == 0)
    return readAiff(file, size);
  return std::nullopt;
}

bool PcmFileReader::seek(uint64_t frame) {
  if (frame > layout_.frames) return false;
  next_ = frame;
  return true;
}

int64_t PcmFileReader::fetch(uint64_t frames, unsigned char* into) {
  const uint64_t frameBytes = layout_.frameBytes();
  frames = std::min(frames, layout_.frames - next_);
  if (frames == 0) return 0;
  const ssize_t got =
      preadSome(fd_.get(), into, frames * frameBytes, layout_.dataOffset + next_ * frameBytes);
  if (got < 0) return -1;
  const uint64_t whole = static_cast<uint64_t>(got) / frameBytes;
  next_ += whole;
  return static_cast<int64_t>(whole);
}

template <class Sample, class Convert>
int64_t PcmFileReader::convert(Sample* out, uint64_t frames, Convert convert) {
  const uint64_t frameBytes = layout_.frameBytes();
  const uint64_t most = std::max<uint64_t>(1, kScratchBytes / frameBytes);
  scratch_.resize(std::min(frames, most) * frameBytes);
  uint64_t done = 0;
  while (done < frames) {
    const int64_t got = fetch(std::min(frames - done, most), scratch_.data());
    if (got < 0) return done > 0 ? static_cast<int64_t>(done) : -1;
    if (got == 0) break;
    const size_t samples = static_cast<size_t>(got) * layout_.channels;
    const unsigned char* p = scratch_.data();
    Sample* o = out + done * layout_.channels;
    for (size_t i = 0; i < samples; ++i, p += layout_.sampleBytes) o[i] = convert(p);
    done += static_cast<uint64_t>(got);
  }
  return static_cast<int64_t>(done);
}

int64_t PcmFileReader::read(int16_t* out, uint64_t frames) {
  // 16-bit samples in this machine's byte order, the usual WAVE file, are
  // read straight into place.
  if (layout_.encoding == PcmLayout::Encoding::Signed && layout_.sampleBytes == 2 &&
      layout_.bigEndian == (std::endian::native == std::endian::big)) {
    uint64_t done = 0;
    while (done < frames) {
      const int64_t got =
          fetch(frames - done, reinterpret_cast<unsigned char*>(out + done * layout_.channels));
      if (got < 0) return done > 0 ? static_cast<int64_t>(done) : -1;
      if (got == 0) break;
      done += static_cast<uint64_t>(got);
    }
    return static_cast<int64_t>(done);
  }
  return convert(out, frames, [this](const unsigned char* p) { return shortSample(p, layout_); });
}

int64_t PcmFileReader::readFloat(float* out, uint64_t frames) {
  if (layout_.encoding != PcmLayout::Encoding::Float) return -1;
  const bool big = layout_.bigEndian;
  // A 32-bit sample is copied as it is: through a double, a signalling NaN
  // would come back quiet, other bits than the file's.
  if (layout_.sampleBytes == 4)
    return convert(out, frames, [big](const unsigned char* p) {
      return std::bit_cast<float>(bytesToInt(p, 4, big));
    });
  return convert(out, frames, [big](const unsigned char* p) {
    return static_cast<float>(floatSample(p, 8, big));
  });
}

int64_t PcmFileReader::readWide(int32_t* out, uint64_t frames) {
  if (layout_.encoding != PcmLayout::Encoding::Signed || layout_.sampleBytes < 3) {
    return convert(out, frames,
                   [this](const unsigned char* p) -> int32_t { return shortSample(p, layout_); });
  }
  const bool big = layout_.bigEndian;
  if (layout_.sampleBytes == 3) {
    // Sign-extended from the third byte.
    return convert(out, frames, [big](const unsigned char* p) {
      return static_cast<int32_t>(bytesToInt(p, 3, big) << 8) >> 8;
    });
  }
  return convert(out, frames, [big](const unsigned char* p) {
    return static_cast<int32_t>(bytesToInt(p, 4, big));
  });
}

}  // namespace mdm
