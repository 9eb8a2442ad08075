/*
 * Opens a sound file by what its bytes say, not its name, and reads it through one of four
 * decoders behind SoundReader. openSound() steps past ID3 tags, then tries in turn MPEG audio
 * (bare or inside a WAVE file), the formats meant for FFmpeg, the program's own PCM reader and
 * libsndfile, with FFmpeg again for Ogg that libsndfile cannot manage. The order matters, since a
 * later decoder may accept what an earlier test claims. Each SoundReader constructor fills the
 * same SF_INFO, and the read calls pick the decoder by which pointer is set.
 */
#include "sound_open.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "ffmpeg_sound.h"
#include "files/file_head.h"
#include "files/file_kind.h"
#include "lazy_mpg123.h"
#include "lazy_sndfile.h"
#include "mp3_reader.h"
#include "pcm_file.h"
#include "xing_header.h"

namespace mdm {
namespace {

// Builds the value from the last byte down, so 55 00 gives 0x0055. `bytes` may be at most 4, the
// width of the result.
uint32_t littleEndian(const unsigned char* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// The first bytes of the files libsndfile knows by their header. An ID3 tag
// followed by anything else is MP3, as libmpg123 finds its first frame past
// padding or junk.
constexpr std::array<std::string_view, 13> kContainers{"RIFF",
                                                       "RIFX",
                                                       "RF64",
                                                       "FORM",
                                                       "fLaC",
                                                       "OggS",
                                                       ".snd",
                                                       "caff",
                                                       "wvpk",
                                                       "MAC ",
                                                       "MPCK",
                                                       "TTA1",
                                                       "\x1A\x45\xDF\xA3"};

// A frame's sync word, of layer I, II or III: layer "0" is ADTS AAC's.
bool mpegSync(const unsigned char* p) {
  // Eleven set bits, then a layer field that is not zero: FF FB passes (0xFB & 0x06 is 2), FF F1
  // does not.
  return p[0] == 0xFF && (p[1] & 0xE0) == 0xE0 && (p[1] & 0x06) != 0;
}

// Twelve set bits and a zero layer field, with the bits for version and checksum left free: FF F1
// and FF F9 both pass. The layer keeps this apart from mpegSync().
bool adtsSync(const unsigned char* p) { return p[0] == 0xFF && (p[1] & 0xF6) == 0xF0; }

// The first bytes of what forFfmpeg() names.
constexpr std::array<std::string_view, 7> kFfmpegHeads{
    "MAC ",
    "wvpk",
    "MPCK",
    "MP+",
    "TTA1",
    "\x1A\x45\xDF\xA3",
    std::string_view("\x30\x26\xB2\x75\x8E\x66\xCF\x11", 8)};

// A WAVE file from `start` on whose samples are MPEG audio (format 0x50 or
// 0x55, or those as the subformat of an extensible one), and where its data
// chunk lies. libsndfile would decode it through a libmpg123 left printing.
bool mpegInWave(const FileHead& file, uint64_t start, ByteRange& data) {
  constexpr uint32_t kMpeg = 0x50, kMpegLayer3 = 0x55, kExtensible = 0xFFFE;
  constexpr int kMostChunks = 64;  // a real file has a handful before its data
  unsigned char head[26];
  // The size in bytes 4 to 7 is not looked at; the walk below is bounded by the real size of the
  // file.
  if (!file.read(head, 12, start) || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "WAVE", 4) != 0)
    return false;
  const uint64_t size = file.size();
  bool mpeg = false;
  uint64_t at = start + 12;
  for (int i = 0; i < kMostChunks && at + 8 <= size; ++i) {
    if (!file.read(head, 8, at)) return false;
    const uint64_t length = littleEndian(head + 4, 4);
    if (std::memcmp(head, "fmt ", 4) == 0 && length >= 2) {
      // The subformat's first two bytes lie at 24 of the chunk, so 26 bytes are needed to see
      // them. A shorter chunk gives its tag alone, and an extensible tag then stays as it is and
      // counts as not MPEG.
      const size_t want = length >= sizeof head ? sizeof head : 2;
      if (!file.read(head, want, at + 8)) return false;
      uint32_t tag = littleEndian(head, 2);
      if (tag == kExtensible && want == sizeof head) tag = littleEndian(head + 24, 2);
      mpeg = tag == kMpeg || tag == kMpegLayer3;
    } else if (std::memcmp(head, "data", 4) == 0) {
      // Also the way out when the data comes before any format chunk, as `mpeg` is still false
      // then.
      if (!mpeg) return false;
      // A file cut short, or one whose header claims more than it has, ends at its real last byte.
      data = {at + 8, std::min(at + 8 + length, size)};
      return true;
    }
    // Chunks are padded to an even length: one of 5 bytes moves on by 8 + 5 + 1 = 14. The sum is
    // in 64 bits, so a length near 4 GiB does not wrap and send the walk back.
    at += 8 + length + (length & 1);
  }
  return false;
}

// As libsndfile would describe the file.
SF_INFO describePcm(const PcmLayout& layout) {
  SF_INFO info{};
  info.frames = static_cast<sf_count_t>(layout.frames);
  info.samplerate = static_cast<int>(layout.rate);
  info.channels = static_cast<int>(layout.channels);
  info.seekable = SF_TRUE;
  switch (layout.container) {
    case PcmLayout::Container::Wave:
      info.format = SF_FORMAT_WAV;
      break;
    case PcmLayout::Container::WaveExtensible:
      info.format = SF_FORMAT_WAVEX;
      break;
    case PcmLayout::Container::Aiff:
      info.format = SF_FORMAT_AIFF;
      break;
  }
  // Matters at 4 bytes, which may be an integer or a float; the widths 2 and 3 are taken as
  // integers, and a width not listed below as double.
  const bool floating = layout.encoding == PcmLayout::Encoding::Float;
  switch (layout.sampleBytes) {
    case 1:
      info.format |=
          layout.encoding == PcmLayout::Encoding::Unsigned ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8;
      break;
    case 2:
      info.format |= SF_FORMAT_PCM_16;
      break;
    case 3:
      info.format |= SF_FORMAT_PCM_24;
      break;
    case 4:
      info.format |= floating ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_32;
      break;
    default:
      info.format |= SF_FORMAT_DOUBLE;
      break;
  }
  return info;
}

}  // namespace

// The part of a file from `begin` on, as libsndfile's virtual I/O: it then
// reads a file with tags ahead of its sound as the file alone. (Its own
// skipping of an ID3 tag leaves a FLAC file that cannot seek once read to the
// end.)
struct FileWindow {
  // Owned here, so the window must live until libsndfile has closed the handle that reads through
  // it.
  UniqueFd fd;
  // `begin` and `end` count from the start of the file: a tag of 1000 bytes in a file of 5000
  // leaves a length of 4000.
  uint64_t begin = 0;
  uint64_t end = 0;
  uint64_t at = 0;  // from `begin`

  static sf_count_t length(void* self) {
    const auto& w = *static_cast<FileWindow*>(self);
    return static_cast<sf_count_t>(w.end - w.begin);
  }
  static sf_count_t seek(sf_count_t offset, int whence, void* self) {
    auto& w = *static_cast<FileWindow*>(self);
    const auto base = static_cast<sf_count_t>(whence == SEEK_CUR   ? w.at
                                              : whence == SEEK_END ? w.end - w.begin
                                                                   : 0);
    // A position before the window is refused and `at` stays put. One past the end is accepted;
    // read() then finds nothing left.
    if (offset < -base) return -1;
    w.at = static_cast<uint64_t>(base + offset);
    return static_cast<sf_count_t>(w.at);
  }
  static sf_count_t read(void* buffer, sf_count_t count, void* self) {
    auto& w = *static_cast<FileWindow*>(self);
    // Compared before subtracting, as the unsigned difference would wrap to a huge count when `at`
    // is past the end.
    const uint64_t left = w.at < w.end - w.begin ? w.end - w.begin - w.at : 0;
    const auto want = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(count), left));
    const ssize_t got = preadSome(w.fd.get(), buffer, want, w.begin + w.at);
    // A failed read looks like the end of the file to libsndfile.
    if (got <= 0) return 0;
    w.at += static_cast<uint64_t>(got);
    return got;
  }
  // The interface wants a write call, but the window is opened with SFM_READ.
  static sf_count_t write(const void*, sf_count_t, void*) { return 0; }
  static sf_count_t tell(void* self) {
    return static_cast<sf_count_t>(static_cast<FileWindow*>(self)->at);
  }
};

bool forFfmpeg(const FileHead& file, uint64_t start) {
  // 27 bytes are the fixed part of an Ogg page header, the longest head needed here. A shorter
  // file leaves `got` small, and each test checks it or compares within `bytes`.
  unsigned char head[27] = {};
  const size_t got = file.readSome(head, sizeof head, start);
  const std::string_view bytes(reinterpret_cast<const char*>(head), got);
  // An MP4 file begins with the size of its first box, so the name to look for comes 4 bytes in.
  if (got >= 8 && bytes.substr(4, 4) == "ftyp") return true;
  // Opus in Ogg: FFmpeg's decode keeps its floats, where libsndfile's
  // narrows them to 16 bits.
  if (got >= 27 && bytes.starts_with("OggS")) {
    char packet[8];
    // Byte 26 counts the entries of the segment table that follows the header, and the first
    // packet starts after that table: with one entry, at 27 + 1 = 28.
    return file.read(packet, sizeof packet, start + 27 + head[26]) &&
           std::string_view(packet, sizeof packet) == "OpusHead";
  }
  // 7 bytes make the shortest ADTS header.
  if (got >= 7 && adtsSync(head)) return true;
  return std::any_of(kFfmpegHeads.begin(), kFfmpegHeads.end(),
                     [&](std::string_view h) { return bytes.starts_with(h); });
}

uint64_t pastId3Tags(const FileHead& file) {
  constexpr int kMostTags = 16;  // one is usual; a second is sometimes appended
  uint64_t at = 0;
  for (int i = 0; i < kMostTags; ++i) {
    uint8_t head[10];
    if (!file.read(head, sizeof head, at)) break;
    const uint64_t size = id3v2Size(head);
    // No tag here. Stopping also matters because a size of 0 would read the same place again.
    if (size == 0) break;
    at += size;
  }
  return at;
}

// Without a tag the sync word must be there. Behind a tag the test is turned round: whatever does
// not start with a known container's bytes is taken for MPEG, so padding or junk ahead of the
// first frame does no harm.
bool looksLikeMpeg(const FileHead& file, uint64_t start) {
  unsigned char head[4] = {0, 0, 0, 0};
  const size_t got = file.readSome(head, sizeof head, start);
  if (got >= 2 && mpegSync(head)) return true;
  if (start == 0) return false;
  const std::string_view first(reinterpret_cast<const char*>(head), got);
  // Whole 4-byte names are compared, so a file that ends less than 4 bytes after its tag matches
  // none.
  return std::find(kContainers.begin(), kContainers.end(), first) == kContainers.end();
}

UniqueFd openRegularFile(const std::string& path, uint64_t& size, std::string& why,
                         OpenFailure* failure) {
  // Stands in when the caller passes no `failure`, so the branches below can write to it without a
  // test.
  OpenFailure ignored;
  if (failure == nullptr) failure = &ignored;
  struct stat st;
  UniqueFd fd = openRegular(path, st);
  if (fd) {
    size = static_cast<uint64_t>(st.st_size);
    *failure = OpenFailure::None;
  } else if (st.st_mode == 0) {
    // Read before any other call can change errno. A mode of 0 is taken to mean that the system
    // gave no file to look at; otherwise the mode says what was found instead.
    why = std::strerror(errno);
    *failure = OpenFailure::System;
  } else {
    const std::string_view kind = fileKind(st.st_mode);
    why = kind.empty() ? "not a regular file" : std::string(kind) + ", not a file";
    *failure = OpenFailure::NotRegular;
  }
  return fd;
}

namespace {

bool holdsFloats(const SF_INFO& info) {
  const int sub = info.format & SF_FORMAT_SUBMASK;
  return sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE;
}

// FFmpeg's frames at 16 bits, however deep it decodes them.
template <typename Sample>
int64_t readNarrowed(FfmpegSound& sound, int16_t* out, uint64_t frames) {
  // A buffer of its own for the full depth, as `out` has room for 16-bit samples alone. narrowed()
  // then takes the top half of an integer, 0x12345678 to 0x1234, or scales a float.
  std::vector<Sample> deep(frames * sound.channels());
  const int64_t got = sound.read(deep.data(), frames);
  // A negative `got` is an error: it converts nothing and is handed on as it is.
  std::transform(deep.begin(), deep.begin() + std::max<int64_t>(got, 0) * sound.channels(), out,
                 [](Sample s) { return narrowed(s); });
  return got;
}

int64_t readFfmpeg(FfmpegSound& sound, int16_t* out, uint64_t frames) {
  switch (sound.sampleFormat()) {
    case SampleFormat::S32:
      return readNarrowed<int32_t>(sound, out, frames);
    case SampleFormat::Float:
      return readNarrowed<float>(sound, out, frames);
    default:
      return sound.read(out, frames);
  }
}

}  // namespace

// Takes over `sound` and closes it in the destructor. It shares the library object because that
// close, like the reads, goes through its function pointers.
SoundReader::SoundReader(std::shared_ptr<const Sndfile> sndfile, SNDFILE* sound,
                         const SF_INFO& info)
    : info_(info), sndfile_(std::move(sndfile)), sound_(sound), floating_(holdsFloats(info)) {}

// As above, for a tagged file. libsndfile holds the window's address, so the reader owns the
// window as long as the handle.
SoundReader::SoundReader(std::shared_ptr<const Sndfile> sndfile, SNDFILE* sound,
                         const SF_INFO& info, std::unique_ptr<FileWindow> window)
    : info_(info),
      sndfile_(std::move(sndfile)),
      sound_(sound),
      window_(std::move(window)),
      floating_(holdsFloats(info)) {}

// describePcm() must run before `pcm` is moved from. Members are set up in the order the class
// declares them, so info_ has to be declared ahead of pcm_.
SoundReader::SoundReader(std::unique_ptr<PcmFileReader> pcm)
    : info_(describePcm(pcm->layout())), pcm_(std::move(pcm)) {}

SoundReader::SoundReader(std::unique_ptr<Mp3Reader> mp3, int container) : mp3_(std::move(mp3)) {
  // A length not counted yet is left out, and info() fills it in when asked.
  if (mp3_->counted()) info_.frames = static_cast<sf_count_t>(mp3_->frames());
  info_.samplerate = mp3_->rate();
  info_.channels = mp3_->channels();
  // `container` is SF_FORMAT_MPEG for a bare file or SF_FORMAT_WAV for MPEG audio in a WAVE file,
  // and the layer goes in as the subformat.
  info_.format = container | (mp3_->layer() == 1   ? SF_FORMAT_MPEG_LAYER_I
                              : mp3_->layer() == 2 ? SF_FORMAT_MPEG_LAYER_II
                                                   : SF_FORMAT_MPEG_LAYER_III);
  info_.seekable = SF_TRUE;
}

SoundReader::SoundReader(std::unique_ptr<FfmpegSound> ffmpeg) : ffmpeg_(std::move(ffmpeg)) {
  info_.frames = static_cast<sf_count_t>(ffmpeg_->frames());
  info_.samplerate = static_cast<int>(ffmpeg_->rate());
  info_.channels = static_cast<int>(ffmpeg_->channels());
  info_.seekable = SF_TRUE;
  // The format has a subformat but no container, so code that reads it must not expect one.
  switch (ffmpeg_->sampleFormat()) {
    case SampleFormat::Float:
      info_.format = SF_FORMAT_FLOAT;
      break;
    case SampleFormat::S32:
      info_.format = SF_FORMAT_PCM_32;
      break;
    default:
      info_.format = SF_FORMAT_PCM_16;
      break;
  }
}

// Not const, as it may store the length. A caller that can do without the length of an MP3 can ask
// lengthKnown() first.
const SF_INFO& SoundReader::info() {
  if (!lengthKnown()) info_.frames = static_cast<sf_count_t>(mp3_->frames());
  return info_;
}

bool SoundReader::lengthKnown() const { return !mp3_ || mp3_->counted(); }

SoundReader::~SoundReader() {
  // Null when another decoder reads the file. The members are destroyed after this body, so the
  // library and the window that libsndfile may call are still there during the close.
  if (sound_ != nullptr) sndfile_->sf_close(sound_);
}

// Each constructor sets one decoder, so the order of these tests does not matter; with none of the
// first three, sound_ is the one in use.
bool SoundReader::seek(uint64_t frame) {
  if (pcm_) return pcm_->seek(frame);
  if (mp3_) return mp3_->seek(frame);
  if (ffmpeg_) return ffmpeg_->seek(frame);
  return sndfile_->sf_seek(sound_, static_cast<sf_count_t>(frame), SEEK_SET) >= 0;
}

int64_t SoundReader::read(int16_t* out, uint64_t frames) {
  if (pcm_) return pcm_->read(out, frames);
  if (mp3_) return mp3_->read(out, frames);
  if (ffmpeg_) return readFfmpeg(*ffmpeg_, out, frames);
  // Integer files are left to libsndfile's own conversion. Files of floats are read as floats and
  // brought to 16 bits by fullScaleSample(), which keeps full scale at 32768.
  if (!floating_) return sndfile_->sf_readf_short(sound_, out, static_cast<sf_count_t>(frames));
  // Kept as a member, so its memory serves the next read too.
  floats_.resize(frames * static_cast<uint64_t>(info_.channels));
  const sf_count_t got =
      sndfile_->sf_readf_float(sound_, floats_.data(), static_cast<sf_count_t>(frames));
  // An error or the end of the file converts no samples, and `got` still goes back to the caller.
  const size_t samples =
      got > 0 ? static_cast<size_t>(got) * static_cast<size_t>(info_.channels) : 0;
  std::transform(floats_.begin(), floats_.begin() + static_cast<ptrdiff_t>(samples), out,
                 fullScaleSample);
  return got;
}

// Returns -1, as a failed read would, where the decoder has no floats to give, so callers should
// go by sampleFormat() first.
int64_t SoundReader::readFloat(float* out, uint64_t frames) {
  if (pcm_) return pcm_->readFloat(out, frames);
  if (mp3_) return -1;
  if (ffmpeg_) {
    return ffmpeg_->sampleFormat() == SampleFormat::Float ? ffmpeg_->read(out, frames) : -1;
  }
  return sndfile_->sf_readf_float(sound_, out, static_cast<sf_count_t>(frames));
}

SampleFormat SoundReader::sampleFormat() const {
  if (pcm_) return pcm_->layout().sampleFormat();
  if (mp3_) return SampleFormat::S16;
  if (ffmpeg_) return ffmpeg_->sampleFormat();
  switch (info_.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
      return SampleFormat::Float;
    // Samples of 20 bits count as 24, the next depth that holds them whole.
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_DWVW_24:
    case SF_FORMAT_ALAC_20:
    case SF_FORMAT_ALAC_24:
      return SampleFormat::S24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_ALAC_32:
      return SampleFormat::S32;
    // 8-bit files and the remaining encodings are played at 16 bits.
    default:
      return SampleFormat::S16;
  }
}

// Integers come out at the scale sampleFormat() names. 16-bit and float files go through read()
// and are widened with their values unchanged, so a sample of 1000 stays 1000.
int64_t SoundReader::readWide(int32_t* out, uint64_t frames) {
  if (pcm_) return pcm_->readWide(out, frames);
  if (ffmpeg_ && ffmpeg_->sampleFormat() == SampleFormat::S32) return ffmpeg_->read(out, frames);
  const SampleFormat format = sampleFormat();
  if (mp3_ || format == SampleFormat::S16 || format == SampleFormat::Float) {
    std::vector<int16_t> narrow(frames * static_cast<uint64_t>(info_.channels));
    const int64_t got = read(narrow.data(), frames);
    std::copy_n(narrow.begin(), std::max<int64_t>(got, 0) * info_.channels, out);
    return got;
  }
  // libsndfile gives integers in the top bits of 32.
  const sf_count_t got = sndfile_->sf_readf_int(sound_, out, static_cast<sf_count_t>(frames));
  if (format == SampleFormat::S24 && got > 0) {
    // Brings 24-bit samples down to their own scale, with the sign kept: 0x12345600 becomes
    // 0x123456.
    for (int64_t i = 0; i < got * info_.channels; ++i) out[i] >>= 8;
  }
  return got;
}

namespace {

// Takes a path and not a descriptor, so the file is opened anew here, whatever the caller has read
// or closed.
std::unique_ptr<SoundReader> openFfmpeg(const std::string& path, std::string& why,
                                        OpenFailure* failure) {
  bool noDecoder = false;
  std::unique_ptr<FfmpegSound> sound = FfmpegSound::open(path, why, noDecoder);
  if (!sound) {
    // Tells a decoder that is not there from a file that is not sound, so that the file is not
    // blamed for the former.
    if (failure != nullptr) *failure = noDecoder ? OpenFailure::NoDecoder : OpenFailure::NotSound;
    return nullptr;
  }
  return std::make_unique<SoundReader>(std::move(sound));
}

}  // namespace

std::unique_ptr<SoundReader> openSound(const std::string& path, std::string& why,
                                       OpenFailure* failure) {
  uint64_t size = 0;
  UniqueFd fd = openRegularFile(path, size, why, failure);
  if (!fd) return nullptr;
  // The whole file, unless mpegInWave() narrows it to the data chunk.
  ByteRange range{0, size};
  const FileHead head(fd.get(), size);
  const uint64_t tags = pastId3Tags(head);
  const bool bare = looksLikeMpeg(head, tags);  // an .mp3, not MPEG audio in a WAVE file
  // A bare MP3 is handed over from its first byte, tags included; the other formats are looked at
  // from behind the tags.
  const uint64_t start = bare ? 0 : tags;
  if (bare || mpegInWave(head, start, range)) {
    // The decoder missing is not the file's fault.
    if (!loadMpg123(why)) {
      if (failure != nullptr) *failure = OpenFailure::NoDecoder;
      return nullptr;
    }
    // `head` reads through the same descriptor, so `fd` may be given away only where `head` is not
    // used again.
    std::unique_ptr<Mp3Reader> mp3 = Mp3Reader::open(std::move(fd), range, why);
    if (!mp3) {
      if (failure != nullptr) *failure = OpenFailure::NotSound;
      return nullptr;
    }
    return std::make_unique<SoundReader>(std::move(mp3), bare ? SF_FORMAT_MPEG : SF_FORMAT_WAV);
  }
  // Asked before libsndfile, which knows some of these by their header too, and would narrow Opus
  // to 16 bits.
  if (forFfmpeg(head, start)) return openFfmpeg(path, why, failure);
  // The own reader takes untagged files; a tagged one goes to libsndfile.
  if (start == 0) {
    if (const std::optional<PcmLayout> layout = readPcmLayout(head))
      return std::make_unique<SoundReader>(std::make_unique<PcmFileReader>(std::move(fd), *layout));
  }
  // Ogg holds what libsndfile may not read (Opus, where it is built
  // without it): FFmpeg reads what libsndfile refuses.
  unsigned char oggHead[4] = {};
  // Worked out now, while `fd` is still here for `head` to read through.
  const bool ogg = head.readSome(oggHead, sizeof oggHead, start) == sizeof oggHead &&
                   std::memcmp(oggHead, "OggS", 4) == 0;
  const std::shared_ptr<const Sndfile> sndfile = loadSndfile(why);
  if (!sndfile) {
    if (failure != nullptr) *failure = OpenFailure::NoDecoder;
    return nullptr;
  }
  SF_INFO info{};
  // An Ogg stream cut or damaged at its end has no length libsndfile can
  // find (it says SF_COUNT_MAX); FFmpeg reads such a file to where it breaks.
  auto lengthless = [&](SNDFILE* sound) {
    if (!ogg || info.frames != SF_COUNT_MAX) return false;
    // Closed here because no SoundReader has taken the handle yet. For a tagged file this comes
    // before the window goes, which happens as openSound() returns.
    sndfile->sf_close(sound);
    return true;
  };
  if (start > 0) {
    // On the heap, so that its address, which libsndfile keeps, stays the same when the pointer
    // moves into the SoundReader.
    auto window = std::make_unique<FileWindow>(FileWindow{std::move(fd), start, size, 0});
    SF_VIRTUAL_IO io{FileWindow::length, FileWindow::seek, FileWindow::read, FileWindow::write,
                     FileWindow::tell};
    if (SNDFILE* sound = sndfile->sf_open_virtual(&io, SFM_READ, &info, window.get())) {
      if (lengthless(sound)) return openFfmpeg(path, why, failure);
      return std::make_unique<SoundReader>(sndfile, sound, info, std::move(window));
    }
  } else if (SNDFILE* sound = sndfile->sf_open_fd(fd.get(), SFM_READ, &info, SF_TRUE)) {
    fd.release();  // libsndfile closes it with the handle
    if (lengthless(sound)) return openFfmpeg(path, why, failure);
    return std::make_unique<SoundReader>(sndfile, sound, info);
  }
  if (ogg) return openFfmpeg(path, why, failure);
  // With no handle to ask, a null one gives the text of the open that just failed.
  why = sndfile->sf_strerror(nullptr);
  if (failure != nullptr) *failure = OpenFailure::NotSound;
  return nullptr;
}

}  // namespace mdm
