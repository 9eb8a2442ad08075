// A window that shows the frames as a YUV texture scaled to its size. Every
// SDL call is made on the process's SDL thread; the presenter's thread only
// converts the pictures.
#include <cstdlib>

#include "frame_output.h"
#include "language/detail_text.h"
#include "sdl_thread.h"
#include "yuv420.h"

namespace mdm {
namespace {

// The drivers SDL may use when SDL_VIDEODRIVER names none: those of the
// displays named. Left to itself, SDL falls back to a driver that shows
// nothing, and its Wayland driver, tried without a Wayland display, has
// libwayland complain on standard error.
std::string displayDrivers(std::string& displays) {
  std::string drivers;
  for (const auto& [variable, driver] :
       {std::pair{"DISPLAY", "x11"}, {"WAYLAND_DISPLAY", "wayland"}}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') continue;
    drivers += drivers.empty() ? driver : std::string(",") + driver;
    displays += displays.empty() ? value : std::string(" or ") + value;
  }
  return drivers;
}

class WindowOutput final : public FrameOutput, private SdlThread::Window {
 public:
  WindowOutput(std::shared_ptr<const Ffmpeg> ff, std::shared_ptr<WindowControl> control,
               std::string path)
      : control_(std::move(control)), path_(std::move(path)), picture_(std::move(ff)) {}
  ~WindowOutput() override {
    if (thread_) thread_->run([this] { close(); });
  }

  Err present(const AVFrame& frame, std::string& detail) override {
    if (window_ == nullptr && !open(frame, detail)) return Err::CannotOpenOutput;
    if (!picture_.take(frame, true)) {
      detail = DetailText().text("Cannot convert the frames of ").name(path_).text(".").str();
      return Err::OutputFailed;
    }
    Err error = Err::Ok;
    thread_->run([&] {
      const Sdl& sdl = thread_->sdl();
      const uint8_t* const* planes = picture_.planes;
      const int* strides = picture_.strides;
      if (takeChanges()) report();
      if (sdl.SDL_UpdateYUVTexture(texture_, nullptr, planes[0], strides[0], planes[1], strides[1],
                                   planes[2], strides[2]) != 0 ||
          sdl.SDL_RenderClear(renderer_) != 0 ||
          sdl.SDL_RenderCopy(renderer_, texture_, nullptr, nullptr) != 0) {
        error = fail("Cannot show the frames of", reason(), detail);
        return;
      }
      sdl.SDL_RenderPresent(renderer_);
    });
    return error;
  }

 private:
  uint32_t sdlId() const override { return id_; }

  void upkeep(std::span<const SDL_WindowEvent> events) override {
    bool moved = false;
    for (const SDL_WindowEvent& event : events) {
      moved |= event.event == SDL_WINDOWEVENT_MOVED || event.event == SDL_WINDOWEVENT_SIZE_CHANGED;
      // Closed by its user: hidden, to come back with "window state show".
      if (event.event == SDL_WINDOWEVENT_CLOSE) thread_->sdl().SDL_HideWindow(window_);
    }
    if (takeChanges() || moved) report();
  }

  bool open(const AVFrame& frame, std::string& detail) {
    std::string why;
    if (!thread_) thread_ = SdlThread::acquire(why);
    if (!thread_) {
      detail = DetailText().text("No window for the movie: ").name(why).text(".").str();
      return false;
    }
    bool made = false;
    thread_->run([&] { made = make(frame, detail); });
    if (!made) thread_.reset();
    return made;
  }

  // On the SDL thread.
  bool make(const AVFrame& frame, std::string& detail) {
    const Sdl& sdl = thread_->sdl();
    // SDL_VIDEODRIVER as it stands now, though an earlier window read it.
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    std::string displays;
    const std::string drivers =
        asked != nullptr && *asked != '\0' ? std::string(asked) : displayDrivers(displays);
    sdl.SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers.c_str(), SDL_HINT_OVERRIDE);
    if (drivers.find("wayland") != std::string::npos) quietWayland();
    if (sdl.SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      // SDL names the drivers it tried; the display it could not reach says more.
      fail("No window", displays.empty() ? reason() : "cannot reach the display " + displays,
           detail);
      return false;
    }
    video_ = true;
    const WindowChanges first = control_->opening();
    const WindowPlace place = first.place.value_or(
        WindowPlace{static_cast<int>(SDL_WINDOWPOS_UNDEFINED),
                    static_cast<int>(SDL_WINDOWPOS_UNDEFINED), frame.width, frame.height});
    const uint32_t flags =
        SDL_WINDOW_RESIZABLE | (*first.shown ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
    window_ = sdl.SDL_CreateWindow(first.caption->c_str(), place.x, place.y, place.width,
                                   place.height, flags);
    if (window_ != nullptr) renderer_ = sdl.SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ != nullptr) {
      texture_ = sdl.SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_IYUV, SDL_TEXTUREACCESS_STREAMING,
                                       frame.width, frame.height);
    }
    if (texture_ == nullptr) {
      fail("No window", reason(), detail);
      close();
      return false;
    }
    id_ = sdl.SDL_GetWindowID(window_);
    thread_->keep(this);
    report();
    return true;
  }

  // On the SDL thread.
  void close() {
    const Sdl& sdl = thread_->sdl();
    thread_->drop(this);
    if (texture_ != nullptr) sdl.SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) sdl.SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) sdl.SDL_DestroyWindow(window_);
    if (video_) sdl.SDL_QuitSubSystem(SDL_INIT_VIDEO);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    video_ = false;
    control_->closed();
  }

  // Makes the changes the commands asked for; whether there were any.
  bool takeChanges() {
    const Sdl& sdl = thread_->sdl();
    const WindowChanges changes = control_->take();
    if (changes.place) {
      sdl.SDL_SetWindowPosition(window_, changes.place->x, changes.place->y);
      sdl.SDL_SetWindowSize(window_, changes.place->width, changes.place->height);
    }
    if (changes.shown) {
      if (*changes.shown)
        sdl.SDL_ShowWindow(window_);
      else
        sdl.SDL_HideWindow(window_);
    }
    if (changes.caption) sdl.SDL_SetWindowTitle(window_, changes.caption->c_str());
    return changes.place.has_value();
  }

  void report() {
    const Sdl& sdl = thread_->sdl();
    WindowPlace place;
    sdl.SDL_GetWindowPosition(window_, &place.x, &place.y);
    sdl.SDL_GetWindowSize(window_, &place.width, &place.height);
    control_->report(place);
  }

  // SDL's reason for what just failed, on the SDL thread, whose reason it is.
  std::string reason() const {
    const char* why = thread_->sdl().SDL_GetError();
    return why != nullptr && *why != '\0' ? why : "no reason given";
  }

  // "WHAT (REASON): FILE."
  Err fail(std::string_view what, std::string_view why, std::string& detail) {
    detail = DetailText()
                 .text(std::string(what) + " (")
                 .name(why)
                 .text("): ")
                 .name(path_)
                 .text(".")
                 .str();
    return Err::OutputFailed;
  }

  std::shared_ptr<WindowControl> control_;
  std::string path_;
  std::shared_ptr<SdlThread> thread_;
  bool video_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  uint32_t id_ = 0;
  Yuv420 picture_;
};

}  // namespace

// Makes no SDL call, so it need not run on the presenter's thread.
std::unique_ptr<FrameOutput> makeWindowOutput(std::shared_ptr<const Ffmpeg> ff,
                                              std::shared_ptr<WindowControl> control,
                                              std::string path) {
  return std::make_unique<WindowOutput>(std::move(ff), std::move(control), std::move(path));
}

}  // namespace mdm
