// Compiles the program loaded at start-up over the runtime's stores.
#include "compiler/compiler.h"
#include "interp/stores.h"

namespace zk {

namespace {

int32_t code_of(Kind k) {
  switch (k) {
    case Kind::Number: return image::kCodeNumber;
    case Kind::Flag: return image::kCodeFlag;
    case Kind::Text: return image::kCodeText;
    case Kind::Picture: return image::kCodePicture;
    case Kind::Background: return image::kCodeBackground;
    case Kind::Sound: return image::kCodeSound;
    case Kind::Music: return image::kCodeMusic;
    case Kind::Map: return image::kCodeMap;
    case Kind::Sprite: return image::kCodeSprite;
    default: return -1;
  }
}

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
  in.store_length = [](Kind k) { return stores().length(code_of(k)); };
  in.list_size = [](int32_t r) {
    const ListRecord& rec = stores().lists.get(r);
    return rec.size;
  };
  in.push_text_copy = [](int32_t index) { return stores().texts.push_copy(index); };
  in.number_constant = [&lp](int32_t i) { return image::number_from_digits(lp.program, i); };
  compile_program(in);
}

}  // namespace zk
