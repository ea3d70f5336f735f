/*
 * Tests how start-up picks a language row from the system code page, a stored setting and the
 * user's language id, and how a command line is joined and split again. start_language leaves its
 * result in the shared language state, the text state and the English row, so the tests that call
 * it end by starting English on code page 1252 again. One test supplies the inputs by hand;
 * another reads them from an environment and a settings file of its own.
 */
#include "frame/startup.h"
#include "system/command_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "frame/language.h"
#include "values/text_state.h"

namespace zk {
namespace {

// One set of inputs with the state expected after start_language. The english_ fields describe the
// English row even when another row is chosen, and system_charset may differ from them: with
// system page 1251 the row keeps charset 0 while the state records 204.
struct LanguageCase {
  const char* what;
  LanguageInputs in;
  int index;
  int fallback;
  char separator;
  uint32_t english_cp, english_charset;
  int system_charset;
};

TEST(StartLanguage, ChoosesTheRowAndAdjustsTheEnglishRow) {
  // The inputs are system code page, setting and user language id, and a setting of 0 counts as
  // none. 0x0405 has the low byte 5, so it picks row 1 just as a plain 5 does.
  const LanguageCase cases[] = {
      {"no setting, C locale", {1252, 0, 0}, 5, 5, '.', 1252, 0, 0},
      {"user language without a row", {1252, 0, 13}, 5, 5, '.', 1252, 0, 0},
      {"system 1250 with English", {1250, 0, 9}, 5, 5, '.', 1250, 238, 238},
      {"system 1251 keeps English at 1252", {1251, 0, 9}, 5, 5, '.', 1252, 0, 204},
      {"system 1257 keeps English at 1252", {1257, 0, 9}, 5, 5, '.', 1252, 0, 186},
      {"system 1253", {1253, 0, 9}, 5, 5, '.', 1253, 161, 161},
      {"system 1254", {1254, 0, 9}, 5, 5, '.', 1254, 162, 162},
      {"system 1256", {1256, 0, 9}, 5, 5, '.', 1256, 178, 178},
      {"system 1255", {1255, 0, 9}, 5, 5, '.', 1252, 0, 1},
      {"multi-byte system page", {932, 0, 17}, 5, 5, '.', 1252, 0, 1},
      {"Czech user", {1250, 0, 5}, 1, 19, ',', 1250, 238, 238},
      {"Slovak user", {1250, 0, 27}, 19, 1, ',', 1250, 238, 238},
      {"Polish user", {1250, 0, 21}, 14, 1, ',', 1250, 238, 238},
      {"German user", {1252, 0, 7}, 3, 5, ',', 1252, 0, 0},
      {"only the low 8 bits of the user id count", {1250, 0, 0x0405}, 1, 19, ',', 1250, 238, 238},
      {"the setting wins over the user language", {1252, 27, 7}, 19, 1, ',', 1252, 0, 0},
      {"a setting without a row gives English", {1252, 99, 7}, 5, 5, '.', 1252, 0, 0},
      // Back to a 1252 system after a 1250 one: the English row is restored.
      {"system 1252 again", {1252, 0, 9}, 5, 5, '.', 1252, 0, 0},
  };
  for (const LanguageCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(start_language(c.in), c.index);
    const LanguageState& ls = language_state();
    EXPECT_EQ(ls.current_index, c.index);
    EXPECT_EQ(ls.startup_index, c.index);
    EXPECT_EQ(ls.fallback_index, c.fallback);
    EXPECT_EQ(ls.system_charset, c.system_charset);
    EXPECT_EQ(text_state().decimal_separator, c.separator);
    EXPECT_EQ(language_row(kEnglishIndex).code_page, c.english_cp);
    EXPECT_EQ(language_row(kEnglishIndex).charset, c.english_charset);
    if (c.index == kEnglishIndex) {
      EXPECT_EQ(ls.code_page, c.english_cp);
      EXPECT_EQ(uint32_t(text_state().code_page), c.english_cp);
      EXPECT_EQ(uint32_t(text_state().font_charset), c.english_charset);
    }
  }
  // Other rows never take the system's pair.
  EXPECT_EQ(language_row(17).code_page, 1251u);
  EXPECT_EQ(language_row(21).code_page, 1257u);
  start_language({1252, 0, 9});
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied because setenv may invalidate the pointer from getenv. An empty old_
    // means the variable was unset, so the destructor removes it.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1); else unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1); else unsetenv(name_);
  }

 private:
  // Held as a bare pointer, so the name must outlive the object; the uses here pass string
  // literals.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(StartLanguage, InputsComeFromTheSettingsStoreAndTheLocale) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zirko-startup-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  ScopedEnv config("ZIRKO_CONFIG_HOME", dir.c_str());
  ScopedEnv all("LC_ALL", "cs_CZ.UTF-8");

  LanguageInputs in = language_inputs_of_system();
  EXPECT_EQ(in.setting, 0u);  // no store yet
  EXPECT_EQ(in.user_language_id, 5u);
  EXPECT_EQ(in.system_code_page, 1250);

  std::filesystem::create_directories(dir);
  // The temporary stream closes at the end of the statement, so the text is in the file before the
  // settings are read again.
  std::ofstream(dir / "settings.ini") << "[machine]\nLanguage=27\n";
  in = language_inputs_of_system();
  EXPECT_EQ(in.setting, 27u);
  // The stored 27 wins over the locale's 5, which alone would give row 1.
  EXPECT_EQ(start_language(in), 19);

  std::ofstream(dir / "settings.ini") << "[machine]\nLanguage=Slovak\n";
  EXPECT_EQ(language_inputs_of_system().setting, 0u);  // not a number: ignored
  std::filesystem::remove_all(dir);
  start_language({1252, 0, 9});
}

TEST(CommandLine, ArgumentsAreQuotedSoTheyReadBackUnchanged) {
  const std::vector<std::string> cases[] = {
      {"game.exe", "-x", "level2"},
      {"/a b/game.exe", "two words"},
      {"p", "say \"hi\""},
      {"p", "C:\\dir\\"},
      {"p", "C:\\my dir\\"},
      {"p", "a\\\"b"},
      {"p", "\"", "tab\there", "\"\"", " \"", "\" ", " \" "},
  };
  for (const auto& args : cases) {
    const std::string line = join_command_line(args);
    EXPECT_EQ(command_words(line), args) << line;
  }
  EXPECT_EQ(join_command_line({"game.exe", "-x"}), "game.exe -x");
  // Inner quotes are doubled, so the three at the end are one doubled quote and the closing one.
  EXPECT_EQ(join_command_line({"p", "say \"hi\""}), "p \"say \"\"hi\"\"\"");
  // Without quotes an empty argument would vanish when the line is split.
  EXPECT_EQ(join_command_line({"p", ""}), "p \"\"");
}

}  // namespace
}  // namespace zk
