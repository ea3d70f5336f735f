/*
 * Checks the mapping between Windows paths and Linux paths through a table of drive letters,
 * together with the name rules that go with it. The fixture builds a scratch drive and moves the
 * process into it, so the drive table and the current folder are process-wide state that has to be
 * put back afterwards. Pattern and reserved-name tests need no files. The last test reads the
 * drive table from a settings file in a folder of its own.
 */
#include "platform/win_paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace zk::platform {
namespace {

namespace fs = std::filesystem;

// Makes the parent folders first, since opening an output stream does not create them.
void touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "x";
}

// A drive C: over a scratch folder with a few entries, Z: over "/", and
// the current folder C:\Games.
class WinPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/zk_win_paths_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    touch(root_ / "c/Games/Car.BMP");
    touch(root_ / "c/Games/save/slot1.dat");
    // Two names that differ only in case, so the scratch folder must be on a case-sensitive file
    // system.
    touch(root_ / "c/both/a");
    touch(root_ / "c/both/A");
    // Saved before set_current_folder below changes the folder of the whole process.
    old_cwd_ = fs::current_path();
    DriveTable t;
    // The index is the letter's distance from A: 2 is C, 25 is Z.
    t[2] = (root_ / "c").string() + "/";
    t[25] = "/";
    set_drives(t);
    ASSERT_TRUE(set_current_folder("C:\\Games"));
  }
  void TearDown() override {
    // Leave the scratch folder before deleting it, or the process would be left in a folder that
    // no longer exists.
    fs::current_path(old_cwd_);
    fs::remove_all(root_);
    DriveTable z;
    z[25] = "/";
    set_drives(z);
  }
  // The Linux path of something on drive C:. The argument is empty or starts with a slash, as none
  // is added.
  std::string c(const std::string& rest) { return (root_ / "c").string() + rest; }

  fs::path root_, old_cwd_;
};

TEST_F(WinPaths, AbsolutePathsAreNormalisedAgainstTheCurrentFolder) {
  // Only the text is worked on: car.bmp keeps its spelling although the file is Car.BMP. In
  // save\..\.\x the two dots take save away again and the single dot adds nothing, which leaves
  // C:\Games\x. Surplus parent steps stop at the root of the drive.
  struct Case {
    const char* in;
    const char* out;  // nullptr: no path
  } cases[] = {
      {"car.bmp", "C:\\Games\\car.bmp"},
      {"save\\..\\.\\x", "C:\\Games\\x"},
      {"c:/a//b/", "C:\\a\\b"},
      {"\\top", "C:\\top"},
      {"C:..\\..\\..", "C:\\"},
      {"C:sub", "C:\\Games\\sub"},  // drive-relative on the current drive
      {"z:etc", "Z:\\etc"},         // another drive: relative to its root
      {"Z:\\usr\\..\\bin", "Z:\\bin"},
      {"Q:\\x", nullptr},  // no such drive
      {"1:\\x", nullptr},
      {"\\\\server\\share", nullptr},
      {"", nullptr},
  };
  for (const Case& k : cases) {
    const std::optional<std::string> got = absolute_path(k.in);
    if (k.out == nullptr) {
      EXPECT_FALSE(got.has_value()) << k.in;
    } else {
      EXPECT_EQ(got.value_or("<none>"), k.out) << k.in;
    }
  }
}

TEST_F(WinPaths, ComponentsAreFoundIgnoringCase) {
  EXPECT_EQ(linux_path("C:\\GAMES\\car.bmp").value_or(""), c("/Games/Car.BMP"));
  EXPECT_EQ(linux_path("SAVE\\Slot1.DAT").value_or(""), c("/Games/save/slot1.dat"));
  // Missing components are kept as written, below the part that exists.
  EXPECT_EQ(linux_path("c:\\games\\New\\File.txt").value_or(""), c("/Games/New/File.txt"));
  // The exact case wins where both exist.
  EXPECT_EQ(linux_path("C:\\both\\A").value_or(""), c("/both/A"));
  // Asking for both spellings shows that the answer does not depend on the order in which the
  // folder lists them.
  EXPECT_EQ(linux_path("C:\\both\\a").value_or(""), c("/both/a"));
  EXPECT_EQ(linux_path("C:\\").value_or(""), c(""));
  EXPECT_EQ(linux_path("Z:\\").value_or(""), "/");
  EXPECT_FALSE(linux_path("Q:\\x").has_value());
}

TEST_F(WinPaths, CurrentFolderFollowsTheProcess) {
  EXPECT_EQ(current_folder(), "C:\\Games");
  EXPECT_EQ(fs::current_path(), fs::path(c("/Games")));
  EXPECT_FALSE(set_current_folder("C:\\Games\\Car.BMP"));  // a file
  EXPECT_FALSE(set_current_folder("C:\\nothere"));
  EXPECT_EQ(current_folder(), "C:\\Games");
  ASSERT_TRUE(set_current_folder("SAVE"));
  // The Windows name keeps the spelling it was given, while the process is in the folder as spelt
  // on disk.
  EXPECT_EQ(current_folder(), "C:\\Games\\SAVE");
  EXPECT_EQ(fs::current_path(), fs::path(c("/Games/save")));
}

TEST_F(WinPaths, LinuxPathsShowUnderZUnlessAnotherDriveHoldsThem) {
  EXPECT_EQ(windows_path("/usr/lib/").value_or(""), "Z:\\usr\\lib");
  EXPECT_EQ(windows_path(c("/Games")).value_or(""), "Z:" + [&] {
    std::string s = c("/Games");
    for (char& ch : s) ch = ch == '/' ? '\\' : ch;
    return s;
  }());
  // The new table replaces the old one whole, so Z: is gone and /usr has no drive. D: lies inside
  // C:, and the deeper folder wins: Games/save becomes D:\save, not C:\Games\save.
  DriveTable t;
  t[2] = c("");
  t[3] = c("/Games");
  set_drives(t);
  EXPECT_EQ(windows_path(c("/Games/save")).value_or(""), "D:\\save");
  EXPECT_EQ(windows_path(c("/Gamesx")).value_or(""), "C:\\Gamesx");  // whole components only
  EXPECT_FALSE(windows_path("/usr").has_value());
}

TEST(WinPathNames, SearchPatterns) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "readme", true},      {"*.*", ".", true},          {"*", "a.b.c", true},
      {"*.txt", "A.TXT", true},     {"*.txt", "a.txt.bak", false}, {"*.txt", "txt", false},
      {"a?c", "abc", true},         {"a?c", "ac", false},        {"a*c*e", "abcde", true},
      {"a*c*e", "abcd", false},     {"save.*", "SAVE", true},    {"\xC3\x89*", "\xC3\xA9t\xC3\xA9", true},
      {"?", "\xC3\xA9", true},  // one character, not one byte
      // A trailing dot: the names without an extension.
      {"*.", "README", true},       {"*.", "notes.txt", false},  {"readme.", "README", true},
      {"read.", "README", false},
  };
  for (const Case& k : cases) EXPECT_EQ(name_matches(k.pattern, k.name), k.match) << k.pattern << " " << k.name;
  EXPECT_TRUE(names_equal("STRASSE.TXT", "strasse.txt"));
  EXPECT_FALSE(names_equal("a.txt", "a.txt2"));
}

TEST(WinPathNames, ReservedCharactersAndTheNullDevice) {
  const struct {
    const char* path;
    bool valid, null_device;
  } cases[] = {
      {"C:\\games\\save.dat", true, false}, {"c:save.dat", true, false}, {"a:b.txt", true, false},
      {"dir\\a:b.txt", false, false},        {"1:x", false, false},        {"a<b", false, false},
      {"a>b", false, false},                   {"a\"b", false, false},      {"a|b", false, false},
      {"what?", false, false},                 {"*.txt", false, false},      {"NUL", true, true},
      {"nul.txt", true, true},                 {"nul .txt", true, true},     {"C:\\x\\Nul.tar.gz", true, true},
      {"a/nUl", true, true},                   {"d:nul", true, true},        {"nul1", true, false},
      {"annul", true, false},                  {"nul\\x", true, false},     {"", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(valid_windows_path(c.path), c.valid) << c.path;
    EXPECT_EQ(is_null_device(c.path), c.null_device) << c.path;
  }
}

TEST(WinPathDrives, SettingsStoreMovesAndRemovesDrives) {
  char tmpl[] = "/tmp/zk_drives_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const char* old_config = getenv("ZIRKO_CONFIG_HOME");
  const char* old_data = getenv("XDG_DATA_HOME");
  // Copied before setenv can invalidate the old pointers. Those are later only compared with null,
  // to tell an unset variable from an empty one.
  const std::string saved_config = old_config ? old_config : "";
  const std::string saved_data = old_data ? old_data : "";
  // Both variables point into the scratch folder, so the user's own settings and data stay out of
  // the test.
  setenv("ZIRKO_CONFIG_HOME", (dir + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);

  // Defaults: C: in the data folder, made on first use; Z: the root.
  DriveTable t = configured_drives();
  EXPECT_EQ(t[2], dir + "/data/zirko/drive_c");
  EXPECT_TRUE(fs::is_directory(t[2]));
  EXPECT_EQ(t[25], "/");

  fs::create_directories(dir + "/config");
  std::ofstream(dir + "/config/settings.ini")
      << "[drives]\nC=" << dir << "/games/\nD:=" << dir << "\nZ=\nE=relative\n";
  // The file is read again on each call, so the new entries show at once. The slash after games is
  // dropped, and the key may be written D or D: alike.
  t = configured_drives();
  EXPECT_EQ(t[2], dir + "/games");
  // The test did not make this folder; reading the configuration did.
  EXPECT_TRUE(fs::is_directory(t[2]));
  EXPECT_EQ(t[3], dir);
  EXPECT_EQ(t[25], "");  // removed
  EXPECT_EQ(t[4], "");   // relative folders are not taken

  if (old_config) setenv("ZIRKO_CONFIG_HOME", saved_config.c_str(), 1); else unsetenv("ZIRKO_CONFIG_HOME");
  if (old_data) setenv("XDG_DATA_HOME", saved_data.c_str(), 1); else unsetenv("XDG_DATA_HOME");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zk::platform
