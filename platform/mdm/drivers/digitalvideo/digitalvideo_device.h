// The digitalvideo device: a movie file, its frames presented on the
// configured video output at the time its sound (through the shared player)
// reaches them.
#pragma once

#include <memory>
#include <string>

#include "audio/player.h"
#include "device.h"
#include "file_tags.h"
#include "frame_output.h"
#include "language/time_format.h"
#include "movie_clock.h"
#include "movie_sound.h"
#include "presenter.h"
#include "video_track.h"
#include "window_control.h"

namespace mdm {

struct DigitalvideoSettings {
  std::string audioOutput = "default";  // [audio] output
  VideoOutputSetting video;             // [video] output
  uint32_t masterVolume = 100;
};

class DigitalvideoDevice final : public Device {
 public:
  DigitalvideoDevice(std::shared_ptr<const Ffmpeg> ff, std::unique_ptr<VideoTrack> track,
                     std::unique_ptr<MovieSound> sound, std::string path,
                     DigitalvideoSettings settings, Clock& clock);
  ~DigitalvideoDevice() override;

  Err execute(const ParsedCommand& command, Reply& reply) override;
  std::shared_ptr<Waitable> waitable() override;
  void shutdown() override;
  void setMasterVolume(uint32_t percent) override;

 private:
  class PlayWait;

  // A time given with `item` (`value` as given) as a frame number, for the
  // start of a range (the frame on show then) or its end (the first frame
  // not played); OutOfRange past the movie's end.
  Err frameOf(const ParsedCommand& command, Item item, bool start, int64_t& frame, uint32_t& value);
  Err appendTime(Reply& reply, uint64_t sample);
  std::string timeText(uint64_t sample);
  Err status(const ParsedCommand& command, Reply& reply);
  Err set(const ParsedCommand& command);
  Err play(const ParsedCommand& command);
  Err seek(const ParsedCommand& command);
  Err resume();
  Err where(const ParsedCommand& command, Reply& reply);
  Err put(const ParsedCommand& command);
  Err window(const ParsedCommand& command);
  void halt();
  void applyVolume();
  // The output frames go to, made when first needed; null with video off.
  Err output(FrameOutput*& out);

  std::shared_ptr<const Ffmpeg> ff_;
  std::unique_ptr<VideoTrack> track_;
  // Shared with the player, which whoever waits on it may keep past the
  // device's end.
  std::shared_ptr<MovieSound> sound_;
  std::string path_;
  TagReplies tags_;
  DigitalvideoSettings settings_;
  Clock& clock_;
  MovieClock timing_;
  std::shared_ptr<Player> player_;
  std::shared_ptr<Presenter> presenter_;
  std::shared_ptr<WindowControl> window_;
  std::unique_ptr<FrameOutput> output_;
  TimeFormat timeFormat_ = TimeFormat::Milliseconds;
  Volume volume_;
  bool audio_ = true;
  bool video_ = true;
  int64_t endFrame_ = 0;  // of the range in play
  std::shared_ptr<Waitable> started_;
};

OpenResult openDigitalvideo(std::string_view element, OpenContext& context);
std::span<const CommandDef> digitalvideoCommands();

// The [video] output in force (a valid setting): the setting, or by
// default a window when there is a display.
VideoOutputSetting videoOutputFor(std::string_view setting, bool display);

}  // namespace mdm
