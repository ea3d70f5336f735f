// Elements of pictures, sprites, drawing, printing, the user interface,
// sound, devices, network games and 3D scenes.
//
// Every row is data: the code, its name, where it may stand, and the slots
// it reads. Slot codes get rows of their own (role slot) so that the
// assembler can name them; a slot code that several elements share, such
// as the drawing colour, has one row.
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

// A switch: as a command it sets the flag from its operand or, without one,
// toggles it; as a flag it reads the state.
inline constexpr ElementForm kSwitch[2] = {{kCmd, Kind::Flag, true, false, {}},
                                           {kFlg, Kind::None, false, false, {}}};

// A command over any number of operands of kind K (one per listed object).
template <Kind K>
inline constexpr ElementForm kCmdNary[1] = {{kCmd, K, false, true, {}}};

// A form with named parameter slots, optionally after a value operand.
#define ZK_SLOTS_FORM(name, valid, value, ...)          \
  constexpr ParamSlot name##_params[] = {__VA_ARGS__};  \
  constexpr ElementForm name[1] = {{valid, value, false, false, name##_params}}

constexpr ParamSlot num_slot(int32_t code, double def) { return {code, Kind::Number, def, 0, nullptr, false}; }
constexpr ParamSlot flag_slot(int32_t code, bool def) { return {code, Kind::Flag, 0, uint8_t(def ? 1 : 0), nullptr, false}; }
constexpr ParamSlot text_slot(int32_t code) { return {code, Kind::Text, 0, 0, nullptr, false}; }
constexpr ParamSlot kind_slot(int32_t code, Kind k) { return {code, k, 0, 0, nullptr, false}; }

constexpr double kWhite = 16777215.0;   // 0xFFFFFF
constexpr double kWhole = 2000000.0;    // a size that the clipping cuts to the whole scene

// ---- Maps ----

// Cell elements read the map from 553 (the background map when missing)
// and the cell from 551/552.
ZK_SLOTS_FORM(kMapCellNum, kNum, Kind::None, kind_slot(553, Kind::Map), num_slot(551, 0), num_slot(552, 0));
ZK_SLOTS_FORM(kMapCellFlag, kFlg, Kind::None, kind_slot(553, Kind::Map), num_slot(551, 0), num_slot(552, 0));
ZK_SLOTS_FORM(kMapCellPic, kPic, Kind::None, kind_slot(553, Kind::Map), num_slot(551, 0), num_slot(552, 0));
ZK_SLOTS_FORM(kMapSize, kNum, Kind::None, kind_slot(553, Kind::Map));
// A size below 1 takes the background map's, so a missing size means that.
ZK_SLOTS_FORM(kMapNew, kMap, Kind::None, num_slot(747, 0), num_slot(748, 0));
ZK_SLOTS_FORM(kMapCopy, kMap, Kind::None, kind_slot(553, Kind::Map), num_slot(551, 0), num_slot(552, 0),
              kind_slot(564, Kind::Map), num_slot(565, 0), num_slot(566, 0), num_slot(567, kWhole),
              num_slot(568, kWhole));

// ---- Drawing ----

ZK_SLOTS_FORM(kPoint, kCmd, Kind::None, num_slot(303, kWhite), num_slot(304, 1), num_slot(306, 0), num_slot(307, 0));
ZK_SLOTS_FORM(kLine, kCmd, Kind::None, num_slot(303, kWhite), num_slot(304, 1), num_slot(309, 0), num_slot(310, 0),
              num_slot(311, 1), num_slot(312, 1));
ZK_SLOTS_FORM(kBox, kCmd, Kind::None, num_slot(303, kWhite), num_slot(304, 1), num_slot(314, 0), num_slot(315, 0),
              num_slot(316, 1), num_slot(317, 1));
ZK_SLOTS_FORM(kBoxFill, kCmd, Kind::None, num_slot(303, kWhite), num_slot(319, 0), num_slot(320, 0),
              num_slot(321, kWhole), num_slot(322, kWhole));
ZK_SLOTS_FORM(kFill, kCmd, Kind::None, num_slot(303, kWhite), num_slot(324, 0), num_slot(325, 0));
ZK_SLOTS_FORM(kCircle, kCmd, Kind::None, num_slot(303, kWhite), num_slot(304, 1), num_slot(327, 1), num_slot(328, 1),
              num_slot(329, 1));
ZK_SLOTS_FORM(kCircleFill, kCmd, Kind::None, num_slot(303, kWhite), num_slot(331, 1), num_slot(332, 1), num_slot(333, 1));
ZK_SLOTS_FORM(kTriangle, kCmd, Kind::None, num_slot(303, kWhite), num_slot(335, 0), num_slot(336, 0), num_slot(337, 1),
              num_slot(338, 0), num_slot(339, 0), num_slot(340, 1));
ZK_SLOTS_FORM(kSphere, kCmd, Kind::None, num_slot(303, kWhite), num_slot(342, 1), num_slot(343, 1), num_slot(344, 1));
ZK_SLOTS_FORM(kTextout, kCmd, Kind::None, text_slot(379), num_slot(303, kWhite), num_slot(368, 0), num_slot(369, 0),
              num_slot(370, 0), num_slot(371, 0), num_slot(372, 0), flag_slot(373, false), flag_slot(374, false),
              flag_slot(375, false), flag_slot(376, false), flag_slot(377, false), flag_slot(378, false));
ZK_SLOTS_FORM(kBackgroundOut, kCmd, Kind::None, kind_slot(388, Kind::Background), num_slot(389, 0), num_slot(390, 0),
              num_slot(391, 0), num_slot(392, 0), num_slot(393, kWhole), num_slot(394, kWhole));
ZK_SLOTS_FORM(kColorShade, kNum, Kind::None, num_slot(303, kWhite), num_slot(346, 0.5));
ZK_SLOTS_FORM(kColorRgb, kNum, Kind::None, num_slot(418, 0), num_slot(419, 0), num_slot(420, 0), num_slot(425, 1));
ZK_SLOTS_FORM(kGraphPoint, kNum, Kind::None, num_slot(422, 0), num_slot(423, 0));
ZK_SLOTS_FORM(kGraphPicture, kPic, Kind::None, num_slot(389, 0), num_slot(390, 0));
ZK_SLOTS_FORM(kGraphBackground, kBkg, Kind::None, num_slot(389, 0), num_slot(390, 0), num_slot(393, kWhole),
              num_slot(394, kWhole));

// ---- Background picture operations ----

// Sizes above 1,024 cells are automatic: a missing size keeps the proportion.
ZK_SLOTS_FORM(kBackgroundSize, kBkg, Kind::Background, num_slot(693, 100000), num_slot(694, 100000),
              flag_slot(695, false), flag_slot(696, false));
ZK_SLOTS_FORM(kBackgroundBright, kBkg, Kind::Background, num_slot(723, 1), flag_slot(724, false));
ZK_SLOTS_FORM(kBackgroundRotate, kBkg, Kind::Background, num_slot(726, 0), flag_slot(727, false), flag_slot(696, false));
ZK_SLOTS_FORM(kBackgroundMap, kBkg, Kind::None, kind_slot(553, Kind::Map));
ZK_SLOTS_FORM(kBackgroundMask, kBkg, Kind::Background, kind_slot(766, Kind::Background));
ZK_SLOTS_FORM(kBackgroundSwap, kBkg, Kind::Background, num_slot(950, 0), num_slot(951, 0));
ZK_SLOTS_FORM(kBackgroundReplace, kBkg, Kind::Background, num_slot(953, 0), num_slot(954, 0));

// ---- Keyboard and mouse ----

ZK_SLOTS_FORM(kMouseRegion, kFlg, Kind::None, num_slot(363, 0), num_slot(364, 0), num_slot(365, 1), num_slot(366, 1));
ZK_SLOTS_FORM(kCursorArea, kCmd, Kind::None, kind_slot(405, Kind::Picture), num_slot(406, 0), num_slot(407, 0),
              num_slot(408, 1), num_slot(409, 1));

// ---- Sound ----

ZK_SLOTS_FORM(kSoundSpeed, kSnd, Kind::None, kind_slot(543, Kind::Sound), num_slot(544, 1));
ZK_SLOTS_FORM(kSoundTone, kSnd, Kind::None, num_slot(546, 1000), num_slot(547, 1));
ZK_SLOTS_FORM(kSoundPlay, kCmd, Kind::None, kind_slot(398, Kind::Sound), num_slot(399, 1), num_slot(400, 0),
              num_slot(713, 1), num_slot(384, 1), flag_slot(401, true));

// ---- 3D scenes ----

ZK_SLOTS_FORM(kD3Mesh, kNum, Kind::None, num_slot(1025, 0), num_slot(1026, 0), num_slot(1027, 0), num_slot(1028, 0),
              num_slot(1029, 0), num_slot(1030, 0), num_slot(1031, 0));
// The defaults give the whole window (the rectangle is cut at its edges).
ZK_SLOTS_FORM(kD3View, kCmd, Kind::None, num_slot(790, -100), num_slot(791, -100), num_slot(792, kWhole),
              num_slot(793, kWhole));

#undef ZK_SLOTS_FORM

constexpr ElementInfo kMedia[] = {
    // Pictures and their files.
    {249, "picture_empty", kRoleElement, kOne<kPic>, "the empty picture"},
    {477, "picture_load", kRoleElement, kSetGet<Kind::Picture>, "reads a picture as an icon file at the file position; as a command writes one"},
    {478, "background_load", kRoleElement, kSetGet<Kind::Background>, "reads a bitmap, JPEG or AVI frame at the file position; as a command writes an RLE8 bitmap"},

    // Maps.
    {746, "map_new", kRoleElement, kMapNew, "a new map of the given size filled with the first picture; sizes below 1 take the background map's"},
    {747, "map_new_w", kRoleSlot, {}, "width in cells of map_new"},
    {748, "map_new_h", kRoleSlot, {}, "height in cells of map_new"},
    {563, "map_copy", kRoleElement, kMapCopy, "the map with a block of the source map copied onto it, clipped to both maps"},
    {564, "map_copy_src", kRoleSlot, {}, "source map of map_copy"},
    {565, "map_copy_sx", kRoleSlot, {}, "source x of the copied block"},
    {566, "map_copy_sy", kRoleSlot, {}, "source y of the copied block"},
    {567, "map_copy_w", kRoleSlot, {}, "width of the copied block"},
    {568, "map_copy_h", kRoleSlot, {}, "height of the copied block"},
    {549, "map_width", kRoleElement, kMapSize, "width in cells of the map, or of the background map"},
    {550, "map_height", kRoleElement, kMapSize, "height in cells of the map, or of the background map"},
    {551, "map_cell_x", kRoleSlot, {}, "x of the addressed map cell (rounded)"},
    {552, "map_cell_y", kRoleSlot, {}, "y of the addressed map cell (rounded)"},
    {553, "map_input", kRoleSlot, {}, "the map that a map element works on; the background map when missing"},
    {554, "map_picture", kRoleElement, kMapCellPic, "the picture of a map cell, the empty picture outside the map"},
    {555, "map_num1", kRoleElement, kMapCellNum, "number 1 (bits 0..9) of a map cell, 0 outside"},
    {556, "map_num2", kRoleElement, kMapCellNum, "number 2 (bits 10..19) of a map cell, 0 outside"},
    {557, "map_num3", kRoleElement, kMapCellNum, "number 3 (bits 20..26) of a map cell, 0 outside"},
    {558, "map_flag1", kRoleElement, kMapCellFlag, "flag 1 (bit 27) of a map cell, false outside"},
    {559, "map_flag2", kRoleElement, kMapCellFlag, "flag 2 (bit 28) of a map cell, false outside"},
    {560, "map_flag3", kRoleElement, kMapCellFlag, "flag 3 (bit 29) of a map cell, false outside"},
    {561, "map_flag4", kRoleElement, kMapCellFlag, "flag 4 (bit 30) of a map cell, false outside"},
    {562, "map_flag5", kRoleElement, kMapCellFlag, "flag 5 (bit 31) of a map cell, false outside"},
    {260, "cell_num1", kRoleElement, kSetGet<Kind::Number>, "sets or reads number 1 of the cell under walker 1"},
    {261, "cell2_num1", kRoleElement, kSetGet<Kind::Number>, "sets or reads number 1 of the cell under walker 2"},
    {262, "cell_num2", kRoleElement, kSetGet<Kind::Number>, "sets or reads number 2 of the cell under walker 1"},
    {263, "cell2_num2", kRoleElement, kSetGet<Kind::Number>, "sets or reads number 2 of the cell under walker 2"},
    {264, "cell_num3", kRoleElement, kSetGet<Kind::Number>, "sets or reads number 3 of the cell under walker 1"},
    {265, "cell2_num3", kRoleElement, kSetGet<Kind::Number>, "sets or reads number 3 of the cell under walker 2"},
    {266, "cell_flag1", kRoleElement, kSetGet<Kind::Flag>, "sets or reads flag 1 of the cell under walker 1"},
    {267, "cell2_flag1", kRoleElement, kSetGet<Kind::Flag>, "sets or reads flag 1 of the cell under walker 2"},
    {268, "cell_flag2", kRoleElement, kSetGet<Kind::Flag>, "sets or reads flag 2 of the cell under walker 1"},
    {269, "cell2_flag2", kRoleElement, kSetGet<Kind::Flag>, "sets or reads flag 2 of the cell under walker 2"},
    {270, "cell_flag3", kRoleElement, kSetGet<Kind::Flag>, "sets or reads flag 3 of the cell under walker 1"},
    {271, "cell2_flag3", kRoleElement, kSetGet<Kind::Flag>, "sets or reads flag 3 of the cell under walker 2"},
    {272, "cell_flag4", kRoleElement, kSetGet<Kind::Flag>, "sets or reads flag 4 of the cell under walker 1"},
    {273, "cell2_flag4", kRoleElement, kSetGet<Kind::Flag>, "sets or reads flag 4 of the cell under walker 2"},
    {274, "cell_flag5", kRoleElement, kSetGet<Kind::Flag>, "sets or reads flag 5 of the cell under walker 1"},
    {275, "cell2_flag5", kRoleElement, kSetGet<Kind::Flag>, "sets or reads flag 5 of the cell under walker 2"},
};

}  // namespace

std::span<const ElementInfo> media_elements() { return kMedia; }

}  // namespace zk
