// The element table: every function code of the language with its name,
// the slot kinds that accept it and its parameter slots. The compiler, the
// assembler and the disassembler all read this one table; nothing else
// lists codes.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zk {

// Kinds of slot in which an item can stand (what the parent asks for).
enum class Kind : uint8_t {
  None = 0,
  Command,     // a command in a block; for a parameter slot: a command block
  Number,
  Flag,
  Text,
  Picture,     // 32x32 picture
  Background,  // background picture of any size
  Sound,
  Music,
  Map,
  Sprite,
  Any,         // a slot whose kind the element decides at compile time (case selector and values)
};
inline constexpr int kKindCount = 12;

// Bit mask over Kind, used for "valid as".
using KindMask = uint16_t;
constexpr KindMask kind_bit(Kind k) { return KindMask(1u << static_cast<unsigned>(k)); }
inline constexpr KindMask kValueKinds =
    kind_bit(Kind::Number) | kind_bit(Kind::Flag) | kind_bit(Kind::Text) |
    kind_bit(Kind::Picture) | kind_bit(Kind::Background) | kind_bit(Kind::Sound) |
    kind_bit(Kind::Music) | kind_bit(Kind::Map) | kind_bit(Kind::Sprite);

// One parameter slot of an element: the child item whose code is slot_code.
// The compiler asks for it with parameter code 20000 + slot_code.
struct ParamSlot {
  int32_t slot_code;
  Kind kind;
  // Default when the slot is missing, switched off or fails to compile:
  // numbers use number_default, flags use flag_default (0/1), texts use
  // text_default (nullptr = the empty text), the object kinds use their
  // empty value, command slots a do-nothing block.
  double number_default = 0;
  uint8_t flag_default = 0;
  const char* text_default = nullptr;
  bool repeatable = false;  // the slot may occur several times (case branches, ...)
};

// What kind of thing a code is, besides being an element.
enum ElementRole : uint8_t {
  kRoleElement = 0,      // command or value element
  kRoleSlot = 1 << 0,    // a parameter slot of some element (3 if_cond, 8 while_body, ...)
  kRoleDigit = 1 << 1,   // a digit item of `num` (10, 17..28)
  kRoleDeclaration = 1 << 2,  // may stand as a declaration in GLOBAL/LOCAL (43, 47, 56, ...)
  kRoleLocalDef = 1 << 3,     // may stand in a local definition (53 iparam, 54 oparam, 244, 245)
};

// One way an element can be used: the kinds in which this form is valid and
// the operands it takes there. Most elements have one form; an element whose
// operands differ between its command and value uses has one form per use.
struct ElementForm {
  KindMask valid_as;
  // The element's "value" operand: its first child, of this kind (None when
  // it takes none). For n-ary operators (add, text_add, ...) every child is
  // such an operand and `nary` is set.
  Kind value = Kind::None;
  bool value_optional = false;  // e.g. `wait` without a value waits one tick
  bool nary = false;
  std::span<const ParamSlot> params = {};
};

struct ElementInfo {
  int32_t code;
  const char* name;   // lower-case words joined by underscores; unique
  uint8_t roles;      // ElementRole bits
  std::span<const ElementForm> forms;
  const char* summary;  // one line: what the element does
};

// Lookups. All return nullptr when the code or name is unknown.
const ElementInfo* element_by_code(int32_t code);
const ElementInfo* element_by_name(std::string_view name);
// The form of an element valid in kind k, or nullptr.
const ElementForm* element_form(const ElementInfo& e, Kind k);
// Every element, ordered by code.
std::span<const ElementInfo> all_elements();

// The elements of one sprite (its position, direction, visibility, phase
// and status): an item of such an element refers to a sprite variable the
// way a use of the variable does, and stands for it.
bool element_on_sprite(int32_t code);

// Codes of the language that have no row: three 3D elements whose meaning
// is not known (831, 904, 929). A program that uses one cannot run as its
// author meant, so the compiler refuses it rather than dropping the item.
bool element_without_row(int32_t code);

// Names of the kinds as the text format writes them ("command", "number", ...).
const char* kind_name(Kind k);

}  // namespace zk
