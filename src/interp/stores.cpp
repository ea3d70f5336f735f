/*
 * Selects one of the nine typed stores from an element code at run time, for callers that hold a
 * code instead of a type. The three switches list the same codes, and a code added to one must be
 * added to the others, or it would pass as a store kind and still get -1. List records have no
 * code here; this file touches them just in the release of all stores.
 */
#include "interp/stores.h"

#include "compiler/element_codes.h"
namespace zk {

bool is_store_kind(int32_t code) {
  switch (code) {
    case code::real: case code::picture: case code::sound: case code::music: case code::map: case code::sprite: case code::text: case code::bool_: case code::background:
      return true;
    default:
      return false;
  }
}

int32_t Stores::length(int32_t code) const {
  switch (code) {
    case code::real: return numbers.length();
    case code::picture: return pictures.length();
    case code::sound: return sounds.length();
    case code::music: return music.length();
    case code::map: return maps.length();
    case code::sprite: return sprites.length();
    case code::text: return texts.length();
    case code::bool_: return flags.length();
    case code::background: return backgrounds.length();
    default: return -1;
  }
}

// A count below 1 pushes nothing and returns the current length, so -1 means an unknown code.
int32_t Stores::push_copies(int32_t code, int32_t index, int32_t n) {
  switch (code) {
    case code::real: return numbers.push_copies(index, n);
    case code::picture: return pictures.push_copies(index, n);
    case code::sound: return sounds.push_copies(index, n);
    case code::music: return music.push_copies(index, n);
    case code::map: return maps.push_copies(index, n);
    case code::sprite: return sprites.push_copies(index, n);
    case code::text: return texts.push_copies(index, n);
    case code::bool_: return flags.push_copies(index, n);
    case code::background: return backgrounds.push_copies(index, n);
    default: return -1;
  }
}

void Stores::free_all() {
  numbers.free_all();
  flags.free_all();
  texts.free_all();
  pictures.free_all();
  backgrounds.free_all();
  sounds.free_all();
  music.free_all();
  maps.free_all();
  sprites.free_all();
  lists.free_all();
}

// Constant initialisation makes the stores usable before any dynamic initialiser runs.
constinit StoresHolder g_stores;

}  // namespace zk
