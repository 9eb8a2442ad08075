// YUV4MPEG2: a header line, then "FRAME\n" and the three planes of each
// frame, without padding.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <type_traits>

#include "files/open_files.h"
#include "files/regular_file.h"
#include "frame_output.h"
#include "language/detail_text.h"
#include "yuv420.h"

namespace mdm {
namespace {

// An enum field of a decoded frame as the number it holds: a damaged file can
// leave a value the enum does not name, and loading that as the enum is
// undefined.
template <class Enum>
int numberIn(const Enum& field) {
  std::underlying_type_t<Enum> value;
  std::memcpy(&value, &field, sizeof value);
  return static_cast<int>(value);
}

// Takes a plain number, so a value the enum does not name falls to the default, along with centred
// and unspecified siting.
std::string_view chromaWords(int location) {
  switch (location) {
    case AVCHROMA_LOC_LEFT:
      return "C420mpeg2 XYSCSS=420MPEG2";
    case AVCHROMA_LOC_TOPLEFT:
      return "C420paldv XYSCSS=420PALDV";
    default:
      return "C420jpeg XYSCSS=420JPEG";
  }
}

// The header has one letter for the whole stream, so the first frame decides it. top_field_first
// counts only when the frame is interlaced.
char interlacing(const AVFrame& frame) {
  if (!frame.interlaced_frame) return 'p';
  return frame.top_field_first ? 't' : 'b';
}

class Y4mOutput final : public FrameOutput {
 public:
  Y4mOutput(std::shared_ptr<const Ffmpeg> ff, std::string path, AVRational rate, AVRational aspect)
      : path_(std::move(path)), rate_(rate), aspect_(aspect), picture_(std::move(ff)) {}

  // Frames carry no times and the header states one fixed rate, so a frame left out would make all
  // later ones play early.
  bool keepsEveryFrame() const override { return true; }

  Err present(const AVFrame& frame, std::string& detail) override {
    if (!file_ && !create(frame, detail)) return Err::CannotOpenOutput;
    const int w = frame.width;
    const int h = frame.height;
    // Rounded up so an odd last column or row keeps its chroma. A 5x3 frame has 15 luma bytes and
    // two 3x2 chroma planes of 6, so 27 bytes follow "FRAME\n".
    const int cw = (w + 1) / 2;
    const int ch = (h + 1) / 2;
    // False has yuvj420p converted too, which is why create() may call every format but yuv420p
    // limited.
    if (!picture_.take(frame, false)) {
      detail = DetailText().text("Cannot convert the frames for ").name(path_).text(".").str();
      return Err::OutputFailed;
    }
    const uint8_t* const* planes = picture_.planes;
    const int* strides = picture_.strides;
    out_.assign("FRAME\n");
    const int widths[3] = {w, cw, cw};
    const int heights[3] = {h, ch, ch};
    for (int p = 0; p < 3; ++p) {
      for (int y = 0; y < heights[p]; ++y) {
        // Rows lie a stride apart, which may be more than the width; only the width is copied, so
        // the padding stays out of the file.
        const auto* row = reinterpret_cast<const char*>(planes[p] + ptrdiff_t{y} * strides[p]);
        out_.append(row, static_cast<size_t>(widths[p]));
      }
    }
    return write(out_, detail) ? Err::Ok : Err::OutputFailed;
  }

 private:
  bool create(const AVFrame& frame, std::string& detail) {
    // A FIFO or a device is never waited on.
    UniqueFd fd(::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644));
    struct stat info {};
    std::string open;
    // Frames written over a file the process reads (the movie itself, by
    // whatever name) would destroy it: checked before the file is emptied.
    const bool regular = fd && ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode);
    if (regular && openInProcess(info, fd.get(), open)) {
      detail = openInProcessText("the frames", path_, open);
      return false;
    }
    if (!regular || ::ftruncate(fd.get(), 0) != 0 || ::fcntl(fd.get(), F_SETFL, 0) != 0) {
      const int error = fd && !S_ISREG(info.st_mode) ? EINVAL : errno;
      detail = DetailText()
                   .text("Cannot write the frames to ")
                   .name(path_)
                   .text(error == EINVAL ? ": not a regular file."
                                         : std::string(": ") + std::strerror(error) + ".")
                   .str();
      return false;
    }
    file_ = std::move(fd);
    std::string header = "YUV4MPEG2 W" + std::to_string(frame.width) + " H" +
                         std::to_string(frame.height) + " F" + std::to_string(rate_.num) + ":" +
                         std::to_string(rate_.den) + " I" + interlacing(frame) + " A";
    // The stream's aspect, else the frame's; unknown is 0:0.
    AVRational aspect = aspect_.num > 0 ? aspect_ : frame.sample_aspect_ratio;
    if (aspect.num <= 0 || aspect.den <= 0) aspect = {0, 0};
    header += std::to_string(aspect.num) + ":" + std::to_string(aspect.den) + " ";
    header += chromaWords(numberIn(frame.chroma_location));
    // A converted picture is in the limited range, as swscale makes it.
    const int range =
        frame.format == AV_PIX_FMT_YUV420P ? numberIn(frame.color_range) : AVCOL_RANGE_MPEG;
    if (range == AVCOL_RANGE_MPEG) header += " XCOLORRANGE=LIMITED";
    if (range == AVCOL_RANGE_JPEG) header += " XCOLORRANGE=FULL";
    header += '\n';
    return write(header, detail);
  }

  // Goes on after a short write: if 4096 of 10000 bytes are taken, the next pass starts at the
  // 5904 left.
  bool write(std::string_view bytes, std::string& detail) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(file_.get(), bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      // A write of nothing sets no errno, so it is reported as a full disk rather than tried
      // forever.
      if (n <= 0) {
        detail = DetailText()
                     .text("Cannot write the frames to ")
                     .name(path_)
                     .text(std::string(": ") + std::strerror(n < 0 ? errno : ENOSPC) + ".")
                     .str();
        return false;
      }
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

  std::string path_;
  AVRational rate_;
  AVRational aspect_;
  UniqueFd file_;
  Yuv420 picture_;
  // A member so that its memory is reused from frame to frame.
  std::string out_;
};

}  // namespace

// Touches no file: a path that cannot be written shows up at the first present().
std::unique_ptr<FrameOutput> makeY4mOutput(std::shared_ptr<const Ffmpeg> ff, std::string path,
                                           AVRational rate, AVRational aspect) {
  return std::make_unique<Y4mOutput>(std::move(ff), std::move(path), rate, aspect);
}

}  // namespace mdm
