// A window that shows the frames as a YUV texture scaled to its size. Every
// SDL call is made on the presenter's thread.
#include "frame_output.h"
#include "language/detail_text.h"
#include "lazy_sdl.h"
#include "yuv420.h"

namespace mdm {
namespace {

// Shows frames in an SDL window that is made when the first one arrives, since that frame gives
// the texture its size. present() opens the window if there is none, runs upkeep(), gets the
// planes from picture_, then uploads and draws them. upkeep() drains SDL's events, carries out
// what the commands left in the shared WindowControl and reports back where the window stands.
// release() is where the SDL objects are freed, so it has to run before this object goes; a
// present() after it opens a new window.
class WindowOutput final : public FrameOutput {
 public:
  WindowOutput(std::shared_ptr<const Ffmpeg> ff, std::shared_ptr<WindowControl> control,
               std::string path)
      : control_(std::move(control)), path_(std::move(path)), picture_(std::move(ff)) {}

  Err present(const AVFrame& frame, std::string& detail) override {
    if (window_ == nullptr && !open(frame, detail)) return Err::CannotOpenOutput;
    upkeep();
    // True lets a full-range yuvj420p frame through unconverted. Planes that were not converted
    // belong to `frame` and last only as long as it does.
    if (!picture_.take(frame, true)) return fail("Cannot convert the frames of", detail);
    const uint8_t* const* planes = picture_.planes;
    const int* strides = picture_.strides;
    // The null rectangles stretch the whole texture over the whole window. The clear is needed on
    // each frame because SDL does not keep the back buffer's contents after a present.
    if (sdl_->SDL_UpdateYUVTexture(texture_, nullptr, planes[0], strides[0], planes[1], strides[1],
                                   planes[2], strides[2]) != 0 ||
        sdl_->SDL_RenderClear(renderer_) != 0 ||
        sdl_->SDL_RenderCopy(renderer_, texture_, nullptr, nullptr) != 0) {
      return fail("Cannot show the frames of", detail);
    }
    sdl_->SDL_RenderPresent(renderer_);
    return Err::Ok;
  }

  bool needsUpkeep() const override { return window_ != nullptr; }

  void upkeep() override {
    if (window_ == nullptr) return;
    SDL_Event event;
    bool moved = false;
    while (sdl_->SDL_PollEvent(&event) != 0) {
      if (event.type != SDL_WINDOWEVENT) continue;
      // Gathered with |= so that a later event cannot undo it: ten moves in one pass end in a
      // single report().
      moved |= event.window.event == SDL_WINDOWEVENT_MOVED ||
               event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED;
      // Closed by its user: hidden, to come back with "window state show".
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) sdl_->SDL_HideWindow(window_);
    }
    // Taken after the events, so a "show" asked for in the same pass as a close wins over the
    // hiding above. take() empties the requests, so each is carried out once.
    const WindowChanges changes = control_->take();
    apply(changes);
    // Reported after a requested move as well, because the window system may grant another place
    // than the one asked for.
    if (moved || changes.place) report();
  }

  // Frees in the reverse order of making, as the texture belongs to the renderer and the renderer
  // to the window. The null checks let it clear up a half-made window, and the resets leave a
  // second call nothing to free.
  void release() override {
    if (texture_ != nullptr) sdl_->SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) sdl_->SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) sdl_->SDL_DestroyWindow(window_);
    if (video_) sdl_->SDL_QuitSubSystem(SDL_INIT_VIDEO);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    video_ = false;
    control_->closed();
  }

 private:
  bool open(const AVFrame& frame, std::string& detail) {
    std::string why;
    if (!sdl_) sdl_ = loadSdl(why);
    if (!sdl_) {
      detail = DetailText().text("No window for the movie: ").name(why).text(".").str();
      return false;
    }
    if (sdl_->SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      fail("No window", detail);
      return false;
    }
    // Set only after SDL_InitSubSystem succeeds, because SDL counts these calls and release() must
    // match each with one quit.
    video_ = true;
    const WindowChanges first = control_->opening();
    // With no place put beforehand, the system chooses the position and the window takes the first
    // frame's size. opening() fills `shown` and `caption` every time, so those two are read below
    // without a check.
    const WindowPlace place = first.place.value_or(
        WindowPlace{static_cast<int>(SDL_WINDOWPOS_UNDEFINED),
                    static_cast<int>(SDL_WINDOWPOS_UNDEFINED), frame.width, frame.height});
    const uint32_t flags =
        SDL_WINDOW_RESIZABLE | (*first.shown ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
    window_ = sdl_->SDL_CreateWindow(first.caption->c_str(), place.x, place.y, place.width,
                                     place.height, flags);
    if (window_ != nullptr) renderer_ = sdl_->SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ != nullptr) {
      texture_ = sdl_->SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_IYUV,
                                         SDL_TEXTUREACCESS_STREAMING, frame.width, frame.height);
    }
    // Each step above runs only if the one before it worked, so a missing texture stands for a
    // failure of any of the three.
    if (texture_ == nullptr) {
      // Comes before release(), whose SDL calls could replace the error text that fail() reads.
      fail("No window", detail);
      release();
      return false;
    }
    // Marks the window open in control_; until then where() returns nothing.
    report();
    return true;
  }

  void apply(const WindowChanges& changes) {
    if (changes.place) {
      sdl_->SDL_SetWindowPosition(window_, changes.place->x, changes.place->y);
      sdl_->SDL_SetWindowSize(window_, changes.place->width, changes.place->height);
    }
    if (changes.shown) {
      if (*changes.shown)
        sdl_->SDL_ShowWindow(window_);
      else
        sdl_->SDL_HideWindow(window_);
    }
    if (changes.caption) sdl_->SDL_SetWindowTitle(window_, changes.caption->c_str());
  }

  void report() {
    WindowPlace place;
    sdl_->SDL_GetWindowPosition(window_, &place.x, &place.y);
    sdl_->SDL_GetWindowSize(window_, &place.width, &place.height);
    control_->report(place);
  }

  // "WHAT (SDL's reason): FILE."
  Err fail(std::string_view what, std::string& detail) {
    const char* reason = sdl_ ? sdl_->SDL_GetError() : "";
    detail = DetailText()
                 .text(std::string(what) + " (")
                 .name(reason != nullptr && *reason != '\0' ? reason : "no reason given")
                 .text("): ")
                 .name(path_)
                 .text(".")
                 .str();
    return Err::OutputFailed;
  }

  std::shared_ptr<WindowControl> control_;
  std::string path_;
  std::shared_ptr<const Sdl> sdl_;
  bool video_ = false;
  // Null also means "not open": present(), needsUpkeep() and upkeep() all go by it.
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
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
