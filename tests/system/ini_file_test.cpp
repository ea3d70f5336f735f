/*
 * Exercises reading, listing, writing and deleting INI entries, and the replacement of a whole
 * file, against a real file in a scratch folder. A test usually puts exact bytes into the file,
 * acts through small helpers that fix the path and the last argument, and then compares either the
 * values read back or the raw bytes. The replacement tests call replace_file directly, one of them
 * from forked children that exit part-way. The folder is recreated before each test, so none
 * depends on files left by another.
 */
#include "system/ini_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/file_replace.h"

namespace zk {
namespace {

namespace fs = std::filesystem;

class IniFiles : public ::testing::Test {
 protected:
  // The process id keeps test processes running at the same time apart. Tests within one process
  // get the same path, hence the removal before the folder is created.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zirko-ini-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "Game.ini").string();
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // the next call reads it. Opening truncates, so a second put replaces the earlier text.
  void put(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  std::string contents() const {
    std::ifstream f(path_, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // With the default left empty, a missing key and an empty value look the same; tests that must
  // tell them apart pass a default.
  std::string read(std::string_view section, std::string_view key, std::string_view def = "") {
    return ini_read(path_, section, key, def, 1252);
  }
  // nullopt deletes, while an empty text stores an empty value. A failed assertion here leaves
  // only this helper, and the calling test goes on.
  void write(std::string_view section, std::string_view key, std::optional<std::string_view> v) {
    ASSERT_TRUE(ini_write(path_, section, key, v, 1252));
  }

  fs::path dir_;
  std::string path_;
};

// [Main] and [MAIN] are the same section to a lookup, so the two different Config values show
// which of them was used.
const char* const kSample =
    "; settings\r\n"
    "[Main]\r\n"
    "Config = hello world \r\n"
    "Quoted=\"  padded  \"\r\n"
    "Empty=\r\n"
    "\r\n"
    "[Other]\r\n"
    "x=1\r\n"
    "[MAIN]\r\n"
    "config=second\r\n";

TEST_F(IniFiles, ReadsValuesCaseInsensitivelyFromTheFirstSection) {
  put(kSample);
  EXPECT_EQ(read("main", "CONFIG"), "hello world");
  EXPECT_EQ(read("Main", "Quoted"), "  padded  ");
  EXPECT_EQ(read("Main", "Empty", "dflt"), "");
  EXPECT_EQ(read("Main", "missing", "dflt"), "dflt");
  EXPECT_EQ(read("Nowhere", "x", "dflt"), "dflt");
  EXPECT_EQ(read("Other", "x"), "1");
}

TEST_F(IniFiles, ListsSectionAndKeyNames) {
  put(kSample);
  // An empty section name lists the sections even though a key is given. Both spellings of Main
  // appear, but the key list below comes from the first one alone.
  EXPECT_EQ(read("", "Config"), "Main\r\nOther\r\nMAIN\r\n");
  EXPECT_EQ(read("Main", ""), "Config\r\nQuoted\r\nEmpty\r\n");
  EXPECT_EQ(read("Nowhere", ""), "");
}

TEST_F(IniFiles, MissingFileGivesTheDefaultAndEmptyLists) {
  EXPECT_EQ(read("Main", "Config", "7"), "7");
  EXPECT_EQ(read("", ""), "");
}

TEST_F(IniFiles, ValuesAndListsStopAtTheReadersBuffer) {
  put("[Main]\nlong=" + std::string(5000, 'v') + "\n");
  EXPECT_EQ(read("Main", "long"), std::string(kIniValueMax, 'v'));
  std::string many = "[Main]\n";
  for (int i = 0; i < 600; ++i) many += "key" + std::to_string(1000 + i) + "=1\n";
  put(many);
  const std::string keys = read("Main", "");
  // 4094 characters of names and zero bytes fit before the final zeros;
  // every name takes 8, so 511 whole names and 6 characters of the next.
  EXPECT_EQ(keys.substr(0, 18), "key1000\r\nkey1001\r\n");
  // Each zero byte comes back as a two-character line break, so a whole name takes 9 characters
  // here: 511 * 9 = 4599, plus the 6 characters of the cut name and its line break, gives 4607.
  EXPECT_EQ(keys.size(), 511u * 9 + 6 + 2);
  EXPECT_EQ(keys.substr(keys.size() - 17), "key1510\r\nkey151\r\n");
}

TEST_F(IniFiles, WritingKeepsTheRestOfTheFile) {
  put(kSample);
  // Only the first Main section changes, and the file's spelling "Config" survives the lower-case
  // key. The new key goes before the blank line that ends the section, and a new section goes to
  // the end behind a blank line.
  write("main", "config", "changed");
  write("Main", "New", "n");
  write("Third", "k", "");
  EXPECT_EQ(contents(),
            "; settings\r\n"
            "[Main]\r\n"
            "Config=changed\r\n"
            "Quoted=\"  padded  \"\r\n"
            "Empty=\r\n"
            "New=n\r\n"
            "\r\n"
            "[Other]\r\n"
            "x=1\r\n"
            "[MAIN]\r\n"
            "config=second\r\n"
            "\r\n"
            "[Third]\r\n"
            "k=\r\n");
}

TEST_F(IniFiles, DeletesKeysAndSections) {
  put(kSample);
  write("MAIN", "Config", std::nullopt);  // every Config line of every Main section
  EXPECT_EQ(read("Main", "Config", "gone"), "gone");
  EXPECT_EQ(read("Main", "Quoted"), "  padded  ");
  write("main", "", "ignored");  // no key: the section goes
  EXPECT_EQ(read("", ""), "Other\r\n");
  EXPECT_EQ(contents(), "; settings\r\n[Other]\r\nx=1\r\n");
}

TEST_F(IniFiles, NewFileUsesCrLfAndKeepsLfFiles) {
  write("Main", "Config", "a");
  EXPECT_EQ(contents(), "[Main]\r\nConfig=a\r\n");
  // The added line needs a break before it, or it would run on as "Config=aOther=b"; the break is
  // LF because the file uses LF.
  put("[Main]\nConfig=a");  // no line break at the end
  write("Main", "Other", "b");
  EXPECT_EQ(contents(), "[Main]\nConfig=a\nOther=b\n");
}

TEST_F(IniFiles, ByteOrderMarkIsKeptAndSkipped) {
  put("\xEF\xBB\xBF[Main]\nConfig=a\n");
  EXPECT_EQ(read("Main", "Config"), "a");
  write("Main", "Config", "b");
  EXPECT_EQ(contents(), "\xEF\xBB\xBF[Main]\nConfig=b\n");
}

// A value, key or section name that would start lines of its own, or that
// reading would not give back, is not written at all (nor in part).
TEST_F(IniFiles, ValuesCannotStartLinesOfTheirOwn) {
  put("[Main]\r\nConfig=old\r\n");
  const struct {
    std::string_view section, key, value;
  } refused[] = {
      {"Main", "Config", std::string_view("a\r\n[Evil]\r\nx=1", 15)},
      {"Main", "Config", "a\nb"},
      {"Main", "Config", "a\rb"},
      {"Main", "Config", std::string_view("a\0b", 3)},
      {"Main]\r\n[Evil", "Config", "x"},
      {"Odd]", "Config", "x"},
      {"Main", "Config=x\r\nEvil", "x"},
      {"Main", "a=b", "x"},
  };
  // Each case is checked twice, by the predicate and by a real write; the comparison after the
  // loop shows that no refused write touched the file. The value with a zero byte carries an
  // explicit length because a view made from the bare literal would end at the zero.
  for (const auto& c : refused) {
    EXPECT_FALSE(ini_storable(c.section, c.key, c.value)) << c.section << " " << c.key << " " << c.value;
    EXPECT_FALSE(ini_write(path_, c.section, c.key, c.value, 1252));
  }
  EXPECT_EQ(contents(), "[Main]\r\nConfig=old\r\n");
  EXPECT_TRUE(ini_storable("Main", "Config", "a [b] c=d ; e"));
}

TEST_F(IniFiles, DeletingFromAMissingFileCreatesNothing) {
  write("Main", "Config", std::nullopt);
  write("Main", "", std::nullopt);
  EXPECT_FALSE(fs::exists(path_));
}

TEST_F(IniFiles, UnreadableFileIsNotReplaced) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  put("[Main]\nConfig=old\n");
  fs::permissions(path_, fs::perms::none);
  EXPECT_FALSE(ini_write(path_, "Main", "Other", "x", 1252));
  // The mode must be restored before contents() can read the file. Had the write taken the
  // unreadable file for an empty one, the Config line would be lost.
  fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(contents(), "[Main]\nConfig=old\n");
}

// A crash at any step of a write (simulated by ending a child process
// there) leaves the old file or the new one, never a mix.
size_t g_crash_at = 0;
void crash_probe(size_t step) {
  // _exit skips stream flushing and exit handlers, so the child ends at once, as in a crash, and
  // does not repeat the parent's buffered output.
  if (step == g_crash_at) ::_exit(0);
}

TEST_F(IniFiles, InterruptedWriteLeavesOldOrNewFile) {
  const std::string old_text = "[Main]\r\nConfig=old value\r\n";
  const std::string new_text = "[Main]\r\nConfig=a new and longer value\r\nMore=1\r\n";
  // new_text has 47 bytes, so the steps run from 0 to 48. A step that the probe never reached
  // would let the child finish and leave the new text, failing the comparison; the loop therefore
  // also proves that all these steps come before the new content becomes visible.
  for (size_t step = 0; step <= new_text.size() + 1; ++step) {
    put(old_text);
    g_crash_at = step;
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      replace_file(path_, new_text, crash_probe);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    const std::string now = contents();
    EXPECT_EQ(now, old_text) << "crash before step " << step;
  }
  put(old_text);
  ASSERT_TRUE(replace_file(path_, new_text));
  EXPECT_EQ(contents(), new_text);
}

TEST_F(IniFiles, ReplacingKeepsTheModeAndFollowsLinks) {
  put("[Main]\n");
  fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const std::string link = (dir_ / "link.ini").string();
  fs::create_symlink(path_, link);
  // The new content must land in the link's target: replacing the link itself would turn it into a
  // plain file and leave the old text at path_.
  ASSERT_TRUE(replace_file(link, "[New]\n"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(contents(), "[New]\n");
  EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

}  // namespace
}  // namespace zk
