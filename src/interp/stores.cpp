#include "interp/stores.h"

namespace zk {

bool is_store_kind(int32_t code) {
  switch (code) {
    case 43: case 44: case 45: case 46: case 48: case 49: case 51: case 63: case 246:
      return true;
    default:
      return false;
  }
}

int32_t Stores::length(int32_t code) const {
  switch (code) {
    case 43: return numbers.length();
    case 44: return pictures.length();
    case 45: return sounds.length();
    case 46: return music.length();
    case 48: return maps.length();
    case 49: return sprites.length();
    case 51: return texts.length();
    case 63: return flags.length();
    case 246: return backgrounds.length();
    default: return -1;
  }
}

int32_t Stores::push_copies(int32_t code, int32_t index, int32_t n) {
  switch (code) {
    case 43: return numbers.push_copies(index, n);
    case 44: return pictures.push_copies(index, n);
    case 45: return sounds.push_copies(index, n);
    case 46: return music.push_copies(index, n);
    case 48: return maps.push_copies(index, n);
    case 49: return sprites.push_copies(index, n);
    case 51: return texts.push_copies(index, n);
    case 63: return flags.push_copies(index, n);
    case 246: return backgrounds.push_copies(index, n);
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

constinit StoresHolder g_stores;

}  // namespace zk
