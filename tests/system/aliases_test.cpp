#include "system/aliases.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "frame/language.h"
#include "platform/win_paths.h"
#include "system/files.h"

namespace zk::files {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class Aliases : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zk_aliases_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    old_cwd_ = fs::current_path();
    platform::DriveTable t;
    t[25] = "/";
    platform::set_drives(t);
    ASSERT_TRUE(platform::set_current_folder(platform::windows_path(dir_.string()).value()));
    fs::create_directories(dir_ / "cars");
    std::ofstream(dir_ / "cars" / "Aliases.ini", std::ios::binary)
        << "[LANGID 12]\r\ncar.bmp=Voiture\r\n"
           "[langid 7]\r\n  CAR.BMP = Rennwagen \r\nvan.bmp=Lieferwagen\r\n"
           "[LANGID 9]\r\nvan.bmp=\r\nbus.bmp=Bus\r\n";
  }
  void TearDown() override {
    select_language(kEnglishIndex);
    language_state().startup_index = kEnglishIndex;
    fs::current_path(old_cwd_);
    fs::remove_all(dir_);
  }
  static void languages(uint32_t current, uint32_t startup) {
    select_language(find_language(current));
    language_state().startup_index = find_language(startup);
  }

  fs::path dir_, old_cwd_;
};

TEST_F(Aliases, LanguagesAreTriedInTheirOrder) {
  // The row of the table that comes first among German and French is the
  // one an English program falls back to when English has no name.
  const char* first_other = find_language(7) < find_language(12) ? "Rennwagen" : "Voiture";
  struct Case {
    uint32_t current, startup;
    const char* name;
    const char* alias;
  } cases[] = {
      {12, 9, "cars\\car.bmp", "Voiture"},   // the current language
      {9, 7, "cars\\car.bmp", "Rennwagen"},  // then the one chosen at start-up
      {12, 7, "cars\\bus.bmp", "Bus"},       // then English
      {9, 9, "cars\\car.bmp", first_other},  // then every other row
      {9, 9, "cars\\van.bmp", "Lieferwagen"},  // an empty name is no name
      {9, 9, "CARS\\truck.tga", "truck"},    // no entry: the name without its extension
      {9, 9, "cars\\archive.tar.gz", "archive.tar"},
      {9, 9, "nowhere\\car.bmp", "car"},     // no ALIASES.INI
      {9, 9, "car", "car"},
  };
  for (const Case& c : cases) {
    languages(c.current, c.startup);
    EXPECT_EQ(alias_of(Text(c.name)).view(), c.alias) << c.name << " in " << c.current;
  }
}

TEST_F(Aliases, StoringChangesOnlyTheCurrentLanguagesEntry) {
  languages(9, 9);
  ASSERT_TRUE(store_alias(Text("cars\\Bus.bmp"), Text("Coach")));
  EXPECT_EQ(alias_of(Text("cars\\bus.bmp")).view(), "Coach");
  ASSERT_TRUE(store_alias(Text("cars\\car.bmp"), Text("Car")));
  languages(7, 7);
  EXPECT_EQ(alias_of(Text("cars\\car.bmp")).view(), "Rennwagen");
  languages(9, 9);
  EXPECT_EQ(alias_of(Text("cars\\car.bmp")).view(), "Car");
  // An empty name removes the entry; the other languages keep theirs.
  ASSERT_TRUE(store_alias(Text("cars\\car.bmp"), Text()));
  EXPECT_EQ(alias_of(Text("cars\\car.bmp")).view(), find_language(7) < find_language(12) ? "Rennwagen" : "Voiture");
  const std::string ini = read_all(dir_ / "cars" / "Aliases.ini");
  EXPECT_NE(ini.find("car.bmp=Voiture"), std::string::npos) << ini;
  EXPECT_NE(ini.find("van.bmp=Lieferwagen"), std::string::npos) << ini;
  // A folder without the file gets one.
  fs::create_directories(dir_ / "new");
  ASSERT_TRUE(store_alias(Text("new\\a.bmp"), Text("A")));
  EXPECT_EQ(read_all(dir_ / "new" / "ALIASES.INI"), "[LANGID 9]\r\na.bmp=A\r\n");
  EXPECT_FALSE(store_alias(Text("missing\\a.bmp"), Text("A")));
}

TEST_F(Aliases, ProgramNamesAreInTheCodePage) {
  std::ofstream(dir_ / "caf\xC3\xA9.txt") << "x";
  // "CAFÉ.TXT" in code page 1252 finds the UTF-8 name "café.txt".
  EXPECT_EQ(host_path(Text("CAF\xC9.TXT")).value_or(""), (dir_ / "caf\xC3\xA9.txt").string());
  EXPECT_EQ(program_name("caf\xC3\xA9").view(), "caf\xE9");
  EXPECT_FALSE(host_path(Text()).has_value());
}

}  // namespace
}  // namespace zk::files
