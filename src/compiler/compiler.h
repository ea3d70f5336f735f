// The compiler: turns the program tree into the exec array. It resolves
// store slots, frame offsets, jump distances and constants before the run,
// and silently drops items it cannot compile (a missing operand, a use of
// an element in a kind it has no form in). An element that has a form in
// the kind asked for but no routine in this runtime, or a code of the
// language that has no row (element_without_row), stops the compile with
// UnsupportedElement instead: running on without it would change what the
// program does without a word.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "compiler/element_table.h"
#include "image/image_format.h"
#include "image/loader.h"
#include "interp/exec.h"

namespace zk {

using TreeRecord = image::IndexRecord;

struct TreeView {
  const image::Item* items = nullptr;
  TreeRecord* records = nullptr;
  int32_t count = 0;
};

// What the compiler needs from the loaded program and the stores.
struct CompileInput {
  TreeView global, local, program;
  // Current length of the store of a value kind.
  std::function<int32_t(Kind)> store_length;
  // Size of list record r (1 when r is out of range).
  std::function<int32_t(int32_t)> list_size;
  // Pushes a shared copy of text-store element `index` onto the text store
  // (text constants) and returns the new slot.
  std::function<int32_t(int32_t)> push_text_copy;
  // The value of the number constant at PROGRAM item i (its digit items,
  // else its name text).
  std::function<long double(int32_t)> number_constant;
};

// A program uses an element (in a kind the element table allows) for which
// this runtime has no routine. what() is one line naming the element.
class UnsupportedElement : public std::runtime_error {
 public:
  UnsupportedElement(int32_t code, Kind kind);
  int32_t code() const { return code_; }
  Kind kind() const { return kind_; }

 private:
  int32_t code_;
  Kind kind_;
};

// Compiles the whole program into interp::g (exec array and main start).
// Throws UnsupportedElement (see above).
void compile_program(CompileInput& in);

// True for the codes that the kind compilers build themselves in kind k
// (control flow, constants, variables, lists, calls) instead of emitting a
// family's routine.
bool compiled_in_place(int32_t code, Kind k);

// Compiles the program that the loader loaded, over the runtime's stores.
void compile_loaded_program();

// The kind of store a data-kind function code names (43 -> Number, ...),
// Kind::None for other codes.
Kind kind_of_data_code(int32_t code);
// The function code that declares variables of kind k, -1 for kinds
// without a store.
int32_t data_code_of(Kind k);

}  // namespace zk
