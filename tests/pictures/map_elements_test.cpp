/*
 * Runs the interpreter's routines for the numbers and flags in the map cell under a walker, then
 * tests block copies between maps. The routines are found by code and take no arguments: a setting
 * command gets its value through the operand item at interp::g.ep, which leads to g_operand, and
 * the position comes from the sprite record. The stores are global, so the fixture puts a new 3 x
 * 2 map in slot 0 before its tests.
 */
#include <gtest/gtest.h>

#include "compiler/routines.h"
#include "interp/exec.h"
#include "interp/stores.h"
#include "pictures/map.h"

namespace zk {
namespace {

// The value operand a setting command runs.
long double g_operand = 0;
long double operand_routine() { return g_operand; }
bool flag_operand_routine() { return g_operand != 0; }

class WalkerCells : public ::testing::Test {
 protected:
  // Existing sprite records keep their positions, so a test has to place a walker before using it.
  void SetUp() override {
    Map m = new_map(3, 2);
    if (stores().maps.length() == 0) stores().maps.push(m);
    else stores().maps.set(0, m);
    while (stores().sprites.length() < 2) stores().sprites.push(SpriteRecord{});
  }
  static void place(int walker, double x, double y) {
    SpriteRecord* s = stores().sprites.slot(walker);
    s->position_x = x;
    s->position_y = y;
  }
  // Codes from 266 up set flags and need a flag operand; lower ones take a number. ep is set after
  // items, because the assignment can move the storage it points into.
  static void set_command(int32_t code, long double value) {
    g_operand = value;
    ExecItem operand{};
    if (code >= 266) operand.routine.flag = flag_operand_routine;
    else operand.routine.num = operand_routine;
    interp::g.items = {operand};
    interp::g.ep = interp::g.items.data();
    reinterpret_cast<interp::CmdRoutine>(find_routine(code, Kind::Command))();
  }
  static long double read_number(int32_t code) {
    return reinterpret_cast<interp::NumRoutine>(find_routine(code, Kind::Number))();
  }
  static bool read_flag(int32_t code) {
    return reinterpret_cast<interp::FlagRoutine>(find_routine(code, Kind::Flag))();
  }
  static uint32_t cell(int x, int y) { return map_cell(stores().maps.slot(0)->get(), x, y)->value; }
};

TEST_F(WalkerCells, FieldsKeepOnlyTheirOwnBits) {
  place(0, 1, 1);
  set_command(264, 200);  // number 3 of walker 1's cell: 200 AND 127
  EXPECT_EQ(read_number(264), 72);
  set_command(260, 1025);  // number 1: 10 bits
  EXPECT_EQ(read_number(260), 1);
  set_command(262, 1023);
  set_command(274, 1);  // flag 5
  // Number 1 has bits 0 to 9, number 2 bits 10 to 19, number 3 bits 20 to 26, and flag 5 is bit
  // 31. The 1025 was cut to 1 without spilling into number 2.
  EXPECT_EQ(cell(1, 1), (72u << 20) | 1u | (1023u << 10) | 0x80000000u);
  EXPECT_TRUE(read_flag(274));
  EXPECT_FALSE(read_flag(272));
  set_command(274, 0);
  EXPECT_FALSE(read_flag(274));
  // Walker 2 reads the same cell when it stands there.
  place(1, 1.2, 0.8);
  // Odd codes are walker 2's; 1.2 and 0.8 both round to 1.
  EXPECT_EQ(read_number(265), 72);
  EXPECT_EQ(read_number(263), 1023);
}

TEST_F(WalkerCells, TheCellIsThePositionRoundedAndMustLieInTheMap) {
  struct Case {
    double x, y;
    int cx, cy;  // -1: outside
  };
  // Halves go to the even neighbour: 2.5 and 1.5 both give 2, and 0.5 gives 0. A y of 1.5 thus
  // becomes row 2, outside a map of height 2.
  const Case cases[] = {{-0.4, 0, 0, 0}, {-0.6, 0, -1, -1}, {2.5, 1, 2, 1},
                        {1.5, 0, 2, 0},  {0.5, 1.5, 0, -1}, {2.6, 0, -1, -1}};
  for (const Case& c : cases) {
    // Clears the cells again, so a write from the previous case can't be mistaken for this one's.
    SetUp();
    place(0, c.x, c.y);
    set_command(260, 9);
    if (c.cx < 0 || c.cy < 0) {
      EXPECT_EQ(read_number(260), 0) << c.x << "," << c.y;
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(cell(x, y), 0u) << c.x << "," << c.y;
    } else {
      EXPECT_EQ(read_number(260), 9) << c.x << "," << c.y;
      EXPECT_EQ(cell(c.cx, c.cy), 9u) << c.x << "," << c.y;
    }
  }
}

TEST(MapCopy, BlocksAreClippedToBothMaps) {
  struct Case {
    int x, y, sx, sy, w, h;
    int copied;  // cells that change in the 4 x 3 destination
  };
  // A source start of -1, -1 leaves one overlapping cell. The last block ends at -2147483647 +
  // 2147483647 = 0, just short of column 0, so extreme values must not wrap into the map.
  const Case cases[] = {
      {0, 0, 0, 0, 2, 2, 4},  {-1, 0, 0, 0, 2, 2, 2},    {3, 2, 0, 0, 5, 5, 1},
      {0, 0, 1, 1, 9, 9, 1},  {0, 0, -1, -1, 2, 2, 1},   {4, 0, 0, 0, 2, 2, 0},
      {0, 0, 0, 0, 0, 5, 0},  {-2147483647, 0, 0, 0, 2147483647, 1, 0},
  };
  for (const Case& c : cases) {
    Map dest = new_map(4, 3);
    const MapData* before = dest.get();
    Map other = dest;  // a second holder: the copy must not reach it
    Map src = new_map(2, 2);
    for (int i = 0; i < 4; ++i) src->cells[i].value = uint32_t(100 + i);
    copy_map_block(dest, c.x, c.y, src, c.sx, c.sy, c.w, c.h);
    int changed = 0;
    for (int i = 0; i < 12; ++i) changed += dest->cells[i].value != 0;
    EXPECT_EQ(changed, c.copied) << c.x << "," << c.y << " " << c.sx << "," << c.sy;
    if (c.copied == 0) {
      // With nothing to copy, dest must go on sharing its data with other instead of detaching.
      EXPECT_EQ(dest.get(), before);
    }
    for (int i = 0; i < 12; ++i) EXPECT_EQ(other->cells[i].value, 0u);
  }
  // Negative x: the source's column 1 lands in column 0.
  Map dest = new_map(4, 3);
  Map src = new_map(2, 2);
  src->cells[1].value = 7;
  copy_map_block(dest, -1, 0, src, 0, 0, 2, 2);
  EXPECT_EQ(dest->cells[0].value, 7u);
}

}  // namespace
}  // namespace zk
