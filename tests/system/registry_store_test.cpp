/*
 * Exercises a store of text and number values, kept by root number, key path and value name, first
 * in memory, then through its text form, then through the settings file on disk. `load_registry`
 * and `update_registry` find that file through the environment, so the tests on disk first point
 * `ZIRKO_CONFIG_HOME` at a scratch folder with `ConfigFolder`. The last test checks that registry
 * keys and the runtime's own settings share one file without disturbing each other.
 */
#include "system/registry_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/settings.h"

namespace zk {
namespace {

// Points the configuration folder at a scratch folder for one test.
class ConfigFolder {
 public:
  explicit ConfigFolder(const std::filesystem::path& dir) {
    // Remembers whether the variable was set at all, as distinct from being set to an empty text,
    // so that the destructor can either restore it or remove it.
    if (const char* old = std::getenv("ZIRKO_CONFIG_HOME")) old_ = old, had_ = true;
    ::setenv("ZIRKO_CONFIG_HOME", dir.c_str(), 1);
  }
  ~ConfigFolder() {
    if (had_) ::setenv("ZIRKO_CONFIG_HOME", old_.c_str(), 1); else ::unsetenv("ZIRKO_CONFIG_HOME");
  }

 private:
  std::string old_;
  bool had_ = false;
};

// The first field tells a number from a text, and the field not in use stays empty or 0 so that
// whole values compare equal.
RegistryValue text(const std::string& s) { return {false, s, 0}; }
RegistryValue number(uint32_t n) { return {true, {}, n}; }

TEST(RegistryStore, KeysAndNamesIgnoreCaseAndSeparators) {
  RegistryStore s;
  ASSERT_TRUE(s.set(1, "Software\\Game", "Config", text("a")));
  EXPECT_TRUE(s.has_key(1, "software"));
  // Leading, doubled and trailing separators are ignored along with case. "software" alone counts
  // as a key too, although only a value below it was set.
  EXPECT_TRUE(s.has_key(1, "\\SOFTWARE\\\\game\\"));
  EXPECT_FALSE(s.has_key(2, "Software\\Game"));
  ASSERT_NE(s.value(1, "SOFTWARE\\GAME", "config"), nullptr);
  EXPECT_EQ(*s.value(1, "SOFTWARE\\GAME", "config"), text("a"));
  // Another spelling of the same name replaces the value, and its kind may change from text to
  // number.
  ASSERT_TRUE(s.set(1, "Software\\Game", "CONFIG", number(5)));
  EXPECT_EQ(*s.value(1, "Software\\Game", "Config"), number(5));
  s.remove_value(1, "software\\game", "config");
  EXPECT_EQ(s.value(1, "Software\\Game", "Config"), nullptr);
  EXPECT_TRUE(s.has_key(1, "Software\\Game"));  // the key stays
  // 7 and -1 lie outside the known roots. Such calls must fail and store nothing.
  EXPECT_FALSE(s.set(7, "Software", "x", text("")));
  EXPECT_FALSE(s.create_key(-1, "Software"));
}

TEST(RegistryStore, TextRoundTripKeepsEveryCharacter) {
  RegistryStore s;
  // Packs the characters that could upset a line-based file into one name and one text: brackets,
  // equals signs, comment signs, quotes, percent signs, line breaks, control characters and UTF-8
  // bytes.
  const std::string odd_name = "=@#[odd] name=\"%\x01\xC3\xA9";
  const std::string odd_text = "line\r\nnext \"quoted\" 100% \x7F\xE2\x82\xAC";
  s.set(0, "A\\B]", odd_name, text(odd_text));
  s.set(0, "A\\B]", "", text("unnamed"));
  // A value named "@" and the unnamed value above must stay apart in the file. The number is the
  // largest that 32 bits hold.
  s.set(0, "A\\B]", "@", number(0xFFFFFFFFu));
  s.set(6, "", "root value", number(7));
  const std::string file = s.serialise();
  const RegistryStore back = RegistryStore::parse(file);
  ASSERT_NE(back.value(0, "a\\b]", odd_name), nullptr);
  EXPECT_EQ(*back.value(0, "a\\b]", odd_name), text(odd_text));
  EXPECT_EQ(*back.value(0, "A\\B]", ""), text("unnamed"));
  EXPECT_EQ(*back.value(0, "A\\B]", "@"), number(0xFFFFFFFFu));
  EXPECT_EQ(*back.value(6, "", "root value"), number(7));
  EXPECT_EQ(back.serialise(), file);
  // Readable: one line per value, the root by name.
  EXPECT_NE(file.find("[dyn_data]\nroot value=7\n"), std::string::npos) << file;
}

TEST(RegistryStore, DamagedLinesAreDropped) {
  // Each bad line costs only itself. 12abc has letters after its digits, 99999999999 does not fit
  // in 32 bits, one line has no value, one section names no known root, and the last header is cut
  // off before its bracket.
  const RegistryStore s = RegistryStore::parse(
      "[current_user\\Software\\X]\nok=1\nbad=12abc\nbig=99999999999\nnovalue\n[nowhere\\Y]\nz=1\n"
      "[local_machine\\K");
  EXPECT_EQ(*s.value(1, "Software\\X", "ok"), number(1));
  EXPECT_EQ(s.value(1, "Software\\X", "bad"), nullptr);
  EXPECT_EQ(s.value(1, "Software\\X", "big"), nullptr);
  EXPECT_FALSE(s.has_key(2, "K"));
}

TEST(RegistryStore, ChangesPersistInTheConfigurationFolder) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("zirko-registry-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  // This folder does not exist yet, so the first update has to create it. The object must outlive
  // the loads and updates below, since its destructor points the environment back.
  const ConfigFolder config(dir / "config");
  EXPECT_EQ(load_registry().value(1, "Software\\Game", "Config"), nullptr);
  ASSERT_TRUE(update_registry([](RegistryStore& s) { return s.set(1, "Software\\Game", "Config", text("kept")); }));
  ASSERT_TRUE(update_registry([](RegistryStore& s) { return s.set(2, "Software\\Game", "n", number(3)); }));
  const RegistryStore s = load_registry();
  EXPECT_EQ(*s.value(1, "Software\\Game", "Config"), text("kept"));
  EXPECT_EQ(*s.value(2, "Software\\Game", "n"), number(3));
  EXPECT_TRUE(fs::exists(dir / "config" / "settings.ini"));
  fs::remove_all(dir);
}

TEST(RegistryStore, SharesTheSettingsFileWithTheRuntime) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("zirko-registry-rt-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const ConfigFolder config(dir);
  std::ofstream(dir / "settings.ini") << "# drives\n[drives]\nC=/somewhere\n\n[machine]\nLanguage=27\n";
  // The runtime's own key in the registry shows the `[machine]` section of the file: Language=27
  // there is read as the number 27, again without regard to case.
  EXPECT_EQ(*load_registry().value(kLocalMachine, "SOFTWARE\\quorrel software\\zirko", "language"),
            number(27));
  // The same update twice: the second must give the same file, with no blank lines piling up and
  // no escape being escaped again.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(update_registry([](RegistryStore& s) {
      return s.set(1, "Software\\Game", " spaced name ", text("x")) &&
             s.set(kLocalMachine, kRuntimeKey, "Language", number(5));
    }));
  }
  const platform::Settings settings = platform::Settings::load(platform::settings_path());
  EXPECT_EQ(settings.get_u32(platform::kMachineSection, platform::kLanguageKey), 5u);
  EXPECT_EQ(settings.get("drives", "C"), "/somewhere");
  EXPECT_EQ(*load_registry().value(1, "Software\\Game", " spaced name "), text("x"));
  // Rewriting it again changes nothing: the other sections stay as they were.
  std::ifstream f(dir / "settings.ini");
  std::stringstream all;
  all << f.rdbuf();
  // Spaces at the ends of a name are written as %20 so that trimming cannot lose them, while the
  // inner space stays readable. The comment and the drives section come through untouched, and
  // Language has changed from 27 to 5 in place.
  EXPECT_EQ(all.str(),
            "# drives\n[drives]\nC=/somewhere\n\n[current_user\\Software\\Game]\n%20spaced name%20=\"x\"\n"
            "\n[machine]\nLanguage=5\n");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zk
