// Libraries loaded by name at their first use: a table comes back only when
// the library and every entry point are there, and a missing one is said
// once on stderr.
#include "platform/lazy_library.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace zk::platform {
namespace {

struct Strings {
  decltype(&::strlen) strlen;
  decltype(&::strcmp) strcmp;
};

TEST(LazyLibrary, TableOnlyWhenEverythingIsThere) {
  struct Case {
    const char* soname;
    const char* second;  // the name looked up for the second entry
    bool table;
    const char* message;  // part of the line on stderr, "" for none
  };
  const Case cases[] = {
      {"libc.so.6", "strcmp", true, ""},
      {"libzirko-test-no-such-library.so.1", "strcmp", false, "libzirko-test-no-such-library.so.1 cannot be used"},
      {"libc.so.6", "zirko_test_no_such_entry", false, "no entry point zirko_test_no_such_entry"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    LazyLibrary lib({c.soname});
    Strings t{};
    const bool bound = lib.loaded() && lib.bind(t.strlen, "strlen") && lib.bind(t.strcmp, c.second);
    if (!bound) report_missing_library(c.soname, lib.problem());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(bound, c.table) << c.soname << " " << c.second;
    if (c.table) {
      EXPECT_EQ(t.strlen("four"), 4u);
      EXPECT_EQ(err, "");
    } else {
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
  }
}

TEST(LazyLibrary, OneLineForAMissingLibraryHoweverOftenAsked) {
  auto load = [] {
    return bind_library<Strings>({"libzirko-test-missing-twice.so.1"}, [](LazyLibrary& lib, Strings& t) {
      return ZK_BIND(lib, t, strlen) && ZK_BIND(lib, t, strcmp);
    });
  };
  testing::internal::CaptureStderr();
  EXPECT_EQ(load(), nullptr);
  EXPECT_EQ(load(), nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("zirko: libzirko-test-missing-twice.so.1 cannot be used ("), std::string::npos) << err;
}

// A header's renaming macro gives the symbol looked up (ICU puts its
// version into every name).
#define zk_test_renamed_strlen strlen
TEST(LazyLibrary, BindsTheExpandedName) {
  struct Renamed {
    decltype(&::strlen) zk_test_renamed_strlen;
  } t{};
  LazyLibrary lib({"libc.so.6"});
  ASSERT_TRUE(ZK_BIND(lib, t, zk_test_renamed_strlen));
  EXPECT_EQ(t.zk_test_renamed_strlen("abc"), 3u);
}

}  // namespace
}  // namespace zk::platform
