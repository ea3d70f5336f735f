// The DDE server list: the tables an enumeration builds from the servers'
// answers, the display names, selection by display name or application
// name, and the topics of a selection. The test's enumeration source stands
// in for the desktop's servers; without it nothing answers.
#include "system/dde.h"

#include <gtest/gtest.h>

#include <string>

namespace zk::dde {
namespace {

std::string s(const Text& t) { return std::string(t.view()); }

constexpr uint32_t kOwn = 0x1000;

void three_servers() {
  acknowledge(0xAB12, Text("Excel"), Text("System"));
  acknowledge(0xAB12, Text("Excel"), Text("Book1"));  // a second topic of the same window
  acknowledge(kOwn, Text("Zirko"), Text("System"));   // our own window: not listed
  acknowledge(0x00C0FFEE, Text("Excel"), Text("Other"));
  acknowledge(0x42, Text("Shell"), Text("Folders"));
  acknowledge(0x43, Text(""), Text("Nameless"));  // no application: dropped
}

class DdeList : public ::testing::Test {
 protected:
  void SetUp() override { set_own_window(kOwn); }
  void TearDown() override { reset(); }
};

TEST_F(DdeList, NoServersGiveEmptyLists) {
  EXPECT_EQ(s(server_list()), "");
  select(Text("Excel"));
  EXPECT_EQ(s(topic_list()), "");
  // Answers outside an enumeration are not taken.
  acknowledge(0x55, Text("Late"), Text("System"));
  select(Text("Late"));
  EXPECT_EQ(s(topic_list()), "");
}

TEST_F(DdeList, ServersTopicsAndSelections) {
  set_source(three_servers);
  EXPECT_EQ(s(server_list()), "[0000AB12] Excel\r\n[00C0FFEE] Excel\r\n[00000042] Shell\r\n");
  struct Case {
    const char* select;
    const char* topics;
  };
  const Case cases[] = {
      {"Excel", "System\r\nBook1\r\n"},             // the application's first instance
      {"[00C0FFEE] Excel", "Other\r\n"},            // an instance by display name
      {"[0000AB12] Excel", "System\r\nBook1\r\n"},
      {"Shell", "Folders\r\n"},
      {"[00000099] Excel", ""},                     // no such instance, no such application
      {"excel", ""},                                // names are case-sensitive
      {"Nothing", ""},
      {"Zirko", ""},                                // our own window answered nothing
  };
  for (const Case& c : cases) {
    select(Text(c.select));
    EXPECT_EQ(s(topic_list()), c.topics) << c.select;
  }
  // A new enumeration starts from empty tables.
  set_source(nullptr);
  EXPECT_EQ(s(server_list()), "");
  select(Text("Excel"));
  EXPECT_EQ(s(topic_list()), "");
}

void app_named_like_a_display_name() {
  acknowledge(0x10, Text("[00000099] X"), Text("T1"));
}

TEST_F(DdeList, ADisplayNameNotListedSelectsTheApplicationOfThatName) {
  set_source(app_named_like_a_display_name);
  EXPECT_EQ(s(server_list()), "[00000010] [00000099] X\r\n");
  select(Text("[00000099] X"));
  EXPECT_EQ(s(topic_list()), "T1\r\n");
}

}  // namespace
}  // namespace zk::dde
