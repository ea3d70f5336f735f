#include "frame/startup.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "compiler/compiler.h"
#include "compiler/exec_listing.h"
#include "frame/colour_tables.h"
#include "frame/dump.h"
#include "frame/exit.h"
#include "frame/image_source.h"
#include "frame/language.h"
#include "frame/memory.h"
#include "frame/numeric_tables.h"
#include "frame/out_of_memory.h"
#include "frame/run_loop.h"
#include "frame/subsystems.h"
#include "image/image_view.h"
#include "image/loader.h"
#include "textformat/text_format.h"
#include "platform/backend.h"
#include "platform/fpu.h"
#include "platform/large_stack.h"
#include "platform/settings.h"

namespace zk {

ProcessInfo& process_info() {
  static ProcessInfo info;
  return info;
}

StartupTexts& startup_texts() {
  static StartupTexts texts;
  return texts;
}

std::string join_command_line(const std::vector<std::string>& arguments) {
  // Programs read their words back with the command-line word rules: a word
  // ends at a space or control byte outside double quotes, every quote
  // toggles quoting, and a run of n quotes leaves n / 2 of them. So every
  // quote of an argument is doubled, and an argument with spaces or control
  // bytes is quoted whole; backslashes are ordinary characters (Windows
  // paths). An empty argument is written "", which programs read as one
  // quote: the rules have no way to write an empty word.
  std::string line;
  for (const std::string& a : arguments) {
    if (!line.empty()) line += ' ';
    bool wrap = a.empty();
    for (unsigned char c : a) wrap = wrap || c <= 32;
    if (wrap) line += '"';
    for (char c : a) {
      if (c == '"') line += '"';
      line += c;
    }
    if (wrap) line += '"';
  }
  return line;
}

int system_charset_of(int code_page) {
  switch (code_page) {
    case 1250: return 238;
    case 1251: return 204;
    case 1252: return 0;
    case 1253: return 161;
    case 1254: return 162;
    case 1256: return 178;
    case 1257: return 186;
    default: return 1;
  }
}

LanguageInputs language_inputs_of_system() {
  LanguageInputs in;
  const std::string locale = platform::user_locale();
  in.system_code_page = platform::ansi_code_page_of_locale(locale);
  const platform::Settings settings = platform::Settings::load(platform::settings_path());
  in.setting = settings.get_u32(platform::kMachineSection, platform::kLanguageKey).value_or(0);
  in.user_language_id = platform::language_id_of_locale(locale);
  return in;
}

int start_language(const LanguageInputs& in) {
  // Step 2: the system character set. English texts are plain ASCII, so the
  // English row can take the system's pair and controls show the system's
  // own letters; it does so for 1250, 1253, 1254 and 1256 only, and keeps
  // 1252 with 1251 and 1257, as program images expect.
  LanguageState& ls = language_state();
  ls.system_charset = system_charset_of(in.system_code_page);
  LanguageRow& english = language_row(kEnglishIndex);
  english.code_page = 1252;
  english.charset = 0;
  switch (in.system_code_page) {
    case 1250: case 1253: case 1254: case 1256:
      english.code_page = uint32_t(in.system_code_page);
      english.charset = uint32_t(ls.system_charset);
      break;
    default:
      break;
  }
  // Step 3: the per-machine setting, else the user's language.
  const uint32_t id = in.setting != 0 ? in.setting : (in.user_language_id & 0xFF);
  // Step 4: a language without a row keeps the default row.
  const int found = find_language(id);
  const int index = found >= 0 ? found : kEnglishIndex;
  select_language(index);
  ls.startup_index = index;
  return index;
}

namespace {

// The image is read in place for the whole run: objects made at load time
// point into these bytes.
std::vector<uint8_t>& program_image() {
  static std::vector<uint8_t> bytes;
  return bytes;
}

}  // namespace

namespace {

[[noreturn]] void startup_steps(const ImageFinder& find_image, const StartOptions& options) {
  ProcessInfo& info = process_info();
  // 1. OS version.
  info.os = platform::os_version();
  // 2.-4. Code page and language.
  const LanguageInputs inputs = language_inputs_of_system();
  info.system_code_page = inputs.system_code_page;
  start_language(inputs);
  // 5. The 64-bit free-space query is always there on this platform.
  info.has_disk_free_space_64 = true;
  // 6. The screen is measured when the main window is made (step 18).
  // 7. Memory manager. Allocations made outside it (the C++ library's
  // containers) end the same way when memory runs out.
  if (!mem::initialise()) out_of_memory_stop();
  std::set_new_handler([] { out_of_memory_stop(); });
  // 8. Program timer interval of the NT family.
  info.tick_interval = 60;
  // 9. Random seed.
  if (options.random_seed) set_random_seed(*options.random_seed);
  else if (options.virtual_time) set_random_seed(random_seed_for_time(1, 0, 0, 0));
  else seed_random_from_local_time();
  // 10. Extended precision, round to nearest.
  platform::set_runtime_fpu_mode();
  // 11. The shared empty values of the kinds are static objects of their
  // stores and exist before anything uses them.
  // 12. The runtime's own file (replaced by the image file's when the image
  // is named on the command line, at step 17).
  // 13.-15. Colour tables, computed by their rule rather than unpacked from
  // a resource, and the factorial table.
  colour_tables();
  factorial_table();
  // 16. The command line was stored by the caller.
  // Every subsystem wires itself to its neighbours.
  for (const Subsystem& s : subsystems()) s.open();

  // 17. Find the image and check its size and magic.
  try {
    program_image() = find_image();
    const image::ImageView view(program_image());
    (void)view;
  } catch (const image::DamagedImage& e) {
    damaged_image_exit(e.what());
  } catch (const image::SourceError& e) {
    fatal_exit(2, e.what());
  } catch (const ImageFileError& e) {
    fatal_exit(kExitImage, e.what());
  }

  // 18. Load, compile, main window.
  try {
    image::load_image(program_image());
    compile_loaded_program();
  } catch (const image::DamagedImage& e) {
    damaged_image_exit(e.what());
  } catch (const UnsupportedElement& e) {
    fatal_exit(kExitImage, e.what());
  }
  if (options.list_exec) {
    const std::string listing = list_exec(interp::g.items, interp::g.main_start);
    std::fwrite(listing.data(), 1, listing.size(), stdout);
    exit_process(0);
  }
  // The subsystems start: the display makes the main window (a platform
  // that cannot ends the process with 252).
  for (const Subsystem& s : subsystems()) s.start();

  // 19. Keyboard layout of a language other than English.
  const uint32_t language = language_state().current_id;
  if (language != 9) platform::backend().activate_keyboard_layout(language);

  // 20. Run, then exit with the program's return code.
  RunOptions run{};
  run.virtual_time = options.virtual_time;
  run.quit_at_tick = options.quit_at_tick;
  // SIGTERM, SIGINT and SIGHUP end the program as closing its window does,
  // so the teardown still writes out what the program wrote; a closed
  // output pipe only makes the writes to it fail.
  platform::install_quit_signals();
  run_program(run);
  if (options.dump) {
    const std::string d = dump_globals(options.dump_exact);
    std::fwrite(d.data(), 1, d.size(), stdout);
  }
  exit_process(return_code());
}

}  // namespace

void run_startup(const ImageFinder& find_image, const StartOptions& options) {
  // Compiling and running recurse once per level of nesting of the
  // program's elements, on a stack large enough for any depth the loader
  // accepts.
  platform::run_on_large_stack([&] { startup_steps(find_image, options); });
  std::abort();  // the steps end the process
}

}  // namespace zk
