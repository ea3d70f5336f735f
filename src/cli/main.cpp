// The zirko command: runs the program image joined to this executable, the
// one named as the first argument, or a sample built into it; joins an image to
// a copy of the runtime.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
#include "platform/modules.h"
#ifdef ZK_HAVE_SDL
#include "platform/sdl_module.h"
#endif

namespace {

constexpr const char* kSelf = "/proc/self/exe";

constexpr const char* kUsageHead =
    "Usage: zirko [OPTION...] PROGRAM [ARGUMENT...]\n"
    "       zirko [OPTION...] --sample [NAME [ARGUMENT...]]\n"
    "       zirko --join PROGRAM -o OUTPUT\n"
    "\n"
    "Runs a Zirko program. PROGRAM is an executable made by the editor (also on\n"
    "Windows), a program image file (NAME.zrk) or a program source (NAME.zt);\n"
    "the program sees PROGRAM and the ARGUMENTs as its own command line. A\n"
    "PROGRAM that cannot be opened ends with exit status 251. Without PROGRAM\n"
    "the first sample program built into the runtime runs. An executable made\n"
    "with --join runs its own program and passes every argument to it.\n"
    "\n"
    "Options:\n";

// Every option, as --help shows it: its words, what it does, an example.
struct OptionHelp {
  const char* words;
  const char* text;
  const char* example;
};

constexpr OptionHelp kOptions[] = {
    {"--sample [NAME]", "run the sample program NAME built into the runtime;\n"
                        "without NAME, list the samples", "zirko --sample args one two"},
    {"--join PROGRAM -o OUTPUT", "write OUTPUT, a stand-alone executable made of\n"
                                 "this runtime and the program's image", "zirko --join game.zt -o game"},
    {"--list-exec", "print the program's compiled exec array (routine,\n"
                    "operands, skip targets) instead of running it", "zirko --list-exec game.zt"},
    {"--virtual-time", "advance the program's clock by ticks only, so every\n"
                       "run is the same", "zirko --virtual-time --ticks 100 game.zt"},
    {"--seed N", "start the random generator at seed N (0 to\n"
                 "4294967295) instead of the time", "zirko --seed 42 game.zt"},
    {"--dump", "print the program's global variables at the end", "zirko --dump --ticks 10 game.zt"},
    {"--dump-exact", "as --dump, each number also with its exact bits in hexadecimal", "zirko --dump-exact prog.zt"},
    {"--quit-at-tick N", "close the window at tick N (for scripted runs)",
     "zirko --virtual-time --quit-at-tick 50 game.zt"},
    {"--ticks N", "end the run after N ticks (same as --quit-at-tick)", "zirko --ticks 20 game.zt"},
    {"--headless", "run without a window (also ZIRKO_HEADLESS=1); the\n"
                   "default when there is no display", "zirko --headless game.zt"},
    {"--screenshot FILE.png", "with the virtual clock, write what the window\n"
                              "shows when the run ends to FILE.png",
     "zirko --screenshot shot.png --ticks 20 game.zt"},
    {"--input FILE", "with the virtual clock, deliver the keys, mouse\n"
                     "events, clicks and dialog answers of FILE at\n"
                     "their ticks (docs/scripted-input.md)", "zirko --input keys.txt --ticks 300 game.zt"},
    {"--record FILE", "write the input of this session to FILE in the\n"
                      "format of --input", "zirko --record keys.txt game.zt"},
    {"--audio-out FILE.wav", "write the sound output to FILE.wav (22050 Hz,\n"
                             "16-bit stereo) instead of playing it, at the\n"
                             "pace of the program's ticks",
     "zirko --virtual-time --audio-out out.wav --ticks 200 game.zt"},
    {"--real-time", "keep the real clock with --input and --screenshot\n"
                    "(copies of a network game that talk to each other)",
     "zirko --real-time --input keys.txt --screenshot s.png --sample chat"},
    {"--help", "show this help and exit", "zirko --help"},
    {"--version", "show the runtime's version and exit", "zirko --version"},
    {"--", "end of options: the next word is the program", "zirko -- -odd-name.zt"},
};

constexpr const char* kUsageTail =
    "\n"
    "Exit status: the program's return code; 251 for a program that cannot be\n"
    "opened, a missing or damaged program image or one that uses an element\n"
    "this runtime does not have, 252 when the main window cannot be made, 253\n"
    "when memory runs out, 2 for a command-line or source error, 1 when the\n"
    "screenshot or the sound output file cannot be written; after a second\n"
    "quit signal, or 5 s after the first, 128 + the signal's number.\n"
    "\n"
    "Manual: man zirko; guides in the runtime's docs/ (user guide, tutorial).\n";

void print_help() {
  std::fputs(kUsageHead, stdout);
  for (const OptionHelp& o : kOptions) {
    std::string text = o.text;
    std::string words = o.words;
    // Each line of the text in the second column; the example below it.
    size_t at = 0;
    bool first = true;
    while (at <= text.size()) {
      size_t nl = text.find('\n', at);
      if (nl == std::string::npos) nl = text.size();
      const std::string line = text.substr(at, nl - at);
      if (first && words.size() < 26) {
        std::printf("  %-26s%s\n", words.c_str(), line.c_str());
      } else {
        if (first) std::printf("  %s\n", words.c_str());
        std::printf("  %-26s%s\n", "", line.c_str());
      }
      first = false;
      at = nl + 1;
    }
    std::printf("  %-26se.g. %s\n", "", o.example);
  }
  std::fputs(kUsageTail, stdout);
}

// `zirko --sample` without a name: the samples, one a line.
void list_samples() {
  std::puts("Sample programs built into the runtime (zirko --sample NAME [ARGUMENT...]):");
  for (const zk::SampleProgram& s : zk::sample_programs()) std::printf("  %-12s%s\n", s.name, s.summary);
}

std::string absolute(const std::string& path) {
  char* r = ::realpath(path.c_str(), nullptr);
  if (!r) return path;
  std::string s(r);
  std::free(r);
  return s;
}

// Why `path` cannot be read as a program file ("" when it can): the system's
// words for a missing or unreadable file, or what it is instead of a file.
std::string unreadable_program(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::strerror(errno);
  struct stat st{};
  std::string problem;
  if (::fstat(fd, &st) != 0) problem = std::strerror(errno);
  else if (S_ISDIR(st.st_mode)) problem = std::strerror(EISDIR);
  else if (!S_ISREG(st.st_mode)) problem = "not a regular file";
  ::close(fd);
  return problem;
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

uint32_t seed_number(const std::string& text) {
  uint64_t n = 0;
  bool ok = !text.empty() && text.size() <= 10;
  for (char c : text) {
    if (c < '0' || c > '9') ok = false;
    else n = n * 10 + uint64_t(c - '0');
  }
  if (!ok || n > UINT32_MAX) usage_error("--seed needs a number from 0 to 4294967295, not '" + text + "'");
  return static_cast<uint32_t>(n);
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

#ifdef ZK_HAVE_QT_MODULE
bool display_available() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* v = std::getenv(name);
    if (v && *v) return true;
  }
  return false;
}

// The window module's backend, or null with the reason in `why`.
zk::platform::Backend* load_window_backend(bool with_audio, std::string& why) {
  using Entry = zk::platform::Backend* (*)(int);
  auto entry = reinterpret_cast<Entry>(zk::platform::open_module("zirko_qt.so", "zirko_window_backend", why));
  if (!entry) return nullptr;
  return entry(with_audio ? 1 : 0);  // the module stays loaded until exit
}
#endif

// The one place that installs a backend: the desktop one when a display
// can be reached and the window module loads, else the headless one.
void install_backend(bool headless) {
  const char* env = std::getenv("ZIRKO_HEADLESS");
  if (env && *env && std::strcmp(env, "0") != 0) headless = true;
  bool windowed = false;
  bool module_failed = false;
#ifdef ZK_HAVE_QT_MODULE
  if (!headless && display_available()) {
#ifdef ZK_HAVE_SDL
    const bool with_audio = true;
#else
    const bool with_audio = false;
#endif
    std::string why;
    if (zk::platform::Backend* desktop = load_window_backend(with_audio, why)) {
      zk::platform::install_backend(desktop);
      windowed = true;
    } else {
      std::fprintf(stderr, "zirko: no window: %s; the program runs without one\n", why.c_str());
      module_failed = true;
    }
  }
#endif
  if (!windowed) {
#ifdef ZK_HAVE_SDL
    // Sound and joysticks need no window.
    static zk::platform::sdl::WithJoystick<zk::platform::sdl::WithAudio<zk::platform::HeadlessBackend>>
        headless_with_audio;
    zk::platform::install_backend(&headless_with_audio);
#else
    zk::platform::install_backend(nullptr);
#endif
  }
  g_no_display = !headless && !windowed && !module_failed;
}

int run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const std::string self = absolute(kSelf);
  // A run reads its window's pixels back only for --screenshot.
  zk::display::set_only_screenshots_read_pixels(true);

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
  bool sample_option = false;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a.size() < 2 || a[0] != '-') break;
    if (a == "--help" || a == "-h") {
      print_help();
      return 0;
    }
    if (a == "--version") {
      std::printf("zirko %s\n", ZK_VERSION);
      return 0;
    }
    if (a == "--join") return join(std::vector<std::string>(args.begin() + ptrdiff_t(i) + 1, args.end()));
    if (a == "--sample") {
      sample_option = true;
      ++i;
      break;
    }
    if (a == "--list-exec") {
      options.list_exec = true;
    } else if (a == "--virtual-time") {
      options.virtual_time = true;
    } else if (a == "--dump") {
      options.dump = true;
    } else if (a == "--seed") {
      if (i + 1 >= args.size()) usage_error("--seed needs a number from 0 to 4294967295");
      options.random_seed = seed_number(args[++i]);
    } else if (a == "--dump-exact") {
      options.dump = true;
      options.dump_exact = true;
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
    } else {
      usage_error("unknown option '" + a + "'");
    }
  }

  // Scripted input and screenshots run with the real clock too when asked
  // (copies of a network game that talk to each other).
  if (real_time) options.virtual_time = false;

  // (b) The sample named after --sample, with the rest as its arguments;
  // without a name, the list of samples.
  const zk::SampleProgram* sample = &zk::sample_programs()[0];
  if (sample_option) {
    if (i >= args.size()) {
      list_samples();
      return 0;
    }
    sample = zk::find_sample_program(args[i]);
    if (!sample) usage_error("no sample program '" + args[i] + "' (zirko --sample lists them)");
    ++i;
  } else if (i < args.size()) {
    // (c) A file named as the first argument; the program sees the rest of
    // the command line as if it had been started directly. A name that is
    // not a readable file (a typo, a folder) ends here, before any window.
    const std::string path = args[i];
    const std::string problem = unreadable_program(path);
    if (!problem.empty()) {
      std::fprintf(stderr, "zirko: cannot open program '%s': %s\n", path.c_str(), problem.c_str());
      return zk::kExitImage;
    }
    install_backend(headless);
    set_texts(absolute(path), std::vector<std::string>(args.begin() + ptrdiff_t(i), args.end()));
    note_no_display();
    zk::run_startup([path] { return zk::image_of_file(path, nullptr); }, options);
  }

  // (d) A sample: the first when nothing else was named.
  install_backend(headless);
  std::vector<std::string> program_args{argc > 0 ? argv[0] : self};
  program_args.insert(program_args.end(), args.begin() + ptrdiff_t(i), args.end());
  set_texts(self, std::move(program_args));
  note_no_display();
  zk::run_startup([sample] {
    const std::span<const uint8_t> s = sample->image();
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
