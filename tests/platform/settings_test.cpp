/*
 * Checks how a store of sections, keys and values is parsed, read as numbers, saved and loaded,
 * and how its folder is chosen from the environment. The first tests work on text in memory. The
 * file tests share a scratch folder that is wiped before and after each one. The folder test
 * changes environment variables through a guard that puts the old state back.
 */
#include "platform/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace zk::platform {
namespace {

// Blanks around keys, values and section names are dropped. Only the first equals sign splits a
// line, so Path=a=b gives the value a=b.
TEST(Settings, ParsesSectionsAndSkipsWhatIsNotAPair) {
  const Settings s = Settings::parse(
      "; comment\r\n"
      "top=1\n"
      "[machine]\r\n"
      "  Language = 27 \r\n"
      "no equals sign\n"
      "=no key\n"
      "# another comment\n"
      "[ other ]\n"
      "Language=5\n"
      "[broken\n"
      "Path=a=b\n");
  EXPECT_EQ(s.get("", "top"), "1");
  EXPECT_EQ(s.get("machine", "Language"), "27");
  EXPECT_EQ(s.get("other", "Language"), "5");
  EXPECT_EQ(s.get("other", "Path"), "a=b");  // a broken header keeps the section
  EXPECT_EQ(s.get("machine", "no equals sign"), std::nullopt);
  EXPECT_EQ(s.get("machine", ""), std::nullopt);
  EXPECT_EQ(s.get("absent", "Language"), std::nullopt);
}

// Lines end at LF (a CR before it is trimmed); the last line needs no line
// end; a header without its closing bracket is no header.
TEST(Settings, LineEnds) {
  struct Case {
    const char* text;
    const char* section;
    const char* key;
    std::optional<std::string> value;
  };
  // A key with nothing after its equals sign is present with an empty value, unlike an absent key,
  // which gives nullopt. Text after the closing bracket is not read as a pair of the new section.
  const Case cases[] = {
      {"[m]\nk=v", "m", "k", "v"},
      {"[m]\r\nk=v\r", "m", "k", "v"},
      {"[m]\n\n\nk=v\n\n", "m", "k", "v"},
      {"[m]k=v\n", "m", "k", std::nullopt},
      {"[\nk=v", "", "k", "v"},
      {"[]\nk=v", "", "k", "v"},
      {"k=v\n[m]", "", "k", "v"},
      {"[m]\nk=", "m", "k", ""},
      {"", "", "k", std::nullopt},
      {"\n", "", "k", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(Settings::parse(c.text).get(c.section, c.key), c.value) << c.text;
}

TEST(Settings, NumbersAreDecimalOrHexadecimal32Bit) {
  struct Case { const char* value; std::optional<uint32_t> number; };
  // 4294967295 is the largest number that fits; one more gives nullopt instead of wrapping to 0.
  // Trailing letters void the whole value, so 27x is not read as 27.
  const Case cases[] = {
      {"27", 27u}, {"0x1B", 27u}, {"0X1b", 27u}, {"4294967295", 4294967295u},
      {"4294967296", std::nullopt}, {"-1", std::nullopt}, {"27x", std::nullopt},
      {"", std::nullopt}, {"0x", std::nullopt}, {"Czech", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Settings s;
    s.set("machine", "Language", c.value);
    EXPECT_EQ(s.get_u32("machine", "Language"), c.number);
  }
}

class SettingsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run side by side apart. The folder is only cleared
    // here, not made, so saving has to create it.
    dir_ = std::filesystem::temp_directory_path() / ("zirko-settings-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(SettingsFiles, SaveCreatesTheFolderAndLoadsBack) {
  const std::string path = (dir_ / "deep" / "settings.ini").string();
  Settings s;
  s.set(kMachineSection, kLanguageKey, "5");
  s.set("Software\\Game", "Config", "x y");
  ASSERT_TRUE(s.save(path));
  const Settings back = Settings::load(path);
  EXPECT_EQ(back.get_u32(kMachineSection, kLanguageKey), 5u);
  EXPECT_EQ(back.get("Software\\Game", "Config"), "x y");
  EXPECT_EQ(back.serialise(), s.serialise());

  Settings changed = back;
  changed.remove(kMachineSection, kLanguageKey);
  ASSERT_TRUE(changed.save(path));
  EXPECT_EQ(Settings::load(path).get(kMachineSection, kLanguageKey), std::nullopt);
  // Only the store itself is left: the temporary file was renamed over it.
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_ / "deep")) ++files;
  EXPECT_EQ(files, 1u);
}

TEST_F(SettingsFiles, AFailedSaveLeavesNothingHalfWritten) {
  std::filesystem::create_directories(dir_ / "store" / "settings.ini" / "keep");
  Settings s;
  s.set(kMachineSection, kLanguageKey, "5");
  // The temporary file is written, but cannot be renamed over a folder: it
  // must be removed again, and the folder stays as it was.
  EXPECT_FALSE(s.save((dir_ / "store" / "settings.ini").string()));
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_ / "store")) ++entries;
  EXPECT_EQ(entries, 1u);
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "store" / "settings.ini" / "keep"));

  // A folder in the path that is a file.
  const std::string file = (dir_ / "plain").string();
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // calls below use the file.
  std::ofstream(file) << "[machine]\nLanguage=27\n";
  EXPECT_FALSE(s.save(file + "/settings.ini"));
  EXPECT_EQ(Settings::load(file).get_u32(kMachineSection, kLanguageKey), 27u);
}

TEST_F(SettingsFiles, AMissingFileIsAnEmptyStore) {
  EXPECT_EQ(Settings::load((dir_ / "none.ini").string()).serialise(), "");
  EXPECT_EQ(Settings::load("").serialise(), "");
}

// Sets an environment variable, or unsets it for a null value, and restores the earlier state when
// destroyed. Nested guards for one name unwind in reverse order, so each puts back what it found.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied, because changing the environment may invalidate the pointer from getenv.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1); else unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1); else unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the guard, as string literals do.
  const char* name_;
  // Empty when the variable was not set, which differs from being set to an empty string.
  std::optional<std::string> old_;
};

TEST(SettingsFolder, OverrideThenXdgThenHome) {
  ScopedEnv home("HOME", "/home/u");
  {
    ScopedEnv over("ZIRKO_CONFIG_HOME", "/tmp/cfg");
    ScopedEnv xdg("XDG_CONFIG_HOME", "/x");
    EXPECT_EQ(settings_folder(), "/tmp/cfg");
    EXPECT_EQ(settings_path(), "/tmp/cfg/settings.ini");
  }
  // Unset for the rest of the test: an inherited override would hide the XDG and HOME choices.
  ScopedEnv over("ZIRKO_CONFIG_HOME", nullptr);
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "/x");
    EXPECT_EQ(settings_folder(), "/x/zirko");
  }
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "relative");  // not absolute: ignored
    EXPECT_EQ(settings_folder(), "/home/u/.config/zirko");
  }
  ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(settings_folder(), "/home/u/.config/zirko");
}

}  // namespace
}  // namespace zk::platform
