// Builds small program images item by item for compiler tests: a tree of
// nodes is flattened into pre-order items with the child and sibling flags
// set, and the image is loaded into the runtime's stores.
#pragma once

#include <string>
#include <vector>

#include "image/image_data.h"
#include "image/loader.h"

namespace zk::test {

struct Node {
  int32_t code;
  std::vector<Node> kids = {};
  int32_t ref_buffer = 0;
  int32_t ref_index = 0;
  int32_t data_buffer = -1;
  int32_t data_index = -1;
  int32_t name = -1;
  uint32_t flags = 0;
};

inline void flatten(const std::vector<Node>& nodes, std::vector<image::Item>& out) {
  for (size_t i = 0; i < nodes.size(); ++i) {
    const Node& n = nodes[i];
    image::Item it{};
    it.flags = n.flags | (n.kids.empty() ? 0 : image::kItemHasChildren) |
               (i + 1 < nodes.size() ? image::kItemHasNext : 0);
    it.ref_buffer = n.ref_buffer;
    it.ref_index = n.ref_index;
    it.data_buffer = n.data_buffer;
    it.data_index = n.data_index;
    it.icon = -1;
    it.name = n.name;
    it.code = n.code;
    out.push_back(it);
    flatten(n.kids, out);
  }
}

// An element with its children.
inline Node el(int32_t code, std::vector<Node> kids = {}) { return Node{code, std::move(kids)}; }
// A parameter slot of an element.
inline Node slot(int32_t code, std::vector<Node> kids) { return Node{code, std::move(kids)}; }
// A number constant written with digit items.
inline Node num(const std::string& digits) {
  Node n{16};
  for (char c : digits) {
    if (c == '-') n.kids.push_back(el(10));
    else if (c == '.') n.kids.push_back(el(27));
    else if (c == 'E' || c == 'e') n.kids.push_back(el(28));
    else n.kids.push_back(el(17 + (c - '0')));
  }
  return n;
}
// A use of GLOBAL item `index` (a variable of `code`, or a function).
inline Node global(int32_t code, int32_t index, std::vector<Node> kids = {}) {
  Node n{code, std::move(kids)};
  n.ref_buffer = image::kGlobal;
  n.ref_index = index;
  return n;
}
inline Node local(int32_t code, int32_t index, std::vector<Node> kids = {}) {
  Node n{code, std::move(kids)};
  n.ref_buffer = image::kLocal;
  n.ref_index = index;
  return n;
}
// A declaration holding its initial value in `buffer` record `index`.
inline Node decl(int32_t code, int32_t buffer, int32_t index, std::vector<Node> kids = {}) {
  Node n{code, std::move(kids)};
  n.data_buffer = buffer;
  n.data_index = index;
  return n;
}

// A program: its three trees and its numbers (one language block, English).
struct Program {
  std::vector<Node> global, local, program;
  std::vector<double> reals;
  std::vector<std::string> texts;

  std::vector<uint8_t> image() const {
    image::ImageData d = image::ImageData::with_editor_defaults();
    flatten(global, d.global);
    flatten(local, d.local);
    flatten(program, d.program);
    d.reals = reals;
    image::TextBlock b;
    b.language_id = 9;
    b.code_page = 1252;
    b.texts = texts;
    d.text_blocks.push_back(b);
    return image::write_image(d);
  }
};

// A program whose main function (GLOBAL 0, LOCAL 0, PROGRAM 0) runs `body`,
// with the given globals declared after it (GLOBAL 1, 2, ...).
inline Program main_program(std::vector<Node> body, std::vector<Node> globals = {}) {
  Program p;
  p.global.push_back(decl(47, image::kLocal, 0));
  for (auto& g : globals) p.global.push_back(std::move(g));
  p.local.push_back(decl(47, image::kProgram, 0, {el(53), el(54)}));
  p.program.push_back(el(47, std::move(body)));
  return p;
}

}  // namespace zk::test
