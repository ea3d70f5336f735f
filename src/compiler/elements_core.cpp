// Elements of the language core and of the value and system families:
// control flow, constants, variables, lists and functions; numbers, texts
// and logic; files, console, settings and time, library calls and memory,
// standard dialogs, the DDE list; the main window and full-screen modes.
//
// Every row is data: the code, its name, where it may stand, and the slots
// it reads in the order its routine evaluates them.
#include "compiler/element_table.h"

namespace zk {

namespace {

constexpr KindMask kCmd = kind_bit(Kind::Command);
constexpr KindMask kNum = kind_bit(Kind::Number);
constexpr KindMask kFlg = kind_bit(Kind::Flag);
constexpr KindMask kTxt = kind_bit(Kind::Text);
constexpr KindMask kPic = kind_bit(Kind::Picture);
constexpr KindMask kBkg = kind_bit(Kind::Background);
constexpr KindMask kSnd = kind_bit(Kind::Sound);
constexpr KindMask kMus = kind_bit(Kind::Music);
constexpr KindMask kMap = kind_bit(Kind::Map);
constexpr KindMask kSpr = kind_bit(Kind::Sprite);

// One form: valid in V, value operand of kind K (None: no operand).
template <KindMask V, Kind K = Kind::None, bool Optional = false>
inline constexpr ElementForm kOne[1] = {{V, K, Optional, false, {}}};

// An operator over any number of operands of kind K.
template <KindMask V, Kind K>
inline constexpr ElementForm kNary[1] = {{V, K, false, true, {}}};

// A setting: as a command it stores its value operand of kind K, as a value
// of kind K it reads the setting back without operands.
template <Kind K>
inline constexpr ElementForm kSetGet[2] = {{kCmd, K, false, false, {}},
                                           {kind_bit(K), Kind::None, false, false, {}}};

// A form with named parameter slots only.
#define ZK_PARAMS_FORM(name, valid, ...)                      \
  constexpr ParamSlot name##_params[] = {__VA_ARGS__};        \
  constexpr ElementForm name[1] = {{valid, Kind::None, false, false, name##_params}}

constexpr ParamSlot num_slot(int32_t code, double def) { return {code, Kind::Number, def, 0, nullptr, false}; }
constexpr ParamSlot flag_slot(int32_t code, bool def) { return {code, Kind::Flag, 0, uint8_t(def ? 1 : 0), nullptr, false}; }
constexpr ParamSlot text_slot(int32_t code) { return {code, Kind::Text, 0, 0, nullptr, false}; }
constexpr ParamSlot block_slot(int32_t code) { return {code, Kind::Command, 0, 0, nullptr, false}; }
constexpr ParamSlot repeated(ParamSlot s) { s.repeatable = true; return s; }

// ---- Control flow, constants, variables, lists and functions ----

ZK_PARAMS_FORM(kIf, kCmd, flag_slot(3, true), block_slot(4), block_slot(5));
ZK_PARAMS_FORM(kWhile, kCmd, flag_slot(7, false), block_slot(8));
ZK_PARAMS_FORM(kRepeat, kCmd, num_slot(248, 0), block_slot(8));
// The value slots (14) stand inside the branches (13), not directly under
// the case; they are listed here so that the whole layout is in one place.
ZK_PARAMS_FORM(kCase, kCmd, ParamSlot{12, Kind::Any, 0, 0, nullptr, false},
               repeated(block_slot(13)), repeated(ParamSlot{14, Kind::Any, 0, 0, nullptr, false}),
               block_slot(15));
// A list declaration is no value of any kind: its size, index and step
// items are read by the loader, never compiled under the list.
ZK_PARAMS_FORM(kListDecl, 0, num_slot(255, 1), num_slot(256, 0), num_slot(257, 0));

constexpr KindMask kEveryKind = kCmd | kValueKinds;

constexpr ElementInfo kCore[] = {
    {0, "picture_var", kRoleElement, kOne<kPic>, "reads a picture variable (an older code of 44)"},
    {1, "group", kRoleElement, {}, "transparent grouping: its children stand in its place in the enclosing block"},
    {2, "if", kRoleElement, kIf, "runs the then block when the condition holds, else the else block"},
    {3, "if_cond", kRoleSlot, {}, "condition of if"},
    {4, "then", kRoleSlot, {}, "commands of if run when the condition holds"},
    {5, "else", kRoleSlot, {}, "commands of if run when the condition fails"},
    {6, "while", kRoleElement, kWhile, "repeats its body while the condition holds, tested before each round"},
    {7, "while_cond", kRoleSlot, {}, "condition of while"},
    {8, "while_body", kRoleSlot, {}, "body of while and repeat"},
    {9, "break", kRoleElement, kOne<kCmd>, "leaves the innermost loop"},
    {10, "num_minus", kRoleDigit, {}, "minus sign digit of a number constant"},
    {11, "case", kRoleElement, kCase, "multi-way branch on a selector compared with the branches' values"},
    {12, "case_sel", kRoleSlot, {}, "selector of case; its kind decides the kind of the comparison"},
    {13, "case_branch", kRoleSlot, {}, "one branch of case: value slots and the branch's commands"},
    {14, "case_value", kRoleSlot, {}, "a value of a case branch, compared with the selector"},
    {15, "case_default", kRoleSlot, {}, "commands of case run when no value matched"},
    {16, "num", kRoleElement, kOne<kNum>, "number constant written by its digit children or its name"},
    {17, "num_0", kRoleDigit, kOne<kNum>, "digit 0; alone, the constant 0"},
    {18, "num_1", kRoleDigit, kOne<kNum>, "digit 1; alone, the constant 1"},
    {19, "num_2", kRoleDigit, kOne<kNum>, "digit 2; alone, the constant 2"},
    {20, "num_3", kRoleDigit, kOne<kNum>, "digit 3; alone, the constant 3"},
    {21, "num_4", kRoleDigit, kOne<kNum>, "digit 4; alone, the constant 4"},
    {22, "num_5", kRoleDigit, kOne<kNum>, "digit 5; alone, the constant 5"},
    {23, "num_6", kRoleDigit, kOne<kNum>, "digit 6; alone, the constant 6"},
    {24, "num_7", kRoleDigit, kOne<kNum>, "digit 7; alone, the constant 7"},
    {25, "num_8", kRoleDigit, kOne<kNum>, "digit 8; alone, the constant 8"},
    {26, "num_9", kRoleDigit, kOne<kNum>, "digit 9; alone, the constant 9"},
    {27, "num_dot", kRoleDigit, {}, "decimal point digit of a number constant"},
    {28, "num_exp", kRoleDigit, {}, "exponent mark digit of a number constant"},
    {43, "real", kRoleDeclaration, kSetGet<Kind::Number>, "assigns or reads a number variable"},
    {44, "picture", kRoleDeclaration, kSetGet<Kind::Picture>, "assigns or reads a 32x32 picture variable"},
    {45, "sound", kRoleDeclaration, kSetGet<Kind::Sound>, "assigns or reads a sound variable"},
    {46, "music", kRoleDeclaration, kSetGet<Kind::Music>, "assigns or reads a music variable"},
    {47, "function", kRoleDeclaration, kOne<kEveryKind>, "calls a user function; its children pass arguments to the function's locals"},
    {48, "map", kRoleDeclaration, kSetGet<Kind::Map>, "assigns or reads a map variable"},
    {49, "sprite", kRoleDeclaration, kSetGet<Kind::Sprite>, "assigns or reads a sprite variable"},
    {51, "text", kRoleDeclaration, kSetGet<Kind::Text>, "assigns or reads a text variable"},
    {53, "iparam", kRoleLocalDef, {}, "group of a function's input parameters"},
    {54, "oparam", kRoleLocalDef, {}, "group of a function's output values; the first of each kind is the call's result"},
    {56, "list", kRoleDeclaration, kListDecl, "list declaration: size, index, step and element declarations"},
    {63, "bool", kRoleDeclaration, kSetGet<Kind::Flag>, "assigns or reads a flag variable"},
    {64, "text_const", kRoleElement, kOne<kTxt>, "text constant: the item's name text in the current language"},
    {65, "true", kRoleElement, kOne<kFlg>, "constant true"},
    {66, "false", kRoleElement, kOne<kFlg>, "constant false"},
    {73, "return", kRoleElement, kOne<kCmd>, "leaves the current function"},
    {122, "wait", kRoleElement, kOne<kCmd, Kind::Number, true>, "waits the given seconds, or one tick without a value, while the window works"},
    {244, "command_line", kRoleLocalDef, kOne<kTxt>, "the whole command line; in the main function's inputs it marks the command line as input"},
    {245, "return_code", kRoleLocalDef, kSetGet<Kind::Number>, "sets or reads the exit code; in the main function's outputs it marks the return code"},
    {246, "background", kRoleDeclaration, kSetGet<Kind::Background>, "assigns or reads a background picture variable"},
    {247, "repeat", kRoleElement, kRepeat, "repeats its body |n| times, n rounded"},
    {248, "repeat_num", kRoleSlot, {}, "number of rounds of repeat"},
    {255, "list_size", kRoleSlot, kOne<kNum>, "the list's size, a constant"},
    {256, "list_index", kRoleSlot, kSetGet<Kind::Number>, "sets or reads the list's current index, wrapped into 0..size-1"},
    {257, "list_step", kRoleSlot, kSetGet<Kind::Number>, "sets or reads the list's automatic step"},
};

}  // namespace

std::span<const ElementInfo> core_elements() { return kCore; }

}  // namespace zk
