// The 3D element family: objects and the tree, shapes and mesh files,
// transforms, materials, texture stages, render states, lights, the
// scene-wide settings, the viewport and the renderer choice.
#include <cmath>
#include <limits>

#include "compiler/routines.h"
#include "d3/heights.h"
#include "d3/mesh_memory.h"
#include "d3/render.h"
#include "d3/scene.h"
#include "d3/xfile_build.h"
#include "interp/exec.h"
#include "pictures/map.h"
#include "platform/codepage.h"
#include "platform/window.h"
#include "system/files.h"
#include "values/text.h"
#include "values/text_state.h"

namespace zk {

namespace {

using d3::Object;
using d3::scene;
using interp::run_flag;
using interp::run_hold;
using interp::run_num;
using interp::to_int_operand;

// Runs the next operand item and converts its number to an integer. Each call consumes one
// operand, so a routine with several must call in the order of its parameter slots.
int32_t run_int() { return to_int_operand(run_num()); }
// Null when the current number names no object, for instance after object_set stored -1. The
// getters that go through here test for that and answer with a fixed default.
Object* cur() { return scene().get(scene().current); }
int32_t cur_index() { return scene().current; }

// Colour numbers: the low 32 bits of the rounded value.
uint32_t colour_of(long double v) {
  // NaN would pass both range tests below, since its comparisons are false, and then reach the
  // rounding, so it is turned into 0 first.
  if (std::isnan(v)) return 0;
  // Magnitudes of 2^32 and above become 0 instead of wrapping, which also keeps the rounding well
  // inside 64 bits.
  if (v >= 4294967296.0L || v <= -4294967296.0L) return 0;
  // The mask wraps negative numbers into 32 bits: -1 becomes 0xFFFFFFFF and -2 becomes 0xFFFFFFFE.
  return uint32_t(int64_t(std::llround(double(v))) & 0xFFFFFFFF);
}

// Limits v to lo..hi. NaN has to be caught before std::clamp, which would hand it back unchanged
// because both of its comparisons fail; it counts as lo.
double clamped(long double v, double lo, double hi) {
  if (std::isnan(v)) return lo;
  return std::clamp(double(v), lo, hi);
}

// ---- objects and the tree

void object_set() {
  const int32_t i = run_int();
  const Object* o = scene().get(i);
  // A number without an object, or one that belongs to a split part, selects nothing: current
  // becomes -1 and object_get then reads back -1.
  scene().current = (o && o->kind != d3::kSplitPart) ? i : -1;
}
long double object_get() { return scene().current; }

// An n-ary command: op1 holds the operand count less one, so op1 = 2 means three object numbers
// follow.
void delete_routine() {
  const int32_t n = interp::self().op1 + 1;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t i = run_int();
    // Numbers 0 and 1 are never removed, and neither are negative ones. The operand has been run
    // by then, so a refused number does not shift the ones after it.
    if (i > 1) scene().remove(i);
  }
}

void visible_set() {
  // The operand runs before the current object is looked up. Evaluating it may itself change the
  // current object, as the routines ending in made() do, and the setting then applies to the
  // object that is current afterwards.
  const bool v = run_flag();
  Object* o = cur();
  if (!o || cur_index() <= 1) return;
  o->visible = v;
  // A light keeps an enabled flag of its own beside the object's visible flag. Both are written
  // here so that hiding a light object also switches the light off.
  if (d3::Light* l = scene().light_of(cur_index())) l->enabled = v;
}
bool visible_get() {
  const Object* o = cur();
  return o ? o->visible : true;
}

// Attaches each listed object to the current one. Objects 0 and 1 and both overlay kinds are
// passed over, and the loop goes on with the next operand.
void link_routine() {
  const int32_t n = interp::self().op1 + 1;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t i = run_int();
    const Object* o = scene().get(i);
    if (!o || i <= 1 || o->kind == d3::kOverlay || o->kind == d3::kOverlay2) continue;
    // The current index is read anew on each turn, because running an operand can change it.
    // Without a valid current object nothing is attached.
    if (scene().valid(cur_index())) scene().attach(i, cur_index());
  }
}

// Shared ending of the creating routines: the new object becomes the current one, so the settings
// that follow apply to it, and its number is the value of the expression. A negative number passed
// in leaves no object current.
long double made(int32_t i) {
  scene().current = i;
  return i;
}

long double clone_routine() {
  const int32_t i = run_int();
  if (i <= 1) return -1;
  const int32_t c = scene().clone(i);
  // A failed clone returns -1 without going through made(), so the object that was current stays
  // current. The same holds for numbers up to 1, which are refused above.
  return c < 0 ? -1 : made(c);
}
long double group_routine() { return made(scene().new_object()); }
long double light_routine() { return made(scene().new_light()); }

void lod_set() { scene().set_lod(cur_index(), run_int()); }
long double lod_get() {
  const Object* o = cur();
  return o ? o->lod : -1;
}
void lod_dist_set() { scene().set_lod_distance(cur_index(), double(run_num())); }
long double lod_dist_get() {
  const Object* o = cur();
  // Without a current object the distance reads as 1e15, not 0.
  return o ? o->lod_dist : 1e15;
}
// The two halves of this setting are not a round trip: writing passes an object number to be added
// as a morph target, while reading gives how many entries the current object's geometry holds.
void morph_add_set() { scene().morph_add(cur_index(), run_int()); }
long double morph_add_get() {
  const Object* o = cur();
  // An object may have no geometry, so that pointer is tested as well as the object; either one
  // missing counts as 0.
  return o && o->geometry ? double(o->geometry->morph.size()) : 0;
}
void morph_set() {
  const long double v = run_num();
  // NaN is stored as position 0.
  scene().set_morph(cur_index(), std::isnan(v) ? 0 : double(v));
}
long double morph_get() {
  const Object* o = cur();
  return o ? o->morph_position : 0;
}

// ---- shapes

template <int32_t (d3::Scene::*Make)()>
long double shape() {
  // One instantiation per maker that takes no arguments; the member pointer is a template
  // argument, so each shape gets a plain function that fits the routine table.
  return made((scene().*Make)());
}
long double cone_trunc_routine() { return made(scene().make_cone_trunc(double(run_num()))); }
long double torus_routine() { return made(scene().make_torus(double(run_num()))); }
long double revolution_routine() {
  Text t;
  // run_hold runs the next operand and lets it fill the holder it is given, so the holder must
  // match the operand's kind: Text here, Background or Map in the routines further down.
  run_hold(&t);
  return made(scene().make_revolution(t.view()));
}
long double picture_plane_routine() {
  Background b;
  run_hold(&b);
  return made(scene().make_picture_plane(b));
}
long double facing_routine() {
  Background b;
  run_hold(&b);
  return made(scene().make_facing(b));
}
template <int32_t Kind>
long double overlay_routine() {
  Background b;
  run_hold(&b);
  // The size is settled in steps, later ones winning: 1 by 1, then the window's client area if
  // there is a window, then the viewport if one is set. With an 800 by 600 window and a 400 by 300
  // viewport the overlay is made for 400 by 300.
  int w = 1, h = 1;
  if (platform::MainWindow* win = platform::main_window()) win->client_size(w, h);
  const d3::RenderState& st = d3::render_state();
  if (!st.viewport.empty()) w = st.viewport.width, h = st.viewport.height;
  return made(scene().make_overlay(b, Kind, w, h));
}
long double text_routine() {
  Text t;
  run_hold(&t);
  const std::string_view v = t.view();
  // The loader gets a view of the text's own bytes, not a copy, so t has to stay alive until the
  // call returns.
  return made(d3::load_x_text(scene(), {reinterpret_cast<const uint8_t*>(v.data()), v.size()}));
}
long double file_routine() {
  Text t;
  run_hold(&t);
  t = files::trimmed(t);
  int32_t top = -1;
  // The path is converted from the program's code page to UTF-8 for the loader. A failed load sets
  // the file error and still goes on to made(); if the loader left top at -1, no object is current
  // afterwards and the result is -1.
  if (!d3::load_x_file(scene(), platform::to_utf8(t.view(), text_state().code_page), top)) files::set_error();
  return made(top);
}
long double heights_routine() {
  Background b;
  run_hold(&b);
  return made(d3::make_picture_height_field(scene(), b));
}
long double heights_map_routine() {
  Map m;
  run_hold(&m);
  return made(d3::make_map_height_field(scene(), m));
}
// A mesh copied from arrays in the program's memory blocks.
long double mesh_memory_routine() {
  d3::MemoryMesh m;
  // Addresses are read as signed integers and reinterpreted as unsigned, so one in the upper half
  // may arrive as a negative number: -65536 becomes 0xFFFF0000.
  auto address = [] { return uint32_t(run_int()); };
  // The statements from here to the faces follow the order of the parameter slots. Swapping two of
  // them would put one operand's value into another's field.
  m.vertex_count = run_int();
  m.positions = address();
  m.normals = address();
  m.uv = address();
  m.colours = address();
  m.face_count = run_int();
  m.faces = address();
  return d3::mesh_from_memory(scene(), m);
}

void segments_set() {
  const int32_t v = run_int();
  // Values outside 2..200 are moved to the nearer limit, so 1 is stored as 2 and 500 as 200.
  scene().settings.segments = std::clamp(v, 2, 200);
}
long double segments_get() { return scene().settings.segments; }
void top_set() { scene().settings.top = run_flag(); }
bool top_get() { return scene().settings.top; }
void bottom_set() { scene().settings.bottom = run_flag(); }
bool bottom_get() { return scene().settings.bottom; }

// ---- transforms

template <int Axis>
void scale_set() {
  // Axis is 0, 1 or 2 for x, y and z, as the table below instantiates it; rotation and position
  // use the same numbering.
  scene().set_scale(cur_index(), Axis, double(run_num()));
}
template <int Axis>
long double scale_get() {
  const Object* o = cur();
  // The neutral value without an object is 1 for a scale, while angles and positions answer 0.
  return o ? o->scale[Axis] : 1;
}
template <int Axis>
void rotate_set() {
  scene().set_angle(cur_index(), Axis, double(run_num()));
}
template <int Axis>
long double rotate_get() {
  const Object* o = cur();
  return o ? o->angle[Axis] : 0;
}
template <int Axis>
void pos_set() {
  scene().set_position(cur_index(), Axis, double(run_num()));
}
template <int Axis>
long double pos_get() {
  const Object* o = cur();
  return o ? o->pos[Axis] : 0;
}
void rotate_order_set() { scene().set_rotate_order(cur_index(), run_int()); }
long double rotate_order_get() {
  const Object* o = cur();
  return o ? o->rotate_order : 0;
}
void invert_routine() { scene().invert(cur_index()); }
void normals_routine() {
  // The angle is an optional operand, present only when op1 is 1. Running an operand that is not
  // there would consume the item after this command, so the flag is tested first and 0.5 is used
  // instead.
  const double angle = interp::self().op1 == 1 ? double(run_num()) : 0.5;
  scene().recompute_normals(cur_index(), angle);
}

// ---- material and colour

void colour_set() { scene().set_colour_value(cur_index(), double(run_num())); }
// Two material modes read as negative numbers that no colour can have: -1 for an inherited
// material and -2 for vertex colours. Otherwise the colour itself is returned, and white when no
// object is current.
long double colour_get() {
  const Object* o = cur();
  if (!o) return 0xFFFFFF;
  if (o->material_mode == d3::kInherit) return -1;
  if (o->material_mode == d3::kVertexColours) return -2;
  return o->mat_colour;
}
void ambient_set() {
  const long double v = run_num();
  Object* o = cur();
  if (!o) return;
  // -1 is a value of its own here and must bypass colour_of, which would turn it into 0xFFFFFFFF.
  // set_material takes all material values at once, so the four that do not change are passed back
  // as the object holds them; the specular, emissive and power settings do the same.
  scene().set_material(cur_index(), o->mat_colour, v == -1 ? -1 : int64_t(colour_of(v)), o->specular, o->emissive, o->power);
}
long double ambient_get() {
  const Object* o = cur();
  return o ? double(o->ambient) : -1;
}
void specular_set() {
  const uint32_t c = colour_of(run_num());
  if (Object* o = cur()) scene().set_material(cur_index(), o->mat_colour, o->ambient, c, o->emissive, o->power);
}
long double specular_get() {
  const Object* o = cur();
  return o ? o->specular : 0;
}
void emissive_set() {
  const uint32_t c = colour_of(run_num());
  if (Object* o = cur()) scene().set_material(cur_index(), o->mat_colour, o->ambient, o->specular, c, o->power);
}
long double emissive_get() {
  const Object* o = cur();
  return o ? o->emissive : 0;
}
void power_set() {
  // Limited to 0..128, with NaN counting as 0.
  const double p = clamped(run_num(), 0, 128);
  if (Object* o = cur()) scene().set_material(cur_index(), o->mat_colour, o->ambient, o->specular, o->emissive, p);
}
long double power_get() {
  const Object* o = cur();
  return o ? o->power : 0;
}
void object_colour_set() { scene().set_object_colour(cur_index(), colour_of(run_num())); }
long double object_colour_get() {
  const Object* o = cur();
  return o ? o->colour : 0xFFFFFF;
}
void blend_set() { scene().set_blend(cur_index(), run_int()); }
long double blend_get() {
  const Object* o = cur();
  return o ? o->blend : 1;
}
void alpha_ref_set() { scene().set_alpha_ref(cur_index(), double(run_num())); }
long double alpha_ref_get() {
  const Object* o = cur();
  return o ? o->alpha_ref : 0;
}

// ---- texture stages

void stage_set() { scene().stage = std::clamp(run_int(), 0, d3::kStages - 1); }
long double stage_get() { return scene().stage; }
// The selected stage of the current object, or null when there is no object.
d3::Stage* cur_stage() {
  Object* o = cur();
  return o ? &o->stages[size_t(scene().stage)] : nullptr;
}
void texture_set() {
  Background b;
  run_hold(&b);
  scene().set_texture(cur_index(), scene().stage, b);
}
void texture_get(void* holder) {
  Background& out = *static_cast<Background*>(holder);
  // The caller's holder is emptied first, so a missing object or texture gives an empty background
  // and not whatever the holder contained before.
  out = Background();
  const Object* o = cur();
  if (!o) return;
  if (const d3::Texture* t = scene().texture(o->stages[0].texture)) out = t->picture;
}

template <int32_t d3::Stage::*Field, int Lo, int Hi, bool Chain>
void stage_int_set() {
  const int32_t v = run_int();
  d3::Stage* s = cur_stage();
  // A value outside Lo..Hi is ignored, not clamped: a colour operation accepts 1 to 31, so 0 or 32
  // leaves the old one in place.
  if (!s || v < Lo || v > Hi) return;
  s->*Field = v;
  // Operations and arguments are instantiated with Chain set, so the object's stages are
  // normalised after each change to them. The address modes are not and skip this.
  if (Chain) scene().normalise_stages(cur_index());
}
template <int32_t d3::Stage::*Field, int Default>
long double stage_int_get() {
  const d3::Stage* s = cur_stage();
  return s ? s->*Field : Default;
}
void stage_param_set() {
  const long double v = run_num();
  if (d3::Stage* s = cur_stage()) s->param = float(v);
}
long double stage_param_get() {
  const d3::Stage* s = cur_stage();
  return s ? s->param : 0;
}
// These stage fields are bytes holding 0 or 1, hence the comparison with 0 when reading. Without
// an object they read as true.
template <uint8_t d3::Stage::*Field>
void stage_flag_set() {
  const bool v = run_flag();
  if (d3::Stage* s = cur_stage()) s->*Field = v;
}
template <uint8_t d3::Stage::*Field>
bool stage_flag_get() {
  const d3::Stage* s = cur_stage();
  return s ? s->*Field != 0 : true;
}

// ---- render states

void culling_set() {
  int32_t v = run_int();
  // Out of range falls back to 0 instead of the nearer limit, so 3 becomes 0 and not 2.
  if (v < 0 || v > 2) v = 0;
  if (Object* o = cur()) o->culling = int16_t(v);
}
long double culling_get() {
  const Object* o = cur();
  return o ? o->culling : 1;
}
// One pair of routines per bool field of an object; writing without a current object does nothing,
// and reading then gives true.
template <bool Object::*Field>
void object_flag_set() {
  const bool v = run_flag();
  if (Object* o = cur()) o->*Field = v;
}
template <bool Object::*Field>
bool object_flag_get() {
  const Object* o = cur();
  return o ? o->*Field : true;
}
// The scene-wide counterpart of the object flags: it needs no current object and leaves the
// objects' own flags alone.
template <bool d3::Settings::*Field>
void setting_flag_set() {
  scene().settings.*Field = run_flag();
}
template <bool d3::Settings::*Field>
bool setting_flag_get() {
  return scene().settings.*Field;
}
void render_group_set() {
  const int32_t v = run_int();
  // The clamp matters beyond this field, because sort_set and sort_get use the group as an index
  // into the scene's sort flags.
  if (Object* o = cur()) o->render_group = std::clamp(v, 0, 15);
}
long double render_group_get() {
  const Object* o = cur();
  return o ? o->render_group : 4;
}
void sort_set() {
  const bool v = run_flag();
  // The flag is stored for the render group and not for the object, so setting it through one
  // object changes it for every object in the same group.
  if (Object* o = cur()) scene().settings.sort_group[size_t(o->render_group)] = v;
}
bool sort_get() {
  const Object* o = cur();
  return o ? scene().settings.sort_group[size_t(o->render_group)] : false;
}
void zfunc_set() {
  const int32_t v = run_int();
  // Clamped to 1..8, so 0 becomes 1 and 9 becomes 8.
  if (Object* o = cur()) o->depth_func = std::clamp(v, 1, 8);
}
long double zfunc_get() {
  const Object* o = cur();
  return o ? o->depth_func : 4;
}

// ---- lights

d3::Light* cur_light() { return scene().light_of(cur_index()); }
// Applies a change to the current light and then has the scene work out the values derived from
// it. The light settings go through here because a field written alone would leave those values
// stale. Nothing happens when the current object has no light.
template <typename Set>
void light_change(Set set) {
  if (d3::Light* l = cur_light()) {
    set(*l);
    scene().derive_light(*l);
  }
}
void light_colour_set() {
  const uint32_t c = colour_of(run_num());
  light_change([c](d3::Light& l) { l.colour = c; });
}
long double light_colour_get() {
  const d3::Light* l = cur_light();
  return l ? l->colour : 0xFFFFFF;
}
void light_type_set() {
  const int32_t t = run_int();
  // Types other than 1, 2 and 3 are ignored and the light keeps the one it has.
  if (t >= 1 && t <= 3) light_change([t](d3::Light& l) { l.type = t; });
}
long double light_type_get() {
  const d3::Light* l = cur_light();
  return l ? l->type : 3;
}
template <double d3::Light::*Field, int Lo, int HiTimesPi, int Default>
void light_value_set() {
  // The upper limit is given in multiples of pi, since a double bound cannot be written as an int
  // parameter. The two cone angles use 1, so 4 is stored as about 3.1416; the range and
  // attenuation values use 0, which leaves only the largest finite double as limit.
  double v = clamped(run_num(), Lo, HiTimesPi > 0 ? HiTimesPi * M_PI : std::numeric_limits<double>::max());
  light_change([v](d3::Light& l) { l.*Field = v; });
}
template <double d3::Light::*Field>
long double light_value_get() {
  const d3::Light* l = cur_light();
  return l ? l->*Field : 0;
}
void light_intensity_set() {
  const long double v = run_num();
  // Not limited like the values above: a negative intensity is stored as given, and only NaN is
  // replaced, by 0.
  light_change([v](d3::Light& l) { l.intensity = std::isnan(v) ? 0 : double(v); });
}

// ---- scene-wide settings

template <double d3::Settings::*Field>
void setting_number_set() {
  const long double v = run_num();
  scene().settings.*Field = std::isnan(v) ? 0 : double(v);
  // The same template serves the fog distances and density and the near and far planes, so both
  // parts are marked for recomputing whichever field was written.
  scene().settings.fog_dirty = true;
  scene().settings.projection_dirty = true;
}
template <double d3::Settings::*Field>
long double setting_number_get() {
  return scene().settings.*Field;
}
// Keeps small negative numbers down to lowest as special values and treats the rest as colours.
// With lowest = -2, -2 stays -2 but -3 becomes the colour 0xFFFFFFFD; with lowest = -1, -2 already
// becomes 0xFFFFFFFE.
int64_t colour_or_special(long double v, int lowest) {
  if (v < 0 && v >= lowest) return int64_t(std::llround(double(v)));
  return colour_of(v);
}
void back_colour_set() { scene().settings.back_colour = colour_or_special(run_num(), -2); }
long double back_colour_get() { return double(scene().settings.back_colour); }
void ambient_light_set() { scene().settings.ambient_light = colour_of(run_num()); }
long double ambient_light_get() { return scene().settings.ambient_light; }
void fog_colour_set() {
  scene().settings.fog_colour = colour_or_special(run_num(), -1);
  scene().settings.fog_dirty = true;
}
long double fog_colour_get() { return double(scene().settings.fog_colour); }
void fog_mode_set() {
  int32_t v = run_int();
  d3::Settings& s = scene().settings;
  // Bit 2 is a separate fast flag on top of the mode and is split off before the mode is checked.
  // 6 gives fast with mode 2 and reads back as 2 + 4 = 6; 3 is no valid mode and becomes 1, and 7
  // therefore reads back as 5.
  s.fog_fast = (v & 4) != 0;
  v &= ~4;
  s.fog_mode = (v >= 0 && v <= 2) ? v : 1;
  s.fog_dirty = true;
}
long double fog_mode_get() { return scene().settings.fog_mode + (scene().settings.fog_fast ? 4 : 0); }
void projection_set() {
  const int32_t v = run_int();
  // Setting the projection already in use returns early too, so the projection is not marked for
  // recomputing without need.
  if (v < 0 || v > 3 || v == scene().settings.projection) return;
  scene().settings.projection = v;
  scene().settings.projection_dirty = true;
}
long double projection_get() { return scene().settings.projection; }
void pixel_scale_set() { scene().settings.pixel_scale = clamped(run_num(), 1, 1000); }
long double pixel_scale_get() { return scene().settings.pixel_scale; }
void back_picture_set() {
  Background b;
  run_hold(&b);
  scene().set_back_picture(b);
}
void back_picture_get(void* holder) { *static_cast<Background*>(holder) = scene().settings.back_picture; }

// ---- the viewport and the renderer

int32_t view_operand() {
  const long double v = run_num();
  if (std::isnan(v)) return 0;
  // The clamp is done in long double, before the cast, because converting a number outside the
  // int32_t range is undefined. Larger values end at the nearest limit.
  return int32_t(std::clamp(v, -2147483648.0L, 2147483647.0L));
}
void view_routine() {
  // Separate initialisers run from left to right, so the operands are consumed as x, y, width,
  // height. Written directly as arguments of set_view their order would be unspecified.
  const int32_t x = view_operand(), y = view_operand(), w = view_operand(), h = view_operand();
  d3::set_view(x, y, w, h);
}
void renderer_set() { d3::request_renderer(run_int()); }
long double renderer_get() { return d3::render_state().type; }
void device_set() { d3::request_device(run_int()); }
long double device_get() { return d3::render_state().kind; }
long double frame_time_routine() {
  // With the optional operand the result is that number scaled by the adapted frame time, which
  // suits speeds given per unit of time; without it the frame time itself is returned.
  if (interp::self().op1 == 1) return run_num() * d3::adapted_frame_time();
  return d3::render_state().frame_time;
}
long double texture_mem_routine() { return double(d3::render_state().texture_memory); }
long double adapt_routine() { return d3::render_state().adapt; }
long double height_routine() {
  // x and z are read in statements of their own, which fixes the order in which the two operands
  // are consumed.
  const long double x = run_num();
  const long double z = run_num();
  return d3::height_at(scene(), double(x), double(z));
}
void shadow_set() {
  const long double v = run_num();
  if (Object* o = cur()) o->shadow = std::isnan(v) ? 0 : double(v);
}
long double shadow_get() {
  const Object* o = cur();
  return o ? o->shadow : 0;
}
void render_routine() { d3::frame(true); }

using namespace routines;
using S = d3::Stage;

// The family's rows. set_get picks its overload by the getter's type: long double makes a Number
// row, bool a Flag row, and a holder routine needs its Kind spelled out. Where a code and kind
// occur twice, find_routine returns the first one registered, so a second row would have no
// effect.
const RoutineEntry kD3[] = {
    set_get(code::d3_object, object_set, object_get),
    command(code::d3_delete, delete_routine),
    set_get(code::d3_visible, visible_set, visible_get),
    command(code::d3_link, link_routine),
    number(code::d3_clone, clone_routine),
    number(code::d3_group, group_routine),
    number(code::d3_light, light_routine),
    set_get(code::d3_lod, lod_set, lod_get),
    set_get(code::d3_lod_dist, lod_dist_set, lod_dist_get),
    set_get(code::d3_morph_add, morph_add_set, morph_add_get),
    set_get(code::d3_morph, morph_set, morph_get),

    number(code::d3_square, shape<&d3::Scene::make_square>),
    number(code::d3_triangle, shape<&d3::Scene::make_triangle>),
    number(code::d3_cube, shape<&d3::Scene::make_cube>),
    number(code::d3_sphere, shape<&d3::Scene::make_sphere>),
    number(code::d3_hemisphere, shape<&d3::Scene::make_hemisphere>),
    number(code::d3_cylinder, shape<&d3::Scene::make_cylinder>),
    number(code::d3_cone, shape<&d3::Scene::make_cone>),
    number(code::d3_circle, shape<&d3::Scene::make_circle>),
    number(code::d3_cone_trunc, cone_trunc_routine),
    number(code::d3_torus, torus_routine),
    number(code::d3_revolution, revolution_routine),
    number(code::d3_picture, picture_plane_routine),
    number(code::d3_facing, facing_routine),
    number(code::d3_overlay, overlay_routine<d3::kOverlay>),
    number(code::d3_overlay2, overlay_routine<d3::kOverlay2>),
    number(code::d3_text, text_routine),
    number(code::d3_file, file_routine),
    number(code::d3_heights, heights_routine),
    number(code::d3_heights_map, heights_map_routine),
    number(code::d3_mesh, mesh_memory_routine),
    set_get(code::d3_segments, segments_set, segments_get),
    set_get(code::d3_top, top_set, top_get),
    set_get(code::d3_bottom, bottom_set, bottom_get),

    set_get(code::d3_scale_x, scale_set<0>, scale_get<0>),
    set_get(code::d3_scale_y, scale_set<1>, scale_get<1>),
    set_get(code::d3_scale_z, scale_set<2>, scale_get<2>),
    set_get(code::d3_rotate_x, rotate_set<0>, rotate_get<0>),
    set_get(code::d3_rotate_y, rotate_set<1>, rotate_get<1>),
    set_get(code::d3_rotate_z, rotate_set<2>, rotate_get<2>),
    set_get(code::d3_pos_x, pos_set<0>, pos_get<0>),
    set_get(code::d3_pos_y, pos_set<1>, pos_get<1>),
    set_get(code::d3_pos_z, pos_set<2>, pos_get<2>),
    set_get(code::d3_rotate_order, rotate_order_set, rotate_order_get),
    command(code::d3_invert, invert_routine),
    command(code::d3_normals, normals_routine),

    set_get(code::d3_color, colour_set, colour_get),
    set_get(code::d3_ambient, ambient_set, ambient_get),
    set_get(code::d3_specular, specular_set, specular_get),
    set_get(code::d3_emissive, emissive_set, emissive_get),
    set_get(code::d3_power, power_set, power_get),
    set_get(code::d3_object_color, object_colour_set, object_colour_get),
    set_get(code::d3_blend, blend_set, blend_get),
    set_get(code::d3_alpha_ref, alpha_ref_set, alpha_ref_get),

    set_get(code::d3_stage, stage_set, stage_get),
    set_get(code::d3_texture, Kind::Background, texture_set, texture_get),
    set_get(code::d3_color_op, stage_int_set<&S::color_op, 1, 31, true>, stage_int_get<&S::color_op, 4>),
    set_get(code::d3_color_arg1, stage_int_set<&S::color_arg1, 0, 255, true>, stage_int_get<&S::color_arg1, 2>),
    set_get(code::d3_color_arg2, stage_int_set<&S::color_arg2, 0, 255, true>, stage_int_get<&S::color_arg2, 1>),
    set_get(code::d3_alpha_op, stage_int_set<&S::alpha_op, 1, 31, true>, stage_int_get<&S::alpha_op, 4>),
    set_get(code::d3_alpha_arg1, stage_int_set<&S::alpha_arg1, 0, 255, true>, stage_int_get<&S::alpha_arg1, 2>),
    set_get(code::d3_alpha_arg2, stage_int_set<&S::alpha_arg2, 0, 255, true>, stage_int_get<&S::alpha_arg2, 1>),
    set_get(code::d3_address_u, stage_int_set<&S::address_u, 1, 7, false>, stage_int_get<&S::address_u, 1>),
    set_get(code::d3_address_v, stage_int_set<&S::address_v, 1, 7, false>, stage_int_get<&S::address_v, 1>),
    set_get(code::d3_stage_param, stage_param_set, stage_param_get),
    set_get(code::d3_mag_linear, stage_flag_set<&S::mag_linear>, stage_flag_get<&S::mag_linear>),
    set_get(code::d3_min_linear, stage_flag_set<&S::min_linear>, stage_flag_get<&S::min_linear>),
    set_get(code::d3_mipmaps, stage_flag_set<&S::mipmaps>, stage_flag_get<&S::mipmaps>),

    set_get(code::d3_culling, culling_set, culling_get),
    set_get(code::d3_solid, object_flag_set<&Object::solid>, object_flag_get<&Object::solid>),
    set_get(code::d3_lighting, object_flag_set<&Object::lighting>, object_flag_get<&Object::lighting>),
    set_get(code::d3_shading, object_flag_set<&Object::smooth>, object_flag_get<&Object::smooth>),
    set_get(code::d3_scene_solid, setting_flag_set<&d3::Settings::solid>, setting_flag_get<&d3::Settings::solid>),
    set_get(code::d3_scene_lighting, setting_flag_set<&d3::Settings::lighting>,
            setting_flag_get<&d3::Settings::lighting>),
    set_get(code::d3_scene_shading, setting_flag_set<&d3::Settings::smooth>, setting_flag_get<&d3::Settings::smooth>),
    set_get(code::d3_render_group, render_group_set, render_group_get),
    set_get(code::d3_sort, sort_set, sort_get),
    set_get(code::d3_zwrite, object_flag_set<&Object::zwrite>, object_flag_get<&Object::zwrite>),
    set_get(code::d3_zfunc, zfunc_set, zfunc_get),

    set_get(code::d3_light_color, light_colour_set, light_colour_get),
    set_get(code::d3_light_type, light_type_set, light_type_get),
    set_get(code::d3_light_inner, light_value_set<&d3::Light::set_inner, 0, 1, 0>,
            light_value_get<&d3::Light::set_inner>),
    set_get(code::d3_light_outer, light_value_set<&d3::Light::set_outer, 0, 1, 0>,
            light_value_get<&d3::Light::set_outer>),
    set_get(code::d3_light_range, light_value_set<&d3::Light::set_range, 0, 0, 100>,
            light_value_get<&d3::Light::set_range>),
    set_get(code::d3_light_intensity, light_intensity_set, light_value_get<&d3::Light::intensity>),
    set_get(code::d3_light_linear, light_value_set<&d3::Light::linear, 0, 0, 0>, light_value_get<&d3::Light::linear>),
    set_get(code::d3_light_quadratic, light_value_set<&d3::Light::quadratic, 0, 0, 0>,
            light_value_get<&d3::Light::quadratic>),

    set_get(code::d3_back_color, back_colour_set, back_colour_get),
    set_get(code::d3_ambient_light, ambient_light_set, ambient_light_get),
    set_get(code::d3_fog_color, fog_colour_set, fog_colour_get),
    set_get(code::d3_fog_mode, fog_mode_set, fog_mode_get),
    set_get(code::d3_fog_start, setting_number_set<&d3::Settings::fog_start>,
            setting_number_get<&d3::Settings::fog_start>),
    set_get(code::d3_fog_end, setting_number_set<&d3::Settings::fog_end>, setting_number_get<&d3::Settings::fog_end>),
    set_get(code::d3_fog_density, setting_number_set<&d3::Settings::fog_density>,
            setting_number_get<&d3::Settings::fog_density>),
    set_get(code::d3_near, setting_number_set<&d3::Settings::near_plane>,
            setting_number_get<&d3::Settings::near_plane>),
    set_get(code::d3_far, setting_number_set<&d3::Settings::far_plane>, setting_number_get<&d3::Settings::far_plane>),
    set_get(code::d3_projection, projection_set, projection_get),
    set_get(code::d3_pixel_scale, pixel_scale_set, pixel_scale_get),
    set_get(code::d3_back_picture, Kind::Background, back_picture_set, back_picture_get),
    set_get(code::d3_scene_mag_linear, setting_flag_set<&d3::Settings::mag_linear>,
            setting_flag_get<&d3::Settings::mag_linear>),
    set_get(code::d3_scene_min_linear, setting_flag_set<&d3::Settings::min_linear>,
            setting_flag_get<&d3::Settings::min_linear>),
    set_get(code::d3_scene_mipmaps, setting_flag_set<&d3::Settings::mipmaps>,
            setting_flag_get<&d3::Settings::mipmaps>),
    command(code::d3_view, view_routine),
    set_get(code::d3_renderer, renderer_set, renderer_get),
    set_get(code::d3_device, device_set, device_get),
    number(code::d3_frame_time, frame_time_routine),
    number(code::d3_texture_mem, texture_mem_routine),
    number(code::d3_adapt, adapt_routine),
    number(code::d3_height, height_routine),
    set_get(code::d3_shadow, shadow_set, shadow_get),
    command(code::d3_render, render_routine),
};

}  // namespace

// The span points into the constant table above, which lives as long as the program, so callers
// may keep it.
std::span<const RoutineEntry> d3_routines() { return kD3; }

}  // namespace zk
