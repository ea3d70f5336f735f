// The zirko command: runs the program image joined to this executable, the
// one named as the first argument, or the embedded sample; joins an image to
// a copy of the runtime.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "display/screenshot.h"
#include "frame/exit.h"
#include "frame/image_source.h"
#include "frame/out_of_memory.h"
#include "frame/sample_program.h"
#include "frame/startup.h"
#include "image/image_view.h"
#include "platform/file_replace.h"
#include "textformat/text_format.h"
#include "platform/backend.h"
#include "sound/capture.h"
#include "ui/input_script.h"
#ifdef ZK_HAVE_QT
#include "platform/qt/qt_backend.h"
#endif
#ifdef ZK_HAVE_SDL
#include "platform/sdl/sdl_audio.h"
#endif

namespace {

constexpr const char* kSelf = "/proc/self/exe";

constexpr const char* kUsage =
    "Usage: zirko [--virtual-time] [--dump] [--quit-at-tick N] [--headless]\n"
    "             [--screenshot FILE.png [--ticks N]] [--input FILE] [--record FILE]\n"
    "             [--audio-out FILE.wav] [--sample NAME] [--real-time]\n"
    "             [PROGRAM [ARGUMENT...]]\n"
    "       zirko --join PROGRAM -o OUTPUT\n"
    "       zirko --list-exec PROGRAM\n"
    "\n"
    "Runs a Zirko program. PROGRAM is an executable made by the editor, a\n"
    "program image file, or a program source file (NAME.zt); the program sees\n"
    "PROGRAM and the ARGUMENTs as its own command line. Without PROGRAM the\n"
    "sample program built into the runtime runs. An executable made with\n"
    "--join runs its own program and passes every argument to it.\n"
    "\n"
    "Options:\n"
    "  --join PROGRAM -o OUTPUT  write OUTPUT, a stand-alone executable made of\n"
    "                            this runtime and the program's image\n"
    "  --list-exec               print the program's compiled exec array (routine,\n"
    "                            operands, skip targets) instead of running it\n"
    "  --virtual-time            advance the program's clock by ticks only\n"
    "  --dump                    print the program's global variables at the end\n"
    "  --quit-at-tick N          close the window at tick N (for scripted runs)\n"
    "  --headless                run without a window (also ZIRKO_HEADLESS=1); the\n"
    "                            default when there is no display\n"
    "  --screenshot FILE.png     with the virtual clock, write what the window\n"
    "                            shows when the run ends to FILE.png\n"
    "  --ticks N                 end the run after N ticks (same as --quit-at-tick)\n"
    "  --input FILE              with the virtual clock, deliver the keys, mouse\n"
    "                            events, clicks and dialog answers of FILE at\n"
    "                            their ticks (docs/scripted-input.md)\n"
    "  --record FILE             write the input of this session to FILE in the\n"
    "                            format of --input\n"
    "  --audio-out FILE.wav      write the sound output to FILE.wav (22050 Hz,\n"
    "                            16-bit stereo) instead of playing it, at the\n"
    "                            pace of the program's ticks\n"
    "  --real-time               keep the real clock with --input and --screenshot\n"
    "  --sample NAME             run the built-in sample NAME instead of the default\n"
    "                            one; --sample alone lists the samples\n"
    "  --help                    show this help and exit\n"
    "  --version                 show the runtime's version and exit\n"
    "  --                        end of options\n"
    "\n"
    "Exit status: the program's return code; 251 for a missing or damaged\n"
    "program image, 252 when the main window cannot be made, 253 when memory\n"
    "runs out, 2 for a command-line or source error, 1 when the screenshot\n"
    "or the sound output file cannot be written.\n";

std::string absolute(const std::string& path) {
  char* r = ::realpath(path.c_str(), nullptr);
  if (!r) return path;
  std::string s(r);
  std::free(r);
  return s;
}

bool is_regular_file(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

[[noreturn]] void usage_error(const std::string& message) {
  std::fprintf(stderr, "zirko: %s\nTry 'zirko --help' for more information.\n", message.c_str());
  std::exit(2);
}

// A tick number of --quit-at-tick and --ticks: decimal digits only, from 1
// to 2^63 - 1.
uint64_t tick_number(const std::string& option, const std::string& text) {
  uint64_t n = 0;
  bool ok = !text.empty() && text.size() <= 19;
  for (char c : text) {
    if (c < '0' || c > '9') ok = false;
    else n = n * 10 + uint64_t(c - '0');
  }
  if (!ok || n == 0 || n > uint64_t(INT64_MAX)) {
    usage_error(option + " needs a tick number from 1 to " + std::to_string(INT64_MAX) + ", not '" + text + "'");
  }
  return n;
}

int join(const std::vector<std::string>& args) {
  std::string input, output;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o" || args[i] == "--output") {
      if (i + 1 >= args.size()) usage_error("-o needs a file name");
      output = args[++i];
    } else if (input.empty()) {
      input = args[i];
    } else {
      usage_error("--join takes one program, not also '" + args[i] + "'");
    }
  }
  if (input.empty() || output.empty()) usage_error("usage: zirko --join PROGRAM -o OUTPUT");
  if (zk::same_file(input, output)) usage_error("--join would write over its program " + input);
  try {
    const std::vector<uint8_t> image = zk::image_of_file(input, nullptr);
    const zk::image::ImageView check(image);
    (void)check;
    zk::join_image(kSelf, image, output);
  } catch (const zk::image::DamagedImage& e) {
    std::fprintf(stderr, "zirko: damaged program image: %s\n", e.what());
    return zk::kExitImage;
  } catch (const zk::image::SourceError& e) {
    std::fprintf(stderr, "zirko: %s\n", e.what());
    return 2;
  } catch (const zk::ImageFileError& e) {
    std::fprintf(stderr, "zirko: %s\n", e.what());
    return 1;
  }
  return 0;
}

void set_texts(const std::string& exe_path, std::vector<std::string> arguments) {
  zk::StartupTexts& t = zk::startup_texts();
  t.exe_path = exe_path;
  t.command_line = zk::join_command_line(arguments);
  t.arguments = std::move(arguments);
}

bool g_no_display = false;  // headless only because no display was found

// Someone at a terminal without a desktop would otherwise see nothing happen
// until the program ends by itself.
void note_no_display() {
  if (g_no_display && ::isatty(STDERR_FILENO)) {
    std::fputs("zirko: no display found: the program runs without a window (Ctrl-C ends it)\n",
               stderr);
  }
}

// The one place that installs a backend: the desktop one when a display
// can be reached, else the headless one.
void install_backend(bool headless) {
  const char* env = std::getenv("ZIRKO_HEADLESS");
  if (env && *env && std::strcmp(env, "0") != 0) headless = true;
  bool windowed = false;
#ifdef ZK_HAVE_QT
  if (!headless && zk::platform::qt::display_available()) {
#ifdef ZK_HAVE_SDL
    static zk::platform::sdl::WithAudio<zk::platform::qt::QtBackend> desktop;
    zk::platform::install_backend(&desktop);
#else
    zk::platform::install_backend(&zk::platform::qt::desktop_backend());
#endif
    windowed = true;
  }
#endif
  if (!windowed) {
#ifdef ZK_HAVE_SDL
    // Sound needs no window.
    static zk::platform::sdl::WithAudio<zk::platform::HeadlessBackend> headless_with_audio;
    zk::platform::install_backend(&headless_with_audio);
#else
    zk::platform::install_backend(nullptr);
#endif
  }
  g_no_display = !headless && !windowed;
}

int run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const std::string self = absolute(kSelf);

  // (a) An image joined to this executable: the command line is all the
  // program's.
  std::optional<std::vector<uint8_t>> joined;
  try {
    joined = zk::joined_image_of(kSelf);
  } catch (const zk::image::DamagedImage& e) {
    zk::damaged_image_exit(e.what());
  } catch (const zk::ImageFileError&) {
    // Not readable as a file: no joined image.
  }
  zk::StartOptions options;
  bool headless = false;
  std::string sample = "landscape";
  bool real_time = false;
  if (joined) {
    std::vector<std::string> program_args{argc > 0 ? argv[0] : self};
    program_args.insert(program_args.end(), args.begin(), args.end());
    set_texts(self, std::move(program_args));
    auto image = std::make_shared<std::vector<uint8_t>>(std::move(*joined));
    install_backend(false);
    note_no_display();
    zk::run_startup([image] { return std::move(*image); }, options);
  }

  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a.size() < 2 || a[0] != '-') break;
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--version") {
      std::printf("zirko %s\n", ZK_VERSION);
      return 0;
    }
    if (a == "--join") return join(std::vector<std::string>(args.begin() + ptrdiff_t(i) + 1, args.end()));
    if (a == "--list-exec") {
      options.list_exec = true;
    } else if (a == "--virtual-time") {
      options.virtual_time = true;
    } else if (a == "--dump") {
      options.dump = true;
    } else if (a == "--quit-at-tick" || a == "--ticks") {
      if (i + 1 >= args.size()) usage_error(a + " needs a tick number");
      options.quit_at_tick = tick_number(a, args[++i]);
    } else if (a == "--screenshot") {
      if (i + 1 >= args.size()) usage_error("--screenshot needs a file name");
      zk::display::request_screenshot(args[++i]);
      options.virtual_time = true;
    } else if (a == "--audio-out") {
      if (i + 1 >= args.size()) usage_error("--audio-out needs a file name");
      zk::sound::request_capture(args[++i]);
    } else if (a == "--input") {
      if (i + 1 >= args.size()) usage_error("--input needs a file name");
      try {
        zk::ui::set_script(zk::ui::load_script(args[++i]));
      } catch (const zk::ui::ScriptError& e) {
        std::fprintf(stderr, "zirko: %s\n", e.what());
        std::exit(2);
      }
      options.virtual_time = true;
    } else if (a == "--record") {
      if (i + 1 >= args.size()) usage_error("--record needs a file name");
      if (!zk::ui::start_recording(args[++i])) usage_error("cannot write '" + args[i] + "'");
    } else if (a == "--headless") {
      headless = true;
    } else if (a == "--real-time") {
      real_time = true;
    } else if (a == "--sample") {
      // With a name, that built-in sample runs; without one they are listed.
      if (i + 1 >= args.size() || args[i + 1].empty() || args[i + 1][0] == '-') {
        for (const zk::SampleInfo& s : zk::samples()) std::printf("%-10s %s\n", s.name, s.summary);
        return 0;
      }
      sample = args[++i];
      if (zk::sample_image(sample).empty()) usage_error("there is no sample '" + sample + "' (zirko --sample lists them)");
    } else {
      usage_error("unknown option '" + a + "'");
    }
  }

  // Scripted input and screenshots run with the real clock too when asked
  // (copies of a network game that talk to each other).
  if (real_time) options.virtual_time = false;
  install_backend(headless);

  // (b) A file named as the first argument; the program sees the rest of
  // the command line as if it had been started directly.
  if (i < args.size() && (is_regular_file(args[i]) || zk::is_source_name(args[i]))) {
    const std::string path = args[i];
    set_texts(absolute(path), std::vector<std::string>(args.begin() + ptrdiff_t(i), args.end()));
    note_no_display();
    zk::run_startup([path] { return zk::image_of_file(path, nullptr); }, options);
  }

  // (c) The embedded sample.
  std::vector<std::string> program_args{argc > 0 ? argv[0] : self};
  program_args.insert(program_args.end(), args.begin() + ptrdiff_t(i), args.end());
  set_texts(self, std::move(program_args));
  note_no_display();
  zk::run_startup([sample] {
    const std::span<const uint8_t> s = zk::sample_image(sample);
    return std::vector<uint8_t>(s.begin(), s.end());
  }, options);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    zk::out_of_memory_stop();
  }
}
