// The INI and registry elements in whole runs of the zirko command, each in
// a scratch folder with its own configuration folder, so that the defaults
// named after the program and the store between runs are seen as programs
// see them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "system/zirko_run.h"

namespace zk {
namespace {

namespace fs = std::filesystem;

class SettingsRuns : public ::testing::Test {
 protected:
  // The exit status is checked here for every run, with the program's output as the failure
  // message; callers compare only the returned text.
  std::string run(const std::string& name, const std::string& source) {
    int status = -1;
    const std::string out = zirko_.run(name, source, "", "", &status);
    EXPECT_EQ(status, 0) << out;
    return out;
  }
  std::string file(const std::string& name) const {
    std::ifstream f(dir_ / name, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }

  // Both runs of a test go through this one object, which is how the second can find what the
  // first stored. It must stay declared before dir_, which is bound to its folder during
  // construction.
  test::ZirkoRun zirko_{"settings"};
  const fs::path& dir_ = zirko_.dir();
};

// The same element reads or writes by its place. Under a variable it reads, and its own child is
// the default; as a statement with a child it writes, and as a statement without one it deletes.
// The numbers start at -1 so that a result of 0 shows that a read took place. The first writes
// choose no section or key, which tests the defaults Main and Config. The key "gone" is written
// and then deleted, so it must be absent from the file.
const char* const kProgram =
    "text default_file = \"\"\n"
    "text default_key = \"\"\n"
    "text after_write = \"\"\n"
    "real num_abc = -1\n"
    "real num_apples = -1\n"
    "real num_missing = -1\n"
    "real num_missing_nodefault = -1\n"
    "text listing_sections = \"\"\n"
    "text listing_keys = \"\"\n"
    "text missing_default = \"\"\n"
    "real reg_num_absent = -1\n"
    "text reg_text_back = \"\"\n"
    "real reg_num_back = -1\n"
    "text reg_text_of_number = \"\"\n"
    "real reg_num_of_short_text = -1\n"
    "text reg_text_deleted = \"\"\n"
    "function main\n"
    "  body:\n"
    "    default_file\n"
    "      ini_file\n"
    "    default_key\n"
    "      reg_key\n"
    "    ini_text\n"
    "      \"  v1  \"\n"
    "    after_write\n"
    "      ini_text\n"
    "        \"dflt\"\n"
    "    ini_key\n"
    "      \"abc\"\n"
    "    ini_text\n"
    "      \"abc\"\n"
    "    num_abc\n"
    "      ini_num\n"
    "        9\n"
    "    ini_key\n"
    "      \"apples\"\n"
    "    ini_text\n"
    "      \"  42 apples\"\n"
    "    num_apples\n"
    "      ini_num\n"
    "    ini_key\n"
    "      \"missing\"\n"
    "    num_missing\n"
    "      ini_num\n"
    "        7\n"
    "    num_missing_nodefault\n"
    "      ini_num\n"
    "    missing_default\n"
    "      ini_text\n"
    "        \"   spaced default   \"\n"
    "    ini_section\n"
    "      \"Second\"\n"
    "    ini_key\n"
    "      \"Config\"\n"
    "    ini_text\n"
    "      \"\"\n"
    "    ini_key\n"
    "      \"gone\"\n"
    "    ini_num\n"
    "      12\n"
    "    ini_num\n"
    "    ini_section\n"
    "      \"\"\n"
    "    listing_sections\n"
    "      ini_text\n"
    "    ini_section\n"
    "      \"main\"\n"
    "    ini_key\n"
    "      \"\"\n"
    "    listing_keys\n"
    "      ini_text\n"
    "    reg_num_absent\n"
    "      reg_num\n"
    "        5\n"
    "    reg_text\n"
    "      \"hello\"\n"
    "    reg_text_back\n"
    "      reg_text\n"
    "        \"none\"\n"
    "    reg_value\n"
    "      \"Count\"\n"
    "    reg_num\n"
    "      -2\n"
    "    reg_num_back\n"
    "      reg_num\n"
    "    reg_num\n"
    "      4276545\n"
    "    reg_text_of_number\n"
    "      reg_text\n"
    "    reg_value\n"
    "      \"Short\"\n"
    "    reg_text\n"
    "      \"ab\"\n"
    "    reg_num_of_short_text\n"
    "      reg_num\n"
    "        -1\n"
    "    reg_value\n"
    "      \"Config\"\n"
    "    reg_text\n"
    "    reg_text_deleted\n"
    "      reg_text\n"
    "        \"deleted\"\n";

TEST_F(SettingsRuns, IniAndRegistryElements) {
  const std::string out = run("Prog.zt", kProgram);
  // The INI file defaults to the program's name in the current folder,
  // which programs see in its Windows form under drive Z:.
  std::string windows = "Z:";
  // The dump prints texts with escapes, so each slash turns into two backslash characters: /tmp/a
  // becomes Z:\\tmp\\a. The first line is compared apart from the rest because it depends on the
  // scratch folder.
  for (char c : (dir_ / "Prog.ini").string()) windows += c == '/' ? std::string("\\\\") : std::string(1, c);
  EXPECT_EQ(out.substr(0, out.find('\n')), "default_file = \"" + windows + "\"");
  // A key that exists but has no leading digits gives 0 and not its default of 9. The registry
  // values show their bytes, low byte first: 4276545 is 0x00414141, which reads as the text "AAA"
  // and its zero. The text "ab" supplies only 61 62 00, and the fourth byte stays FF from the
  // default -1, which makes 0xFF006261, or -16752031.
  EXPECT_EQ(out.substr(out.find('\n') + 1),
    "default_key = \"Software\\\\Prog\"\n"
    "after_write = \"v1\"\n"
    "num_abc = 0\n"
    "num_apples = 42\n"
    "num_missing = 7\n"
    "num_missing_nodefault = 0\n"
    "listing_sections = \"Main\\r\\nSecond\\r\\n\"\n"
    "listing_keys = \"Config\\r\\nabc\\r\\napples\\r\\n\"\n"
    "missing_default = \"spaced default\"\n"
    "reg_num_absent = 5\n"
    "reg_text_back = \"hello\"\n"
    "reg_num_back = -2\n"
    "reg_text_of_number = \"AAA\"\n"
    "reg_num_of_short_text = -16752031\n"
    "reg_text_deleted = \"deleted\"\n");
  // Values are written as given and read back trimmed; an empty text
  // stores an empty value; deleted keys leave no line.
  EXPECT_EQ(file("Prog.ini"),
            "[Main]\r\nConfig=  v1  \r\nabc=abc\r\napples=  42 apples\r\n\r\n[Second]\r\nConfig=\r\n");
}

TEST_F(SettingsRuns, RegistryValuesOutliveTheRun) {
  run("Prog.zt", kProgram);
  // The program name and both value names differ in case from the first run, so finding the values
  // also shows that registry names ignore case. Count was written twice, -2 and then 4276545, and
  // the later number is the one kept.
  const std::string out = run("prog.zt",
                              "real count = 0\n"
                              "text short = \"\"\n"
                              "function main\n"
                              "  body:\n"
                              "    reg_value\n"
                              "      \"COUNT\"\n"
                              "    count\n"
                              "      reg_num\n"
                              "    reg_value\n"
                              "      \"short\"\n"
                              "    short\n"
                              "      reg_text\n");
  EXPECT_EQ(out, "count = 4276545\nshort = \"ab\"\n");
}

TEST_F(SettingsRuns, EmptyKeyDeletesTheSection) {
  // The file takes the program's name because the program sets no INI file. It also names no
  // section, so the empty key removes the default one, Main; the text "x" is stored nowhere and
  // [Keep] stays as it was.
  std::ofstream(dir_ / "Del.ini") << "[Main]\r\nConfig=1\r\n[Keep]\r\nk=2\r\n";
  run("Del.zt",
      "function main\n"
      "  body:\n"
      "    ini_key\n"
      "      \"\"\n"
      "    ini_text\n"
      "      \"x\"\n");
  EXPECT_EQ(file("Del.ini"), "[Keep]\r\nk=2\r\n");
}

}  // namespace
}  // namespace zk
