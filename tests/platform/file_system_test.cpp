/*
 * Checks the date, attribute, file time and volume functions against a real directory under /tmp.
 * The date tests run in a fixed time zone, because a date number counts local seconds since 1601
 * and so depends on TZ. The file tests get a fresh directory each, write through the setters, then
 * read back through the getters and, for permissions, through stat as an independent witness.
 * Missing files must give an empty optional or false.
 */
#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

namespace zk::platform {
namespace {

namespace fs = std::filesystem;

class LocalZone : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = getenv("TZ");
    // An unset TZ and an empty one mean different things, so whether it was set is kept apart from
    // its text.
    had_ = tz != nullptr;
    // Copied into a string, since the setenv below may overwrite what the pointer refers to.
    if (had_) old_ = tz;
    // Central European time: +1 hour, +2 in summer.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    // Makes the C library take over the changed TZ.
    tzset();
  }
  void TearDown() override {
    if (had_) setenv("TZ", old_.c_str(), 1); else unsetenv("TZ");
    tzset();
  }
  bool had_ = false;
  std::string old_;
};

TEST_F(LocalZone, DateNumbersAreLocalSecondsSince1601) {
  constexpr double k1970 = 11644473600.0;
  EXPECT_DOUBLE_EQ(local_date_of_unix(0, 0), k1970 + 3600);
  EXPECT_DOUBLE_EQ(local_date_of_unix(0, 500000000), k1970 + 3600.5);
  // 2024-07-01 12:00 UTC is 14:00 in summer time.
  EXPECT_DOUBLE_EQ(local_date_of_unix(1719835200, 0), k1970 + 1719835200 + 7200);
  // Back to UTC on both sides of the changes of 2024 (31 March, 27 October).
  for (const int64_t t : {int64_t(1711846800) - 1, int64_t(1711846800), int64_t(1711846800) + 3600,
                          int64_t(1729990800) - 7200, int64_t(1729990800) + 1, int64_t(0)}) {
    // The time 1729990801 reads 02:00:01 on a clock that shows that hour twice; the way back must
    // choose the second pass, in winter time, not the one 3600 seconds earlier.
    EXPECT_DOUBLE_EQ(unix_of_local_date(local_date_of_unix(t, 0)), double(t)) << t;
  }
  EXPECT_DOUBLE_EQ(unix_of_local_date(k1970 + 3600.25), 0.25);
}

class FileAttributes : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char tmpl[] = "/tmp/zk_attrs_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // The temporary stream closes at the end of the statement, so the byte is in the file before a
    // test looks.
    std::ofstream(dir_ / "plain.txt") << "x";
    std::ofstream(dir_ / ".dot") << "x";
    fs::create_directories(dir_ / "sub");
  }
  void TearDown() override {
    chmod((dir_ / "plain.txt").c_str(), 0644);
    fs::remove_all(dir_);
  }
  std::string p(const char* name) { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST_F(FileAttributes, FromPermissionsNamesAndTheStoredBits) {
  // The fallback 0xFFFF equals no expected value, so an empty result fails too.
  EXPECT_EQ(file_attributes(p("plain.txt")).value_or(0xFFFF), kAttrArchive);
  EXPECT_EQ(file_attributes(p(".dot")).value_or(0xFFFF), kAttrArchive | kAttrHidden);
  EXPECT_EQ(file_attributes(p("sub")).value_or(0xFFFF), kAttrFolder);
  EXPECT_FALSE(file_attributes(p("missing")).has_value());

  // Read-only is the permission: all write bits go, and come back.
  ASSERT_TRUE(set_file_attributes(p("plain.txt"), kAttrArchive | kAttrReadOnly));
  struct stat st;
  ASSERT_EQ(stat(p("plain.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);
  EXPECT_EQ(file_attributes(p("plain.txt")).value_or(0), kAttrArchive | kAttrReadOnly);
  ASSERT_TRUE(set_file_attributes(p("plain.txt"), kAttrArchive));
  ASSERT_EQ(stat(p("plain.txt").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IWUSR, 0u);

  // A dot name stays hidden.
  EXPECT_FALSE(set_file_attributes(p(".dot"), kAttrArchive));

  // System, hidden and a cleared archive bit need the extended attribute.
  if (setxattr(p("sub").c_str(), "user.zirko.probe", "1", 1, 0) != 0) {
    // Leaves the test here; the permission checks above have already counted.
    GTEST_SKIP() << "no user extended attributes here";
  }
  ASSERT_TRUE(set_file_attributes(p("plain.txt"), kAttrSystem | kAttrHidden));
  EXPECT_EQ(file_attributes(p("plain.txt")).value_or(0), kAttrSystem | kAttrHidden);
  ASSERT_TRUE(set_file_attributes(p("plain.txt"), 0));
  // Falling back to 0 would let a failed read pass as "no attributes".
  EXPECT_EQ(file_attributes(p("plain.txt")).value_or(0xFFFF), 0u);
}

TEST_F(FileAttributes, TimesAndVolume) {
  // The last write time, set from a date number and read back.
  const double date = local_date_of_unix(1600000000, 250000000);
  ASSERT_TRUE(set_file_time(p("plain.txt"), FileTime::Modified, date));
  EXPECT_DOUBLE_EQ(file_time(p("plain.txt"), FileTime::Modified).value_or(0), date);
  ASSERT_TRUE(set_file_time(p("plain.txt"), FileTime::Accessed, date + 10));
  EXPECT_DOUBLE_EQ(file_time(p("plain.txt"), FileTime::Accessed).value_or(0), date + 10);
  // Setting the access time must leave the write time alone.
  EXPECT_DOUBLE_EQ(file_time(p("plain.txt"), FileTime::Modified).value_or(0), date);
  // The file exists, so the refusal is about the creation time itself.
  EXPECT_FALSE(set_file_time(p("plain.txt"), FileTime::Created, date));
  EXPECT_FALSE(set_file_time(p("missing"), FileTime::Modified, date));
  EXPECT_FALSE(file_time(p("missing"), FileTime::Created).has_value());

  const std::optional<VolumeInfo> v = volume_info(dir_.string());
  ASSERT_TRUE(v.has_value());
  EXPECT_GT(v->total_bytes, 0u);
  EXPECT_LE(v->free_bytes, v->total_bytes);
  EXPECT_GE(v->type, 2);
  EXPECT_FALSE(volume_info(p("missing")).has_value());
}

}  // namespace
}  // namespace zk::platform
