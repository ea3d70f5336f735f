// Building blocks for the rows of the element table: kind masks, the
// common shapes of forms and the parameter slots with their defaults.
// Only the files that hold the table's rows include this.
#pragma once

#include "compiler/element_table.h"

namespace zk::rows {

inline constexpr KindMask kCmd = kind_bit(Kind::Command);
inline constexpr KindMask kNum = kind_bit(Kind::Number);
inline constexpr KindMask kFlg = kind_bit(Kind::Flag);
inline constexpr KindMask kTxt = kind_bit(Kind::Text);
inline constexpr KindMask kPic = kind_bit(Kind::Picture);
inline constexpr KindMask kBkg = kind_bit(Kind::Background);
inline constexpr KindMask kSnd = kind_bit(Kind::Sound);
inline constexpr KindMask kMus = kind_bit(Kind::Music);
inline constexpr KindMask kMap = kind_bit(Kind::Map);
inline constexpr KindMask kSpr = kind_bit(Kind::Sprite);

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

// A switch: as a command it sets the flag from its operand or, without one,
// toggles it; as a flag it reads the state.
inline constexpr ElementForm kSwitch[2] = {{kCmd, Kind::Flag, true, false, {}},
                                           {kFlg, Kind::None, false, false, {}}};

// A command over any number of operands of kind K (one per listed object).
template <Kind K>
inline constexpr ElementForm kCmdNary[1] = {{kCmd, K, false, true, {}}};

constexpr ParamSlot num_slot(int32_t code, double def) { return {code, Kind::Number, def, 0, nullptr, false}; }
constexpr ParamSlot flag_slot(int32_t code, bool def) { return {code, Kind::Flag, 0, uint8_t(def ? 1 : 0), nullptr, false}; }
constexpr ParamSlot text_slot(int32_t code) { return {code, Kind::Text, 0, 0, nullptr, false}; }
constexpr ParamSlot block_slot(int32_t code) { return {code, Kind::Command, 0, 0, nullptr, false}; }
constexpr ParamSlot kind_slot(int32_t code, Kind k) { return {code, k, 0, 0, nullptr, false}; }
constexpr ParamSlot repeated(ParamSlot s) { s.repeatable = true; return s; }

}  // namespace zk::rows

// A form with named parameter slots, optionally after a value operand.
#define ZK_SLOTS_FORM(name, valid, value, ...)          \
  constexpr ParamSlot name##_params[] = {__VA_ARGS__};  \
  constexpr ElementForm name[1] = {{valid, value, false, false, name##_params}}

// A form with named parameter slots only.
#define ZK_PARAMS_FORM(name, valid, ...) ZK_SLOTS_FORM(name, valid, Kind::None, __VA_ARGS__)
