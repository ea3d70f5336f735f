/*
 * Checks the element table from two sides: rules that hold across its rows, tested by walking
 * all_elements(), and chosen rows compared with literal expectations. A code or name goes through
 * element_by_code or element_by_name to a row, and element_form then picks the row's form for the
 * kind of slot it stands in, or null where it may not stand. A form lists its operand kind and its
 * parameter slots, which are themselves rows of the same table. The tests only read the table, so
 * they share no changing state and can run in any order.
 */
#include "compiler/element_table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zk {
namespace {

// Kept apart from kValueKinds; the two are joined where a form's whole mask is checked.
constexpr KindMask kCmdBit = kind_bit(Kind::Command);

TEST(ElementTable, CodesAndNamesAreUnique) {
  auto all = all_elements();
  // Without this, an empty table would pass the loop below with nothing checked.
  ASSERT_FALSE(all.empty());
  std::map<int32_t, std::string> codes;
  std::map<std::string, int32_t> names;
  for (const ElementInfo& e : all) {
    // Must stop here on null: the maps below build a std::string from the name, which is undefined
    // for a null pointer.
    ASSERT_NE(e.name, nullptr) << "code " << e.code;
    // On a duplicate, emplace keeps the earlier entry and returns an iterator to it, so the
    // message can show both rows that clash.
    auto [c, code_new] = codes.emplace(e.code, e.name);
    EXPECT_TRUE(code_new) << "code " << e.code << " is both " << c->second << " and " << e.name;
    auto [n, name_new] = names.emplace(e.name, e.code);
    EXPECT_TRUE(name_new) << "name " << e.name << " is both " << n->second << " and " << e.code;
  }
}

TEST(ElementTable, OrderedByCode) {
  auto all = all_elements();
  // The comparison is strict, so two neighbours with equal codes fail as well as two in the wrong
  // order.
  for (size_t i = 1; i < all.size(); ++i) EXPECT_LT(all[i - 1].code, all[i].code);
}

// The text format writes names as words; a stray capital, space or hyphen
// would make a name that the assembler cannot read back.
TEST(ElementTable, NamesAreLowerCaseWordsAndEveryRowHasASummary) {
  for (const ElementInfo& e : all_elements()) {
    std::string name = e.name;
    EXPECT_FALSE(name.empty()) << e.code;
    // The equality operator, code 29, is the one name exempt from the word rule.
    if (name != "=") {
      // The character tests take an int in the range of unsigned char; a plain char can be
      // negative, hence the casts.
      for (char ch : name)
        EXPECT_TRUE(std::islower(static_cast<unsigned char>(ch)) || std::isdigit(static_cast<unsigned char>(ch)) ||
                    ch == '_')
            << e.code << " " << name;
      // The loop accepts digits and underscores at any position, so a name like "2d" passes it and
      // fails only here. For an empty string, name[0] is the terminating null character, which
      // fails too without reading out of bounds.
      EXPECT_TRUE(std::islower(static_cast<unsigned char>(name[0]))) << e.code << " " << name;
    }
    ASSERT_NE(e.summary, nullptr) << e.code;
    EXPECT_GT(std::string(e.summary).size(), 3u) << e.code;
  }
}

TEST(ElementTable, FormsAreValidOnlyAsCompilableKinds) {
  const KindMask allowed = kCmdBit | kValueKinds;
  for (const ElementInfo& e : all_elements()) {
    // Starts afresh for each element, since only forms of the same element may not overlap. If one
    // form were valid as command and flag and the next as flag, the flag bit would already be in
    // seen and the second check would fail.
    KindMask seen = 0;
    for (const ElementForm& f : e.forms) {
      // Masking with ~allowed leaves just the bits that are neither command nor value kinds, so
      // one stray bit makes the result nonzero.
      EXPECT_EQ(f.valid_as & ~allowed, 0) << e.code << " " << e.name;
      // Two forms for one kind would make element_form's answer depend on order.
      EXPECT_EQ(f.valid_as & seen, 0) << e.code << " " << e.name;
      seen |= f.valid_as;
      // Both flags describe the operand, by letting it repeat or be left out, so they mean nothing
      // on a form without an operand kind.
      if (f.nary || f.value_optional) {
        EXPECT_NE(f.value, Kind::None) << e.code << " " << e.name;
      }
      // Commands are nested through parameter slots instead, as slots 4 and 5 of "if" show.
      EXPECT_NE(f.value, Kind::Command) << e.code << " " << e.name;
    }
  }
}

// Every slot that an element asks for must be a slot row, and every slot row
// must be asked for by some element; an orphan means a typo in one of them.
TEST(ElementTable, SlotCodesAreSlotRowsAndAllAreUsed) {
  // Filled over the whole table before the second loop reads it, because a slot row can come
  // before the element that asks for it.
  std::set<int32_t> referenced;
  for (const ElementInfo& e : all_elements()) {
    for (const ElementForm& f : e.forms) {
      // One set per form: different elements may share a slot, as 6 and 247 share slot 8, but a
      // repeat within one form makes insert report false.
      std::set<int32_t> in_form;
      for (const ParamSlot& p : f.params) {
        referenced.insert(p.slot_code);
        EXPECT_TRUE(in_form.insert(p.slot_code).second)
            << e.name << " asks twice for slot " << p.slot_code;
        const ElementInfo* slot = element_by_code(p.slot_code);
        // Has to stop the test on null, as the next check reads the slot's roles and name.
        ASSERT_NE(slot, nullptr) << e.name << " asks for missing slot " << p.slot_code;
        EXPECT_TRUE(slot->roles & kRoleSlot) << e.name << " asks for " << slot->name;
        EXPECT_NE(p.kind, Kind::None) << e.name << " slot " << p.slot_code;
        EXPECT_LE(p.flag_default, 1) << e.name << " slot " << p.slot_code;
      }
    }
  }
  // The reverse direction, from slot rows back to their users; it is valid only once referenced is
  // complete.
  for (const ElementInfo& e : all_elements())
    if (e.roles & kRoleSlot) {
      EXPECT_TRUE(referenced.count(e.code)) << "slot " << e.name << " is never asked for";
    }
}

TEST(ElementTable, LookupsRoundTrip) {
  for (const ElementInfo& e : all_elements()) {
    // Compares addresses, not contents: a lookup must return the table's own row, not a copy or
    // another row that looks alike.
    EXPECT_EQ(element_by_code(e.code), &e) << e.code;
    EXPECT_EQ(element_by_name(e.name), &e) << e.name;
  }
  // A code without a row gives null, not the nearest row, and the extremes of the argument are no
  // exception.
  EXPECT_EQ(element_by_code(-1), nullptr);
  EXPECT_EQ(element_by_code(20003), nullptr);  // a parameter code, not a code
  EXPECT_EQ(element_by_code(INT32_MAX), nullptr);
  // Names match exactly: "if" is a row, yet a different case or a trailing space finds nothing.
  EXPECT_EQ(element_by_name(""), nullptr);
  EXPECT_EQ(element_by_name("IF"), nullptr);
  EXPECT_EQ(element_by_name("if "), nullptr);
  // Slot rows can be found by name like other elements; 8 is a slot that "while_body" names.
  ASSERT_NE(element_by_name("while_body"), nullptr);
  EXPECT_EQ(element_by_name("while_body")->code, 8);
}

TEST(ElementTable, KindNames) {
  const std::pair<Kind, const char*> cases[] = {
      {Kind::Command, "command"}, {Kind::Number, "number"}, {Kind::Flag, "flag"},
      {Kind::Text, "text"},       {Kind::Picture, "picture"}, {Kind::Background, "background"},
      {Kind::Sound, "sound"},     {Kind::Music, "music"},   {Kind::Map, "map"},
      {Kind::Sprite, "sprite"},   {Kind::Any, "any"},
  };
  // EXPECT_STREQ compares the characters; comparing the pointers would depend on where the
  // literals are stored.
  for (auto [k, name] : cases) EXPECT_STREQ(kind_name(k), name);
}

// A variable code assigns under a command slot and reads under a value slot.
TEST(ElementTable, FormDependsOnTheSlotKind) {
  const ElementInfo* real = element_by_code(43);
  ASSERT_NE(real, nullptr);
  const ElementForm* assign = element_form(*real, Kind::Command);
  const ElementForm* read = element_form(*real, Kind::Number);
  ASSERT_NE(assign, nullptr);
  ASSERT_NE(read, nullptr);
  // The value field is the kind of the operand, not of the result: an assignment takes the number
  // to store, while a read takes nothing.
  EXPECT_EQ(assign->value, Kind::Number);
  EXPECT_EQ(read->value, Kind::None);
  EXPECT_EQ(element_form(*real, Kind::Text), nullptr);
  // Kind::None is what marks the absence of an operand, so asking for a form under it must find
  // none.
  EXPECT_EQ(element_form(*real, Kind::None), nullptr);

  // A slot row stands nowhere on its own.
  const ElementInfo* cond = element_by_code(3);
  ASSERT_NE(cond, nullptr);
  EXPECT_EQ(element_form(*cond, Kind::Command), nullptr);
  EXPECT_EQ(element_form(*cond, Kind::Flag), nullptr);

  // A call is valid in every compiler.
  const ElementInfo* call = element_by_code(47);
  ASSERT_NE(call, nullptr);
  for (Kind k : {Kind::Command, Kind::Number, Kind::Flag, Kind::Text, Kind::Picture, Kind::Background,
                 Kind::Sound, Kind::Music, Kind::Map, Kind::Sprite})
    EXPECT_NE(element_form(*call, k), nullptr) << kind_name(k);
}

// One expected form: code and used_as select it, and the remaining fields say what it must
// contain.
struct OperandCase {
  int32_t code;
  const char* name;
  // The kind of slot the element stands in, which selects the form.
  Kind used_as;
  // The kind of the operand, or None without one. It can differ from used_as: text_format stands
  // as a text but takes a number.
  Kind value;
  // True where the operand may be repeated, as in a sum of several numbers.
  bool nary;
  // True where the operand may be left out, as with wait and rand.
  bool optional;
};

TEST(ElementTable, ValueOperands) {
  // A code appears twice to pin down both of its uses. return_code takes a number as a command and
  // nothing as a number, whereas file_create takes a text either way.
  const OperandCase cases[] = {
      {2, "if", Kind::Command, Kind::None, false, false},
      {9, "break", Kind::Command, Kind::None, false, false},
      {122, "wait", Kind::Command, Kind::Number, false, true},
      {245, "return_code", Kind::Command, Kind::Number, false, false},
      {245, "return_code", Kind::Number, Kind::None, false, false},
      {256, "list_index", Kind::Command, Kind::Number, false, false},
      {29, "=", Kind::Flag, Kind::Number, true, false},
      {35, "and", Kind::Flag, Kind::Flag, true, false},
      {38, "not", Kind::Flag, Kind::Flag, false, false},
      {239, "equ_text", Kind::Flag, Kind::Text, true, false},
      {644, "equ_background", Kind::Flag, Kind::Background, true, false},
      {40, "sub", Kind::Number, Kind::Number, true, false},
      {42, "div", Kind::Number, Kind::Number, true, false},
      {111, "pow", Kind::Number, Kind::Number, true, false},
      {735, "bit_xor", Kind::Number, Kind::Number, true, false},
      {736, "bit_not", Kind::Number, Kind::Number, false, false},
      {104, "rand", Kind::Number, Kind::Number, false, true},
      {98, "pi", Kind::Number, Kind::None, false, false},
      {349, "vk_none", Kind::Number, Kind::None, false, false},
      {285, "text_add", Kind::Text, Kind::Text, true, false},
      {287, "text_format", Kind::Text, Kind::Number, false, false},
      {286, "text_to_number", Kind::Number, Kind::Text, false, false},
      {448, "read_file_name", Kind::Command, Kind::Text, false, false},
      {448, "read_file_name", Kind::Text, Kind::None, false, false},
      {439, "file_create", Kind::Flag, Kind::Text, false, false},
      {439, "file_create", Kind::Command, Kind::Text, false, false},
      {642, "file_list", Kind::Text, Kind::Text, false, true},
      {576, "console", Kind::Command, Kind::None, false, false},
      {583, "run_program_wait", Kind::Number, Kind::Text, false, false},
      {1017, "ini_text", Kind::Command, Kind::Text, false, true},
      {1018, "ini_num", Kind::Number, Kind::Number, false, true},
      {484, "time_now", Kind::Command, Kind::Number, false, false},
      {484, "time_now", Kind::Number, Kind::None, false, false},
      {983, "dll_call", Kind::Command, Kind::Number, false, false},
      {1003, "mem_bool", Kind::Command, Kind::Flag, false, false},
      {638, "full_screen", Kind::Command, Kind::Flag, false, true},
      {638, "full_screen", Kind::Flag, Kind::None, false, false},
      {794, "display_mode", Kind::Command, Kind::Text, false, false},
  };
  for (const OperandCase& c : cases) {
    // The expectations below carry no message of their own, so this trace is what identifies the
    // failing case.
    SCOPED_TRACE(std::string(c.name) + " as " + kind_name(c.used_as));
    const ElementInfo* e = element_by_code(c.code);
    ASSERT_NE(e, nullptr);
    // Ties the number to a readable name, so a row that was renumbered shows up as such and not as
    // a puzzling operand mismatch.
    EXPECT_STREQ(e->name, c.name);
    const ElementForm* f = element_form(*e, c.used_as);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->value, c.value);
    EXPECT_EQ(f->nary, c.nary);
    EXPECT_EQ(f->value_optional, c.optional);
  }
}

TEST(ElementTable, ValueOnlyElementsAreNoCommands) {
  // These have a use as values, such as div (42) and text_add (285), but must be refused where a
  // command is expected.
  for (int32_t code : {16, 42, 64, 65, 285, 442, 487, 524, 715}) {
    const ElementInfo* e = element_by_code(code);
    ASSERT_NE(e, nullptr) << code;
    EXPECT_EQ(element_form(*e, Kind::Command), nullptr) << code;
  }
  // The opposite restriction, for the number kind alone; nothing is said here about other value
  // kinds.
  for (int32_t code : {577, 582, 978, 985}) {
    const ElementInfo* e = element_by_code(code);
    ASSERT_NE(e, nullptr) << code;
    EXPECT_EQ(element_form(*e, Kind::Number), nullptr) << code;
  }
}

// One expected parameter slot. Both defaults are compared whatever the kind, so the one that does
// not apply is written as 0.
struct Slot {
  int32_t code;
  Kind kind;
  double number_default;
  int flag_default;
};

struct SlotCase {
  int32_t code;
  Kind used_as;
  // The order is part of the expectation and need not follow the codes: 517 takes slot 519 before
  // 518.
  std::vector<Slot> slots;  // in evaluation order
};

TEST(ElementTable, ParameterSlotsAndDefaults) {
  const SlotCase cases[] = {
      {2, Kind::Command, {{3, Kind::Flag, 0, 1}, {4, Kind::Command, 0, 0}, {5, Kind::Command, 0, 0}}},
      {6, Kind::Command, {{7, Kind::Flag, 0, 0}, {8, Kind::Command, 0, 0}}},
      {247, Kind::Command, {{248, Kind::Number, 0, 0}, {8, Kind::Command, 0, 0}}},
      {886, Kind::Number, {{888, Kind::Number, 0, 0}, {889, Kind::Number, 0, 0}}},
      {277, Kind::Text, {{278, Kind::Number, 1, 0}, {292, Kind::Text, 0, 0}}},
      {279, Kind::Text, {{280, Kind::Number, 0, 0}, {292, Kind::Text, 0, 0}}},
      {281, Kind::Text, {{282, Kind::Number, 0, 0}, {283, Kind::Number, 1, 0}, {292, Kind::Text, 0, 0}}},
      {381, Kind::Text, {{382, Kind::Number, 0, 0}, {292, Kind::Text, 0, 0}}},
      {936, Kind::Text,
       {{937, Kind::Number, 0, 0}, {938, Kind::Number, 0, 0}, {939, Kind::Number, -1, 0},
        {940, Kind::Number, -1, 0}, {292, Kind::Text, 0, 0}}},
      {291, Kind::Number, {{293, Kind::Text, 0, 0}, {292, Kind::Text, 0, 0}}},
      {487, Kind::Number,
       {{488, Kind::Number, 1601, 0}, {489, Kind::Number, 1, 0}, {490, Kind::Number, 1, 0},
        {491, Kind::Number, 0, 0}, {492, Kind::Number, 0, 0}, {493, Kind::Number, 0, 0},
        {494, Kind::Number, 0, 0}}},
      {979, Kind::Number,
       {{980, Kind::Number, 0, 0}, {981, Kind::Text, 0, 0}, {982, Kind::Number, 0, 0}, {1011, Kind::Flag, 0, 0}}},
      {986, Kind::Number, {{987, Kind::Number, 0, 0}, {988, Kind::Number, 0, 0}}},
      {517, Kind::Number,
       {{519, Kind::Text, 0, 0}, {518, Kind::Text, 0, 0}, {520, Kind::Number, 0, 0},
        {521, Kind::Number, 0, 0}, {522, Kind::Number, 1, 0}}},
      {517, Kind::Command,
       {{519, Kind::Text, 0, 0}, {518, Kind::Text, 0, 0}, {520, Kind::Number, 0, 0},
        {521, Kind::Number, 0, 0}, {522, Kind::Number, 1, 0}}},
      {524, Kind::Text,
       {{519, Kind::Text, 0, 0}, {525, Kind::Text, 0, 0}, {526, Kind::Text, 0, 0}, {527, Kind::Text, 0, 0},
        {528, Kind::Text, 0, 0}}},
      {716, Kind::Text,
       {{519, Kind::Text, 0, 0}, {721, Kind::Text, 0, 0}, {719, Kind::Text, 0, 0}, {720, Kind::Text, 0, 0}}},
  };
  for (const SlotCase& c : cases) {
    const ElementInfo* e = element_by_code(c.code);
    ASSERT_NE(e, nullptr) << c.code;
    // Placed after the null check because it reads the row's name.
    SCOPED_TRACE(std::string(e->name) + " as " + kind_name(c.used_as));
    const ElementForm* f = element_form(*e, c.used_as);
    ASSERT_NE(f, nullptr);
    // These elements receive all their input through slots and have no operand beside them.
    EXPECT_EQ(f->value, Kind::None);
    // Must stop on a mismatch, since the loop indexes params by the expected count and would run
    // past the end of a shorter list.
    ASSERT_EQ(f->params.size(), c.slots.size());
    for (size_t i = 0; i < c.slots.size(); ++i) {
      const ParamSlot& p = f->params[i];
      EXPECT_EQ(p.slot_code, c.slots[i].code) << i;
      EXPECT_EQ(p.kind, c.slots[i].kind) << i;
      // Exact comparison is enough, as the expected defaults are whole numbers that a double holds
      // without rounding.
      EXPECT_EQ(p.number_default, c.slots[i].number_default) << i;
      EXPECT_EQ(p.flag_default, c.slots[i].flag_default) << i;
      // Holds for text slots too: none of the listed ones has a default text.
      EXPECT_EQ(p.text_default, nullptr) << i;
      EXPECT_FALSE(p.repeatable) << i;
    }
  }
}

TEST(ElementTable, CaseLayout) {
  const ElementInfo* e = element_by_name("case");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->code, 11);
  const ElementForm* f = element_form(*e, Kind::Command);
  ASSERT_NE(f, nullptr);
  // Keyed by slot code, so this test checks which slots exist and their properties, but not their
  // order.
  std::map<int32_t, const ParamSlot*> slots;
  for (const ParamSlot& p : f->params) slots[p.slot_code] = &p;
  ASSERT_EQ(slots.size(), 4u);
  // Needed before the lookups below: operator[] on a map inserts a null pointer for an absent key,
  // which would then be dereferenced.
  ASSERT_TRUE(slots.count(12) && slots.count(13) && slots.count(14) && slots.count(15));
  EXPECT_EQ(slots[12]->kind, Kind::Any);
  EXPECT_FALSE(slots[12]->repeatable);
  EXPECT_EQ(slots[13]->kind, Kind::Command);
  // Slots 13 and 14 repeat, so a case can have many branches, while 12 and 15 do not.
  EXPECT_TRUE(slots[13]->repeatable);
  EXPECT_EQ(slots[14]->kind, Kind::Any);
  EXPECT_TRUE(slots[14]->repeatable);
  EXPECT_EQ(slots[15]->kind, Kind::Command);
  EXPECT_FALSE(slots[15]->repeatable);
}

TEST(ElementTable, Roles) {
  // An unknown code yields no roles instead of a null dereference, so the positive checks below
  // fail and print the code.
  auto roles = [](int32_t code) -> uint8_t {
    const ElementInfo* e = element_by_code(code);
    return e ? e->roles : 0;
  };
  // Only the one bit is tested, so a row may hold further roles and have forms as well.
  for (int32_t code : {43, 44, 45, 46, 47, 48, 49, 51, 56, 63, 246})
    EXPECT_TRUE(roles(code) & kRoleDeclaration) << code;
  // Code 245 is return_code, which also has a command and a number form; a role does not rule out
  // such uses.
  for (int32_t code : {53, 54, 244, 245}) EXPECT_TRUE(roles(code) & kRoleLocalDef) << code;
  // The digits 0 to 9 are codes 17 to 26, so 21 below is the digit 4; 10 is the sign, 27 the point
  // and 28 the exponent.
  for (int32_t code : {10, 17, 20, 26, 27, 28}) EXPECT_TRUE(roles(code) & kRoleDigit) << code;
  // Digits 0..9 are also number constants; sign, point and exponent are not.
  EXPECT_NE(element_form(*element_by_code(21), Kind::Number), nullptr);
  EXPECT_EQ(element_form(*element_by_code(27), Kind::Number), nullptr);
  EXPECT_FALSE(roles(2) & (kRoleSlot | kRoleDeclaration | kRoleDigit));
}

// How many distinct codes each kind compiler accepts, over the whole table.
// The number of codes each kind compiler accepts, as the language defines
// it, with two documented adjustments: the three 3D elements whose meaning
// is unsettled (831, 904, 929) are not in the table, and the 100 key-name
// constants (134 .. 233) are accepted as numbers by their code range on top
// of the counted ones. One code counted as a number is not identified
// (likely one of the unsettled empty-text codes 717 / 718).
TEST(ElementTable, CodesAcceptedPerKind) {
  constexpr int kUnsettledCommands = 3;
  // Both ends belong to the range, hence the + 1: 233 - 134 + 1 = 100.
  constexpr int kKeyNameConstants = 233 - 134 + 1;
  constexpr int kUnidentifiedNumbers = 1;
  // Works out to 370 commands and 350 + 100 - 1 = 449 numbers. An element counts once under each
  // kind it has a form for, so 43 adds to both; giving a row a new kind means raising that kind's
  // count here.
  const std::pair<Kind, int> expected[] = {
      {Kind::Command, 373 - kUnsettledCommands},
      {Kind::Number, 350 + kKeyNameConstants - kUnidentifiedNumbers},
      {Kind::Flag, 138}, {Kind::Text, 73}, {Kind::Background, 17}, {Kind::Sound, 14},
      {Kind::Picture, 12}, {Kind::Map, 4}, {Kind::Music, 3}, {Kind::Sprite, 3},
  };
  for (auto [k, count] : expected) {
    int n = 0;
    for (const ElementInfo& e : all_elements())
      if (element_form(e, k) != nullptr) ++n;
    EXPECT_EQ(n, count) << kind_name(k);
  }
  // Goes with kUnsettledCommands: adding one of these rows as a command changes the command total
  // as well as this check.
  for (int32_t code : {831, 904, 929}) EXPECT_EQ(element_by_code(code), nullptr) << code;
  // Confirms that the range behind kKeyNameConstants has no gaps, which the total alone could not
  // show.
  for (int32_t code = 134; code <= 233; ++code) {
    const ElementInfo* e = element_by_code(code);
    ASSERT_NE(e, nullptr) << code;
    EXPECT_NE(element_form(*e, Kind::Number), nullptr) << code;
  }
}

}  // namespace
}  // namespace zk
