/*
 * Checks the text form of program images in both directions. Sources are assembled to image bytes
 * and read back as `ImageData`, whose items, stores and texts are compared with expected
 * positions. Images are also disassembled and assembled again, which must give the same bytes and
 * then the same text. The images come from example programs, random fields, altered programs and
 * files on disk, while bad sources must give an error with its place. Random cases use fixed
 * seeds, so a failure can be repeated.
 */
#include "textformat/text_format.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "compiler/element_table.h"
#include "image/image_data.h"
#include "image/image_view.h"
#include "image/loader.h"

using namespace zk::image;

namespace {

// An unknown name is recorded as a failure and gives -1, so a misspelt element in a test shows up
// by name and not just as a wrong number.
int32_t code(const char* name) {
  const zk::ElementInfo* e = zk::element_by_name(name);
  if (!e) ADD_FAILURE() << "no element " << name;
  return e ? e->code : -1;
}

// Goes through the real image bytes and back, so the tests see what a loader would read. Data
// files named in the source are looked for in the test data folder.
ImageData assemble(const std::string& src) {
  return read_image(assemble_text(src, "test.zt", ZK_TEST_DATA));
}

// The assembler's output and its disassembly must both survive a round trip.
void expect_round_trip(const std::vector<uint8_t>& image) {
  const std::string src = disassemble(image);
  std::vector<uint8_t> again;
  // On an exception the ASSERT leaves only this helper, not the test that called it. Loops that
  // should stop at the first bad case therefore ask `HasFailure` afterwards.
  ASSERT_NO_THROW(again = assemble_text(src, "dis.zt", ".")) << src;
  EXPECT_EQ(again, image) << src;
  EXPECT_EQ(disassemble(again), src);
}

std::string text_of(const ImageData& d, int32_t n, size_t block = 0) {
  if (n < 0 || d.text_blocks.empty() || size_t(n) >= d.text_blocks[block].texts.size()) {
    return "<none>";
  }
  return d.text_blocks[block].texts[size_t(n)];
}

// The next test relies on the position of each item this source makes, so an added or removed line
// here shifts the indexes there. The Czech text is UTF-8 in the source and becomes code page 1250
// in the image.
const char* kExample = R"(# A function with parameters and a result, a list, an if and a loop.
languages: neutral=0:1252 en=9:1252 cs=5:1250
real counter = 5
text greeting = "Hi\r\n" cs:"Ahoj č"
list names size 3 index -1 step 1
  text name = "x"
function square
  iparam
    real value = 2
  oparam
    real result
  body:
    result
      mul
        value
        value
function main
  body:
    if
      if_cond
        less
          counter
          10
      then
        counter
          square
            value
              counter
    while
      while_cond
        false
      while_body
        wait off
    "done"
)";

}  // namespace

TEST(TextFormat, ExampleLaysOutEveryField) {
  const ImageData d = assemble(kExample);
  ASSERT_EQ(d.text_blocks.size(), 3u);
  EXPECT_EQ(d.text_blocks[2].language_id, 5u);
  EXPECT_EQ(d.text_blocks[2].code_page, 1250u);

  // GLOBAL: counter, greeting, names (size with its digit, index, step,
  // element), square, main.
  ASSERT_EQ(d.global.size(), 10u);
  // Gives "?" for an index outside the imports, so a wrong reference fails the comparison instead
  // of reading out of bounds.
  auto imp = [&](int32_t k) { return k >= 0 && size_t(k) < d.imports.size() ? d.imports[k] : "?"; };
  const Item& counter = d.global[0];
  EXPECT_EQ(counter.code, kCodeNumber);
  // Items lie in one flat list, each parent before its children. Two flags make it a tree: one
  // says that children follow, the other that a sibling comes after them. `counter` has no
  // children but has declarations after it.
  EXPECT_EQ(counter.flags, kItemHasNext);
  EXPECT_EQ(counter.ref_buffer, kImport);
  EXPECT_EQ(imp(counter.ref_index), "real");
  EXPECT_EQ(counter.data_buffer, kReal);
  EXPECT_EQ(d.reals.at(counter.data_index), 5.0);
  EXPECT_EQ(counter.icon, -1);
  EXPECT_EQ(text_of(d, counter.name), "counter");
  // A text index means the same entry in each language block, so a name is found under one number
  // whatever the language.
  EXPECT_EQ(text_of(d, counter.name, 2), "counter");

  const Item& greeting = d.global[1];
  EXPECT_EQ(greeting.data_buffer, kText);
  EXPECT_EQ(text_of(d, greeting.data_index, 0), "Hi\r\n");
  // The source gives no English text, so the neutral one is filled in for that block. Only the
  // Czech block differs.
  EXPECT_EQ(text_of(d, greeting.data_index, 1), "Hi\r\n");
  EXPECT_EQ(text_of(d, greeting.data_index, 2), "Ahoj \xE8");  // c with caron in 1250

  const Item& list = d.global[2];
  EXPECT_EQ(list.code, kCodeList);
  EXPECT_EQ(list.flags, kItemHasChildren | kItemHasNext);
  EXPECT_EQ(list.data_buffer, -1);
  EXPECT_EQ(d.global[3].code, code("list_size"));
  EXPECT_EQ(d.global[3].flags, kItemHasChildren | kItemHasNext);
  // The list's size is stored as a child item for its digit, whereas index and step below keep
  // their values in the store of real numbers.
  EXPECT_EQ(d.global[4].code, code("num_3"));
  EXPECT_EQ(d.global[4].flags, 0u);
  EXPECT_EQ(d.global[5].code, code("list_index"));
  EXPECT_EQ(d.global[5].data_buffer, kReal);
  EXPECT_EQ(d.reals.at(d.global[5].data_index), -1.0);
  EXPECT_EQ(d.global[6].code, code("list_step"));
  EXPECT_EQ(d.reals.at(d.global[6].data_index), 1.0);
  EXPECT_EQ(d.global[7].code, kCodeText);
  EXPECT_EQ(d.global[7].flags, 0u);  // last child of the list

  const Item& square = d.global[8];
  EXPECT_EQ(square.code, kCodeFunction);
  // A function is a chain of three: the declaration in GLOBAL points to the definition in LOCAL,
  // and the definition points to the body in PROGRAM.
  EXPECT_EQ(square.data_buffer, kLocal);
  const Item& main_decl = d.global[9];
  EXPECT_EQ(main_decl.flags, 0u);
  EXPECT_EQ(text_of(d, main_decl.name), "main");
  EXPECT_EQ(main_decl.data_buffer, kLocal);

  // LOCAL: square's definition first (declared first), then main's.
  EXPECT_EQ(square.data_index, 0);
  const Item& def = d.local[0];
  EXPECT_EQ(def.code, kCodeFunction);
  EXPECT_EQ(def.flags, kItemHasChildren | kItemHasNext);
  EXPECT_EQ(def.data_buffer, kProgram);
  EXPECT_EQ(def.data_index, 0);
  EXPECT_EQ(d.local[1].code, code("iparam"));
  EXPECT_EQ(d.local[2].code, kCodeNumber);
  EXPECT_EQ(text_of(d, d.local[2].name), "value");
  EXPECT_EQ(d.reals.at(d.local[2].data_index), 2.0);
  EXPECT_EQ(d.local[3].code, code("oparam"));
  EXPECT_EQ(d.local[4].code, kCodeNumber);
  EXPECT_EQ(text_of(d, d.local[4].name), "result");
  ASSERT_EQ(d.local.size(), 6u);
  // The definition of `square` takes five places: itself, iparam, value, oparam and result. That
  // puts the definition of `main` at index 5.
  EXPECT_EQ(main_decl.data_index, 5);
  EXPECT_EQ(d.local[5].flags, 0u);
  EXPECT_EQ(d.local[5].data_buffer, kProgram);

  // PROGRAM: square's body: result := value * value.
  const Item& assign = d.program[1];
  EXPECT_EQ(assign.code, kCodeNumber);
  EXPECT_EQ(assign.ref_buffer, kLocal);
  EXPECT_EQ(assign.ref_index, 4);
  EXPECT_EQ(assign.data_buffer, -1);
  EXPECT_EQ(d.program[2].code, code("mul"));
  EXPECT_EQ(d.program[3].ref_buffer, kLocal);
  EXPECT_EQ(d.program[3].ref_index, 2);
  EXPECT_EQ(d.program[3].flags, kItemHasNext);
  EXPECT_EQ(d.program[4].flags, 0u);
  const int32_t main_body = d.local[5].data_index;
  EXPECT_EQ(main_body, 5);
  // main: if (counter < 10) counter := square(value: counter).
  EXPECT_EQ(d.program[6].code, code("if"));
  EXPECT_EQ(d.program[7].code, code("if_cond"));
  EXPECT_EQ(d.program[9].ref_buffer, kGlobal);  // counter
  EXPECT_EQ(d.program[9].ref_index, 0);
  // A number in a body is an item with one child per digit, in reading order: 10 becomes num with
  // num_1 and num_0 below it.
  EXPECT_EQ(d.program[10].code, code("num"));
  EXPECT_EQ(d.program[10].flags, kItemHasChildren);
  EXPECT_EQ(d.program[11].code, code("num_1"));
  EXPECT_EQ(d.program[11].flags, kItemHasNext);
  EXPECT_EQ(d.program[12].code, code("num_0"));
  EXPECT_EQ(d.program[12].flags, 0u);
  EXPECT_EQ(d.program[13].code, code("then"));
  const Item& call = d.program[15];
  EXPECT_EQ(call.code, kCodeFunction);
  EXPECT_EQ(call.ref_buffer, kGlobal);
  EXPECT_EQ(call.ref_index, 8);
  // The argument names the callee's parameter, not anything of main.
  EXPECT_EQ(d.program[16].ref_buffer, kLocal);
  EXPECT_EQ(d.program[16].ref_index, 2);
  EXPECT_EQ(d.program[17].ref_buffer, kGlobal);
  // wait off: switched off, still in its place.
  EXPECT_EQ(d.program[22].code, code("wait"));
  // 0x10 marks the item as switched off. It is the last in its group, so the flag for a following
  // sibling is not set as well.
  EXPECT_EQ(d.program[22].flags, 0x10u);
  EXPECT_EQ(d.program[23].code, code("text_const"));
  // A text constant keeps its text under the item's name index, where a declared text variable
  // uses its data index.
  EXPECT_EQ(text_of(d, d.program[23].name), "done");
  EXPECT_EQ(d.program.size(), 24u);

  // Imports: element names in the order of first use, each once.
  EXPECT_EQ(d.imports.at(0), "real");
  EXPECT_EQ(d.imports.at(1), "text");
  EXPECT_EQ(d.imports.at(2), "list");
  // `function` is used by two declarations, two definitions and a call, yet is listed once.
  EXPECT_EQ(std::count(d.imports.begin(), d.imports.end(), "function"), 1);
  EXPECT_EQ(d.palette_count, 224u);
}

TEST(TextFormat, ExampleRoundTripsInReadableForm) {
  const auto image = assemble_text(kExample, "test.zt", ".");
  expect_round_trip(image);
  const std::string src = disassemble(image);
  // Regular programs come back in the readable form, not the explicit one.
  EXPECT_NE(src.find("function main"), std::string::npos) << src;
  EXPECT_NE(src.find("list names size 3 index -1 step 1"), std::string::npos) << src;
  EXPECT_NE(src.find("cs:\"Ahoj č\""), std::string::npos) << src;
  EXPECT_EQ(src.find("ref="), std::string::npos) << src;
  EXPECT_EQ(src.find("global:"), std::string::npos) << src;
}

// Programs from the edge cases of loading, compiling and running: each must
// assemble to the fields named and survive the round trip.
TEST(TextFormat, EdgeCaseProgramsAssemble) {
  // `check` looks at the image that was read back, before the round trip is tried. `what` labels
  // the case in failure messages.
  struct Case {
    const char* what;
    const char* source;
    std::function<void(const ImageData&)> check;
  };
  const Case cases[] = {
      {"list sizes from digits, a name, a lone minus",
       "list a size 5000000\n  real x\nlist b size -\n  real y\nlist c\n  list_size name=\"12\"\n  real z\n",
       [](const ImageData& d) {
         EXPECT_EQ(d.global[1].code, code("list_size"));
         EXPECT_EQ(d.global[1].flags, kItemHasChildren | kItemHasNext);
         // List a takes ten items: itself, the size, seven digits for 5000000, and x. List b takes
         // four, with the lone minus as one item, and list c takes three, since its size has a
         // name and no digits.
         EXPECT_EQ(d.global.size(), 10u + 4 + 3);
         const Item& named = d.global[d.global.size() - 2];
         EXPECT_EQ(named.code, code("list_size"));
         EXPECT_EQ(text_of(d, named.name), "12");
       }},
      {"elements of a sprite name it, a list's element sprite or a local one",
       "sprite hero\nlist crowd size 2\n  sprite member\nfunction main\n  locals:\n    sprite mine\n"
       "  body:\n    hero.sprite_x\n      2\n    member.sprite_visible\n      true\n"
       "    mine.sprite_phase\n      hero.sprite_direction\n",
       [](const ImageData& d) {
         // The body, sprite_x, the number 2 and its digit, sprite_visible, true, sprite_phase and
         // sprite_direction make eight.
         ASSERT_EQ(d.program.size(), 8u);  // the body, 2 is a number and its digit
         const Item& x = d.program[1];
         EXPECT_EQ(x.code, code("sprite_x"));
         EXPECT_EQ(x.ref_buffer, kGlobal);
         EXPECT_EQ(x.ref_index, 0);
         const Item& visible = d.program[4];
         EXPECT_EQ(visible.code, code("sprite_visible"));
         EXPECT_EQ(visible.ref_buffer, kGlobal);
         EXPECT_EQ(d.global.at(size_t(visible.ref_index)).code, kCodeSprite);
         // The list itself stands at index 1, so the reference must lead past it to the sprite
         // declared as its element.
         EXPECT_GT(visible.ref_index, 1);
         EXPECT_EQ(d.program[6].code, code("sprite_phase"));
         EXPECT_EQ(d.program[6].ref_buffer, kLocal);
         EXPECT_EQ(d.program[7].code, code("sprite_direction"));
         EXPECT_EQ(d.program[7].ref_index, 0);
       }},
      {"switched-off items keep their place",
       "function main\n  body:\n    wait off\n    wait flags=0x92\n    wait flags=0x80\n    break\n",
       [](const ImageData& d) {
         // "off" adds 0x10 to the flags the position calls for, here 0x02 because a sibling
         // follows. Flags written out are taken as they stand: 0x80 keeps no sibling bit although
         // `break` comes next.
         EXPECT_EQ(d.program[1].flags, 0x12u);
         EXPECT_EQ(d.program[2].flags, 0x92u);
         EXPECT_EQ(d.program[3].flags, 0x80u);
         EXPECT_EQ(d.program[4].code, code("break"));
       }},
      {"if without a condition, while without one, nested groups",
       "function main\n  body:\n    if\n      then\n        group\n          group\n            wait\n            wait\n    while\n      while_body\n        break\n",
       [](const ImageData& d) {
         EXPECT_EQ(d.program[1].code, code("if"));
         EXPECT_EQ(d.program[2].code, code("then"));
         EXPECT_EQ(d.program[3].code, code("group"));
         EXPECT_EQ(d.program[4].code, code("group"));
         EXPECT_EQ(d.program[5].flags, kItemHasNext);
         EXPECT_EQ(d.program[6].flags, 0u);
         EXPECT_EQ(d.program[7].code, code("while"));
       }},
      {"case with branches, values and a default",
       "real n\nfunction main\n  body:\n    case\n      case_sel\n        n\n      case_branch\n        case_value\n          1\n        case_value\n          \"x\"\n        wait\n      case_default\n        break\n",
       [](const ImageData& d) {
         EXPECT_EQ(d.program[1].code, code("case"));
         EXPECT_EQ(d.program[3].ref_buffer, kGlobal);
         EXPECT_EQ(d.program[4].code, code("case_branch"));
         // Each case_value takes a place of its own: the first, with its number and digit, fills 5
         // to 7, and the second stands at 8 with its text at 9.
         EXPECT_EQ(d.program[9].code, code("text_const"));
       }},
      {"a value call and the main function's groups",
       "function twice\n  iparam\n    real v\n  oparam\n    real r\n  body:\n    r\n      add\n        v\n        v\n"
       "function main local_at=0 body_at=0\n  iparam\n    command_line\n  oparam\n    return_code\n  body:\n    return_code\n      twice\n        v\n          21\n",
       [](const ImageData& d) {
         // main's definition and body come first although declared second.
         EXPECT_EQ(d.global[1].data_index, 0);
         // The definition of `main` fills LOCAL 0 to 4, namely itself, iparam, command_line,
         // oparam and return_code, so `twice` begins at 5. Its parameter `v` is then at 7, which
         // the argument in the call refers to.
         EXPECT_EQ(d.global[0].data_index, 5);
         EXPECT_EQ(d.local[1].code, code("iparam"));
         EXPECT_EQ(d.local[2].code, code("command_line"));
         EXPECT_EQ(d.local[0].data_index, 0);
         EXPECT_EQ(d.program[1].code, code("return_code"));
         EXPECT_EQ(d.program[2].ref_buffer, kGlobal);
         EXPECT_EQ(d.program[2].ref_index, 0);
         EXPECT_EQ(d.program[3].ref_buffer, kLocal);
         EXPECT_EQ(d.program[3].ref_index, 7);
       }},
      {"a local of the function shadows a global of the same name",
       "real x = 1\nfunction main\n  iparam\n    real x = 2\n  body:\n    x\n      @x\n",
       [](const ImageData& d) {
         // Both the plain name and the one written with @ must find the local x. The @ form looks
         // up names only, never elements, as the messages for bad sources show.
         EXPECT_EQ(d.program[1].ref_buffer, kLocal);
         EXPECT_EQ(d.program[2].ref_buffer, kLocal);
       }},
      {"two uses of one text constant, texts in several languages",
       "languages: neutral=0:1252 en=9:1252 de=7:1252\nfunction main\n  body:\n    text_add\n      \"Hallo\" en:\"Hello\"\n      \"Hallo\" en:\"Hello\"\n",
       [](const ImageData& d) {
         EXPECT_EQ(text_of(d, d.program[2].name, 0), "Hallo");
         EXPECT_EQ(text_of(d, d.program[2].name, 1), "Hello");
         EXPECT_EQ(text_of(d, d.program[2].name, 2), "Hallo");
         // Equal constants are not merged: each use gets an entry of its own. German has no text
         // in the source and falls back to the neutral "Hallo".
         EXPECT_NE(d.program[2].name, d.program[3].name);
       }},
      {"a recursive call through the global declaration, repeat -3, a list stepping back",
       "list t size 4 index 0 step -1\n  text e\nfunction down\n  iparam\n    real n\n  body:\n"
       "    repeat\n      repeat_num\n        -3\n      while_body\n        while\n          while_body\n            return\n"
       "    down\n      n\n        dec\n          n\n",
       [](const ImageData& d) {
         // GLOBAL holds the list, its size and digit, the index and the step at 0 to 4, then the
         // element at 5, so the function's own declaration is at 6.
         EXPECT_EQ(d.reals.at(d.global[4].data_index), -1.0);  // the step
         EXPECT_EQ(d.program[3].code, code("num"));
         // The minus sign is a child item ahead of the digits, so -3 is num with num_minus and
         // num_3.
         EXPECT_EQ(d.program[4].code, code("num_minus"));
         EXPECT_EQ(d.program[5].code, code("num_3"));
         EXPECT_EQ(d.program[9].code, code("return"));
         const Item& call = d.program[10];
         EXPECT_EQ(call.code, kCodeFunction);
         EXPECT_EQ(call.ref_buffer, kGlobal);
         EXPECT_EQ(call.ref_index, 6);  // down's own declaration
         EXPECT_EQ(d.program[11].ref_buffer, kLocal);  // the parameter n
         EXPECT_EQ(d.program[13].ref_buffer, kLocal);
       }},
      {"numeric escapes and explicit fields",
       "#1234 icon=3 name=#-1 ref=0:77 data=6:9\nfunction main\n",
       [](const ImageData& d) {
         // #1234 gives the element by its code instead of a name. In ref=0:77 and data=6:9 the
         // buffer comes before the colon and the index after it.
         EXPECT_EQ(d.global[0].code, 1234);
         EXPECT_EQ(d.global[0].icon, 3);
         EXPECT_EQ(d.global[0].ref_index, 77);
         EXPECT_EQ(d.global[0].data_index, 9);
       }},
      {"data records from files and hex, explicit store entries",
       "picture pic = file \"icon.rec\"\nmusic tune = x\"03000000 4d5468\"\nreals:\n  7 0x7ff8000000000001\n",
       [](const ImageData& d) {
         ASSERT_EQ(d.pictures.size(), 1u);
         EXPECT_EQ(d.pictures[0].size(), 4u + 6);
         EXPECT_EQ(d.music.at(0).size(), 7u);
         // Only entry 7 is given, so entries 0 to 6 are filled with 0.0 and the store has eight.
         // The value is written as its bits, which lets this exact NaN survive the round trip.
         ASSERT_EQ(d.reals.size(), 8u);
         EXPECT_TRUE(std::isnan(d.reals[7]));
         EXPECT_EQ(d.reals[0], 0.0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> image;
    try {
      image = assemble_text(c.source, "test.zt", ZK_TEST_DATA);
    } catch (const SourceError& e) {
      ADD_FAILURE() << e.what();
      // A case that does not assemble is reported and skipped, so the remaining cases still run.
      continue;
    }
    const ImageData d = read_image(image);
    c.check(d);
    expect_round_trip(image);
  }
}

TEST(TextFormat, BadSourcesGiveALocatedMessage) {
  // Line and column count from 1, and `message` is only a part of the full text. The place is that
  // of the offending character: in "real x = 1.2.3" it is column 10, where the number starts.
  struct Case {
    const char* source;
    int line, column;
    const char* message;
  };
  const Case cases[] = {
      {"function main\n  body:\n    no_such_thing\n", 3, 5, "unknown element or undefined name"},
      {"function main\n  body:\n    @missing\n", 3, 5, "undefined name"},
      // The value under an argument is the caller's: the callee's own
      // locals are not names there.
      {"function main\n  body:\n    f\n      a\n        b\n"
       "function f\n  iparam\n    real a\n  real b\n  body:\n    wait\n",
       5, 9, "undefined name 'b'"},
      {"function main\n  body:\n    f\n      a\n        add\n          1\n          @b\n"
       "function f\n  iparam\n    real a\n  real b\n  body:\n    wait\n",
       7, 11, "undefined name 'b'"},
      {"real r\nfunction main\n  body:\n    r.sprite_x\n", 4, 5, "undefined name"},
      {"real x = 1.2.3\n", 1, 10, "bad number"},
      {"text t = \"abc\n", 1, 10, "unterminated string"},
      {"text t = \"a\\q\"\n", 1, 12, "unknown escape"},
      {"picture p = file \"no-such-file.rec\"\n", 1, 18, "cannot read data file"},
      {"music m = x\"05000000 00\"\n", 1, 11, "not a valid record"},
      {"body:\n", 1, 1, "stands only under a function"},
      {"group\n  locals:\n", 2, 3, "stands only under a function"},
      {"group\n    wait\n  wait\n", 3, 3, "indentation does not match"},
      {"  real x\n", 1, 3, "must not be indented"},
      {"real x\n\tbreak\n", 2, 1, "tab in indentation"},
      {"real x bogus=1\n", 1, 8, "unexpected"},
      {"languages: en=9\n", 1, 12, "LABEL=ID:CODEPAGE"},
      {"text t = \"a\" xx:\"b\"\n", 1, 14, "no language labelled xx"},
      {"languages: cs=5:1250\ntext t = \"\xe3\x82\xa2\"\n", 2, 11, "cannot show"},
      {"whatever:\n", 1, 1, "unknown section"},
      {"imports:\n  \"real\"\nbool b\n", 3, 1, "not in the imports"},
      {"group = 5\n", 1, 7, "unexpected"},
      {"real x = \n", 1, 8, "a value is expected"},
      {"real x = # a comment\n", 1, 8, "a value is expected"},
      {"real x = #z\n", 1, 10, "bad number"},
      // Not UTF-8 anywhere, comments included: a Latin-1 byte, an overlong
      // slash, a surrogate, a sequence cut off by the line's end.
      {"# caf\xe9\n", 1, 6, "not valid UTF-8 (byte 0xE9)"},
      {"real x\n# \xc0\xaf\n", 2, 3, "not valid UTF-8 (byte 0xC0)"},
      {"text t = \"\xed\xa0\x80\"\n", 1, 11, "not valid UTF-8 (byte 0xED)"},
      {"text t = \"ab\" # \xe2\x82\n", 1, 17, "not valid UTF-8 (byte 0xE2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    try {
      assemble_text(c.source, "bad.zt", ZK_TEST_DATA);
      // Reached only if no error was thrown, in which case the source was wrongly accepted.
      ADD_FAILURE() << "assembled";
    } catch (const SourceError& e) {
      EXPECT_EQ(e.file(), "bad.zt");
      EXPECT_EQ(e.line(), c.line) << e.what();
      EXPECT_EQ(e.column(), c.column) << e.what();
      EXPECT_NE(e.message().find(c.message), std::string::npos) << e.what();
      // Searching backwards from position 0 can match only at the start, so this asks whether the
      // text begins with the file name and the line.
      EXPECT_EQ(std::string(e.what()).rfind("bad.zt:" + std::to_string(c.line) + ":", 0), 0u);
    }
  }
}

namespace {

// A random but valid image built from its fields directly, not through the
// assembler: item trees with any flags, references, data and names; texts
// with any bytes; numbers with any bit patterns; well-formed records.
ImageData random_image(std::mt19937& rng) {
  // Gives 0 to n - 1, so `n` must not be 0. The draws come from one generator in sequence: adding
  // or reordering one changes each image that follows for the same seed.
  auto pick = [&](uint32_t n) { return uint32_t(rng() % n); };
  ImageData d = pick(3) ? ImageData::with_editor_defaults() : ImageData{};
  d.scrambled = pick(4) == 0;
  if (pick(5) == 0) d.editor_data = rng();
  if (pick(5) == 0) d.extras[pick(16)][pick(4)] = rng();
  const auto elements = zk::all_elements();
  const uint32_t blocks = pick(4);
  // Texts live inside language blocks, so without blocks there can be none. The blocks all get the
  // same number of texts, because one text index serves each of them.
  const uint32_t texts = blocks ? pick(12) : 0;
  // 9 appears twice, and blocks may draw the same language anyway, so images with repeated
  // languages are tested too.
  const uint32_t ids[] = {0, 5, 9, 9, 27, 200};
  const uint32_t cps[] = {1250, 1251, 1252, 1257};
  for (uint32_t b = 0; b < blocks; ++b) {
    TextBlock block{ids[pick(6)], cps[pick(4)], {}};
    for (uint32_t t = 0; t < texts; ++t) {
      std::string s;
      const uint32_t len = pick(3) ? pick(8) : 0;
      for (uint32_t i = 0; i < len; ++i) {
        // Half the characters can be any byte, including zero and bytes that are not valid UTF-8,
        // which the text form has to escape.
        s += pick(2) ? char('a' + pick(26)) : char(rng());
      }
      // About half the texts of later blocks repeat those of the first, so both cases occur: a
      // language equal to the neutral text and one that differs.
      if (b > 0 && pick(2)) s = d.text_blocks[0].texts[t];
      block.texts.push_back(s);
    }
    d.text_blocks.push_back(std::move(block));
  }
  for (uint32_t i = pick(6); i > 0; --i) {
    const uint64_t bits = (uint64_t(rng()) << 32) | rng();
    double v;
    std::memcpy(&v, &bits, 8);
    // Negative zero equals zero in a comparison but has other bits, and `v` may be a NaN. Such
    // values come through only if the text form keeps the bits and not just the number.
    const double nice[] = {0.0, -0.0, 1.5, -3, 1e300, v, HUGE_VAL};
    d.reals.push_back(nice[pick(7)]);
  }
  // About a third of the entries may be any byte and not just 0 or 1, to show that odd truth
  // values are not tidied up.
  for (uint32_t i = pick(5); i > 0; --i) d.bools.push_back(uint8_t(pick(3) == 0 ? rng() : pick(2)));
  auto bytes = [&](uint32_t n) {
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = uint8_t(rng());
    return v;
  };
  // Appends the number's four bytes at the end, so records are built simply by calls in the order
  // of their fields.
  auto u32 = [](std::vector<uint8_t>& v, uint32_t x) {
    const size_t at = v.size();
    v.resize(at + 4);
    std::memcpy(v.data() + at, &x, 4);
  };
  for (uint32_t i = pick(3); i > 0; --i) {
    const uint32_t n = pick(70);
    std::vector<uint8_t> r;
    u32(r, n);
    auto b = bytes(n);
    r.insert(r.end(), b.begin(), b.end());
    d.pictures.push_back(r);
    // Pictures and music share one layout here, a length followed by that many bytes, so the same
    // record serves for both.
    if (pick(2)) d.music.push_back(r);
  }
  for (uint32_t i = pick(2); i > 0; --i) {
    std::vector<uint8_t> r;
    const uint32_t w = pick(3), h = pick(3);
    u32(r, w);
    u32(r, h);
    // A map has eight bytes for each cell after its width and height. Both may be 0, which makes a
    // valid map without cells.
    auto b = bytes(w * h * 8);
    r.insert(r.end(), b.begin(), b.end());
    d.maps.push_back(r);
    std::vector<uint8_t> bg;
    u32(bg, w);
    u32(bg, h);
    u32(bg, 3);
    auto c = bytes(3);
    bg.insert(bg.end(), c.begin(), c.end());
    d.backgrounds.push_back(bg);
    std::vector<uint8_t> s(sizeof(SpriteRecordHeader));
    SpriteRecordHeader sh{w, h, 1, 32, 32, 1, 2, 0.5};
    std::memcpy(s.data(), &sh, sizeof sh);
    // The header is followed by w * h entries, each a length of 2 and two bytes. If either number
    // is 0, the record ends after the header.
    for (uint32_t p = 0; p < w * h; ++p) {
      u32(s, 2);
      s.push_back(1);
      s.push_back(2);
    }
    d.sprites.push_back(s);
    std::vector<uint8_t> snd(sizeof(SoundRecordHeader));
    SoundRecordHeader sd{2, 11025, 1, 1, 8};
    std::memcpy(snd.data(), &sd, sizeof sd);
    snd.push_back(0);
    snd.push_back(255);
    d.sounds.push_back(snd);
  }
  if (pick(4) == 0) {
    d.class_bytes = bytes(pick(9));
    d.class_count = pick(3);
  }
  if (pick(4) == 0) d.trailing = bytes(pick(20));
  if (pick(6) == 0) {
    // Eight bytes for two entries: the count has to match the bytes at four per entry.
    d.palette_bytes = bytes(8);
    d.palette_count = 2;
  }

  // Items: random trees, mostly built as the editor would, sometimes with odd fields.
  auto tree = [&](std::vector<Item>& out, int n) {
    for (int k = 0; k < n; ++k) {
      Item it{};
      const auto& e = elements[pick(uint32_t(elements.size()))];
      // One item in ten or so gets a random code below 3000, which may belong to no element. Such
      // items can only be written by number.
      it.code = pick(10) ? e.code : int32_t(rng() % 3000);
      it.flags = pick(8) ? pick(4) : rng();
      if (pick(6) == 0) it.flags |= 0x10;
      it.ref_buffer = pick(4) ? 0 : int32_t(pick(4));
      // An index of -1 in buffer 0 marks the item for the pass below, which puts in the place of
      // the element's name among the imports.
      it.ref_index = it.ref_buffer == 0 && pick(3) ? -1 : int32_t(pick(20));
      it.data_buffer = pick(2) ? -1 : int32_t(pick(16));
      it.data_index = it.data_buffer < 0 ? -1 : int32_t(pick(6));
      it.icon = pick(6) ? -1 : int32_t(pick(5));
      // Gives -1 up to `texts`, so an item may have no name, a real one, or an index one past the
      // last text.
      it.name = texts && pick(2) ? int32_t(pick(texts + 2)) - 1 : -1;
      out.push_back(it);
    }
    // The last item must promise neither children nor a sibling, since nothing comes after it.
    // With either flag left on, the tree would run off the end of the list.
    if (!out.empty()) out.back().flags &= ~3u;
  };
  tree(d.global, int(pick(12)));
  tree(d.local, int(pick(12)));
  tree(d.program, int(pick(16)));
  // Imports: the element names the items use, as the editor lists them.
  for (auto* buf : {&d.global, &d.local, &d.program}) {
    for (Item& it : *buf) {
      const zk::ElementInfo* e = zk::element_by_code(it.code);
      if (it.ref_buffer == 0 && it.ref_index == -1 && e) {
        auto f = std::find(d.imports.begin(), d.imports.end(), e->name);
        // The index is worked out before the name is appended: for a new name `f` is the end,
        // which is the place the name will get. Appending first would leave `f` invalid.
        it.ref_index = int32_t(f - d.imports.begin());
        if (f == d.imports.end()) d.imports.push_back(e->name);
      }
    }
  }
  // Sometimes adds an import that no item was given by name: up to four copies of one random byte,
  // or an empty text.
  if (pick(5) == 0) d.imports.push_back(std::string(pick(5), char(rng())));
  return d;
}

}  // namespace

TEST(TextFormat, IndependentlyBuiltImagesRoundTrip) {
  std::mt19937 rng(12345);
  for (int i = 0; i < 400; ++i) {
    SCOPED_TRACE(i);
    // Writing the image from its fields leaves the assembler out, so a mistake it shares with the
    // disassembler cannot hide here.
    const auto image = write_image(random_image(rng));
    expect_round_trip(image);
    // The helper's ASSERT does not end this test, so the loop stops itself after the first failing
    // image rather than repeating much the same report.
    if (HasFailure()) break;
  }
}

// Images of regular programs with one field changed: the change must come
// back, written as an explicit attribute rather than by dropping the whole
// readable form.
TEST(TextFormat, OddFieldsOfRegularProgramsRoundTrip) {
  const ImageData base = assemble(kExample);
  std::mt19937 rng(7);
  for (int i = 0; i < 200; ++i) {
    SCOPED_TRACE(i);
    // Each round starts from a fresh copy, so exactly one field is touched and changes do not add
    // up.
    ImageData d = base;
    std::vector<Item>* bufs[] = {&d.global, &d.local, &d.program};
    auto& buf = *bufs[rng() % 3];
    Item& it = buf[rng() % buf.size()];
    int32_t* fields[] = {&it.ref_buffer, &it.ref_index, &it.data_buffer, &it.data_index,
                         &it.icon, &it.name, &it.code};
    // 0 to 6 choose a field from the table and 7 chooses the flags, where one of the low eight
    // bits is flipped. The other fields get a value from -1 to 10, so references may point to
    // nothing, to the wrong kind of item, or by chance where they did before.
    const int f = int(rng() % 8);
    if (f == 7) {
      it.flags ^= 1u << (rng() % 8);
    } else {
      *fields[f] = int32_t(rng() % 12) - 1;
    }
    expect_round_trip(write_image(d));
    if (HasFailure()) break;
  }
}

TEST(TextFormat, ScrambledAndTrailingBytesSurvive) {
  ImageData d = assemble(kExample);
  // Both are set on the decoded image and written out again, as the example's source asks for
  // neither. The text form has to name the scrambling and carry the extra bytes.
  d.scrambled = true;
  d.trailing = {0, 0, 1, 2};
  const auto image = write_image(d);
  const std::string src = disassemble(image);
  EXPECT_NE(src.find("image: scrambled"), std::string::npos);
  expect_round_trip(image);
}

// The example of the format's documentation must stay a working program.
TEST(TextFormat, DocumentationExampleAssembles) {
  std::ifstream in(std::string(ZK_SOURCE_DIR) + "/docs/text-format.md");
  ASSERT_TRUE(in);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string doc = ss.str();
  // The opening fence with its line break is nine characters long, which is the 9 added below. The
  // search for the closing fence starts after it, so it cannot find the opening one again.
  const size_t start = doc.find("```zirko\n");
  ASSERT_NE(start, std::string::npos);
  const size_t end = doc.find("```", start + 9);
  const std::string src = doc.substr(start + 9, end - start - 9);
  std::vector<uint8_t> image;
  try {
    image = assemble_text(src, "text-format.md", ".");
  } catch (const SourceError& e) {
    FAIL() << e.what();
  }
  const ImageData d = read_image(image);
  // main asked for the first places: LOCAL 0 is its definition.
  const auto main_decl = std::find_if(d.global.begin(), d.global.end(), [&](const Item& it) {
    return it.code == kCodeFunction && text_of(d, it.name) == "main";
  });
  ASSERT_NE(main_decl, d.global.end());
  EXPECT_EQ(main_decl->data_index, 0);
  // The body of `main` is first in PROGRAM too, so the example asks for both places.
  EXPECT_EQ(d.local[0].data_index, 0);
  expect_round_trip(image);
}

// The whole-program tests' sources: each assembles, and its image comes back
// from the disassembler exactly and in the readable form.
TEST(TextFormat, ProgramTestSourcesRoundTrip) {
  int seen = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(ZK_SOURCE_DIR) + "/tests/programs")) {
    if (entry.path().extension() != ".zt") continue;
    SCOPED_TRACE(entry.path().string());
    ++seen;
    std::vector<uint8_t> image;
    try {
      image = assemble_file(entry.path().string());
    } catch (const SourceError& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    expect_round_trip(image);
    // An explicit reference would mean that the disassembler fell back from names for an ordinary
    // program. The leading space restricts the search to an attribute that follows something on
    // its line.
    EXPECT_EQ(disassemble(image).find(" ref="), std::string::npos) << disassemble(image);
  }
  // Without this, an empty folder or one without .zt files would let the test pass with nothing
  // checked.
  EXPECT_GT(seen, 0) << "no program sources found";
}

TEST(TextFormat, WindowsLineEndsAndByteOrderMarkAreAccepted) {
  const std::string unix_src = "real x = 1\nfunction main\n  body:\n    x\n      2\n";
  std::string windows_src = "\xEF\xBB\xBF";
  for (char c : unix_src) {
    // Puts a carriage return before each line feed, after the three bytes of the byte order mark.
    // The images must be equal byte for byte, although the file names given differ.
    if (c == '\n') windows_src += '\r';
    windows_src += c;
  }
  EXPECT_EQ(assemble_text(windows_src, "w.zt", "."), assemble_text(unix_src, "u.zt", "."));
}

TEST(TextFormat, DamagedImagesAreRefusedNotDisassembled) {
  auto image = assemble_text(kExample, "t.zt", ".");
  // Cutting the last three bytes leaves an image that ends too early. It must be refused as a
  // whole, not turned into a source for the part that can still be read.
  image.resize(image.size() - 3);
  EXPECT_THROW(disassemble(image), DamagedImage);
}

TEST(TextFormat, AssembleFileReadsDataBesideTheSource) {
  const auto dir = std::filesystem::temp_directory_path() / "zk_text_format_test";
  std::filesystem::create_directories(dir);
  {
    // The length 6 is passed because the data has zero bytes, at which a plain C string would end.
    // It is a record with a length of 2 and the bytes "MT".
    std::ofstream(dir / "tune.rec", std::ios::binary).write("\2\0\0\0MT", 6);
    std::ofstream(dir / "prog.zt") << "music tune = file \"tune.rec\"\nfunction main\n";
  }
  // Only the path of the source is given, so tune.rec is found because it lies in the same folder.
  // A missing source gives the same kind of error as a bad one.
  const ImageData d = read_image(assemble_file((dir / "prog.zt").string()));
  ASSERT_EQ(d.music.size(), 1u);
  EXPECT_EQ(d.music[0].size(), 6u);
  try {
    assemble_file((dir / "missing.zt").string());
    ADD_FAILURE();
  } catch (const SourceError& e) {
    EXPECT_NE(e.message().find("cannot read"), std::string::npos);
  }
  std::filesystem::remove_all(dir);
}

TEST(TextFormat, MapDeclaredWithoutAValueLoadsAsOneCell) {
  const std::vector<uint8_t> image =
      assemble_text("map m\nfunction main\n  body:\n    wait off\n", "test.zt", ZK_TEST_DATA);
  const ImageData d = read_image(image);
  ASSERT_EQ(d.maps.size(), 1u);
  // A width of 1, a height of 1 and one cell of eight zero bytes. The default has to be written
  // into the image so that the loader finds a complete record.
  EXPECT_EQ(d.maps[0], (std::vector<uint8_t>{1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_NO_THROW(load_image(image));
}

namespace {

// A 24-bit bitmap file, rows bottom first, each cell of 32 x 32 one colour.
std::vector<uint8_t> bitmap_of_cells(const std::vector<std::array<uint8_t, 3>>& cells) {
  // A row takes three bytes for each pixel. The width is a multiple of 32, so the row length is a
  // multiple of 4 and needs none of the padding the bitmap format otherwise asks for.
  const uint32_t w = uint32_t(cells.size()) * 32, h = 32, row = w * 3;
  std::vector<uint8_t> f(54 + row * h, 0);
  // Writes the lowest `n` bytes of `v`, lowest first, for the two-byte and four-byte fields of the
  // header. The pixels begin at 54, after headers of 14 and 40 bytes.
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) f[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  f[0] = 'B';
  f[1] = 'M';
  put(2, uint32_t(f.size()), 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, w, 4);
  put(22, h, 4);
  put(26, 1, 2);
  put(28, 24, 2);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const auto& c = cells[x / 32];
      uint8_t* p = &f[54 + y * row + x * 3];
      // Cells give red, green and blue, while the file wants blue first, so the order is turned
      // round here.
      p[0] = c[2];
      p[1] = c[1];
      p[2] = c[0];
    }
  }
  return f;
}

}  // namespace

TEST(TextFormat, MapFromAPictureFileSharesEqualCells) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zk-mapfile-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // Three cells of which the first and third are equal, 96 x 32 pixels in all. Sharing must
  // therefore make two pictures, not three.
  const auto bmp = bitmap_of_cells({{255, 0, 0}, {255, 255, 255}, {255, 0, 0}});
  std::ofstream(dir / "land.bmp", std::ios::binary)
      .write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
  const std::string src =
      "picture first = file \"land.bmp\"\n"  // not 32 x 32: refused below
      "function main\n  body:\n    wait off\n";
  EXPECT_THROW(assemble_text(src, "test.zt", dir.string()), SourceError);

  const ImageData d = read_image(assemble_text(
      "picture icon\nmap land = file \"land.bmp\"\nfunction main\n  body:\n    wait off\n", "test.zt",
      dir.string()));
  // The folder can go now, because the image carries the pictures itself and nothing below reads
  // the files.
  std::filesystem::remove_all(dir);
  // The declared picture is record 0; the map's two distinct cells follow.
  ASSERT_EQ(d.pictures.size(), 3u);
  ASSERT_EQ(d.maps.size(), 1u);
  const std::vector<uint8_t>& m = d.maps[0];
  // Eight bytes for width and height, then eight for each of the three cells. The first four bytes
  // of a cell are its picture number, read below at 8, 16 and 24.
  ASSERT_EQ(m.size(), 8u + 3 * 8);
  auto u32 = [&](size_t at) { return uint32_t(m[at]) | uint32_t(m[at + 1]) << 8 | uint32_t(m[at + 2]) << 16 | uint32_t(m[at + 3]) << 24; };
  EXPECT_EQ(u32(0), 3u);
  EXPECT_EQ(u32(4), 1u);
  // Red, white, red becomes pictures 1, 2, 1. Number 0 is taken by the declared icon, so the
  // numbering of the map's cells starts after it.
  EXPECT_EQ(u32(8), 1u);
  EXPECT_EQ(u32(16), 2u);
  EXPECT_EQ(u32(24), 1u);
  EXPECT_NE(d.pictures[1], d.pictures[2]);
}

TEST(TextFormat, SpriteFromAPictureFileCutsItsPhases) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zk-spritefile-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // Three 32 x 32 frames: red, white, red; as 3 phases of 1 direction.
  const auto bmp = bitmap_of_cells({{255, 0, 0}, {255, 255, 255}, {255, 0, 0}});
  std::ofstream(dir / "walk.bmp", std::ios::binary)
      .write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
  // 96 pixels across divided by 3 phases gives frames 32 wide, and one direction uses the full
  // height of 32. The header checks below expect just these numbers.
  const std::string prog = "sprite walker = file \"walk.bmp\" phases 3 directions 1\n"
                           "function main\n  body:\n    wait off\n";
  const std::vector<uint8_t> image = assemble_text(prog, "test.zt", dir.string());
  // 96 pixels do not divide into 5 phases.
  EXPECT_THROW(assemble_text("sprite s = file \"walk.bmp\" phases 5\nfunction main\n  body:\n    wait off\n",
                             "test.zt", dir.string()),
               SourceError);
  std::filesystem::remove_all(dir);
  const ImageData d = read_image(image);
  ASSERT_EQ(d.sprites.size(), 1u);
  SpriteRecordHeader h;
  // Copies the header out instead of pointing into the bytes, which need not be aligned for it.
  std::memcpy(&h, d.sprites[0].data(), sizeof h);
  EXPECT_EQ(h.phases, 3u);
  EXPECT_EQ(h.directions, 1u);
  EXPECT_EQ(h.width, 32);
  EXPECT_EQ(h.height, 32);
  // The loader has to accept the record as well, which covers the frame data behind the header
  // that the checks above do not look at.
  EXPECT_NO_THROW(load_image(image));
}
