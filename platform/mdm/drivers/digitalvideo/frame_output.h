// Where presented frames go: nowhere, a YUV4MPEG2 file, a window. The
// presenter's thread is the only caller.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "language/errors.h"
#include "lazy_ffmpeg.h"
#include "window_control.h"

namespace mdm {

class FrameOutput {
 public:
  virtual ~FrameOutput() = default;
  // Shows or writes one frame; an error, with its text in `detail`, ends
  // the play.
  virtual Err present(const AVFrame& frame, std::string& detail) = 0;
  // A record keeps every frame: the clock waits for it rather than drop one.
  virtual bool keepsEveryFrame() const { return false; }
};

// `[video] output`: none, file:PATH or window.
struct VideoOutputSetting {
  enum class Kind : uint8_t { None, File, Window } kind = Kind::None;
  std::string path;  // for File
};

// The YUV4MPEG2 file `path`, written as ffmpeg's yuv4mpegpipe muxer writes
// 8-bit 4:2:0: made (or emptied) when the first frame comes. `aspect` is
// the stream's sample aspect ratio (0:1 when it gives none).
std::unique_ptr<FrameOutput> makeY4mOutput(std::shared_ptr<const Ffmpeg> ff, std::string path,
                                           AVRational rate, AVRational aspect);

// A window (SDL2, loaded when the first frame comes) that shows the frames
// scaled to its size and does what `control` asks; `path` is the movie, for
// the error texts.
std::unique_ptr<FrameOutput> makeWindowOutput(std::shared_ptr<const Ffmpeg> ff,
                                              std::shared_ptr<WindowControl> control,
                                              std::string path);

}  // namespace mdm
