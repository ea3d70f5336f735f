// Compiles the program loaded at start-up over the runtime's stores.
#include "compiler/compiler.h"
#include "interp/stores.h"

namespace zk {

namespace {

// The view borrows the tree's arrays: the compiler writes code_start through the records pointer
// into the loaded tree itself, so the arrays must not be resized while a view is in use.
TreeView view_of(image::ItemTree& t) {
  return TreeView{t.items.data(), t.records.data(), t.count()};
}

}  // namespace

void compile_loaded_program() {
  image::LoadedProgram& lp = image::loaded_program();
  CompileInput in;
  in.global = view_of(lp.global);
  in.local = view_of(lp.local);
  in.program = view_of(lp.program);
  // Looked up on each call, because push_text_copy adds to the text store while compiling.
  in.store_length = [](Kind k) { return stores().length(data_code_of(k)); };
  in.list_size = [](int32_t r) {
    const ListRecord& rec = stores().lists.get(r);
    return rec.size;
  };
  in.push_text_copy = [](int32_t index) { return stores().texts.push_copy(index); };
  // i is the item's index in PROGRAM, not the number itself.
  in.number_constant = [&lp](int32_t i) { return image::number_from_digits(lp.program, i); };
  compile_program(in);
}

}  // namespace zk
