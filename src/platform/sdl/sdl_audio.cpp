#include "platform/sdl/sdl_audio.h"

#include <SDL.h>
#include <dlfcn.h>

// ALSA writes its errors to stderr unless told otherwise: SDL's ALSA driver
// tried on a machine without a sound card prints a page of them. The
// runtime logs nothing, and runs on silently without an audio device.
extern "C" {
static void zk_sdl_quiet_alsa(const char*, int, const char*, int, const char*, ...) {}
}

namespace zk::platform::sdl {

namespace {

constexpr int kFrameBytes = 4;

// Sets the quiet error handler in the ALSA library that SDL's driver will
// load (the same library, found by the same name); it stays loaded, so the
// handler stays. Without libasound there is nothing to quieten.
void quiet_alsa() {
  static const bool done = [] {
    void* lib = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    if (auto set = reinterpret_cast<int (*)(Handler)>(::dlsym(lib, "snd_lib_error_set_handler")))
      set(zk_sdl_quiet_alsa);
    return true;
  }();
  (void)done;
}

class SdlAudioOutput final : public AudioOutput {
 public:
  ~SdlAudioOutput() override {
    close();
    if (initialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  bool open() override {
    close();
    if (!initialised_) {
      // The runtime handles SIGINT and SIGTERM itself.
      SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
      quiet_alsa();
      if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
      initialised_ = true;
    }
    SDL_AudioSpec want{};
    want.freq = kAudioRate;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = 1024;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) return false;
    queued_ = 0;
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  void write(const int16_t* frames, int32_t count) override {
    if (device_ == 0 || count <= 0) return;
    if (SDL_QueueAudio(device_, frames, Uint32(count) * kFrameBytes) == 0) queued_ += uint64_t(count);
  }

  uint64_t played() override {
    if (device_ == 0) return queued_;
    const uint64_t waiting = SDL_GetQueuedAudioSize(device_) / kFrameBytes;
    return waiting < queued_ ? queued_ - waiting : 0;
  }

  void pause(bool on) override {
    if (device_ != 0) SDL_PauseAudioDevice(device_, on ? 1 : 0);
  }

  void reset() override {
    if (device_ != 0) SDL_ClearQueuedAudio(device_);
  }

  void close() override {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }

 private:
  SDL_AudioDeviceID device_ = 0;
  uint64_t queued_ = 0;
  bool initialised_ = false;
};

}  // namespace

std::unique_ptr<AudioOutput> make_audio_output() { return std::make_unique<SdlAudioOutput>(); }

}  // namespace zk::platform::sdl
