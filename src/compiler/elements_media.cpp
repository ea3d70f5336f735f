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

// Place mask for elements run as statements. A row takes its place from the first member of its
// form, so the same element can carry several bits: print_background uses kCmd | kFlg and takes
// one Background operand in both places. Join bits that way when the operand is the same in each
// place. Where the operand differs by place, as in kSetGet, kSwitch and kGamePacket, two separate
// forms are needed, because one form holds one operand kind.
constexpr KindMask kCmd = kind_bit(Kind::Command);
// Place mask for elements that yield a number. Handles and codes travel under this kind too:
// colour numbers, key codes, window-table entries, serial port indices and 3D objects. The table
// therefore cannot tell a colour from a window entry, and a row that returns such a handle has to
// say so in its description. A number form may also do work, as window_new both creates the window
// and yields its entry.
constexpr KindMask kNum = kind_bit(Kind::Number);
// Place mask for elements that yield true or false. It marks conditions such as mouse_left,
// comparisons such as equ_sound, and the reading half of kSwitch. A flag form does not promise a
// plain read: mouse_click and button_click are described as cleared on reading, so asking twice
// can give two different answers.
constexpr KindMask kFlg = kind_bit(Kind::Flag);
// Place mask for elements that yield text. Lists have no kind of their own in this table, so
// font_list, connect_list, game_list and player_list yield one text with an entry per line.
// table_new uses the same convention the other way round and makes one column per line of its
// operand.
constexpr KindMask kTxt = kind_bit(Kind::Text);
// Place mask for elements that yield a Picture. It is needed where the result kind is written out
// by hand, as for picture_empty, kMapCellPic and kGraphPicture. Settings such as walker_put or
// window_icon do not use it, because kSetGet derives the same bit from its Kind argument.
constexpr KindMask kPic = kind_bit(Kind::Picture);
// Place mask for elements that yield a Background. This is a separate kind from Picture, so the
// two do not stand in for each other: background_picture takes a Picture operand and yields a
// Background, and kCursorArea asks for a Picture in its slot while kBackgroundOut asks for a
// Background.
constexpr KindMask kBkg = kind_bit(Kind::Background);
// Place mask for elements that yield a Sound. The conversion rows take a Sound operand and yield a
// Sound, so they can be nested, for example sound_to_mono around sound_rate_11025. Rows that
// merely ask about a sound, such as sound_bits or sound_stereo, have kNum or kFlg as their place
// and Sound as their operand kind.
constexpr KindMask kSnd = kind_bit(Kind::Sound);
// Place mask for elements that yield a Map, which here are map_new and map_copy. Sprite and Music
// have no mask constant beside these eight, because the rows that yield them, sprite_load and
// music_load, go through kSetGet, which computes the bit itself. A new row that yields one of
// those kinds through kOne or the slot macro would need its own constant first.
constexpr KindMask kMap = kind_bit(Kind::Map);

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

// Builds a slot that takes a number, with the default used when the program leaves the slot out.
// num_slot(304, 1) becomes {304, Kind::Number, 1, 0, nullptr, false}: the number default goes into
// the third member and the flag default stays 0. The members are filled by position, so this
// helper and the three below it have to follow the member order of ParamSlot. It must be
// constexpr, because its results initialise the constexpr slot arrays made by ZK_SLOTS_FORM.
constexpr ParamSlot num_slot(int32_t code, double def) { return {code, Kind::Number, def, 0, nullptr, false}; }
// Builds a slot that takes a flag. Its default goes into the fourth member as 0 or 1, while the
// number default stays 0, so flag_slot(401, true) becomes {401, Kind::Flag, 0, 1, nullptr, false}.
// The explicit uint8_t is there because def is a parameter: the conditional gives an int that is
// not a constant inside the function, and brace initialisation refuses to narrow such a value
// silently.
constexpr ParamSlot flag_slot(int32_t code, bool def) { return {code, Kind::Flag, 0, uint8_t(def ? 1 : 0), nullptr, false}; }
// Builds a slot that takes text. It has no default parameter, and both default members are 0, so a
// form cannot give a text default through this helper. Slot 379 of textout is its one use here;
// other elements with a text input, such as window_text or d3_text, take it as their value operand
// instead.
constexpr ParamSlot text_slot(int32_t code) { return {code, Kind::Text, 0, 0, nullptr, false}; }
// Builds a slot for a kind that has no literal default: Map, Background, Picture or Sound. The
// zeros carry no meaning for such a kind, so what a missing operand stands for is decided per
// element and is documented in its row or form. For slot 553 it is the background map. Number and
// flag inputs should use the helpers above, since a default other than 0 cannot be given here.
constexpr ParamSlot kind_slot(int32_t code, Kind k) { return {code, k, 0, 0, nullptr, false}; }

// The default of colour slot 303 in all eleven forms that read it. The row of slot 303 holds no
// default, because a default belongs to the form, so a form written with another number here would
// make the same missing colour mean two things. The value is 255 * 65536 + 255 * 256 + 255 =
// 16777215, which a double holds exactly.
constexpr double kWhite = 16777215.0;   // 0xFFFFFF
// Works by being larger than what it is cut against, not as a special code to test for. In
// map_copy the cut is made by the two maps and in d3_view by the window, not by the scene. With
// the d3_view defaults the left edge is -100 and the right edge -100 + 2000000 = 1999900, so a
// window 800 pixels wide is covered from 0 to 800. In box_fill it is a corner coordinate, not a
// width.
constexpr double kWhole = 2000000.0;    // a size that the clipping cuts to the whole scene

// ---- Maps ----

// Cell elements read the map from 553 (the background map when missing)
// and the cell from 551/552.
ZK_SLOTS_FORM(kMapCellNum, kNum, Kind::None, kind_slot(553, Kind::Map), num_slot(551, 0), num_slot(552, 0));
// Takes the same three slots as kMapCellNum but stands as a flag. The five rows 558 to 562 share
// it, so nothing in the form says which flag is meant; the element code alone does. The bit is 27
// + (code - 558): map_flag1 reads bit 27 and map_flag5, code 562, reads bit 31. The flags start at
// 27 because the three numbers below them take 10 + 10 + 7 bits.
ZK_SLOTS_FORM(kMapCellFlag, kFlg, Kind::None, kind_slot(553, Kind::Map), num_slot(551, 0), num_slot(552, 0));
// Serves map_picture alone. With no slots given it addresses cell 0, 0 of the background map. A
// cell outside the map gives the empty picture, the same value that picture_empty yields, so a
// result that is empty does not by itself prove that the position lies inside the map.
ZK_SLOTS_FORM(kMapCellPic, kPic, Kind::None, kind_slot(553, Kind::Map), num_slot(551, 0), num_slot(552, 0));
// Shared by map_width and map_height, which differ by element code. The map comes through slot 553
// and not through a value operand; that is what lets a program leave it out and ask for the size
// of the background map. There are no cell slots, because the answer does not depend on a
// position.
ZK_SLOTS_FORM(kMapSize, kNum, Kind::None, kind_slot(553, Kind::Map));
// A size below 1 takes the background map's, so a missing size means that.
ZK_SLOTS_FORM(kMapNew, kMap, Kind::None, num_slot(747, 0), num_slot(748, 0));
// Slots 551 to 553 are shared with the cell elements and describe the target here: the map to copy
// onto and the cell where the block lands. Slots 564 to 568 describe the source block. With a
// source 10 cells wide, source x 4 and target x 15 in a map 20 cells wide, the default width is
// cut to 10 - 4 = 6 by the source and then to 20 - 15 = 5 by the target. The copy is a value of
// kind Map, so the result still has to be used by the program.
ZK_SLOTS_FORM(kMapCopy, kMap, Kind::None, kind_slot(553, Kind::Map), num_slot(551, 0), num_slot(552, 0),
              kind_slot(564, Kind::Map), num_slot(565, 0), num_slot(566, 0), num_slot(567, kWhole),
              num_slot(568, kWhole));

// ---- Drawing ----

ZK_SLOTS_FORM(kPoint, kCmd, Kind::None, num_slot(303, kWhite), num_slot(304, 1), num_slot(306, 0), num_slot(307, 0));
// Slots 311 and 312 are the second end point, not a length. The defaults draw from (0, 0) to (1,
// 1). Giving just 309 = 5 therefore draws from (5, 0) back to (1, 1) and does not move the whole
// line. Slot 304 is the pen width, which also sets the size of the dots at both ends.
ZK_SLOTS_FORM(kLine, kCmd, Kind::None, num_slot(303, kWhite), num_slot(304, 1), num_slot(309, 0), num_slot(310, 0),
              num_slot(311, 1), num_slot(312, 1));
// The two corners are points, so the defaults outline the unit square from (0, 0) to (1, 1), and
// giving just 316 = 5 stretches it to the corner (5, 1). The pen width of slot 304 belongs here
// because this is an outline. The corner codes are separate from those of box_fill, so an outline
// and a filling of the same rectangle need their corners given twice.
ZK_SLOTS_FORM(kBox, kCmd, Kind::None, num_slot(303, kWhite), num_slot(304, 1), num_slot(314, 0), num_slot(315, 0),
              num_slot(316, 1), num_slot(317, 1));
// Has no pen width, since nothing is outlined. The second corner defaults to kWhole and not to 1
// as in kBox, which makes the element without corners cover the whole scene. Giving just the first
// corner as (5, 3) fills from there to the far edges of the scene. Slots 321 and 322 are
// coordinates: with x1 = 5 and x2 = 8 the filling is 3 wide, not 8.
ZK_SLOTS_FORM(kBoxFill, kCmd, Kind::None, num_slot(303, kWhite), num_slot(319, 0), num_slot(320, 0),
              num_slot(321, kWhole), num_slot(322, kWhole));
// Takes a colour and a seed, which defaults to (0, 0). There is no slot for a border colour, so
// the caller cannot say here where the filling stops; the extent follows from what the graphics
// layer holds when the element runs. That makes the order of drawing matter: a shape meant to
// bound the filling has to be drawn first.
ZK_SLOTS_FORM(kFill, kCmd, Kind::None, num_slot(303, kWhite), num_slot(324, 0), num_slot(325, 0));
// The centre defaults to (1, 1) and the radius to 1, so the default ring reaches from 0 to 2 on
// both axes and touches them without leaving the scene at the origin. Slot 304 is the pen width in
// pixels while slot 329 is the radius in cells, so the two must not be compared or added without
// converting one of them.
ZK_SLOTS_FORM(kCircle, kCmd, Kind::None, num_slot(303, kWhite), num_slot(304, 1), num_slot(327, 1), num_slot(328, 1),
              num_slot(329, 1));
// The same default geometry as kCircle, centre (1, 1) and radius 1, but without slot 304 because a
// filled disc has no pen line. It reads its own codes 331 to 333, so values given for 327 to 329
// have no effect on it. When a default changes in one of the two forms, change the other as well,
// or a disc will no longer lie inside its ring.
ZK_SLOTS_FORM(kCircleFill, kCmd, Kind::None, num_slot(303, kWhite), num_slot(331, 1), num_slot(332, 1), num_slot(333, 1));
// The slots come in pairs, x before y, for corners one to three. The defaults are (0, 0), (1, 0)
// and (0, 1), a right triangle of area 0.5, so the bare element draws something visible. Corners
// given in part mix with these: setting just 340 = 0 puts the third corner on (0, 0), the same
// point as the first, and leaves no area.
ZK_SLOTS_FORM(kTriangle, kCmd, Kind::None, num_slot(303, kWhite), num_slot(335, 0), num_slot(336, 0), num_slot(337, 1),
              num_slot(338, 0), num_slot(339, 0), num_slot(340, 1));
// Takes centre and radius with the same defaults as circle and circle_fill, under its own codes.
// It is a flat element of the graphics layer, unlike d3_sphere, which creates a 3D object. Slot
// 303 is the colour that the shading starts from, so the pixels drawn are not all of exactly that
// colour number.
ZK_SLOTS_FORM(kSphere, kCmd, Kind::None, num_slot(303, kWhite), num_slot(342, 1), num_slot(343, 1), num_slot(344, 1));
// The text comes in slot 379, not as a value operand, so all of its inputs are slots and can be
// given in one list. Height 0 is a special value meaning the default font. Flags 377 and 378 are
// not exclusive: serif alone and courier alone pick a face each, and both together pick the user
// face set by font_face. The width used for centring is not a slot; it is the separate setting
// text_width, which has to be set before this runs.
ZK_SLOTS_FORM(kTextout, kCmd, Kind::None, text_slot(379), num_slot(303, kWhite), num_slot(368, 0), num_slot(369, 0),
              num_slot(370, 0), num_slot(371, 0), num_slot(372, 0), flag_slot(373, false), flag_slot(374, false),
              flag_slot(375, false), flag_slot(376, false), flag_slot(377, false), flag_slot(378, false));
// Three pairs of slots with different meanings: 389 and 390 place the part in the scene, 391 and
// 392 say where it starts in the source, and 393 and 394 give its size. By default the picture is
// copied from its origin to the scene origin, as far as both reach. Codes 389, 390, 393 and 394
// are read by graph_background as well, and 389 and 390 by graph_picture too, so their rows must
// describe all of these uses.
ZK_SLOTS_FORM(kBackgroundOut, kCmd, Kind::None, kind_slot(388, Kind::Background), num_slot(389, 0), num_slot(390, 0),
              num_slot(391, 0), num_slot(392, 0), num_slot(393, kWhole), num_slot(394, kWhole));
// Reads the drawing colour from slot 303 though it draws nothing, and returns a colour number that
// can in turn be given to slot 303 of a drawing element. Without operands it shades white to
// brightness 0.5. The brightness runs from 0 to 1 and is the target value, not a factor on the old
// one, so applying the element twice with the same brightness does not darken the colour further.
ZK_SLOTS_FORM(kColorShade, kNum, Kind::None, num_slot(303, kWhite), num_slot(346, 0.5));
// The channels are fractions from 0 to 1, not bytes. They default to 0 and the opacity to 1, so
// the bare element gives opaque black, and giving red alone as 1 gives pure opaque red. The
// opacity slot is 425 and does not follow on from 420, because 421 to 423 belong to graph_point;
// do not compute these codes by counting upwards.
ZK_SLOTS_FORM(kColorRgb, kNum, Kind::None, num_slot(418, 0), num_slot(419, 0), num_slot(420, 0), num_slot(425, 1));
// Reads back from the graphics layer, so the answer depends on what was drawn before it runs. The
// result is a colour number of the same sort that slot 303 takes; feeding it there draws on in the
// colour found. It has its own position codes 422 and 423 and does not look at those of point.
ZK_SLOTS_FORM(kGraphPoint, kNum, Kind::None, num_slot(422, 0), num_slot(423, 0));
// Needs no size slots, because a Picture taken this way is a block of exactly 32x32. It borrows
// the scene position slots 389 and 390 of background_out. With neither given, the block is taken
// at the scene origin. For a part of another size use graph_background, whose result has the kind
// Background instead.
ZK_SLOTS_FORM(kGraphPicture, kPic, Kind::None, num_slot(389, 0), num_slot(390, 0));
// The counterpart of kBackgroundOut: the same four slots for place and size, but the pixels go
// from the graphics layer into a new value. Slots 391 and 392 are absent, since the layer itself
// is the source and 389 and 390 already say where to read. With the size left at kWhole the part
// reaches from that position to the edges, so without slots the whole layer is taken.
ZK_SLOTS_FORM(kGraphBackground, kBkg, Kind::None, num_slot(389, 0), num_slot(390, 0), num_slot(393, kWhole),
              num_slot(394, kWhole));

// ---- Background picture operations ----

// Sizes above 1,024 cells are automatic: a missing size keeps the proportion.
ZK_SLOTS_FORM(kBackgroundSize, kBkg, Kind::Background, num_slot(693, 100000), num_slot(694, 100000),
              flag_slot(695, false), flag_slot(696, false));
// The picture is the value operand and the slots say how to change it. The factor defaults to 1,
// which leaves the brightness as it is. By the rule of slot 723 the sign is dropped and the size
// is capped: -2 acts as 2, and 5000 acts as 1000. A negative factor therefore does not invert the
// picture. Flag 724 selects the change in true colour and is off unless given.
ZK_SLOTS_FORM(kBackgroundBright, kBkg, Kind::Background, num_slot(723, 1), flag_slot(724, false));
// The angle is in radians and counts counter-clockwise, so a quarter turn to the left is about
// 1.5708 and a turn to the right is negative. The default 0 does not turn the picture. Slot 696 is
// the dither flag that background_size reads too; it concerns the colour error of a smooth
// operation, so it belongs together with flag 727 here and with 695 there.
ZK_SLOTS_FORM(kBackgroundRotate, kBkg, Kind::Background, num_slot(726, 0), flag_slot(727, false), flag_slot(696, false));
// The map is taken from slot 553 and the value operand is None, unlike the neighbouring operations
// that work on a Background operand. This gives the element the rule of the map elements, that a
// missing map means the background map. With a required value operand, as in background_picture,
// the program could not leave it out.
ZK_SLOTS_FORM(kBackgroundMap, kBkg, Kind::None, kind_slot(553, Kind::Map));
// Two pictures go in with different parts to play: the value operand is the one whose pixels are
// kept, and slot 766 supplies just the pattern of transparency. Exchanging them changes the
// result. A mask pixel that is not transparent leaves the operand's pixel as it was, whatever
// colour the mask has there, so a mask can make pixels transparent but not opaque again.
ZK_SLOTS_FORM(kBackgroundMask, kBkg, Kind::Background, kind_slot(766, Kind::Background));
// Exchanges both colours at once, which two uses of background_replace cannot do: replacing a by b
// and then b by a turns the pixels of both colours into a. The operands are colour numbers, both 0
// by default, so the bare element exchanges colour 0 with itself and changes nothing. The order of
// a and b makes no difference to the result.
ZK_SLOTS_FORM(kBackgroundSwap, kBkg, Kind::Background, num_slot(950, 0), num_slot(951, 0));
// Works one way, so the order of the slots matters: 953 is the colour looked for and 954 the one
// put in. With 953 alone given, those pixels become colour 0, the default of 954. With neither
// given, colour 0 replaces itself and the picture stays the same. Pixels that had colour b before
// cannot be told from the replaced ones afterwards.
ZK_SLOTS_FORM(kBackgroundReplace, kBkg, Kind::Background, num_slot(953, 0), num_slot(954, 0));

// ---- Keyboard and mouse ----

ZK_SLOTS_FORM(kMouseRegion, kFlg, Kind::None, num_slot(363, 0), num_slot(364, 0), num_slot(365, 1), num_slot(366, 1));
// The rectangle is given as left, bottom, width and height, as in mouse_region but under its own
// codes: x 3 with width 2 reaches from 3 to 5. The default is the unit cell at the origin. Running
// the command adds an area and does not change one added before, so a program that repeats it in a
// loop keeps adding. An empty picture is a valid operand that selects the arrow.
ZK_SLOTS_FORM(kCursorArea, kCmd, Kind::None, kind_slot(405, Kind::Picture), num_slot(406, 0), num_slot(407, 0),
              num_slot(408, 1), num_slot(409, 1));

// ---- Sound ----

ZK_SLOTS_FORM(kSoundSpeed, kSnd, Kind::None, kind_slot(543, Kind::Sound), num_slot(544, 1));
// Makes a sound out of two numbers and needs no sound to start from. The defaults give 1000 Hz for
// 1 second, which is 1000 periods. The tone holds whole periods, so the duration asked for is not
// met exactly when frequency times length is not whole: 2.5 Hz for 1 second would be 2.5 periods.
// Code that needs the real duration should read it with sound_length.
ZK_SLOTS_FORM(kSoundTone, kSnd, Kind::None, num_slot(546, 1000), num_slot(547, 1));
// The defaults play the sound once, at full volume, centred and at normal speed. Loop count 0
// means endless, not silence, as does a count above 100000. Slot 401 is the one flag slot in this
// file that defaults to true: a sound already playing starts again unless the program passes
// false, which changes the running instance and lets it go on. The channel number is no slot but
// the setting sound_channel, so it must be set before this command, and before sound_stop or
// sound_playing.
ZK_SLOTS_FORM(kSoundPlay, kCmd, Kind::None, kind_slot(398, Kind::Sound), num_slot(399, 1), num_slot(400, 0),
              num_slot(713, 1), num_slot(384, 1), flag_slot(401, true));

// ---- Network games ----

// Sends to the player of that index, or to all without one; as a number
// receives a packet.
constexpr ElementForm kGamePacket[2] = {{kCmd, Kind::Number, true, false, {}}, {kNum, Kind::None, false, false, {}}};

// ---- 3D scenes ----

ZK_SLOTS_FORM(kD3Mesh, kNum, Kind::None, num_slot(1025, 0), num_slot(1026, 0), num_slot(1027, 0), num_slot(1028, 0),
              num_slot(1029, 0), num_slot(1030, 0), num_slot(1031, 0));
// The defaults give the whole window (the rectangle is cut at its edges).
ZK_SLOTS_FORM(kD3View, kCmd, Kind::None, num_slot(790, -100), num_slot(791, -100), num_slot(792, kWhole),
              num_slot(793, kWhole));

ZK_SLOTS_FORM(kD3Height, kNum, Kind::None, num_slot(876, 0), num_slot(877, 0));

#undef ZK_SLOTS_FORM

// Rows stand in order of subject, not of code: 249 is followed by 477, 746 and 563. A lookup must
// search or build an index and cannot halve the table. Slot rows have empty forms, since a slot
// code does not stand alone; its kind and default are in the ParamSlot of the forms that read it.
// A new slot needs both entries, and a code shared by several forms still gets one row. Rows refer
// to form arrays, so those must be declared above.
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
    // Sprites. The sprite is the variable that the element's item stands for.
    {632, "sprite_load", kRoleElement, kSetGet<Kind::Sprite>, "reads an image set from a sprite file at the file position; as a command writes one"},
    {250, "sprite_x", kRoleElement, kSetGet<Kind::Number>, "moves the sprite toward x keeping the target y; reads position x"},
    {251, "sprite_y", kRoleElement, kSetGet<Kind::Number>, "moves the sprite toward y keeping the target x; reads position y"},
    {252, "sprite_direction", kRoleElement, kSetGet<Kind::Number>, "sets or reads the sprite's direction angle (radians)"},
    {253, "sprite_moving", kRoleElement, kOne<kFlg>, "the sprite still has steps to go"},
    {254, "sprite_visible", kRoleElement, kSetGet<Kind::Flag>, "shows, hides or reads the sprite's visibility"},
    {636, "sprite_phase", kRoleElement, kSetGet<Kind::Number>, "sets or reads the phase shown at the next step"},
    {637, "sprite_status", kRoleElement, kSetGet<Kind::Number>, "sets or reads the status bar value; -1 hides the bar"},
    {570, "sprites_shift_x", kRoleElement, kOne<kCmd, Kind::Number>, "shifts every sprite and its target along x"},
    {571, "sprites_shift_y", kRoleElement, kOne<kCmd, Kind::Number>, "shifts every sprite and its target along y"},
    {572, "sprite_area_x1", kRoleElement, kSetGet<Kind::Number>, "sets or reads the left limit of the sprite area"},
    {573, "sprite_area_y1", kRoleElement, kSetGet<Kind::Number>, "sets or reads the bottom limit of the sprite area"},
    {574, "sprite_area_x2", kRoleElement, kSetGet<Kind::Number>, "sets or reads the right limit of the sprite area"},
    {575, "sprite_area_y2", kRoleElement, kSetGet<Kind::Number>, "sets or reads the top limit of the sprite area"},

    // Walkers: sprite 0 (walker 1) and sprite 1 (walker 2) on the background map.
    {58, "walker_step", kRoleElement, kOne<kCmd>, "walker 1 steps to the cell ahead when it is inside the map"},
    {68, "walker2_step", kRoleElement, kOne<kCmd>, "walker 2 steps to the cell ahead when it is inside the map"},
    {59, "walker_left", kRoleElement, kOne<kCmd>, "walker 1 turns left by a right angle"},
    {69, "walker2_left", kRoleElement, kOne<kCmd>, "walker 2 turns left by a right angle"},
    {60, "walker_right", kRoleElement, kOne<kCmd>, "walker 1 turns right by a right angle"},
    {70, "walker2_right", kRoleElement, kOne<kCmd>, "walker 2 turns right by a right angle"},
    {61, "walker_back", kRoleElement, kOne<kCmd>, "walker 1 turns around"},
    {71, "walker2_back", kRoleElement, kOne<kCmd>, "walker 2 turns around"},
    {72, "walker_visible", kRoleElement, kSetGet<Kind::Flag>, "shows, hides or reads walker 1"},
    {74, "walker2_visible", kRoleElement, kSetGet<Kind::Flag>, "shows, hides or reads walker 2"},
    {76, "walker_put", kRoleElement, kSetGet<Kind::Picture>, "puts a picture into the cell ahead of walker 1, or reads it"},
    {80, "walker2_put", kRoleElement, kSetGet<Kind::Picture>, "puts a picture into the cell ahead of walker 2, or reads it"},
    {77, "walker_direction", kRoleElement, kSetGet<Kind::Number>, "sets or reads the angle of walker 1"},
    {81, "walker2_direction", kRoleElement, kSetGet<Kind::Number>, "sets or reads the angle of walker 2"},
    {78, "walker_x", kRoleElement, kSetGet<Kind::Number>, "moves walker 1 toward x, or reads its x"},
    {82, "walker2_x", kRoleElement, kSetGet<Kind::Number>, "moves walker 2 toward x, or reads its x"},
    {79, "walker_y", kRoleElement, kSetGet<Kind::Number>, "moves walker 1 toward y, or reads its y"},
    {83, "walker2_y", kRoleElement, kSetGet<Kind::Number>, "moves walker 2 toward y, or reads its y"},
    {385, "walker_put_here", kRoleElement, kSetGet<Kind::Picture>, "puts a picture into the cell under walker 1, or reads it"},
    {386, "walker2_put_here", kRoleElement, kSetGet<Kind::Picture>, "puts a picture into the cell under walker 2, or reads it"},

    // Drawing into the graphics layer.
    {303, "graph_color", kRoleSlot, {}, "colour number of a drawing element"},
    {304, "graph_width", kRoleSlot, {}, "pen width in pixels of a drawing element"},
    {305, "point", kRoleElement, kPoint, "one pen dot"},
    {306, "point_x", kRoleSlot, {}, "x of point"},
    {307, "point_y", kRoleSlot, {}, "y of point"},
    {308, "line", kRoleElement, kLine, "a thick line with pen dots at both ends"},
    {309, "line_x1", kRoleSlot, {}, "x of the first end of line"},
    {310, "line_y1", kRoleSlot, {}, "y of the first end of line"},
    {311, "line_x2", kRoleSlot, {}, "x of the second end of line"},
    {312, "line_y2", kRoleSlot, {}, "y of the second end of line"},
    {313, "box", kRoleElement, kBox, "a rectangle outline"},
    {314, "box_x1", kRoleSlot, {}, "x of the first corner of box"},
    {315, "box_y1", kRoleSlot, {}, "y of the first corner of box"},
    {316, "box_x2", kRoleSlot, {}, "x of the second corner of box"},
    {317, "box_y2", kRoleSlot, {}, "y of the second corner of box"},
    {318, "box_fill", kRoleElement, kBoxFill, "a filled rectangle; without corners the whole scene"},
    {319, "box_fill_x1", kRoleSlot, {}, "x of the first corner of box_fill"},
    {320, "box_fill_y1", kRoleSlot, {}, "y of the first corner of box_fill"},
    {321, "box_fill_x2", kRoleSlot, {}, "x of the second corner of box_fill"},
    {322, "box_fill_y2", kRoleSlot, {}, "y of the second corner of box_fill"},
    {323, "fill", kRoleElement, kFill, "flood fill from a seed pixel"},
    {324, "fill_x", kRoleSlot, {}, "x of the seed of fill"},
    {325, "fill_y", kRoleSlot, {}, "y of the seed of fill"},
    {326, "circle", kRoleElement, kCircle, "a ring"},
    {327, "circle_x", kRoleSlot, {}, "x of the centre of circle"},
    {328, "circle_y", kRoleSlot, {}, "y of the centre of circle"},
    {329, "circle_r", kRoleSlot, {}, "radius in cells of circle"},
    {330, "circle_fill", kRoleElement, kCircleFill, "a filled disc"},
    {331, "circle_fill_x", kRoleSlot, {}, "x of the centre of circle_fill"},
    {332, "circle_fill_y", kRoleSlot, {}, "y of the centre of circle_fill"},
    {333, "circle_fill_r", kRoleSlot, {}, "radius in cells of circle_fill"},
    {334, "triangle", kRoleElement, kTriangle, "a filled triangle"},
    {335, "triangle_x1", kRoleSlot, {}, "x of the first corner of triangle"},
    {336, "triangle_y1", kRoleSlot, {}, "y of the first corner of triangle"},
    {337, "triangle_x2", kRoleSlot, {}, "x of the second corner of triangle"},
    {338, "triangle_y2", kRoleSlot, {}, "y of the second corner of triangle"},
    {339, "triangle_x3", kRoleSlot, {}, "x of the third corner of triangle"},
    {340, "triangle_y3", kRoleSlot, {}, "y of the third corner of triangle"},
    {341, "sphere", kRoleElement, kSphere, "a shaded disc"},
    {342, "sphere_x", kRoleSlot, {}, "x of the centre of sphere"},
    {343, "sphere_y", kRoleSlot, {}, "y of the centre of sphere"},
    {344, "sphere_r", kRoleSlot, {}, "radius in cells of sphere"},
    {367, "textout", kRoleElement, kTextout, "text into the graphics layer"},
    {368, "textout_x", kRoleSlot, {}, "x of textout"},
    {369, "textout_y", kRoleSlot, {}, "y of textout"},
    {370, "textout_angle", kRoleSlot, {}, "angle of textout (radians)"},
    {371, "textout_h", kRoleSlot, {}, "character height of textout in cells; 0 the default font"},
    {372, "textout_w", kRoleSlot, {}, "width factor of textout"},
    {373, "textout_bold", kRoleSlot, {}, "bold text"},
    {374, "textout_italic", kRoleSlot, {}, "italic text"},
    {375, "textout_underline", kRoleSlot, {}, "underlined text"},
    {376, "textout_strikeout", kRoleSlot, {}, "struck-out text"},
    {377, "textout_serif", kRoleSlot, {}, "serif face; with courier the user font face"},
    {378, "textout_courier", kRoleSlot, {}, "fixed-pitch face; with serif the user font face"},
    {379, "textout_text", kRoleSlot, {}, "the text drawn by textout"},
    {387, "background_out", kRoleElement, kBackgroundOut, "copies a part of a background picture into the graphics layer"},
    {388, "background_out_src", kRoleSlot, {}, "the background picture copied by background_out"},
    {389, "background_out_x", kRoleSlot, {}, "x in the scene (background_out, graph_picture, graph_background)"},
    {390, "background_out_y", kRoleSlot, {}, "y in the scene (background_out, graph_picture, graph_background)"},
    {391, "background_out_sx", kRoleSlot, {}, "x in the source of background_out"},
    {392, "background_out_sy", kRoleSlot, {}, "y in the source of background_out"},
    {393, "background_out_w", kRoleSlot, {}, "width of the copied part (background_out, graph_background)"},
    {394, "background_out_h", kRoleSlot, {}, "height of the copied part (background_out, graph_background)"},
    {768, "text_width", kRoleElement, kSetGet<Kind::Number>, "sets or reads the width in cells in which textout centres its lines"},
    {133, "screen_capture", kRoleElement, kOne<kCmd>, "replaces the graphics layer by what the screen shows under the scene"},
    {744, "font_face", kRoleElement, kSetGet<Kind::Text>, "sets or reads the user font face"},
    {745, "font_list", kRoleElement, kOne<kTxt>, "the font families of the display, one per line"},
    {301, "color", kRoleElement, kOne<kNum>, "colour number constant stored in the program"},
    {345, "color_shade", kRoleElement, kColorShade, "the colour of the same hue at another brightness"},
    {346, "color_shade_bright", kRoleSlot, {}, "brightness 0..1 of color_shade"},
    {417, "color_rgb", kRoleElement, kColorRgb, "colour number from red, green, blue and opacity 0..1"},
    {418, "color_rgb_red", kRoleSlot, {}, "red 0..1 of color_rgb"},
    {419, "color_rgb_green", kRoleSlot, {}, "green 0..1 of color_rgb"},
    {420, "color_rgb_blue", kRoleSlot, {}, "blue 0..1 of color_rgb"},
    {425, "color_rgb_opacity", kRoleSlot, {}, "opacity 0..1 of color_rgb"},
    {421, "graph_point", kRoleElement, kGraphPoint, "colour number of a graphics-layer pixel"},
    {422, "graph_point_x", kRoleSlot, {}, "x of graph_point"},
    {423, "graph_point_y", kRoleSlot, {}, "y of graph_point"},
    {396, "graph_picture", kRoleElement, kGraphPicture, "the 32x32 block of the graphics layer at a position"},
    {395, "graph_background", kRoleElement, kGraphBackground, "a part of the graphics layer as a background picture"},

    // Printing.
    {955, "print_background", kRoleElement, kOne<kCmd | kFlg, Kind::Background>, "prints the background picture as one page; true when printed"},

    // Background picture operations.
    {689, "background_mirror", kRoleElement, kOne<kBkg, Kind::Background>, "every row reversed"},
    {690, "background_flip", kRoleElement, kOne<kBkg, Kind::Background>, "the order of the rows reversed"},
    {692, "background_size", kRoleElement, kBackgroundSize, "resized; a negative size mirrors or flips"},
    {693, "background_size_w", kRoleSlot, {}, "new width in cells; above 1,024 automatic"},
    {694, "background_size_h", kRoleSlot, {}, "new height in cells; above 1,024 automatic"},
    {695, "background_size_smooth", kRoleSlot, {}, "resample smoothly instead of nearest neighbour"},
    {696, "background_dither", kRoleSlot, {}, "diffuse the colour error of a smooth operation"},
    {722, "background_bright", kRoleElement, kBackgroundBright, "brightness multiplied by a factor"},
    {723, "background_bright_factor", kRoleSlot, {}, "brightness factor (its absolute value, at most 1000)"},
    {724, "background_bright_smooth", kRoleSlot, {}, "change brightness in true colour"},
    {725, "background_rotate", kRoleElement, kBackgroundRotate, "rotated counter-clockwise"},
    {726, "background_rotate_angle", kRoleSlot, {}, "rotation angle in radians"},
    {727, "background_rotate_smooth", kRoleSlot, {}, "rotate at double size and resample down"},
    {730, "background_map", kRoleElement, kBackgroundMap, "the pictures of a map as one background picture"},
    {731, "background_picture", kRoleElement, kOne<kBkg, Kind::Picture>, "a 32x32 background picture copied from a picture"},
    {765, "background_mask", kRoleElement, kBackgroundMask, "pixels whose mask pixel is transparent become transparent"},
    {766, "background_mask_src", kRoleSlot, {}, "mask of background_mask"},
    {949, "background_swap", kRoleElement, kBackgroundSwap, "pixels of colour a and colour b exchanged"},
    {950, "background_swap_a", kRoleSlot, {}, "first colour of background_swap"},
    {951, "background_swap_b", kRoleSlot, {}, "second colour of background_swap"},
    {952, "background_replace", kRoleElement, kBackgroundReplace, "pixels of colour a become colour b"},
    {953, "background_replace_a", kRoleSlot, {}, "colour replaced by background_replace"},
    {954, "background_replace_b", kRoleSlot, {}, "colour put in by background_replace"},
    {687, "background_width", kRoleElement, kOne<kNum, Kind::Background>, "width of the background picture in cells"},
    {688, "background_height", kRoleElement, kOne<kNum, Kind::Background>, "height of the background picture in cells"},

    // Window table: creation of windows and controls (each returns the entry).
    {595, "window_new", kRoleElement, kOne<kNum>, "creates a modal window in the active window"},
    {629, "dialog_new", kRoleElement, kOne<kNum>, "creates a dialog window without system menu"},
    {603, "button_new", kRoleElement, kOne<kNum>, "creates a push button"},
    {613, "defbutton_new", kRoleElement, kOne<kNum>, "creates a default push button, chosen by Enter"},
    {614, "iconbutton_new", kRoleElement, kOne<kNum>, "creates a push-like button showing an icon"},
    {605, "checkbox_new", kRoleElement, kOne<kNum>, "creates a check box"},
    {942, "togglebutton_new", kRoleElement, kOne<kNum>, "creates a push-like toggle button"},
    {627, "checkbox3_new", kRoleElement, kOne<kNum>, "creates a three-state check box"},
    {607, "radio_new", kRoleElement, kOne<kNum>, "creates a radio button continuing the group"},
    {622, "radiogroup_new", kRoleElement, kOne<kNum>, "creates a radio button starting a group"},
    {606, "edit_new", kRoleElement, kOne<kNum>, "creates a one-line edit field"},
    {609, "memo_new", kRoleElement, kOne<kNum>, "creates a multi-line edit field"},
    {615, "groupbox_new", kRoleElement, kOne<kNum>, "creates a group box"},
    {616, "listbox_new", kRoleElement, kOne<kNum>, "creates a list box"},
    {626, "combolist_new", kRoleElement, kOne<kNum>, "creates a combo box whose list is always open"},
    {618, "combobox_new", kRoleElement, kOne<kNum>, "creates a drop-down list"},
    {619, "comboedit_new", kRoleElement, kOne<kNum>, "creates a drop-down list with an edit field"},
    {617, "label_new", kRoleElement, kOne<kNum>, "creates a left-aligned label"},
    {685, "label_center_new", kRoleElement, kOne<kNum>, "creates a centred label"},
    {709, "label_right_new", kRoleElement, kOne<kNum>, "creates a right-aligned label"},
    {631, "iconstatic_new", kRoleElement, kOne<kNum>, "creates a static icon"},
    {699, "imagebox_new", kRoleElement, kOne<kNum>, "creates an image box that draws its image scaled"},
    {701, "richedit_new", kRoleElement, kOne<kNum>, "creates a rich-text edit field"},
    {769, "richmemo_new", kRoleElement, kOne<kNum>, "creates a plain-text rich edit field without word wrap"},
    {774, "progress_new", kRoleElement, kOne<kNum>, "creates a progress bar"},
    {775, "trackbar_new", kRoleElement, kOne<kNum>, "creates a horizontal trackbar"},
    {776, "trackbar_vert_new", kRoleElement, kOne<kNum>, "creates a vertical trackbar, 0 at the bottom"},
    {943, "table_new", kRoleElement, kOne<kNum, Kind::Text>, "creates a table with one column per line of the titles text"},
    {947, "scrollbar_new", kRoleElement, kOne<kNum>, "creates a horizontal scroll bar"},
    {948, "scrollbar_vert_new", kRoleElement, kOne<kNum>, "creates a vertical scroll bar"},
    {1012, "tabs_new", kRoleElement, kOne<kNum>, "creates a tab control"},

    // Window table: properties of the current window.
    {593, "window_id", kRoleElement, kSetGet<Kind::Number>, "selects or reads the current window"},
    {594, "window_del", kRoleElement, kOne<kCmd, Kind::Number>, "destroys a window-table entry (never the main window)"},
    {596, "window_x", kRoleElement, kSetGet<Kind::Number>, "moves the current window horizontally, or reads its x"},
    {597, "window_y", kRoleElement, kSetGet<Kind::Number>, "moves the current window vertically (from the bottom), or reads its y"},
    {598, "window_w", kRoleElement, kSetGet<Kind::Number>, "sets or reads the outer width"},
    {599, "window_h", kRoleElement, kSetGet<Kind::Number>, "sets or reads the outer height, keeping the bottom edge"},
    {741, "window_client_w", kRoleElement, kSetGet<Kind::Number>, "sets or reads the client width"},
    {742, "window_client_h", kRoleElement, kSetGet<Kind::Number>, "sets or reads the client height"},
    {601, "window_visible", kRoleElement, kSwitch, "shows, hides or toggles the current window; reads the visible flag"},
    {602, "window_disabled", kRoleElement, kSwitch, "disables, enables or toggles the current control; reads the disabled flag"},
    {612, "focus", kRoleElement, kSetGet<Kind::Number>, "gives the focus to an entry, or reads the focus entry"},
    {686, "escape_button", kRoleElement, kSetGet<Kind::Number>, "sets or reads the entry clicked by the Escape key"},
    {620, "font_bold", kRoleElement, kSetGet<Kind::Flag>, "sets or reads bold text of the current window"},
    {703, "font_italic", kRoleElement, kSetGet<Kind::Flag>, "sets or reads italic text"},
    {704, "font_underline", kRoleElement, kSetGet<Kind::Flag>, "sets or reads underlined text"},
    {705, "font_strikeout", kRoleElement, kSetGet<Kind::Flag>, "sets or reads struck-out text"},
    {706, "font_serif", kRoleElement, kSetGet<Kind::Flag>, "sets or reads the serif face"},
    {621, "font_courier", kRoleElement, kSetGet<Kind::Flag>, "sets or reads the fixed-pitch face"},
    {702, "font_height", kRoleElement, kSetGet<Kind::Number>, "sets or reads the font height in cells"},
    {707, "font_width", kRoleElement, kSetGet<Kind::Number>, "sets or reads the font width factor"},
    {708, "font_angle", kRoleElement, kSetGet<Kind::Number>, "sets or reads the font angle (radians)"},
    {710, "window_color", kRoleElement, kSetGet<Kind::Number>, "sets or reads the text colour"},
    {711, "window_background", kRoleElement, kSetGet<Kind::Number>, "sets or reads the background colour"},
    {630, "window_icon", kRoleElement, kSetGet<Kind::Picture>, "sets or reads the icon of windows, icon buttons and icon statics"},
    {700, "window_image", kRoleElement, kSetGet<Kind::Background>, "sets or reads the image of an image box"},

    // Keyboard.
    {124, "key_down", kRoleElement, kOne<kFlg, Kind::Number>, "the key with that code is down (0: no key; 19: pause state)"},
    {125, "key_vkey", kRoleElement, kOne<kNum>, "the next key code from the key ring, 0 when empty"},
    {126, "key_char", kRoleElement, kOne<kTxt>, "the next typed character, empty when none"},
    {347, "key_wait", kRoleElement, kOne<kCmd | kNum>, "waits for a key and takes it"},
    {348, "char_wait", kRoleElement, kOne<kCmd | kTxt>, "waits for a typed character and takes it"},
    {639, "key_flush", kRoleElement, kOne<kCmd>, "empties the key and character rings"},
    {354, "num_lock", kRoleElement, kSetGet<Kind::Flag>, "requests or reads the Num Lock state"},
    {355, "caps_lock", kRoleElement, kSetGet<Kind::Flag>, "requests or reads the Caps Lock state"},
    {356, "scroll_lock", kRoleElement, kSetGet<Kind::Flag>, "requests or reads the Scroll Lock state"},
    {357, "insert_lock", kRoleElement, kSetGet<Kind::Flag>, "requests or reads the Insert state"},

    // Mouse and cursor.
    {235, "mouse_left", kRoleElement, kOne<kFlg>, "the left button is down"},
    {236, "mouse_right", kRoleElement, kOne<kFlg>, "the right button is down"},
    {358, "mouse_click", kRoleElement, kOne<kFlg>, "a left click happened (cleared on reading)"},
    {359, "mouse_rclick", kRoleElement, kOne<kFlg>, "a right click happened (cleared on reading)"},
    {360, "mouse_dclick", kRoleElement, kOne<kFlg>, "a left double click happened (cleared on reading)"},
    {361, "mouse_rdclick", kRoleElement, kOne<kFlg>, "a right double click happened (cleared on reading)"},
    {362, "mouse_region", kRoleElement, kMouseRegion, "the mouse lies in the rectangle (cells)"},
    {363, "mouse_region_x", kRoleSlot, {}, "left edge of mouse_region"},
    {364, "mouse_region_y", kRoleSlot, {}, "bottom edge of mouse_region"},
    {365, "mouse_region_w", kRoleSlot, {}, "width of mouse_region"},
    {366, "mouse_region_h", kRoleSlot, {}, "height of mouse_region"},
    {740, "mouse_window", kRoleElement, kOne<kFlg, Kind::Number>, "the mouse lies inside that window entry"},
    {237, "mouse_x", kRoleElement, kSetGet<Kind::Number>, "reads the mouse x in cells, or moves the cursor there"},
    {238, "mouse_y", kRoleElement, kSetGet<Kind::Number>, "reads the mouse y in cells, or moves the cursor there"},
    {404, "cursor_area", kRoleElement, kCursorArea, "adds a scene area with its own mouse cursor"},
    {405, "cursor_area_picture", kRoleSlot, {}, "picture of the cursor; the empty picture is the arrow"},
    {406, "cursor_area_x", kRoleSlot, {}, "left edge of cursor_area"},
    {407, "cursor_area_y", kRoleSlot, {}, "bottom edge of cursor_area"},
    {408, "cursor_area_w", kRoleSlot, {}, "width of cursor_area"},
    {409, "cursor_area_h", kRoleSlot, {}, "height of cursor_area"},

    // Key codes.
    {134, "vk_f1", kRoleElement, kOne<kNum>, "key code of F1 (112)"},
    {135, "vk_f2", kRoleElement, kOne<kNum>, "key code of F2 (113)"},
    {136, "vk_f3", kRoleElement, kOne<kNum>, "key code of F3 (114)"},
    {137, "vk_f4", kRoleElement, kOne<kNum>, "key code of F4 (115)"},
    {138, "vk_f5", kRoleElement, kOne<kNum>, "key code of F5 (116)"},
    {139, "vk_f6", kRoleElement, kOne<kNum>, "key code of F6 (117)"},
    {140, "vk_f7", kRoleElement, kOne<kNum>, "key code of F7 (118)"},
    {141, "vk_f8", kRoleElement, kOne<kNum>, "key code of F8 (119)"},
    {142, "vk_f9", kRoleElement, kOne<kNum>, "key code of F9 (120)"},
    {143, "vk_f10", kRoleElement, kOne<kNum>, "key code of F10 (121)"},
    {144, "vk_f11", kRoleElement, kOne<kNum>, "key code of F11 (122)"},
    {145, "vk_f12", kRoleElement, kOne<kNum>, "key code of F12 (123)"},
    {146, "vk_a", kRoleElement, kOne<kNum>, "key code of A (65)"},
    {147, "vk_b", kRoleElement, kOne<kNum>, "key code of B (66)"},
    {148, "vk_c", kRoleElement, kOne<kNum>, "key code of C (67)"},
    {149, "vk_d", kRoleElement, kOne<kNum>, "key code of D (68)"},
    {150, "vk_e", kRoleElement, kOne<kNum>, "key code of E (69)"},
    {151, "vk_f", kRoleElement, kOne<kNum>, "key code of F (70)"},
    {152, "vk_g", kRoleElement, kOne<kNum>, "key code of G (71)"},
    {153, "vk_h", kRoleElement, kOne<kNum>, "key code of H (72)"},
    {154, "vk_i", kRoleElement, kOne<kNum>, "key code of I (73)"},
    {155, "vk_j", kRoleElement, kOne<kNum>, "key code of J (74)"},
    {156, "vk_k", kRoleElement, kOne<kNum>, "key code of K (75)"},
    {157, "vk_l", kRoleElement, kOne<kNum>, "key code of L (76)"},
    {158, "vk_m", kRoleElement, kOne<kNum>, "key code of M (77)"},
    {159, "vk_n", kRoleElement, kOne<kNum>, "key code of N (78)"},
    {160, "vk_o", kRoleElement, kOne<kNum>, "key code of O (79)"},
    {161, "vk_p", kRoleElement, kOne<kNum>, "key code of P (80)"},
    {162, "vk_q", kRoleElement, kOne<kNum>, "key code of Q (81)"},
    {163, "vk_r", kRoleElement, kOne<kNum>, "key code of R (82)"},
    {164, "vk_s", kRoleElement, kOne<kNum>, "key code of S (83)"},
    {165, "vk_t", kRoleElement, kOne<kNum>, "key code of T (84)"},
    {166, "vk_u", kRoleElement, kOne<kNum>, "key code of U (85)"},
    {167, "vk_v", kRoleElement, kOne<kNum>, "key code of V (86)"},
    {168, "vk_w", kRoleElement, kOne<kNum>, "key code of W (87)"},
    {169, "vk_x", kRoleElement, kOne<kNum>, "key code of X (88)"},
    {170, "vk_y", kRoleElement, kOne<kNum>, "key code of Y (89)"},
    {171, "vk_z", kRoleElement, kOne<kNum>, "key code of Z (90)"},
    {172, "vk_num0", kRoleElement, kOne<kNum>, "key code of keypad 0 (96)"},
    {173, "vk_num1", kRoleElement, kOne<kNum>, "key code of keypad 1 (97)"},
    {174, "vk_num2", kRoleElement, kOne<kNum>, "key code of keypad 2 (98)"},
    {175, "vk_num3", kRoleElement, kOne<kNum>, "key code of keypad 3 (99)"},
    {176, "vk_num4", kRoleElement, kOne<kNum>, "key code of keypad 4 (100)"},
    {177, "vk_num5", kRoleElement, kOne<kNum>, "key code of keypad 5 (101)"},
    {178, "vk_num6", kRoleElement, kOne<kNum>, "key code of keypad 6 (102)"},
    {179, "vk_num7", kRoleElement, kOne<kNum>, "key code of keypad 7 (103)"},
    {180, "vk_num8", kRoleElement, kOne<kNum>, "key code of keypad 8 (104)"},
    {181, "vk_num9", kRoleElement, kOne<kNum>, "key code of keypad 9 (105)"},
    {182, "vk_num_decimal", kRoleElement, kOne<kNum>, "key code of keypad decimal point (110)"},
    {183, "vk_num_add", kRoleElement, kOne<kNum>, "key code of keypad + (107)"},
    {184, "vk_num_sub", kRoleElement, kOne<kNum>, "key code of keypad - (109)"},
    {185, "vk_num_mul", kRoleElement, kOne<kNum>, "key code of keypad * (106)"},
    {186, "vk_num_div", kRoleElement, kOne<kNum>, "key code of keypad / (111)"},
    {187, "vk_num_enter", kRoleElement, kOne<kNum>, "key code of keypad Enter (173)"},
    {188, "vk_numlock", kRoleElement, kOne<kNum>, "key code of Num Lock (144)"},
    {189, "vk_1", kRoleElement, kOne<kNum>, "key code of 1 (49)"},
    {190, "vk_2", kRoleElement, kOne<kNum>, "key code of 2 (50)"},
    {191, "vk_3", kRoleElement, kOne<kNum>, "key code of 3 (51)"},
    {192, "vk_4", kRoleElement, kOne<kNum>, "key code of 4 (52)"},
    {193, "vk_5", kRoleElement, kOne<kNum>, "key code of 5 (53)"},
    {194, "vk_6", kRoleElement, kOne<kNum>, "key code of 6 (54)"},
    {195, "vk_7", kRoleElement, kOne<kNum>, "key code of 7 (55)"},
    {196, "vk_8", kRoleElement, kOne<kNum>, "key code of 8 (56)"},
    {197, "vk_9", kRoleElement, kOne<kNum>, "key code of 9 (57)"},
    {198, "vk_0", kRoleElement, kOne<kNum>, "key code of 0 (48)"},
    {199, "vk_grave", kRoleElement, kOne<kNum>, "key code of ` (192)"},
    {200, "vk_minus", kRoleElement, kOne<kNum>, "key code of - (189)"},
    {201, "vk_equal", kRoleElement, kOne<kNum>, "key code of = (187)"},
    {202, "vk_backslash", kRoleElement, kOne<kNum>, "key code of backslash (220)"},
    {203, "vk_lbracket", kRoleElement, kOne<kNum>, "key code of [ (219)"},
    {204, "vk_rbracket", kRoleElement, kOne<kNum>, "key code of ] (221)"},
    {205, "vk_semicolon", kRoleElement, kOne<kNum>, "key code of ; (186)"},
    {206, "vk_quote", kRoleElement, kOne<kNum>, "key code of ' (222)"},
    {207, "vk_comma", kRoleElement, kOne<kNum>, "key code of , (188)"},
    {208, "vk_period", kRoleElement, kOne<kNum>, "key code of . (190)"},
    {209, "vk_slash", kRoleElement, kOne<kNum>, "key code of / (191)"},
    {210, "vk_esc", kRoleElement, kOne<kNum>, "key code of Esc (27)"},
    {211, "vk_tab", kRoleElement, kOne<kNum>, "key code of Tab (9)"},
    {212, "vk_capslock", kRoleElement, kOne<kNum>, "key code of Caps Lock (20)"},
    {213, "vk_win", kRoleElement, kOne<kNum>, "key code of the Windows key (91)"},
    {214, "vk_backspace", kRoleElement, kOne<kNum>, "key code of Backspace (8)"},
    {215, "vk_enter", kRoleElement, kOne<kNum>, "key code of Enter (13)"},
    {216, "vk_menu", kRoleElement, kOne<kNum>, "key code of the menu key (93)"},
    {217, "vk_left", kRoleElement, kOne<kNum>, "key code of Left (37)"},
    {218, "vk_right", kRoleElement, kOne<kNum>, "key code of Right (39)"},
    {219, "vk_up", kRoleElement, kOne<kNum>, "key code of Up (38)"},
    {220, "vk_down", kRoleElement, kOne<kNum>, "key code of Down (40)"},
    {221, "vk_insert", kRoleElement, kOne<kNum>, "key code of Insert (45)"},
    {222, "vk_delete", kRoleElement, kOne<kNum>, "key code of Delete (46)"},
    {223, "vk_home", kRoleElement, kOne<kNum>, "key code of Home (36)"},
    {224, "vk_end", kRoleElement, kOne<kNum>, "key code of End (35)"},
    {225, "vk_pgup", kRoleElement, kOne<kNum>, "key code of Page Up (33)"},
    {226, "vk_pgdn", kRoleElement, kOne<kNum>, "key code of Page Down (34)"},
    {227, "vk_print", kRoleElement, kOne<kNum>, "key code of Print (42)"},
    {228, "vk_scrolllock", kRoleElement, kOne<kNum>, "key code of Scroll Lock (145)"},
    {229, "vk_pause", kRoleElement, kOne<kNum>, "key code of Pause (19)"},
    {230, "vk_shift", kRoleElement, kOne<kNum>, "key code of Shift (16)"},
    {231, "vk_ctrl", kRoleElement, kOne<kNum>, "key code of Ctrl (17)"},
    {232, "vk_alt", kRoleElement, kOne<kNum>, "key code of Alt (18)"},
    {233, "vk_space", kRoleElement, kOne<kNum>, "key code of Space (32)"},
    {350, "vk_rwin", kRoleElement, kOne<kNum>, "key code of the right Windows key (92)"},
    {351, "vk_rshift", kRoleElement, kOne<kNum>, "key code of right Shift (161)"},
    {352, "vk_rctrl", kRoleElement, kOne<kNum>, "key code of right Ctrl (163)"},
    {353, "vk_ralt", kRoleElement, kOne<kNum>, "key code of right Alt (165)"},

    // Control contents.
    {600, "window_text", kRoleElement, kSetGet<Kind::Text>, "sets or reads the text of the current window or control"},
    {604, "button_click", kRoleElement, kOne<kFlg>, "the current window was clicked (cleared on reading)"},
    {611, "window_check", kRoleElement, kSwitch, "checks, unchecks or toggles a check box or toggle button; reads the checked flag"},
    {628, "window_check3", kRoleElement, kSetGet<Kind::Flag>, "sets or reads the indeterminate state"},
    {777, "window_pos", kRoleElement, kSetGet<Kind::Number>, "sets or reads the position value of the control (caret, selection, slider, row)"},
    {941, "window_pos2", kRoleElement, kSetGet<Kind::Number>, "sets or reads the second position value (column, scroll page)"},
    {624, "listbox_add", kRoleElement, kOne<kCmd, Kind::Text>, "adds a line to a list, combo box or tab control"},
    {625, "listbox_clear", kRoleElement, kOne<kCmd>, "removes every line, tab or table row"},
    {944, "table_width", kRoleElement, kSetGet<Kind::Number>, "sets or reads the width of the current table column"},
    {946, "table_align", kRoleElement, kSetGet<Kind::Number>, "sets or reads the alignment of the current table column"},

    // Sound data.
    {479, "sound_load", kRoleElement, kSetGet<Kind::Sound>, "reads a WAV or MPEG sound at the file position; as a command writes the sound as WAV"},
    {534, "sound_to_8bit", kRoleElement, kOne<kSnd, Kind::Sound>, "the sound with 8-bit samples"},
    {535, "sound_to_16bit", kRoleElement, kOne<kSnd, Kind::Sound>, "the sound with 16-bit samples"},
    {536, "sound_to_stereo", kRoleElement, kOne<kSnd, Kind::Sound>, "the sound in stereo"},
    {537, "sound_to_mono", kRoleElement, kOne<kSnd, Kind::Sound>, "the sound in mono"},
    {538, "sound_rate_11025", kRoleElement, kOne<kSnd, Kind::Sound>, "the sound resampled to 11025 Hz"},
    {539, "sound_rate_22050", kRoleElement, kOne<kSnd, Kind::Sound>, "the sound resampled to 22050 Hz"},
    {540, "sound_rate_44100", kRoleElement, kOne<kSnd, Kind::Sound>, "the sound resampled to 44100 Hz"},
    {541, "sound_add", kRoleElement, kNary<kSnd, Kind::Sound>, "the sounds joined one after the other"},
    {542, "sound_speed", kRoleElement, kSoundSpeed, "the sound played faster or slower by a ratio; negative reverses"},
    {543, "sound_speed_sound", kRoleSlot, {}, "the sound changed by sound_speed"},
    {544, "sound_speed_ratio", kRoleSlot, {}, "speed ratio of sound_speed"},
    {545, "sound_tone", kRoleElement, kSoundTone, "a sine tone of whole periods"},
    {546, "sound_tone_freq", kRoleSlot, {}, "frequency of sound_tone in Hz"},
    {547, "sound_tone_len", kRoleSlot, {}, "duration of sound_tone in seconds"},
    {728, "sound_decompress", kRoleElement, kOne<kSnd, Kind::Sound>, "the sound converted to PCM"},
    {530, "sound_bits", kRoleElement, kOne<kNum, Kind::Sound>, "bits per sample of the sound"},
    {531, "sound_rate", kRoleElement, kOne<kNum, Kind::Sound>, "sample rate of the sound"},
    {532, "sound_stereo", kRoleElement, kOne<kFlg, Kind::Sound>, "the sound has two channels"},
    {533, "sound_length", kRoleElement, kOne<kNum, Kind::Sound>, "duration of the sound in seconds"},
    {646, "equ_sound", kRoleElement, kNary<kFlg, Kind::Sound>, "every operand is the same sound as the first; one operand: is the empty sound"},

    // Sound playback.
    {299, "sound_play", kRoleElement, kSoundPlay, "plays a sound, or changes the instance already playing on the channel number"},
    {398, "sound_play_sound", kRoleSlot, {}, "the sound played by sound_play"},
    {399, "sound_play_volume", kRoleSlot, {}, "volume 0..1 of sound_play"},
    {400, "sound_play_balance", kRoleSlot, {}, "balance -1..1 of sound_play"},
    {713, "sound_play_speed", kRoleSlot, {}, "speed of sound_play (its sign is ignored)"},
    {384, "sound_play_loops", kRoleSlot, {}, "loop count of sound_play; below 1 or above 100000 endless"},
    {401, "sound_play_restart", kRoleSlot, {}, "restart an instance that is already playing"},
    {300, "sound_stop", kRoleElement, kOne<kCmd, Kind::Sound, true>, "stops that sound on the channel number, or every sound"},
    {383, "sound_playing", kRoleElement, kOne<kFlg, Kind::Sound, true>, "that sound, or any sound, is playing"},
    {640, "sound_position", kRoleElement, kSetGet<Kind::Number>, "sets or reads the position in seconds of the last played sound"},
    {641, "sound_pause", kRoleElement, kSwitch, "pauses, resumes or toggles the sound output; reads the paused flag"},
    {714, "sound_channel", kRoleElement, kSetGet<Kind::Number>, "sets or reads the sound channel number"},

    // Music and CD audio.
    {480, "music_load", kRoleElement, kSetGet<Kind::Music>, "reads a MIDI or RIFF MIDI file at the file position; as a command writes the music"},
    {410, "music_play", kRoleElement, kOne<kCmd, Kind::Music>, "plays the music once"},
    {411, "music_loop", kRoleElement, kOne<kCmd, Kind::Music>, "plays the music repeatedly"},
    {412, "music_stop", kRoleElement, kOne<kCmd>, "stops and closes the music"},
    {413, "music_pause", kRoleElement, kSwitch, "pauses, resumes or toggles the music; reads the paused flag"},
    {414, "music_open", kRoleElement, kOne<kFlg>, "music is open"},
    {415, "music_position", kRoleElement, kSetGet<Kind::Number>, "seeks or reads the music position in seconds"},
    {416, "music_length", kRoleElement, kOne<kNum>, "length of the open music in seconds"},
    {647, "equ_music", kRoleElement, kNary<kFlg, Kind::Music>, "every operand is the same music as the first; one operand: is the empty music"},
    {427, "cd_play", kRoleElement, kOne<kCmd, Kind::Number, true>, "plays a CD track (track 1 without a value)"},
    {428, "cd_stop", kRoleElement, kOne<kCmd>, "stops the CD"},
    {429, "cd_pause", kRoleElement, kSwitch, "pauses, resumes or toggles the CD; reads the paused state"},
    {430, "cd_playing", kRoleElement, kOne<kFlg>, "the CD is playing"},
    {431, "cd_length", kRoleElement, kOne<kNum>, "length of the disc in seconds"},
    {432, "cd_tracks", kRoleElement, kOne<kNum>, "number of tracks"},
    {433, "cd_position", kRoleElement, kSetGet<Kind::Number>, "sets or reads the disc position in seconds"},
    {434, "cd_track", kRoleElement, kSetGet<Kind::Number>, "sets or reads the current track"},
    {435, "cd_track_length", kRoleElement, kOne<kNum>, "length of the current track in seconds"},
    {436, "cd_track_position", kRoleElement, kSetGet<Kind::Number>, "sets or reads the position in the current track in seconds"},
    {529, "cd_eject", kRoleElement, kSwitch, "opens or closes the door; reads whether no disc is known"},

    // Serial ports.
    {753, "com_open", kRoleElement, kOne<kNum, Kind::Text>, "opens a serial port and makes it current; its index or -1"},
    {754, "com_close", kRoleElement, kOne<kCmd, Kind::Number>, "closes a port entry"},
    {755, "com_id", kRoleElement, kSetGet<Kind::Number>, "selects an open port as current, or reads the current index"},
    {756, "com_num", kRoleElement, kSetGet<Kind::Number>, "writes or reads one byte"},
    {757, "com_text", kRoleElement, kSetGet<Kind::Text>, "writes a text's bytes, or reads one character"},
    {758, "com_baud", kRoleElement, kSetGet<Kind::Number>, "sets or reads the baud rate"},
    {759, "com_stop", kRoleElement, kSetGet<Kind::Flag>, "sets or reads two stop bits"},
    {760, "com_bits", kRoleElement, kSetGet<Kind::Number>, "sets or reads the data bits (5..8)"},
    {761, "com_parity", kRoleElement, kSetGet<Kind::Number>, "sets or reads the parity"},
    {762, "com_in", kRoleElement, kOne<kFlg>, "a received byte is waiting"},
    {763, "com_rts", kRoleElement, kSetGet<Kind::Flag>, "sets or clears RTS; reads CTS"},
    {764, "com_dtr", kRoleElement, kSetGet<Kind::Flag>, "sets or clears DTR; reads DSR"},

    // Audio mixer.
    {779, "mix_device", kRoleElement, kSetGet<Kind::Text>, "selects a mixer device by name, or lists the devices"},
    {780, "mix_dst", kRoleElement, kSetGet<Kind::Text>, "selects a destination line by name, or lists them"},
    {781, "mix_src", kRoleElement, kSetGet<Kind::Text>, "selects a source line by name, or lists them"},
    {782, "mix_line_type", kRoleElement, kSetGet<Kind::Number>, "selects a line by component type, or reads the current one's"},
    {783, "mix_control", kRoleElement, kSetGet<Kind::Text>, "selects a control by name, or lists the line's controls"},
    {784, "mix_control_type", kRoleElement, kSetGet<Kind::Number>, "selects a control by type, or reads the current one's"},
    {785, "mix_value", kRoleElement, kSetGet<Kind::Number>, "sets or reads the current control as 0..1"},
    {786, "mix_item", kRoleElement, kSetGet<Kind::Text>, "selects an item of a multiple-item control, or lists them"},
    {787, "mix_channel", kRoleElement, kSetGet<Kind::Number>, "selects a channel, or reads the control's channel count"},

    // Joysticks (joystick 0 without a value).
    {585, "joystick_x", kRoleElement, kOne<kNum, Kind::Number, true>, "X axis of the joystick, -1..1"},
    {586, "joystick_y", kRoleElement, kOne<kNum, Kind::Number, true>, "Y axis of the joystick, -1..1, up positive"},
    {587, "joystick_z", kRoleElement, kOne<kNum, Kind::Number, true>, "Z axis of the joystick, -1..1"},
    {588, "joystick_1", kRoleElement, kOne<kFlg, Kind::Number, true>, "button 1 of the joystick"},
    {589, "joystick_2", kRoleElement, kOne<kFlg, Kind::Number, true>, "button 2 of the joystick"},
    {590, "joystick_3", kRoleElement, kOne<kFlg, Kind::Number, true>, "button 3 of the joystick"},
    {591, "joystick_4", kRoleElement, kOne<kFlg, Kind::Number, true>, "button 4 of the joystick"},

    // Network games.
    {650, "connect_list", kRoleElement, kOne<kTxt>, "the connection kinds, one per line"},
    {651, "connect_act", kRoleElement, kSetGet<Kind::Text>, "selects or reads the connection"},
    {652, "game_list", kRoleElement, kOne<kTxt>, "the running games, one per line"},
    {653, "game_act", kRoleElement, kSetGet<Kind::Text>, "creates, joins or leaves a game, or reads its name"},
    {654, "player_list", kRoleElement, kOne<kTxt>, "the players of the game, one per line"},
    {655, "player_act", kRoleElement, kSetGet<Kind::Text>, "creates, renames or drops the own player, or reads its name"},
    {656, "game_num1", kRoleElement, kSetGet<Kind::Number>, "sets (host) or reads game number 1"},
    {657, "game_num2", kRoleElement, kSetGet<Kind::Number>, "sets (host) or reads game number 2"},
    {658, "game_num3", kRoleElement, kSetGet<Kind::Number>, "sets (host) or reads game number 3"},
    {659, "game_num4", kRoleElement, kSetGet<Kind::Number>, "sets (host) or reads game number 4"},
    {660, "game_num5", kRoleElement, kSetGet<Kind::Number>, "sets (host) or reads game number 5"},
    {661, "game_num6", kRoleElement, kSetGet<Kind::Number>, "sets (host) or reads game number 6"},
    {662, "game_num7", kRoleElement, kSetGet<Kind::Number>, "sets (host) or reads game number 7"},
    {663, "game_num8", kRoleElement, kSetGet<Kind::Number>, "sets (host) or reads game number 8"},
    {664, "game_flag1", kRoleElement, kSetGet<Kind::Flag>, "sets (host) or reads game flag 1"},
    {665, "game_flag2", kRoleElement, kSetGet<Kind::Flag>, "sets (host) or reads game flag 2"},
    {666, "game_flag3", kRoleElement, kSetGet<Kind::Flag>, "sets (host) or reads game flag 3"},
    {667, "game_flag4", kRoleElement, kSetGet<Kind::Flag>, "sets (host) or reads game flag 4"},
    {668, "game_flag5", kRoleElement, kSetGet<Kind::Flag>, "sets (host) or reads game flag 5"},
    {669, "game_flag6", kRoleElement, kSetGet<Kind::Flag>, "sets (host) or reads game flag 6"},
    {670, "game_flag7", kRoleElement, kSetGet<Kind::Flag>, "sets (host) or reads game flag 7"},
    {671, "game_flag8", kRoleElement, kSetGet<Kind::Flag>, "sets (host) or reads game flag 8"},
    {673, "game_host", kRoleElement, kOne<kFlg>, "this program hosts the game"},
    {674, "player_max", kRoleElement, kSetGet<Kind::Number>, "sets (host) or reads the player maximum"},
    {675, "player_index", kRoleElement, kOne<kNum>, "the own player's index, -1 without one"},
    {677, "game_packet", kRoleElement, kGamePacket, "sends the packet to a player or to all; as a number receives one"},
    {678, "game_datan", kRoleElement, kSetGet<Kind::Number>, "appends or reads a number of the packet"},
    {679, "game_datat", kRoleElement, kSetGet<Kind::Text>, "appends or reads a text of the packet"},
    {680, "game_datal", kRoleElement, kSetGet<Kind::Flag>, "appends or reads a flag of the packet"},
    {682, "game_datab", kRoleElement, kSetGet<Kind::Number>, "appends or reads a byte of the packet"},
    {681, "ip_address", kRoleElement, kOne<kTxt>, "this computer's IP address as dotted text"},

    // 3D scene objects and the tree. Every element acts on the current object.
    {810, "d3_object", kRoleElement, kSetGet<Kind::Number>, "selects or reads the current object"},
    {811, "d3_delete", kRoleElement, kCmdNary<Kind::Number>, "deletes the listed objects (indices above 1)"},
    {812, "d3_visible", kRoleElement, kSetGet<Kind::Flag>, "shows, hides or reads the current object; on a light switches it"},
    {813, "d3_link", kRoleElement, kCmdNary<Kind::Number>, "makes each listed object a child of the current object"},
    {807, "d3_clone", kRoleElement, kOne<kNum, Kind::Number>, "a clone of the object sharing its geometry"},
    {878, "d3_group", kRoleElement, kOne<kNum>, "a new empty object"},
    {847, "d3_light", kRoleElement, kOne<kNum>, "a new light object"},
    {956, "d3_lod", kRoleElement, kSetGet<Kind::Number>, "sets or reads the lower-detail replacement object"},
    {957, "d3_lod_dist", kRoleElement, kSetGet<Kind::Number>, "sets or reads the replacement distance"},
    {958, "d3_morph_add", kRoleElement, kSetGet<Kind::Number>, "appends a morph frame copied from an object (negative clears); reads the frame count"},
    {959, "d3_morph", kRoleElement, kSetGet<Kind::Number>, "sets or reads the morph position"},

    // 3D shapes: each returns the new object, which becomes current.
    {802, "d3_square", kRoleElement, kOne<kNum>, "a unit square"},
    {906, "d3_triangle", kRoleElement, kOne<kNum>, "a unit triangle"},
    {803, "d3_cube", kRoleElement, kOne<kNum>, "a unit cube, with top and bottom as set"},
    {804, "d3_sphere", kRoleElement, kOne<kNum>, "a unit sphere"},
    {909, "d3_hemisphere", kRoleElement, kOne<kNum>, "a unit hemisphere"},
    {805, "d3_cylinder", kRoleElement, kOne<kNum>, "a unit cylinder"},
    {806, "d3_cone", kRoleElement, kOne<kNum>, "a unit cone"},
    {905, "d3_circle", kRoleElement, kOne<kNum>, "a flat unit circle facing -z"},
    {926, "d3_cone_trunc", kRoleElement, kOne<kNum, Kind::Number>, "a truncated cone with the given top radius ratio"},
    {907, "d3_torus", kRoleElement, kOne<kNum, Kind::Number>, "a torus with the given thickness ratio"},
    {882, "d3_revolution", kRoleElement, kOne<kNum, Kind::Text>, "a surface of revolution from lines of height and radius"},
    {908, "d3_picture", kRoleElement, kOne<kNum, Kind::Background>, "a two-sided picture plane"},
    {873, "d3_facing", kRoleElement, kOne<kNum, Kind::Background>, "a picture square that turns towards the camera"},
    {914, "d3_overlay", kRoleElement, kOne<kNum, Kind::Background>, "a screen overlay of the picture"},
    {960, "d3_overlay2", kRoleElement, kOne<kNum, Kind::Background>, "an overlay placed where its own position projects"},
    {808, "d3_text", kRoleElement, kOne<kNum, Kind::Text>, "objects read from the content of a mesh file given as text"},
    {809, "d3_file", kRoleElement, kOne<kNum, Kind::Text>, "objects read from a mesh file"},
    {874, "d3_heights", kRoleElement, kOne<kNum, Kind::Background>, "a height-field mesh from the brightness of a picture"},
    {883, "d3_heights_map", kRoleElement, kOne<kNum, Kind::Map>, "a height-field mesh from the cell numbers of a map, textured with its pictures"},
    {1024, "d3_mesh", kRoleElement, kD3Mesh, "a mesh copied from vertex and face data in memory"},
    {1025, "d3_mesh_vertices", kRoleSlot, {}, "vertex count of d3_mesh"},
    {1026, "d3_mesh_positions", kRoleSlot, {}, "address of the vertex positions of d3_mesh"},
    {1027, "d3_mesh_normals", kRoleSlot, {}, "address of the normals (0: computed) of d3_mesh"},
    {1028, "d3_mesh_uv", kRoleSlot, {}, "address of the texture coordinates (0: none) of d3_mesh"},
    {1029, "d3_mesh_colors", kRoleSlot, {}, "address of the vertex colours (0: none) of d3_mesh"},
    {1030, "d3_mesh_faces", kRoleSlot, {}, "face count of d3_mesh"},
    {1031, "d3_mesh_indices", kRoleSlot, {}, "address of the face vertex indices of d3_mesh"},
    {879, "d3_segments", kRoleElement, kSetGet<Kind::Number>, "sets or reads the segment count of round shapes"},
    {867, "d3_top", kRoleElement, kSetGet<Kind::Flag>, "sets or reads whether new shapes get a top face"},
    {868, "d3_bottom", kRoleElement, kSetGet<Kind::Flag>, "sets or reads whether new shapes get a bottom face"},

    // 3D transforms.
    {816, "d3_scale_x", kRoleElement, kSetGet<Kind::Number>, "sets or reads the scale along x"},
    {817, "d3_scale_y", kRoleElement, kSetGet<Kind::Number>, "sets or reads the scale along y"},
    {818, "d3_scale_z", kRoleElement, kSetGet<Kind::Number>, "sets or reads the scale along z"},
    {819, "d3_rotate_x", kRoleElement, kSetGet<Kind::Number>, "sets or reads the rotation about x (radians)"},
    {820, "d3_rotate_y", kRoleElement, kSetGet<Kind::Number>, "sets or reads the rotation about y (radians)"},
    {821, "d3_rotate_z", kRoleElement, kSetGet<Kind::Number>, "sets or reads the rotation about z (radians)"},
    {822, "d3_pos_x", kRoleElement, kSetGet<Kind::Number>, "sets or reads the position x"},
    {823, "d3_pos_y", kRoleElement, kSetGet<Kind::Number>, "sets or reads the position y"},
    {824, "d3_pos_z", kRoleElement, kSetGet<Kind::Number>, "sets or reads the position z"},
    {880, "d3_rotate_order", kRoleElement, kSetGet<Kind::Number>, "sets or reads the order of the rotations, 0..5"},
    {800, "d3_invert", kRoleElement, kOne<kCmd>, "turns the current object inside out"},
    {934, "d3_normals", kRoleElement, kOne<kCmd, Kind::Number, true>, "recomputes the normals with a smoothing angle (0.5 without a value)"},

    // 3D material and colour.
    {826, "d3_color", kRoleElement, kSetGet<Kind::Number>, "sets or reads the material colour (-1 inherit, -2 vertex colours)"},
    {884, "d3_ambient", kRoleElement, kSetGet<Kind::Number>, "sets or reads the ambient colour (-1 as the colour)"},
    {827, "d3_specular", kRoleElement, kSetGet<Kind::Number>, "sets or reads the specular colour"},
    {829, "d3_emissive", kRoleElement, kSetGet<Kind::Number>, "sets or reads the emissive colour"},
    {828, "d3_power", kRoleElement, kSetGet<Kind::Number>, "sets or reads the specular power 0..128"},
    {927, "d3_object_color", kRoleElement, kSetGet<Kind::Number>, "sets or reads the object colour"},
    {839, "d3_blend", kRoleElement, kSetGet<Kind::Number>, "sets or reads the blend mode"},
    {840, "d3_alpha_ref", kRoleElement, kSetGet<Kind::Number>, "sets or reads the alpha-test threshold 0..1"},

    // 3D texture stages (the current stage).
    {916, "d3_stage", kRoleElement, kSetGet<Kind::Number>, "selects or reads the current texture stage 0..7"},
    {830, "d3_texture", kRoleElement, kSetGet<Kind::Background>, "sets or reads the texture of the stage"},
    {917, "d3_color_op", kRoleElement, kSetGet<Kind::Number>, "sets or reads the stage colour operation"},
    {918, "d3_color_arg1", kRoleElement, kSetGet<Kind::Number>, "sets or reads the stage colour argument 1"},
    {919, "d3_color_arg2", kRoleElement, kSetGet<Kind::Number>, "sets or reads the stage colour argument 2"},
    {920, "d3_alpha_op", kRoleElement, kSetGet<Kind::Number>, "sets or reads the stage alpha operation"},
    {921, "d3_alpha_arg1", kRoleElement, kSetGet<Kind::Number>, "sets or reads the stage alpha argument 1"},
    {922, "d3_alpha_arg2", kRoleElement, kSetGet<Kind::Number>, "sets or reads the stage alpha argument 2"},
    {923, "d3_address_u", kRoleElement, kSetGet<Kind::Number>, "sets or reads the stage address mode U"},
    {924, "d3_address_v", kRoleElement, kSetGet<Kind::Number>, "sets or reads the stage address mode V"},
    {925, "d3_stage_param", kRoleElement, kSetGet<Kind::Number>, "sets or reads the stage float parameter"},
    {900, "d3_mag_linear", kRoleElement, kSetGet<Kind::Flag>, "sets or reads linear magnification of the stage"},
    {899, "d3_min_linear", kRoleElement, kSetGet<Kind::Flag>, "sets or reads linear minification of the stage"},
    {901, "d3_mipmaps", kRoleElement, kSetGet<Kind::Flag>, "sets or reads mipmapping of the stage"},

    // 3D render state.
    {902, "d3_culling", kRoleElement, kSetGet<Kind::Number>, "sets or reads the culling mode 0..2"},
    {896, "d3_solid", kRoleElement, kSetGet<Kind::Flag>, "sets or reads solid drawing of the object (off: wireframe)"},
    {897, "d3_lighting", kRoleElement, kSetGet<Kind::Flag>, "sets or reads lighting of the object"},
    {898, "d3_shading", kRoleElement, kSetGet<Kind::Flag>, "sets or reads smooth shading of the object"},
    {797, "d3_scene_solid", kRoleElement, kSetGet<Kind::Flag>, "sets or reads the scene-wide solid drawing switch"},
    {798, "d3_scene_lighting", kRoleElement, kSetGet<Kind::Flag>, "sets or reads the scene-wide lighting switch"},
    {799, "d3_scene_shading", kRoleElement, kSetGet<Kind::Flag>, "sets or reads the scene-wide smooth shading switch"},
    {930, "d3_render_group", kRoleElement, kSetGet<Kind::Number>, "sets or reads the render group 0..15"},
    {931, "d3_sort", kRoleElement, kSetGet<Kind::Flag>, "sets or reads distance sorting of the object's render group"},
    {932, "d3_zwrite", kRoleElement, kSetGet<Kind::Flag>, "sets or reads depth writing"},
    {933, "d3_zfunc", kRoleElement, kSetGet<Kind::Number>, "sets or reads the depth comparison 1..8"},

    // 3D lights (light objects only).
    {848, "d3_light_color", kRoleElement, kSetGet<Kind::Number>, "sets or reads the light colour"},
    {849, "d3_light_type", kRoleElement, kSetGet<Kind::Number>, "sets or reads the light type 1..3"},
    {850, "d3_light_inner", kRoleElement, kSetGet<Kind::Number>, "sets or reads the inner cone angle"},
    {851, "d3_light_outer", kRoleElement, kSetGet<Kind::Number>, "sets or reads the outer cone angle"},
    {852, "d3_light_range", kRoleElement, kSetGet<Kind::Number>, "sets or reads the light range"},
    {853, "d3_light_intensity", kRoleElement, kSetGet<Kind::Number>, "sets or reads the light intensity"},
    {854, "d3_light_linear", kRoleElement, kSetGet<Kind::Number>, "sets or reads the linear attenuation"},
    {855, "d3_light_quadratic", kRoleElement, kSetGet<Kind::Number>, "sets or reads the quadratic attenuation"},

    // 3D scene settings and the renderer.
    {858, "d3_back_color", kRoleElement, kSetGet<Kind::Number>, "sets or reads the background colour (-1 no colour clear, -2 no clear)"},
    {893, "d3_ambient_light", kRoleElement, kSetGet<Kind::Number>, "sets or reads the ambient light colour"},
    {860, "d3_fog_color", kRoleElement, kSetGet<Kind::Number>, "sets or reads the fog colour (-1 no fog)"},
    {861, "d3_fog_mode", kRoleElement, kSetGet<Kind::Number>, "sets or reads the fog mode"},
    {862, "d3_fog_start", kRoleElement, kSetGet<Kind::Number>, "sets or reads the fog start"},
    {863, "d3_fog_end", kRoleElement, kSetGet<Kind::Number>, "sets or reads the fog end"},
    {864, "d3_fog_density", kRoleElement, kSetGet<Kind::Number>, "sets or reads the fog density"},
    {865, "d3_near", kRoleElement, kSetGet<Kind::Number>, "sets or reads the near plane"},
    {866, "d3_far", kRoleElement, kSetGet<Kind::Number>, "sets or reads the far plane"},
    {856, "d3_projection", kRoleElement, kSetGet<Kind::Number>, "sets or reads the projection setting 0..3"},
    {891, "d3_pixel_scale", kRoleElement, kSetGet<Kind::Number>, "sets or reads the overlay pixel scale"},
    {859, "d3_back_picture", kRoleElement, kSetGet<Kind::Background>, "sets or reads the scene's background picture"},
    {894, "d3_scene_mag_linear", kRoleElement, kSetGet<Kind::Flag>, "sets or reads the scene-wide linear magnification switch"},
    {872, "d3_scene_min_linear", kRoleElement, kSetGet<Kind::Flag>, "sets or reads the scene-wide linear minification switch"},
    {895, "d3_scene_mipmaps", kRoleElement, kSetGet<Kind::Flag>, "sets or reads the scene-wide mipmap switch"},
    {789, "d3_view", kRoleElement, kD3View, "sets the viewport; a positive size starts 3D, an empty one stops it"},
    {790, "d3_view_x", kRoleSlot, {}, "left edge of the viewport in window pixels"},
    {791, "d3_view_y", kRoleSlot, {}, "top edge of the viewport in window pixels"},
    {792, "d3_view_w", kRoleSlot, {}, "width of the viewport"},
    {793, "d3_view_h", kRoleSlot, {}, "height of the viewport"},
    {910, "d3_renderer", kRoleElement, kSetGet<Kind::Number>, "requests a back-end type, or reads the running one"},
    {881, "d3_device", kRoleElement, kSetGet<Kind::Number>, "requests a device kind, or reads the running one"},
    {911, "d3_frame_time", kRoleElement, kOne<kNum, Kind::Number, true>, "seconds between the last two frames, times the value when given"},
    {913, "d3_texture_mem", kRoleElement, kOne<kNum>, "free texture memory reported by the back-end"},
    {912, "d3_adapt", kRoleElement, kOne<kNum>, "the frame-rate adaptation counter"},
    {875, "d3_height", kRoleElement, kD3Height, "height 0..1 of the last height field at a point of its unit square"},
    {876, "d3_height_x", kRoleSlot, {}, "x of the point asked by d3_height"},
    {877, "d3_height_z", kRoleSlot, {}, "z of the point asked by d3_height"},
    {945, "d3_shadow", kRoleElement, kSetGet<Kind::Number>, "sets or reads the shadow casting length of the object"},
    {935, "d3_render", kRoleElement, kOne<kCmd>, "draws and shows one frame of the scene"},
};

}  // namespace

// The single way out of the unnamed namespace for these rows. It returns a view of the static
// table and copies nothing, so the span stays valid for the whole run and the caller must not free
// it. The span takes its length from the array, so adding a row needs no count to be updated. As
// the table is constexpr, it is ready before dynamic initialisation starts, and a static object in
// another file may call this from its constructor.
std::span<const ElementInfo> media_elements() { return kMedia; }

}  // namespace zk
