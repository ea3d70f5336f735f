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

// The masks used as form validity hold one bit per kind, at the position the enum gives it:
// Command is 1, so this mask is 1 << 1 = 0x0002. A mask says where an element may stand, while a
// bare Kind says what operand it takes, and the templates below take the two side by side. They
// are constexpr because the forms use them as template arguments. Renumbering the enum shifts
// every mask consistently, since none is written as a literal.
constexpr KindMask kCmd = kind_bit(Kind::Command);
// Bit 2, 0x0004. In a row such as text_len, kOne<kNum, Kind::Text>, this first argument is the
// kind of the result and the second the kind of the operand, so the element fits a number slot and
// reads a text. Swapping the two roles does not compile, because a mask is an integer and Kind is
// a scoped enum. Joined with kCmd it gives 0x0006, the validity of dialog_box, which may stand in
// a block or in a number slot.
constexpr KindMask kNum = kind_bit(Kind::Number);
// Bit 3, 0x0008. The comparisons use it as their result while their operands have another kind:
// "=" is kNary<kFlg, Kind::Number>, so it answers a request for a flag and asks its children for
// numbers. Operations that report success go through kBoth, which adds the command bit:
// file_create ends up with 0x000A and is accepted both as a command in a block and as a condition.
constexpr KindMask kFlg = kind_bit(Kind::Flag);
// Bit 4, 0x0010. An element valid only here cannot stand as a command, because element_form tests
// the mask against the one bit of the kind asked for: for Command that is 0x0010 & 0x0002 = 0, no
// form matches and the lookup gives nullptr. That is how text_left or console_in is kept out of a
// block, where its text would have no taker.
constexpr KindMask kTxt = kind_bit(Kind::Text);
// Bit 5, 0x0020, kept apart from the background bit: a 32x32 picture and a background of any size
// are different kinds with different stores, so an element valid here does not fill a background
// slot. Row 0, picture_var, uses this mask alone and therefore can only be read, whereas row 44,
// picture, uses kSetGet<Kind::Picture> and can also be assigned as a command.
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

// Fills the ParamSlot fields by position, so the initialiser must follow the order in which the
// struct declares them; the flag and text defaults stay at 0 and nullptr because a number slot
// does not use them. The default is part of what the element means, not a filler: num_slot(939,
// -1) makes a text_block without a last line run to the end of the text, and the compiler asks for
// that child under the parameter code 20000 + 939 = 20939.
constexpr ParamSlot num_slot(int32_t code, double def) { return {code, Kind::Number, def, 0, nullptr, false}; }
// The default goes into the uint8_t field as exactly 0 or 1, and the number default stays 0
// because a flag slot does not use it. Choose the value by what should happen when the child is
// absent: slot 3 of if has true, so an if without a condition takes its then block, while slot 7
// of while has false, so a loop without a condition does not start.
constexpr ParamSlot flag_slot(int32_t code, bool def) { return {code, Kind::Flag, 0, uint8_t(def ? 1 : 0), nullptr, false}; }
// There is no default argument because the text slots built here all fall back to the same thing:
// nullptr in text_default, which stands for the empty text. A slot that needs another fallback
// text has to fill text_default itself in a ParamSlot written out by hand. The routine behind the
// element cannot tell a slot that was left out from one that holds an empty text.
constexpr ParamSlot text_slot(int32_t code) { return {code, Kind::Text, 0, 0, nullptr, false}; }
// Kind::Command means something different in a slot than in a form: here the child holds a whole
// block of commands, not one command. A block has no default value to store, so the three default
// fields keep their neutral values, and an absent block becomes one that does nothing. An if
// without slot 5 therefore needs no form of its own: when its condition fails, it simply runs an
// empty else.
constexpr ParamSlot block_slot(int32_t code) { return {code, Kind::Command, 0, 0, nullptr, false}; }
// Takes the slot by value, changes that copy and returns it, so it can wrap any of the builders
// above and still be evaluated at compile time. The mark matters for case, which may have many
// branches (13) and many values (14): without it the slot would be declared as occurring once. The
// selector (12) and the default block (15) of the same form are left unmarked, because a case has
// one of each.
constexpr ParamSlot repeated(ParamSlot s) { s.repeatable = true; return s; }

// ---- Control flow, constants, variables, lists and functions ----

ZK_PARAMS_FORM(kIf, kCmd, flag_slot(3, true), block_slot(4), block_slot(5));
// The false default is what keeps a while without a condition harmless: it is tested before the
// first round, fails, and the body is skipped. With true, as in kIf, the same program would loop
// until something inside the body left it. The macro first creates kWhile_params and then points
// the form's span at it; the array has static storage at namespace scope, so the span stays valid
// for the whole run.
ZK_PARAMS_FORM(kWhile, kCmd, flag_slot(7, false), block_slot(8));
// The body is slot 8, the same code that while uses, so one table row describes it for both loops
// and a change to that row affects both. Without slot 248 the count is 0 and the body does not
// run. The count is rounded and its sign ignored, as the row's summary says: -2.6 becomes -3 and
// gives 3 rounds, so a negative count is not a way to skip the loop.
ZK_PARAMS_FORM(kRepeat, kCmd, num_slot(248, 0), block_slot(8));
// The value slots (14) stand inside the branches (13), not directly under
// the case; they are listed here so that the whole layout is in one place.
ZK_PARAMS_FORM(kCase, kCmd, ParamSlot{12, Kind::Any, 0, 0, nullptr, false},
               repeated(block_slot(13)), repeated(ParamSlot{14, Kind::Any, 0, 0, nullptr, false}),
               block_slot(15));
// A list declaration is no value of any kind: its size, index and step
// items are read by the loader, never compiled under the list.
ZK_PARAMS_FORM(kListDecl, 0, num_slot(255, 1), num_slot(256, 0), num_slot(257, 0));

// ---- Numbers, texts and logic ----

ZK_PARAMS_FORM(kVector, kNum, num_slot(888, 0), num_slot(889, 0));
// The cutting functions read their numbers first and the text last.
ZK_PARAMS_FORM(kTextLeft, kTxt, num_slot(278, 1), text_slot(292));
// Slot 280 is a position and not a count, unlike slot 278 of text_left, although the two forms
// look alike. That is also why the defaults differ: a missing count in text_left keeps 1
// character, while a missing start here is position 0 and not a length of 0. The text comes last
// in the list, as in the other cutting functions, and changing this order would no longer match
// the order in which the routine evaluates its slots.
ZK_PARAMS_FORM(kTextRight, kTxt, num_slot(280, 0), text_slot(292));
// Start first, then length, then the text. The two numbers have the same kind, so nothing in the
// types would catch them being exchanged; only the slot codes and their order keep them apart. A
// missing length counts as 1, so a text_mid with just a start gives a single character, not the
// rest of the text; text_right is the element for the rest.
ZK_PARAMS_FORM(kTextMid, kTxt, num_slot(282, 0), num_slot(283, 1), text_slot(292));
// The input text is again slot 292, shared by the six forms that cut or search a text: left,
// right, mid, this one, block and find. A text child therefore has the same code under each of
// these parents, and its single row must stay worded for all of them. Without slot 382 the line
// number is 0. The result is valid only as a text, so the element cannot stand as a command.
ZK_PARAMS_FORM(kTextlineGet, kTxt, num_slot(382, 0), text_slot(292));
ZK_PARAMS_FORM(kTextBlock, kTxt, num_slot(937, 0), num_slot(938, 0), num_slot(939, -1),
               num_slot(940, -1), text_slot(292));
// The sought text is evaluated before the searched one.
ZK_PARAMS_FORM(kTextFind, kNum, text_slot(293), text_slot(292));

// ---- Files, console, settings and time, library calls, dialogs ----

// A command and a value that take the same operand (or none): the command
// runs the operation and drops the result.
template <KindMask V, Kind K, bool Optional = false>
inline constexpr ElementForm kBoth[1] = {{kCmd | V, K, Optional, false, {}}};

// Seven slots from the largest unit to the smallest, codes 488 to 494 in step with their order.
// Month and day default to 1 because a calendar has no month or day 0, and the time fields default
// to 0. Each field falls back by itself: a year of 2000 and an hour of 12 alone stand for 1
// January 2000, 12:00:00.000, and with no fields at all the date is 1 January 1601 at midnight.
ZK_PARAMS_FORM(kTimeMake, kNum, num_slot(488, 1601), num_slot(489, 1), num_slot(490, 1),
               num_slot(491, 0), num_slot(492, 0), num_slot(493, 0), num_slot(494, 0));
// Ties together the library elements: dll_load gives the handle for slot 980, this element turns
// handle and name into a call block, dll_call runs that block, and mem_free releases it. A missing
// handle becomes 0, the value dll_load gives on failure. Slot 1011 lies outside the run 980 to
// 982, so slot codes cannot be taken as consecutive; it defaults to false, which means a callee
// with the C calling convention has to be marked explicitly.
ZK_PARAMS_FORM(kDllFunction, kNum, num_slot(980, 0), text_slot(981), num_slot(982, 0),
               flag_slot(1011, false));
// Both defaults select a special operation. Without an address (0) the element allocates, so a
// size of 100 alone gives a new block of that size; without a size (0) it frees the block at the
// given address, and that address must not be used afterwards. The form is valid as a number only,
// so the element cannot stand as a bare command: the block may have moved, and the result is the
// address to go on with.
ZK_PARAMS_FORM(kMemResize, kNum, num_slot(987, 0), num_slot(988, 0));
// One form with two validity bits is enough because the operands are the same in both uses;
// element_form returns this same form for Command and for Number. The caption (519) is listed
// before the message (518), against the order of their codes, so the list must not be sorted. Icon
// and button set default to 0 but the default button to 1. Slot 519 also serves the text and file
// dialogs.
ZK_PARAMS_FORM(kDialogBox, kCmd | kNum, text_slot(519), text_slot(518), num_slot(520, 0),
               num_slot(521, 0), num_slot(522, 1));
// Every slot is a text and falls back to the empty text, so a program can give just the prompt
// lines it needs. The three prompts (525 to 527) are separate slots, not one repeatable slot, so
// their number is fixed by this form. The result is empty when the user cancels, which is also
// what an empty answer gives: a program that must tell the two apart cannot do so from the result
// alone.
ZK_PARAMS_FORM(kDialogText, kTxt, text_slot(519), text_slot(525), text_slot(526), text_slot(527),
               text_slot(528));
// Shared by file_open_dialog (715) and file_save_dialog (716), so a slot added or moved here
// changes both. The descriptions (721) come before the patterns (719), against the order of their
// codes. Both texts hold one line per filter, so a program has to keep them in step line by line:
// two descriptions call for two pattern lines. The form is valid as a text only, since the chosen
// path is the whole point of the element.
ZK_PARAMS_FORM(kFileDialog, kTxt, text_slot(519), text_slot(721), text_slot(719), text_slot(720));

// ---- Main window and full-screen modes ----

// full_screen: a command toggles without a value and sets with one; the flag
// reads the state.
constexpr ElementForm kFullScreen[2] = {{kCmd, Kind::Flag, true, false, {}},
                                        {kFlg, Kind::None, false, false, {}}};

// Covers the bits 1 to 10, 0x07FE: Command and the nine value kinds. None and Any stay out, as
// neither is a kind an element can deliver. The function row (47) uses it, because a call can
// stand as a command or supply a value of whichever kind the function puts out. A kind added to
// the enum reaches this mask only once it is also added to kValueKinds.
constexpr KindMask kEveryKind = kCmd | kValueKinds;

// Rows are grouped by family and not by code (29 follows 257), so this array cannot be searched by
// bisection. Each code and name must occur once. Empty forms make element_form return nullptr for
// every kind, so such a row only names a slot, a digit or a grouping. For real (43), Command finds
// the first form, which takes a number; Number finds the second, without operand; Text finds none.
// Digits 17 to 26 have a form because each may stand alone as a constant, while the sign, point
// and exponent mark may not.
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

    // Number operators and functions.
    {29, "=", kRoleElement, kNary<kFlg, Kind::Number>, "every operand equals the first; one operand: equals 0"},
    {30, "not_equal", kRoleElement, kNary<kFlg, Kind::Number>, "every operand differs from the one before; one operand: differs from 0"},
    {31, "greater_equal", kRoleElement, kNary<kFlg, Kind::Number>, "a >= b >= c ...; one operand: >= 0"},
    {32, "less_equal", kRoleElement, kNary<kFlg, Kind::Number>, "a <= b <= c ...; one operand: <= 0"},
    {33, "greater", kRoleElement, kNary<kFlg, Kind::Number>, "a > b > c ...; one operand: > 0"},
    {34, "less", kRoleElement, kNary<kFlg, Kind::Number>, "a < b < c ...; one operand: < 0"},
    {35, "and", kRoleElement, kNary<kFlg, Kind::Flag>, "all operands true, evaluated until the first false one"},
    {36, "or", kRoleElement, kNary<kFlg, Kind::Flag>, "at least one operand true, evaluated until the first true one"},
    {37, "xor", kRoleElement, kNary<kFlg, Kind::Flag>, "an odd number of the operands is true; all are evaluated"},
    {38, "not", kRoleElement, kOne<kFlg, Kind::Flag>, "the operand negated"},
    {39, "add", kRoleElement, kNary<kNum, Kind::Number>, "sum of the operands"},
    {40, "sub", kRoleElement, kNary<kNum, Kind::Number>, "a - b - c ...; one operand: -a"},
    {41, "mul", kRoleElement, kNary<kNum, Kind::Number>, "product of the operands"},
    {42, "div", kRoleElement, kNary<kNum, Kind::Number>, "((a / b) / c) ...; equal pairs give exactly 1; one operand: 1 / a"},
    {89, "mod", kRoleElement, kNary<kNum, Kind::Number>, "remainder with the sign of the divisor, chained; 0 for a divisor of 0"},
    {90, "sin", kRoleElement, kOne<kNum, Kind::Number>, "sine (radians)"},
    {91, "cos", kRoleElement, kOne<kNum, Kind::Number>, "cosine (radians)"},
    {92, "tan", kRoleElement, kOne<kNum, Kind::Number>, "tangent (radians)"},
    {93, "cotan", kRoleElement, kOne<kNum, Kind::Number>, "1 / tangent"},
    {94, "arcsin", kRoleElement, kOne<kNum, Kind::Number>, "arc sine"},
    {95, "arccos", kRoleElement, kOne<kNum, Kind::Number>, "arc cosine"},
    {96, "arctan", kRoleElement, kOne<kNum, Kind::Number>, "arc tangent"},
    {97, "arccotan", kRoleElement, kOne<kNum, Kind::Number>, "arc tangent of 1 / x"},
    {98, "pi", kRoleElement, kOne<kNum>, "the constant pi"},
    {99, "integer", kRoleElement, kOne<kNum, Kind::Number>, "the operand truncated toward zero"},
    {100, "fraction", kRoleElement, kOne<kNum, Kind::Number>, "the fractional part, with the operand's sign"},
    {101, "abs", kRoleElement, kOne<kNum, Kind::Number>, "absolute value"},
    {102, "sqrt", kRoleElement, kOne<kNum, Kind::Number>, "square root"},
    {103, "fact", kRoleElement, kOne<kNum, Kind::Number>, "factorial from the table (fact 0 is 0)"},
    {104, "rand", kRoleElement, kOne<kNum, Kind::Number, true>, "random number in [0, x), or in [0, 1) without an operand"},
    {105, "euler", kRoleElement, kOne<kNum>, "the constant e"},
    {106, "deg_to_rad", kRoleElement, kOne<kNum, Kind::Number>, "degrees to radians"},
    {107, "rad_to_deg", kRoleElement, kOne<kNum, Kind::Number>, "radians to degrees"},
    {108, "log10", kRoleElement, kOne<kNum, Kind::Number>, "decimal logarithm"},
    {109, "ln", kRoleElement, kOne<kNum, Kind::Number>, "natural logarithm"},
    {110, "exp", kRoleElement, kOne<kNum, Kind::Number>, "e raised to the operand"},
    {111, "pow", kRoleElement, kNary<kNum, Kind::Number>, "(a ^ b) ^ c ..."},
    {113, "angle_0", kRoleElement, kOne<kNum>, "the angle 0"},
    {114, "angle_45", kRoleElement, kOne<kNum>, "the angle pi/4"},
    {115, "angle_90", kRoleElement, kOne<kNum>, "the angle pi/2"},
    {116, "angle_135", kRoleElement, kOne<kNum>, "the angle 3 pi/4"},
    {117, "angle_180", kRoleElement, kOne<kNum>, "the angle pi"},
    {118, "angle_225", kRoleElement, kOne<kNum>, "the angle 5 pi/4"},
    {119, "angle_270", kRoleElement, kOne<kNum>, "the angle 3 pi/2"},
    {120, "angle_315", kRoleElement, kOne<kNum>, "the angle 7 pi/4"},
    {239, "equ_text", kRoleElement, kNary<kFlg, Kind::Text>, "every operand is byte-wise equal to the first; one operand: is empty"},
    {240, "equ_picture", kRoleElement, kNary<kFlg, Kind::Picture>, "every operand is the same picture object as the first; one operand: is the empty picture"},
    // Texts.
    {277, "text_left", kRoleElement, kTextLeft, "the first count characters of the text"},
    {278, "text_left_len", kRoleSlot, {}, "number of characters kept by text_left"},
    {279, "text_right", kRoleElement, kTextRight, "the characters from a start position to the end"},
    {280, "text_right_pos", kRoleSlot, {}, "start position of text_right"},
    {281, "text_mid", kRoleElement, kTextMid, "count characters from a start position"},
    {282, "text_mid_pos", kRoleSlot, {}, "start position of text_mid"},
    {283, "text_mid_len", kRoleSlot, {}, "number of characters of text_mid"},
    {284, "text_len", kRoleElement, kOne<kNum, Kind::Text>, "number of characters of the text"},
    {285, "text_add", kRoleElement, kNary<kTxt, Kind::Text>, "the operands concatenated in order"},
    {286, "text_to_number", kRoleElement, kOne<kNum, Kind::Text>, "the number read from the text"},
    {287, "text_format", kRoleElement, kOne<kTxt, Kind::Number>, "the number shown as a text"},
    {288, "text_greater", kRoleElement, kNary<kFlg, Kind::Text>, "each operand sorts after the next in the locale's order; one operand: is not empty"},
    {289, "text_lower", kRoleElement, kOne<kTxt, Kind::Text>, "the text in lower case"},
    {290, "text_upper", kRoleElement, kOne<kTxt, Kind::Text>, "the text in upper case"},
    {291, "text_find", kRoleElement, kTextFind, "position of the first occurrence of the sought text, -1 when absent"},
    {292, "text_input", kRoleSlot, {}, "the text that a text function cuts or searches"},
    {293, "text_find_sub", kRoleSlot, {}, "the text that text_find looks for"},
    {296, "text_code", kRoleElement, kOne<kNum, Kind::Text>, "the code 0..255 of the first character, 0 for the empty text"},
    {297, "text_char", kRoleElement, kOne<kTxt, Kind::Number>, "a one-character text of the operand's low byte (empty for 0)"},
    {380, "textline_num", kRoleElement, kOne<kNum, Kind::Text>, "number of lines of the text"},
    {381, "textline_get", kRoleElement, kTextlineGet, "one line of the text without its line break"},
    {382, "textline_index", kRoleSlot, {}, "line number of textline_get"},
    // The key-code constant for no key; the other key codes are with the keyboard.
    {349, "vk_none", kRoleElement, kOne<kNum>, "key code of no key (0)"},
    {424, "sqr", kRoleElement, kOne<kNum, Kind::Number>, "the operand squared"},
    {512, "text_2digits", kRoleElement, kOne<kTxt, Kind::Number>, "the number as exactly two digits, 00..99"},
    {513, "text_hex", kRoleElement, kOne<kTxt, Kind::Number>, "the unsigned number as eight hexadecimal digits"},
    {523, "text_crlf", kRoleElement, kOne<kTxt>, "the line break CR LF"},
    {633, "angle_360", kRoleElement, kOne<kNum>, "the angle 2 pi"},
    {634, "num_1_32", kRoleElement, kOne<kNum>, "the constant 1/32"},
    {635, "minus_one", kRoleElement, kOne<kNum>, "the constant -1"},
    {643, "equ_map", kRoleElement, kNary<kFlg, Kind::Map>, "every operand is the same map object as the first; one operand: is the empty map"},
    {644, "equ_background", kRoleElement, kNary<kFlg, Kind::Background>, "every operand is the same background picture as the first; one operand: is the empty one"},
    {645, "equ_sprite", kRoleElement, kNary<kFlg, Kind::Sprite>, "every operand refers to the same sprite as the first; one operand: is the empty sprite"},
    {683, "inc", kRoleElement, kOne<kNum, Kind::Number>, "the operand plus 1"},
    {684, "dec", kRoleElement, kOne<kNum, Kind::Number>, "the operand minus 1"},
    {717, "text_none", kRoleElement, kOne<kTxt>, "the empty text"},
    {718, "text_empty", kRoleElement, kOne<kTxt>, "the empty text (a second code)"},
    {733, "bit_and", kRoleElement, kNary<kNum, Kind::Number>, "bitwise AND of the 32-bit operands"},
    {734, "bit_or", kRoleElement, kNary<kNum, Kind::Number>, "bitwise OR of the 32-bit operands"},
    {735, "bit_xor", kRoleElement, kNary<kNum, Kind::Number>, "bitwise XOR of the 32-bit operands"},
    {736, "bit_not", kRoleElement, kOne<kNum, Kind::Number>, "complement of all 32 bits"},
    {737, "bit_all", kRoleElement, kOne<kNum>, "the constant 4294967295"},
    {738, "bit_rol", kRoleElement, kOne<kNum, Kind::Number>, "rotates the 32 bits left by one"},
    {739, "bit_ror", kRoleElement, kOne<kNum, Kind::Number>, "rotates the 32 bits right by one"},
    {886, "length", kRoleElement, kVector, "length of the vector (x, y)"},
    {887, "angle", kRoleElement, kVector, "direction of the vector (x, y) in [0, 2 pi)"},
    {888, "length_x", kRoleSlot, {}, "x of the vector of length and angle"},
    {889, "length_y", kRoleSlot, {}, "y of the vector of length and angle"},
    {936, "text_block", kRoleElement, kTextBlock, "the text between two line and column positions"},
    {937, "text_block_line1", kRoleSlot, {}, "first line of text_block"},
    {938, "text_block_col1", kRoleSlot, {}, "first column of text_block"},
    {939, "text_block_line2", kRoleSlot, {}, "last line of text_block, -1 for the end"},
    {940, "text_block_col2", kRoleSlot, {}, "end column of text_block, -1 for the end"},

    // Files, folders and disks.
    {439, "file_create", kRoleElement, kBoth<kFlg, Kind::Text>, "creates or empties a file, creating missing folders; the flag tells success"},
    {440, "folder_create", kRoleElement, kBoth<kFlg, Kind::Text>, "creates a folder and every missing folder above it"},
    {441, "file_delete", kRoleElement, kBoth<kFlg, Kind::Text>, "deletes a file, or an empty folder"},
    {442, "file_exists", kRoleElement, kOne<kFlg, Kind::Text>, "whether a file, folder or drive exists"},
    {443, "folder", kRoleElement, kSetGet<Kind::Text>, "sets or reads the current folder"},
    {444, "disk_size", kRoleElement, kOne<kNum>, "total bytes of the current folder's drive"},
    {445, "disk_free", kRoleElement, kOne<kNum>, "free bytes of the current folder's drive"},
    {446, "disk_label", kRoleElement, kSetGet<Kind::Text>, "sets or reads the volume label"},
    {447, "disk_serial", kRoleElement, kOne<kNum>, "the volume serial number"},
    {448, "read_file_name", kRoleElement, kSetGet<Kind::Text>, "sets or reads the name of the read file"},
    {449, "write_file_name", kRoleElement, kSetGet<Kind::Text>, "sets or reads the name of the write file"},
    {450, "file_copy", kRoleElement, kBoth<kFlg, Kind::None>, "copies the read file to the write file"},
    {451, "file_move", kRoleElement, kBoth<kFlg, Kind::None>, "moves the read file to the write file's name"},
    {454, "attr_readonly", kRoleElement, kSetGet<Kind::Flag>, "read-only attribute: set on the write file, read from the read file"},
    {455, "attr_hidden", kRoleElement, kSetGet<Kind::Flag>, "hidden attribute: set on the write file, read from the read file"},
    {456, "attr_system", kRoleElement, kSetGet<Kind::Flag>, "system attribute: set on the write file, read from the read file"},
    {457, "attr_folder", kRoleElement, kOne<kFlg>, "whether the read file is a folder"},
    {458, "attr_archive", kRoleElement, kSetGet<Kind::Flag>, "archive attribute: set on the write file, read from the read file"},
    {459, "attr_temporary", kRoleElement, kOne<kFlg>, "whether the read file is temporary"},
    {460, "attr_compressed", kRoleElement, kOne<kFlg>, "whether the read file is compressed"},
    {461, "attr_offline", kRoleElement, kOne<kFlg>, "whether the read file is offline"},
    {462, "file_created", kRoleElement, kSetGet<Kind::Number>, "creation time: set on the write file, read from the read file"},
    {463, "file_accessed", kRoleElement, kSetGet<Kind::Number>, "last access time: set on the write file, read from the read file"},
    {464, "file_modified", kRoleElement, kSetGet<Kind::Number>, "last write time: set on the write file, read from the read file"},
    {466, "file_sbyte", kRoleElement, kSetGet<Kind::Number>, "writes or reads a signed byte"},
    {467, "file_byte", kRoleElement, kSetGet<Kind::Number>, "writes or reads an unsigned byte"},
    {468, "file_sword", kRoleElement, kSetGet<Kind::Number>, "writes or reads a signed 16-bit number"},
    {469, "file_word", kRoleElement, kSetGet<Kind::Number>, "writes or reads an unsigned 16-bit number"},
    {470, "file_slong", kRoleElement, kSetGet<Kind::Number>, "writes or reads a signed 32-bit number"},
    {471, "file_long", kRoleElement, kSetGet<Kind::Number>, "writes or reads an unsigned 32-bit number"},
    {472, "file_float", kRoleElement, kSetGet<Kind::Number>, "writes or reads a 4-byte float"},
    {473, "file_double", kRoleElement, kSetGet<Kind::Number>, "writes or reads an 8-byte double"},
    {474, "file_text0", kRoleElement, kSetGet<Kind::Text>, "writes or reads a zero-terminated text"},
    {475, "file_textline", kRoleElement, kSetGet<Kind::Text>, "writes or reads one line of text"},
    {476, "file_textfix", kRoleElement, kSetGet<Kind::Text>, "writes or reads a text of the fixed text length"},
    {481, "read_pos", kRoleElement, kSetGet<Kind::Number>, "sets or reads the read position"},
    {482, "write_pos", kRoleElement, kSetGet<Kind::Number>, "sets or reads the write position"},
    {508, "file_size", kRoleElement, kSetGet<Kind::Number>, "sets the write file's length, or reads the read file's size"},
    {509, "file_error", kRoleElement, kSetGet<Kind::Flag>, "sets or reads the file error flag"},
    {510, "file_text_len", kRoleElement, kSetGet<Kind::Number>, "sets or reads the fixed text length"},
    {511, "disk_type", kRoleElement, kOne<kNum>, "the drive type of the current folder's drive"},
    {514, "file_sint24", kRoleElement, kSetGet<Kind::Number>, "writes or reads a signed 24-bit number"},
    {515, "file_int24", kRoleElement, kSetGet<Kind::Number>, "writes or reads an unsigned 24-bit number"},
    {642, "file_list", kRoleElement, kOne<kTxt, Kind::Text, true>, "names of the entries matching the masks, one per line"},
    {729, "file_wide", kRoleElement, kSetGet<Kind::Flag>, "sets or reads wide-character mode of the file texts"},
    {751, "file_alias", kRoleElement, kSetGet<Kind::Text>, "stores the write file's display name, or reads the read file's"},
    {890, "file_bool", kRoleElement, kSetGet<Kind::Flag>, "writes or reads a flag byte"},
    // Console, command line and external programs.
    {576, "console", kRoleElement, kBoth<kFlg, Kind::None>, "switches console mode over, or reads it"},
    {577, "console_out", kRoleElement, kOne<kCmd, Kind::Text>, "writes the text to the console output"},
    {578, "console_in", kRoleElement, kOne<kTxt>, "reads one input line from the console"},
    {579, "console_err", kRoleElement, kOne<kCmd, Kind::Text>, "writes the text to the console error stream"},
    {580, "command_param", kRoleElement, kOne<kTxt, Kind::Number>, "word n of the command line"},
    {581, "program_file", kRoleElement, kOne<kTxt>, "the full path of the program's executable"},
    {582, "run_program", kRoleElement, kOne<kCmd, Kind::Text>, "starts a program and continues at once"},
    {583, "run_program_wait", kRoleElement, kBoth<kNum, Kind::Text>, "starts a program, waits for its end and gives its exit code"},
    // INI files, registry, date and time, language.
    {397, "language", kRoleElement, kSetGet<Kind::Number>, "switches or reads the language by primary language id"},
    {484, "time_now", kRoleElement, kSetGet<Kind::Number>, "sets the system clock, or reads the current local date and time"},
    {485, "time_to_utc", kRoleElement, kOne<kNum, Kind::Number>, "a date converted from local to universal time"},
    {486, "time_to_local", kRoleElement, kOne<kNum, Kind::Number>, "a date converted from universal to local time"},
    {487, "time_make", kRoleElement, kTimeMake, "the date number of the given fields"},
    {488, "time_make_year", kRoleSlot, {}, "year of time_make"},
    {489, "time_make_month", kRoleSlot, {}, "month of time_make"},
    {490, "time_make_day", kRoleSlot, {}, "day of time_make"},
    {491, "time_make_hour", kRoleSlot, {}, "hour of time_make"},
    {492, "time_make_minute", kRoleSlot, {}, "minute of time_make"},
    {493, "time_make_second", kRoleSlot, {}, "second of time_make"},
    {494, "time_make_msec", kRoleSlot, {}, "millisecond of time_make"},
    {495, "time_year", kRoleElement, kOne<kNum, Kind::Number>, "the year of a date"},
    {496, "time_month", kRoleElement, kOne<kNum, Kind::Number>, "the month of a date"},
    {497, "time_day", kRoleElement, kOne<kNum, Kind::Number>, "the day of the month of a date"},
    {498, "time_weekday", kRoleElement, kOne<kNum, Kind::Number>, "the day of the week of a date, 0 Sunday"},
    {499, "time_hour", kRoleElement, kOne<kNum, Kind::Number>, "the hour of a date"},
    {500, "time_minute", kRoleElement, kOne<kNum, Kind::Number>, "the minute of a date"},
    {501, "time_second", kRoleElement, kOne<kNum, Kind::Number>, "the second of a date"},
    {502, "time_msec", kRoleElement, kOne<kNum, Kind::Number>, "the millisecond of a date"},
    {503, "date_dmy", kRoleElement, kOne<kTxt, Kind::Number>, "a date as day.month.year"},
    {504, "date_mdy", kRoleElement, kOne<kTxt, Kind::Number>, "a date as month/day/year"},
    {505, "date_ymd", kRoleElement, kOne<kTxt, Kind::Number>, "a date as year-month-day"},
    {506, "time_hms", kRoleElement, kOne<kTxt, Kind::Number>, "a time as hour:minute:second"},
    {507, "time_hms_ampm", kRoleElement, kOne<kTxt, Kind::Number>, "a time on the 12-hour clock with a or p"},
    {743, "code_page", kRoleElement, kSetGet<Kind::Number>, "sets or reads the current code page"},
    {892, "timer", kRoleElement, kOne<kNum>, "seconds of a monotonic clock"},
    {1014, "ini_file", kRoleElement, kSetGet<Kind::Text>, "sets or reads the INI file name"},
    {1015, "ini_section", kRoleElement, kSetGet<Kind::Text>, "sets or reads the INI section"},
    {1016, "ini_key", kRoleElement, kSetGet<Kind::Text>, "sets or reads the INI key"},
    {1017, "ini_text", kRoleElement, kBoth<kTxt, Kind::Text, true>, "writes (or without a value deletes) the key's text, or reads it with a default"},
    {1018, "ini_num", kRoleElement, kBoth<kNum, Kind::Number, true>, "writes (or without a value deletes) the key's integer, or reads it with a default"},
    {1019, "reg_root", kRoleElement, kSetGet<Kind::Number>, "sets or reads the registry root number"},
    {1020, "reg_key", kRoleElement, kSetGet<Kind::Text>, "sets or reads the registry key path"},
    {1021, "reg_value", kRoleElement, kSetGet<Kind::Text>, "sets or reads the registry value name"},
    {1022, "reg_text", kRoleElement, kBoth<kTxt, Kind::Text, true>, "writes (or without a value deletes) a string value, or reads it with a default"},
    {1023, "reg_num", kRoleElement, kBoth<kNum, Kind::Number, true>, "writes (or without a value deletes) a 32-bit value, or reads it with a default"},
    // Library calls and memory blocks.
    {977, "dll_load", kRoleElement, kOne<kNum, Kind::Text>, "loads a library and gives its handle, 0 on failure"},
    {978, "dll_free", kRoleElement, kOne<kCmd, Kind::Number>, "unloads a library"},
    {979, "dll_function", kRoleElement, kDllFunction, "a new call block for a library function, or 0"},
    {980, "dll_function_lib", kRoleSlot, {}, "library handle of dll_function"},
    {981, "dll_function_name", kRoleSlot, {}, "exported name of dll_function"},
    {982, "dll_function_args", kRoleSlot, {}, "argument count of dll_function"},
    {983, "dll_call", kRoleElement, kBoth<kNum, Kind::Number>, "calls the function of a call block and gives its 32-bit result"},
    {984, "mem_alloc", kRoleElement, kOne<kNum, Kind::Number>, "allocates a memory block and gives its address"},
    {985, "mem_free", kRoleElement, kOne<kCmd, Kind::Number>, "releases a memory block or call block"},
    {986, "mem_resize", kRoleElement, kMemResize, "resizes a memory block and gives its new address"},
    {987, "mem_resize_addr", kRoleSlot, {}, "block address of mem_resize, 0 to allocate"},
    {988, "mem_resize_size", kRoleSlot, {}, "new size of mem_resize, 0 or less to free"},
    {989, "mem_read_ptr", kRoleElement, kSetGet<Kind::Number>, "sets or reads the memory read pointer"},
    {990, "mem_write_ptr", kRoleElement, kSetGet<Kind::Number>, "sets or reads the memory write pointer"},
    {991, "mem_copy", kRoleElement, kOne<kCmd, Kind::Number>, "copies bytes from the read pointer to the write pointer"},
    {992, "mem_compare", kRoleElement, kOne<kNum, Kind::Number>, "compares bytes at the two pointers; the count left at the first difference"},
    {993, "mem_sbyte", kRoleElement, kSetGet<Kind::Number>, "writes or reads a signed byte in memory"},
    {994, "mem_byte", kRoleElement, kSetGet<Kind::Number>, "writes or reads an unsigned byte in memory"},
    {995, "mem_sword", kRoleElement, kSetGet<Kind::Number>, "writes or reads a signed 16-bit number in memory"},
    {996, "mem_word", kRoleElement, kSetGet<Kind::Number>, "writes or reads an unsigned 16-bit number in memory"},
    {997, "mem_sint24", kRoleElement, kSetGet<Kind::Number>, "writes or reads a signed 24-bit number in memory"},
    {998, "mem_int24", kRoleElement, kSetGet<Kind::Number>, "writes or reads an unsigned 24-bit number in memory"},
    {999, "mem_slong", kRoleElement, kSetGet<Kind::Number>, "writes or reads a signed 32-bit number in memory"},
    {1000, "mem_long", kRoleElement, kSetGet<Kind::Number>, "writes or reads an unsigned 32-bit number in memory"},
    {1001, "mem_float", kRoleElement, kSetGet<Kind::Number>, "writes or reads a 4-byte float in memory"},
    {1002, "mem_double", kRoleElement, kSetGet<Kind::Number>, "writes or reads an 8-byte double in memory"},
    {1003, "mem_bool", kRoleElement, kSetGet<Kind::Flag>, "writes or reads a 4-byte flag in memory"},
    {1004, "mem_text0", kRoleElement, kSetGet<Kind::Text>, "writes or reads a zero-terminated text in memory"},
    {1005, "mem_textptr", kRoleElement, kSetGet<Kind::Text>, "writes a text's address, or reads the text at a stored address"},
    {1006, "mem_textfix", kRoleElement, kSetGet<Kind::Text>, "writes or reads a text of the memory text length"},
    {1007, "mem_text_len", kRoleElement, kSetGet<Kind::Number>, "sets or reads the memory text length"},
    {1008, "mem_from_file", kRoleElement, kOne<kCmd, Kind::Number>, "reads bytes from the read file into memory"},
    {1009, "mem_to_file", kRoleElement, kOne<kCmd, Kind::Number>, "writes bytes from memory to the write file"},
    {1010, "window_handle", kRoleElement, kOne<kNum, Kind::Number>, "the system handle of a window table entry, 0 when there is none"},
    {1011, "dll_function_cdecl", kRoleSlot, {}, "whether dll_function's callee uses the C calling convention"},
    // Standard dialogs and the DDE list.
    {517, "dialog_box", kRoleElement, kDialogBox, "shows a message box and gives the pressed button"},
    {518, "dialog_box_text", kRoleSlot, {}, "message of dialog_box"},
    {519, "dialog_box_capt", kRoleSlot, {}, "caption of dialog_box and the other standard dialogs"},
    {520, "dialog_box_icon", kRoleSlot, {}, "icon of dialog_box"},
    {521, "dialog_box_but", kRoleSlot, {}, "button set of dialog_box"},
    {522, "dialog_box_def", kRoleSlot, {}, "default button of dialog_box"},
    {524, "dialog_text", kRoleElement, kDialogText, "asks for one line of text; empty when cancelled"},
    {525, "dialog_text1", kRoleSlot, {}, "first prompt line of dialog_text"},
    {526, "dialog_text2", kRoleSlot, {}, "second prompt line of dialog_text"},
    {527, "dialog_text3", kRoleSlot, {}, "third prompt line of dialog_text"},
    {528, "dialog_text_par", kRoleSlot, {}, "default answer of dialog_text"},
    {715, "file_open_dialog", kRoleElement, kFileDialog, "the system's open-file dialog; the chosen path or empty"},
    {716, "file_save_dialog", kRoleElement, kFileDialog, "the system's save-file dialog; the chosen path or empty"},
    {719, "file_dialog_mask", kRoleSlot, {}, "filter patterns of the file dialogs, one line per filter"},
    {720, "file_dialog_name", kRoleSlot, {}, "initial file name of the file dialogs"},
    {721, "file_dialog_descr", kRoleSlot, {}, "filter descriptions of the file dialogs, one per line"},
    {962, "dde_server", kRoleElement, kSetGet<Kind::Text>, "selects a DDE server, or lists the servers"},
    {963, "dde_topic", kRoleElement, kOne<kTxt>, "the topics of the selected DDE server"},
    // Main window and full-screen modes.
    {242, "window_frame", kRoleElement, kSetGet<Kind::Flag>, "sets or reads the current window's frame flag"},
    {243, "window_caption", kRoleElement, kSetGet<Kind::Flag>, "sets or reads the current window's caption flag"},
    {294, "status_text", kRoleElement, kSetGet<Kind::Text>, "sets or reads the status bar text"},
    {295, "window_title", kRoleElement, kSetGet<Kind::Text>, "sets or reads the main window's title"},
    {638, "full_screen", kRoleElement, kFullScreen, "toggles or sets full screen, or reads whether it is on"},
    {749, "window_topmost", kRoleElement, kSetGet<Kind::Flag>, "sets or reads the current window's topmost flag"},
    {770, "window_sizeable", kRoleElement, kSetGet<Kind::Flag>, "sets or reads the current window's sizeable flag"},
    {771, "window_close", kRoleElement, kSetGet<Kind::Flag>, "sets the active window's closable flag, or reads and clears the close request"},
    {772, "window_max", kRoleElement, kSetGet<Kind::Flag>, "maximises or restores the active window, or reads whether it is maximised"},
    {773, "window_min", kRoleElement, kSetGet<Kind::Flag>, "minimises or restores the active window, or reads whether it is minimised"},
    {794, "display_mode", kRoleElement, kSetGet<Kind::Text>, "enters the display mode W*H/D, or lists the display modes"},
    {795, "dialog_graphic", kRoleElement, kSetGet<Kind::Flag>, "sets or reads whether the scene is painted in dialog mode"},
    {885, "app_active", kRoleElement, kSetGet<Kind::Flag>, "activates or deactivates the application, or reads whether it is active"},
};

}  // namespace

// The array has internal linkage, so this view is the way to reach it from outside the file.
// Nothing is copied: the span points at constant data with static storage and may be kept for the
// whole run. The rows come in written order and include slots, digits and local definitions
// besides the elements proper, so a caller that wants only commands and values has to check the
// roles and the forms, and one that needs them by code has to sort a copy.
std::span<const ElementInfo> core_elements() { return kCore; }

}  // namespace zk
