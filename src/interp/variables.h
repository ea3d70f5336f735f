// Exec routines of variables, lists, call frames and function calls.
#pragma once

#include "compiler/element_table.h"
#include "interp/exec.h"
#include "pictures/sprite.h"

namespace zk::interp {

// The routines of one value kind, all of them the interpreter's own (see
// exec.h). Value routines (reads, value calls, the empty value) have the
// kind's signature; the rest are commands.
struct VariableRoutines {
  void* read_global;       // op1 store index
  void* read_global_list;  // op1 first element, op2 list record
  void* read_local;        // op1 frame offset
  void* read_local_list;   // op1 frame offset, op2 frame list number
  OwnCmd assign_global, assign_global_list, assign_local, assign_local_list;
  OwnCmd push_copy;    // op1 store index
  OwnCmd push_copies;  // op1 store index, op2 count
  OwnCmd push_value;   // runs the next item and pushes its value
  OwnCmd pop;          // op1 count
  void* call_value;        // op1 body code index, op2 result offset
  void* empty_value;       // the kind's empty value (parameter defaults)
  // A value call whose frame holds numbers and flags only, pushed and
  // released without a dispatch per item (numbers and flags; else null).
  void* call_value_plain;
};

// nullptr for kinds without a store (Command, Any, None).
const VariableRoutines* variable_routines(Kind k);

void call_command(const ExecItem* self);     // op1 body code index; followed by frame and release blocks
void call_command_plain(const ExecItem* self);  // the same, a frame of numbers and flags only
void call_frameless(const ExecItem* self);   // op1 body code index
void frame_block(const ExecItem* self);      // runs op1 + 1 frame items, whatever the stop flags
void push_list_record(const ExecItem* self);   // op1 list record
void pop_list_records(const ExecItem* self);   // op1 count

long double list_index_global(const ExecItem* self);  // op1 list record
long double list_index_local(const ExecItem* self);   // op1 frame list number
long double list_step_global(const ExecItem* self);
long double list_step_local(const ExecItem* self);
void set_list_index_global(const ExecItem* self);
void set_list_index_local(const ExecItem* self);
void set_list_step_global(const ExecItem* self);
void set_list_step_local(const ExecItem* self);

// The store index of a sprite variable, which the sprite elements run as
// their first operand: one number routine per addressing form, operands as
// for the reads; a list element's index advances as on a read.
struct SpriteSlotRoutines {
  OwnNum global, global_list, local, local_list;
};
const SpriteSlotRoutines& sprite_slot_routines();

// Called after map variable 0 (the background map) was assigned; does
// nothing until the display opens and sets it.
extern void (*background_map_assigned)();
// Called with the store indices [from, to) of sprites about to be popped
// with their frame, and after a sprite variable was assigned an image set
// (the sprites set them at open; until then the first does nothing and the
// second only stores the image set).
extern void (*sprites_released)(int32_t from, int32_t to);
extern void (*sprite_images_assigned)(int32_t index, const SpriteImages& images);

// Active function bodies are limited to 200.
inline constexpr int kCallDepthLimit = 200;
extern int call_depth;  // counts down from 200

}  // namespace zk::interp
