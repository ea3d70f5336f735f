// Scene objects from the data objects of a mesh file.
#include "d3/xfile_build.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

#include "pictures/picture_import.h"
#include "platform/codepage.h"
#include "platform/win_paths.h"
#include "system/files.h"
#include "values/text_state.h"

namespace zk::d3 {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Walks the node tree once and fills the scene in the same order, so objects are numbered as the
// nodes are met. Nodes hold indices into f_.nodes rather than pointers, and each lookup goes
// through resolve, has_child or child.
class Builder {
 public:
  Builder(Scene& s, const XFile& f, const TextureLoader& load) : s_(s), f_(f), load_(load) {}

  int32_t build() {
    const int32_t top = s_.new_object();
    bool top_taken_by_frame = false;
    bool top_has_mesh = false;
    for (int32_t n : f_.top) {
      // A top-level reference adds nothing of its own; the node it names is built where it is
      // written out.
      if (f_.nodes[size_t(n)].ref >= 0) continue;
      const XNode& node = f_.nodes[size_t(n)];
      if (node.tmpl == kXFrame) {
        // One frame may merge into the top object instead of getting a child, but only while that
        // is free of a mesh. A frame with a matrix written inside it gets its own object, so its
        // transform does not move everything else under top.
        if (!top_taken_by_frame && !has_child(node, kXFrameTransformMatrix) && !top_has_mesh) {
          top_taken_by_frame = true;
          // frame stands left of the || so that it runs whatever top_has_mesh holds.
          top_has_mesh = frame(node, top) || top_has_mesh;
        } else {
          const int32_t o = s_.new_object();
          s_.attach(o, top);
          frame(node, o);
        }
      } else if (node.tmpl == kXMesh) {
        if (!top_has_mesh) {
          // A mesh that fails to build leaves the flag false, so the next top-level mesh can still
          // use the top object.
          top_has_mesh = mesh(node, top);
        } else {
          const int32_t o = s_.new_object();
          s_.attach(o, top);
          mesh(node, o);
        }
      }
    }
    s_.current = top;
    return top;
  }

 private:
  Scene& s_;
  const XFile& f_;
  const TextureLoader& load_;
  // Corners built so far: references may name one mesh from many frames,
  // and the copies stop at the largest count a file may declare.
  size_t corners_ = 0;

  const XNode& resolve(int32_t n) const {
    const XNode* node = &f_.nodes[size_t(n)];
    // References point only backwards, so this ends.
    while (node->ref >= 0) node = &f_.nodes[size_t(node->ref)];
    return *node;
  }
  // Counts only children written in place; a child given by reference does not match here, whereas
  // child below follows references.
  bool has_child(const XNode& n, int32_t tmpl) const {
    for (int32_t c : n.children)
      if (f_.nodes[size_t(c)].tmpl == tmpl && f_.nodes[size_t(c)].ref < 0) return true;
    return false;
  }
  // Gives the first match after following references, or null. The pointer is into f_.nodes and
  // stays valid as long as the file does.
  const XNode* child(const XNode& n, int32_t tmpl) const {
    for (int32_t c : n.children)
      if (resolve(c).tmpl == tmpl) return &resolve(c);
    return nullptr;
  }

  // Splits a row-major 4x4 matrix for row vectors into scale, angles and position: the rows are
  // the turned and stretched axes, and the last row is the translation.
  void transform(const XNode& m, int32_t o) {
    if (m.values.size() < 16) return;
    const double* v = m.values.data();
    double sc[3];
    double n[3][3];
    for (int r = 0; r < 3; ++r) {
      // The length of a row is the scale of that axis: row (0, 2, 0) gives scale 2 and direction
      // (0, 1, 0). A row of zeros stays zero instead of being divided by 0.
      sc[r] = std::sqrt(v[r * 4] * v[r * 4] + v[r * 4 + 1] * v[r * 4 + 1] + v[r * 4 + 2] * v[r * 4 + 2]);
      for (int c = 0; c < 3; ++c) n[r][c] = sc[r] != 0 ? v[r * 4 + c] / sc[r] : 0;
    }
    double ax, ay, az;
    // With the first row along Z, the X and Z turns act about the same axis and cannot be told
    // apart. X is set to 0 and Z takes the whole turn; 3 * kPi / 2 is the same direction as the
    // -kPi / 2 that the general formula would give.
    if (std::fabs(n[0][0]) < 1e-6 && std::fabs(n[0][1]) < 1e-6) {
      ay = n[0][2] >= 0 ? 3 * kPi / 2 : kPi / 2;
      az = std::atan2(-n[1][0], n[1][1]);
      ax = 0;
    } else {
      // These formulas undo a turn about X, then Y, then Z. For rows (0, 1, 0), (-1, 0, 0), (0, 0,
      // 1) they give az = kPi / 2 and the other two 0.
      ay = std::atan2(-n[0][2], std::sqrt(n[0][0] * n[0][0] + n[0][1] * n[0][1]));
      az = std::atan2(n[0][1], n[0][0]);
      ax = std::atan2(n[1][2], n[2][2]);
    }
    // The three angles fit one order of turns only, so the order is set along with them.
    s_.set_rotate_order(o, 0);
    for (int a = 0; a < 3; ++a) s_.set_scale(o, a, sc[a]);
    s_.set_angle(o, 0, ax);
    s_.set_angle(o, 1, ay);
    s_.set_angle(o, 2, az);
    for (int a = 0; a < 3; ++a) s_.set_position(o, a, v[12 + a]);
  }

  // Returns whether the frame's object got a mesh.
  bool frame(const XNode& f, int32_t o) {
    // The matrix is looked up before the children are walked, so it applies wherever it stands in
    // the frame.
    if (const XNode* m = child(f, kXFrameTransformMatrix)) transform(*m, o);
    bool meshed = false;
    for (int32_t c : f.children) {
      const XNode& k = resolve(c);
      // Only the first mesh that builds is used; later meshes of the same frame are dropped, since
      // the object is taken. At the top level extra meshes get objects of their own instead.
      if (k.tmpl == kXMesh && !meshed) meshed = mesh(k, o);
      // Only frames written inside the frame are its children: a reference
      // to a frame could name the frame itself or repeat a subtree.
      else if (k.tmpl == kXFrame && f_.nodes[size_t(c)].ref < 0) {
        const int32_t sub = s_.new_object();
        s_.attach(sub, o);
        frame(k, sub);
      }
    }
    return meshed;
  }

  // Packs four 0 ... 1 components with red in the lowest byte and inverted alpha in the highest,
  // so an opaque colour has 0 there. (1, 0.5, 0, 1) gives bytes 255, 128, 0, 0, which is 33023.
  // NaN counts as 0 and values out of range are clamped.
  static uint32_t colour_number(const double* rgba) {
    auto byte = [](double x) { return uint32_t(std::clamp(std::lround(255 * (std::isnan(x) ? 0 : x)), 0L, 255L)); };
    return byte(rgba[0]) | (byte(rgba[1]) << 8) | (byte(rgba[2]) << 16) | ((255 - byte(rgba[3])) << 24);
  }

  bool mesh(const XNode& m, int32_t o) {
    const uint32_t nv = uint32_t(m.points.size() / 3);
    // The list holds a count before each face's indices, and those counts are added too. The test
    // comes before any vertex is made, so a mesh over the limit costs no memory and leaves its
    // object without a mesh.
    corners_ += m.polygons.size();
    if (corners_ > kXMaxCount) return false;
    const XNode* normals = child(m, kXMeshNormals);
    const XNode* uvs = child(m, kXMeshTextureCoords);
    const XNode* vcol = child(m, kXMeshVertexColors);
    const XNode* mlist = child(m, kXMeshMaterialList);
    // The materials of the list, in order.
    std::vector<const XNode*> materials;
    if (mlist)
      for (int32_t c : mlist->children)
        if (resolve(c).tmpl == kXMaterial) materials.push_back(&resolve(c));
    // Faces of different material colours get vertices of their own; the
    // key of a colour is the first material with the same face colour.
    std::vector<uint32_t> colour_key(materials.size());
    // Colours red, blue, red give keys 0, 1, 0, so the first and third material share vertices. A
    // material with fewer than four values keeps a key of its own.
    for (size_t k = 0; k < materials.size(); ++k) {
      colour_key[k] = uint32_t(k);
      for (size_t j = 0; j < k; ++j)
        if (materials[j]->values.size() >= 4 && materials[k]->values.size() >= 4 &&
            std::equal(materials[j]->values.begin(), materials[j]->values.begin() + 4, materials[k]->values.begin())) {
          colour_key[k] = colour_key[j];
          break;
        }
    }
    // Vertex colours in the file override material colours, and with one material there is nothing
    // to tell apart, so neither case needs extra vertices.
    const bool colour_split = !vcol && materials.size() > 1;
    const uint32_t nn = normals ? uint32_t(normals->points.size() / 3) : 0;
    // Where each face's normal indices start in the normal polygon list.
    std::vector<size_t> normal_face;
    // Faces vary in length, so the start of each must be recorded to reach one by number: a
    // triangle followed by a quad starts at 0 and 4.
    if (normals)
      for (size_t at = 0; at < normals->polygons.size(); at += size_t(normals->polygons[at]) + 1) normal_face.push_back(at);

    struct Corner {
      uint32_t vertex, normal, colour;
    };
    struct Out {
      uint32_t normal, colour, index;
    };
    // For each file vertex, the output vertices already made from it. A cube of 8 points and 6
    // face normals ends with 24, because each point meets three normals; corners alike in vertex,
    // normal and colour share one.
    std::vector<std::vector<Out>> made(nv);
    std::vector<Corner> sources;  // per output vertex
    std::vector<uint32_t> faces;
    auto output = [&](const Corner& c) {
      for (const Out& x : made[c.vertex])
        if (x.normal == c.normal && x.colour == c.colour) return x.index;
      const uint32_t index = uint32_t(sources.size());
      sources.push_back(c);
      made[c.vertex].push_back({c.normal, c.colour, index});
      return index;
    };
    size_t at = 0;
    // face counts skipped polygons as well, because the normal faces and the material list are
    // matched by face number. For the same reason at moves on before any of the skips below.
    for (size_t face = 0; at < m.polygons.size(); ++face) {
      const uint32_t k = m.polygons[at];
      const uint32_t* idx = &m.polygons[at + 1];
      at += size_t(k) + 1;
      if (k < 3) continue;
      bool inside = true;
      // One index out of range drops the whole face, as made and the points are indexed by it
      // later.
      for (uint32_t j = 0; j < k; ++j) inside = inside && idx[j] < nv;
      if (!inside) continue;
      const uint32_t* nidx = nullptr;
      // The normal face is used only when it has as many corners as this face; otherwise its
      // indices could not be paired with the corners.
      if (face < normal_face.size() && normals->polygons[normal_face[face]] == k) nidx = &normals->polygons[normal_face[face] + 1];
      uint32_t colour = 0;
      if (colour_split && mlist && face < mlist->face_materials.size() && mlist->face_materials[face] < materials.size())
        colour = colour_key[mlist->face_materials[face]];
      auto corner = [&](uint32_t j) {
        // UINT32_MAX marks a corner without a normal. When the face has no matching normal face,
        // the vertex number itself serves as the normal number.
        uint32_t n = UINT32_MAX;
        if (nidx && nidx[j] < nn) n = nidx[j];
        else if (normals && !nidx && idx[j] < nn) n = idx[j];
        return output({idx[j], n, colour});
      };
      const uint32_t first = corner(0);
      uint32_t prev = corner(1);
      // Cuts the polygon into a fan around its first corner: a quad a b c d becomes a b c and a c
      // d. This suits convex faces.
      for (uint32_t j = 2; j < k; ++j) {
        const uint32_t cur = corner(j);
        faces.insert(faces.end(), {first, prev, cur});
        prev = cur;
      }
    }
    std::vector<float> pos(sources.size() * 3);
    for (size_t v = 0; v < sources.size(); ++v)
      for (int a = 0; a < 3; ++a) pos[v * 3 + size_t(a)] = m.points[size_t(sources[v].vertex) * 3 + size_t(a)];
    // On failure nothing more is set on the object, and the false result lets the caller offer it
    // another mesh.
    if (!s_.set_mesh(o, std::move(pos), std::move(faces))) return false;

    bool all_normals = normals != nullptr;
    // Normals are set for the whole mesh or not at all; a single corner without one leaves them
    // out.
    for (const Corner& c : sources) all_normals = all_normals && c.normal != UINT32_MAX;
    if (all_normals) {
      std::vector<float> nrm(sources.size() * 3);
      for (size_t v = 0; v < sources.size(); ++v)
        for (int a = 0; a < 3; ++a) nrm[v * 3 + size_t(a)] = normals->points[size_t(sources[v].normal) * 3 + size_t(a)];
      s_.set_normals(o, std::move(nrm));
    }
    // Texture coordinates belong to file vertices, so a list too short to cover them all is
    // ignored as a whole.
    if (uvs && uvs->points.size() / 2 >= nv) {
      std::vector<float> uv(sources.size() * 2);
      for (size_t v = 0; v < sources.size(); ++v)
        for (int a = 0; a < 2; ++a) uv[v * 2 + size_t(a)] = uvs->points[size_t(sources[v].vertex) * 2 + size_t(a)];
      s_.set_uv(o, 0, std::move(uv));
    }
    if (vcol) {
      // Vertices the file gives no colour stay opaque white, and for a vertex listed twice the
      // last entry counts.
      std::vector<float> per_vertex(size_t(nv) * 4, 1.0f);
      for (const XNode::VertexColour& c : vcol->colours)
        if (c.index < nv)
          for (int a = 0; a < 4; ++a) per_vertex[size_t(c.index) * 4 + size_t(a)] = std::clamp(c.rgba[a], 0.0f, 1.0f);
      std::vector<float> rgba(sources.size() * 4);
      for (size_t v = 0; v < sources.size(); ++v)
        for (int a = 0; a < 4; ++a) rgba[v * 4 + size_t(a)] = per_vertex[size_t(sources[v].vertex) * 4 + size_t(a)];
      s_.set_colours(o, std::move(rgba));
    } else if (!materials.empty() && mlist) {
      // Every face's material colour on its vertices.
      std::vector<float> rgba(sources.size() * 4, 1.0f);
      at = 0;
      const std::vector<uint32_t>& fm = mlist->face_materials;
      std::vector<uint32_t> colour_material(materials.size());
      // Maps each key back to a material. For red, blue, red, key 0 ends at material 2 and key 1
      // at material 1; materials sharing a key have equal face colours, so it does not matter
      // which one is kept.
      for (size_t k = 0; k < materials.size(); ++k) colour_material[colour_key[k]] = uint32_t(k);
      for (size_t v = 0; v < sources.size(); ++v) {
        // Without a split all vertices take the material of the first face, and a number beyond
        // the list falls back to material 0.
        uint32_t mat = colour_split ? colour_material[sources[v].colour] : (fm.empty() ? 0 : fm[0]);
        if (mat >= materials.size()) mat = 0;
        const std::vector<double>& mv = materials[mat]->values;
        if (mv.size() >= 4)
          for (int a = 0; a < 4; ++a) rgba[v * 4 + size_t(a)] = float(std::clamp(mv[size_t(a)], 0.0, 1.0));
      }
      s_.set_colours(o, std::move(rgba));
    }
    s_.finish_mesh(o);
    if (!materials.empty()) material(*materials[0], o);
    return true;
  }

  void material(const XNode& mat, int32_t o) {
    // The values are four of face colour, the power, three of specular and three of emissive
    // colour. The last two carry no alpha, so 1 is added to make them opaque. A shorter list sets
    // no material, yet its texture is still tried.
    if (mat.values.size() >= 11) {
      const double* v = mat.values.data();
      const double specular[4] = {v[5], v[6], v[7], 1};
      const double emissive[4] = {v[8], v[9], v[10], 1};
      s_.set_material(o, colour_number(v), -1, colour_number(specular), colour_number(emissive), v[4]);
    }
    if (const XNode* t = child(mat, kXTextureFilename)) {
      if (!t->text.empty() && load_) {
        const Background pic = load_(t->text);
        if (!pic.is_empty_value()) s_.set_texture(o, 0, pic);
      }
    }
  }
};

bool read_linux_file(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return !f.bad();
}

// Opening a directory for reading can succeed on Linux, so the type is checked before a file is
// read. A symbolic link to a file passes, as stat follows links.
bool is_regular(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

int32_t build_x(Scene& s, const XFile& file, const TextureLoader& load_texture) {
  Builder b(s, file, load_texture);
  return b.build();
}

TextureLoader texture_loader_for(const std::string& model_folder) {
  // The folder is captured by value, so the loader may outlive the string it was made from. The
  // code page is read at each call.
  return [model_folder](const std::string& name) -> Background {
    const std::string utf8 = platform::to_utf8(name, text_state().code_page);
    std::vector<std::string> tries;
    // A drive letter without a slash, as in "C:skin.bmp", also counts as absolute and is not
    // joined to the folder.
    const bool absolute = (!utf8.empty() && (utf8[0] == '\\' || utf8[0] == '/')) || (utf8.size() >= 2 && utf8[1] == ':');
    if (!absolute && !model_folder.empty()) tries.push_back(model_folder + "\\" + utf8);
    tries.push_back(utf8);
    // Textures are read like the program's picture files: its read file
    // is closed first (and what it wrote reaches the disc), so a picture
    // the program has just written is read complete.
    files::close_files();
    for (const std::string& t : tries) {
      const std::optional<std::string> path = platform::linux_path(t);
      if (!path || !is_regular(*path)) continue;
      Background pic;
      // A file that exists but does not decode does not end the search; the next candidate is
      // tried.
      if (background_from_file(*path, pic)) return pic;
    }
    return Background();
  };
}

bool load_x_file(Scene& s, const std::string& windows_path, int32_t& top) {
  const std::optional<std::string> abs = platform::absolute_path(windows_path);
  const std::optional<std::string> path = abs ? platform::linux_path(*abs) : std::nullopt;
  std::vector<uint8_t> bytes;
  files::close_files();  // a model the program has just written is read complete
  if (!path || !is_regular(*path) || !read_linux_file(*path, bytes) || bytes.size() <= 10) {
    // The caller gets a valid current object even on failure.
    top = s.new_object();
    s.current = top;
    return false;
  }
  // Cut from the absolute path, so "C:\m\a.x" gives "C:\m" whatever the current folder is later.
  const size_t cut = abs->rfind('\\');
  const std::string folder = cut == std::string::npos ? std::string() : abs->substr(0, cut);
  top = build_x(s, read_x(bytes), texture_loader_for(folder));
  return true;
}

int32_t load_x_text(Scene& s, std::span<const uint8_t> bytes) {
  return build_x(s, read_x(bytes), texture_loader_for(std::string()));
}

}  // namespace zk::d3
