#define _GNU_SOURCE
/* A control device made of software controls for the mixer tests: ALSA
 * loads it as a control plugin named by the test's configuration file, so
 * the tests need no sound card. The controls look like a small card's:
 * a stereo master with a switch, PCM, CD and microphone lines, capture
 * volume and switch, an exclusive capture source (as older cards have), a
 * recording choice of its own (as newer ones have) and a global list.
 * Values live in the library for the whole process, so that every open of
 * the device sees what an earlier one wrote; the tests look at them and put
 * them back with the two functions at the end. Like a card, every open
 * device tells of the changes it made through a descriptor it can be
 * polled on. */
#include <alsa/asoundlib.h>
#include <alsa/control_external.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kInt, kBool, kEnum };

struct control {
  const char* name;
  int kind;
  int channels;
  long min, max;
  const char* const* items;
  unsigned n_items;
  long value[2];
  long initial[2];
};

static const char* const kSources[] = {"Mic", "CD", "Line"};
static const char* const kModes[] = {"2ch", "4ch", "6ch"};
static const char* const kInputs[] = {"Front Mic", "Rear Mic", "Line"};

static struct control controls[] = {
    {"Master Playback Volume", kInt, 2, 0, 32, NULL, 0, {20, 20}, {20, 20}},
    {"Master Playback Switch", kBool, 2, 0, 1, NULL, 0, {1, 1}, {1, 1}},
    {"PCM Playback Volume", kInt, 2, 0, 255, NULL, 0, {200, 100}, {200, 100}},
    {"CD Playback Volume", kInt, 2, 0, 31, NULL, 0, {31, 31}, {31, 31}},
    {"CD Playback Switch", kBool, 2, 0, 1, NULL, 0, {0, 0}, {0, 0}},
    {"Mic Playback Volume", kInt, 1, 0, 31, NULL, 0, {0, 0}, {0, 0}},
    {"Mic Playback Switch", kBool, 1, 0, 1, NULL, 0, {0, 0}, {0, 0}},
    {"Capture Volume", kInt, 2, 0, 63, NULL, 0, {40, 40}, {40, 40}},
    {"Capture Switch", kBool, 2, 0, 1, NULL, 0, {1, 1}, {1, 1}},
    {"Capture Source", kEnum, 1, 0, 0, kSources, 3, {0, 0}, {0, 0}},
    {"Channel Mode", kEnum, 1, 0, 0, kModes, 3, {0, 0}, {0, 0}},
    {"Input Source", kEnum, 1, 0, 0, kInputs, 3, {1, 0}, {1, 0}},
};
enum { kCount = sizeof controls / sizeof controls[0] };

/* One open device: its event pipe and the controls changed since the last
 * event read. */
struct instance {
  int pipe[2];
  int subscribed;
  int changed[kCount];
  int removed[kCount];  /* told of its removal */
};

/* Set by the tests: the device is gone, as a card that is unplugged. */
static int unplugged;
static struct instance* instances[16];

static void changed(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key) {
  struct instance* in = ext->private_data;
  if (!in->subscribed || in->changed[key]) return;
  in->changed[key] = 1;
  char b = 1;
  if (write(in->pipe[1], &b, 1) != 1) in->changed[key] = 0;
}

static int elem_count(snd_ctl_ext_t* ext) {
  (void)ext;
  return kCount;
}

static int elem_list(snd_ctl_ext_t* ext, unsigned int offset, snd_ctl_elem_id_t* id) {
  (void)ext;
  if (offset >= kCount) return -EINVAL;
  snd_ctl_elem_id_set_interface(id, SND_CTL_ELEM_IFACE_MIXER);
  snd_ctl_elem_id_set_name(id, controls[offset].name);
  return 0;
}

static snd_ctl_ext_key_t find_elem(snd_ctl_ext_t* ext, const snd_ctl_elem_id_t* id) {
  (void)ext;
  const char* name = snd_ctl_elem_id_get_name(id);
  for (unsigned i = 0; i < kCount; ++i)
    if (strcmp(name, controls[i].name) == 0) return i;
  return SND_CTL_EXT_KEY_NOT_FOUND;
}

static int get_attribute(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, int* type, unsigned int* acc,
                         unsigned int* count) {
  (void)ext;
  if (key >= kCount) return -EINVAL;
  const struct control* c = &controls[key];
  *type = c->kind == kInt    ? SND_CTL_ELEM_TYPE_INTEGER
          : c->kind == kBool ? SND_CTL_ELEM_TYPE_BOOLEAN
                             : SND_CTL_ELEM_TYPE_ENUMERATED;
  *acc = SND_CTL_EXT_ACCESS_READWRITE;
  *count = (unsigned)c->channels;
  return 0;
}

static int get_integer_info(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, long* imin, long* imax,
                            long* istep) {
  (void)ext;
  if (key >= kCount) return -EINVAL;
  *imin = controls[key].min;
  *imax = controls[key].max;
  *istep = 0;
  return 0;
}

static int get_enumerated_info(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, unsigned int* items) {
  (void)ext;
  if (key >= kCount) return -EINVAL;
  *items = controls[key].n_items;
  return 0;
}

static int get_enumerated_name(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, unsigned int item, char* name,
                               size_t name_max_len) {
  (void)ext;
  if (key >= kCount || item >= controls[key].n_items) return -EINVAL;
  snprintf(name, name_max_len, "%s", controls[key].items[item]);
  return 0;
}

static int read_integer(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, long* value) {
  (void)ext;
  if (key >= kCount) return -EINVAL;
  for (int i = 0; i < controls[key].channels; ++i) value[i] = controls[key].value[i];
  return 0;
}

static int write_integer(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, long* value) {
  (void)ext;
  if (key >= kCount) return -EINVAL;
  int changed_any = 0;
  for (int i = 0; i < controls[key].channels; ++i) {
    if (value[i] < controls[key].min || value[i] > controls[key].max) return -EINVAL;
    changed_any |= controls[key].value[i] != value[i];
    controls[key].value[i] = value[i];
  }
  if (changed_any) changed(ext, key);
  return changed_any;
}

static int read_enumerated(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, unsigned int* items) {
  (void)ext;
  if (key >= kCount) return -EINVAL;
  for (int i = 0; i < controls[key].channels; ++i) items[i] = (unsigned)controls[key].value[i];
  return 0;
}

static int write_enumerated(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, unsigned int* items) {
  (void)ext;
  if (key >= kCount) return -EINVAL;
  int changed_any = 0;
  for (int i = 0; i < controls[key].channels; ++i) {
    if (items[i] >= controls[key].n_items) return -EINVAL;
    changed_any |= controls[key].value[i] != (long)items[i];
    controls[key].value[i] = (long)items[i];
  }
  if (changed_any) changed(ext, key);
  return changed_any;
}

static void subscribe_events(snd_ctl_ext_t* ext, int subscribe) {
  struct instance* in = ext->private_data;
  in->subscribed = subscribe;
}

static int read_event(snd_ctl_ext_t* ext, snd_ctl_elem_id_t* id, unsigned int* event_mask) {
  struct instance* in = ext->private_data;
  if (unplugged) {
    for (unsigned i = 0; i < kCount; ++i) {
      if (in->removed[i]) continue;
      in->removed[i] = 1;
      snd_ctl_elem_id_set_interface(id, SND_CTL_ELEM_IFACE_MIXER);
      snd_ctl_elem_id_set_name(id, controls[i].name);
      *event_mask = SND_CTL_EVENT_MASK_REMOVE;
      return 1;
    }
    return -ENODEV;
  }
  for (unsigned i = 0; i < kCount; ++i) {
    if (!in->changed[i]) continue;
    in->changed[i] = 0;
    char b;
    if (read(in->pipe[0], &b, 1) != 1) return -EAGAIN;
    snd_ctl_elem_id_set_interface(id, SND_CTL_ELEM_IFACE_MIXER);
    snd_ctl_elem_id_set_name(id, controls[i].name);
    *event_mask = SND_CTL_EVENT_MASK_VALUE;
    return 1;
  }
  return -EAGAIN;
}

static void close_ext(snd_ctl_ext_t* ext) {
  struct instance* in = ext->private_data;
  for (unsigned i = 0; i < sizeof instances / sizeof instances[0]; ++i)
    if (instances[i] == in) instances[i] = NULL;
  close(in->pipe[0]);
  close(in->pipe[1]);
  free(in);
  free(ext);
}

static const snd_ctl_ext_callback_t callbacks = {
    .close = close_ext,
    .elem_count = elem_count,
    .elem_list = elem_list,
    .find_elem = find_elem,
    .get_attribute = get_attribute,
    .get_integer_info = get_integer_info,
    .get_enumerated_info = get_enumerated_info,
    .get_enumerated_name = get_enumerated_name,
    .read_integer = read_integer,
    .read_enumerated = read_enumerated,
    .write_integer = write_integer,
    .write_enumerated = write_enumerated,
    .subscribe_events = subscribe_events,
    .read_event = read_event,
};

SND_CTL_PLUGIN_DEFINE_FUNC(zktest) {
  (void)root;
  (void)conf;
  snd_ctl_ext_t* ext = calloc(1, sizeof *ext);
  struct instance* in = calloc(1, sizeof *in);
  if (!ext || !in || pipe2(in->pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    free(ext);
    free(in);
    return -ENOMEM;
  }
  ext->private_data = in;
  for (unsigned i = 0; i < sizeof instances / sizeof instances[0]; ++i)
    if (!instances[i]) {
      instances[i] = in;
      break;
    }
  ext->version = SND_CTL_EXT_VERSION;
  ext->card_idx = 0;
  strcpy(ext->id, "ZkTest");
  strcpy(ext->driver, "zktest");
  strcpy(ext->name, "Test Mixer");
  strcpy(ext->longname, "Software controls of the mixer tests");
  strcpy(ext->mixername, "Test Mixer");
  ext->poll_fd = in->pipe[0];
  ext->callback = &callbacks;
  int err = snd_ctl_ext_create(ext, name, mode);
  if (err < 0) {
    close(in->pipe[0]);
    close(in->pipe[1]);
    free(in);
    free(ext);
    return err;
  }
  *handlep = ext->handle;
  return 0;
}

SND_CTL_PLUGIN_SYMBOL(zktest);

/* For the tests: every control back to its first value, and one channel's
 * value of a control by name (-1000 when there is none). */
__attribute__((visibility("default"))) void zk_test_ctl_reset(void) {
  unplugged = 0;
  for (unsigned i = 0; i < kCount; ++i) {
    controls[i].value[0] = controls[i].initial[0];
    controls[i].value[1] = controls[i].initial[1];
  }
}

__attribute__((visibility("default"))) long zk_test_ctl_value(const char* name, int channel) {
  for (unsigned i = 0; i < kCount; ++i)
    if (strcmp(name, controls[i].name) == 0 && channel >= 0 && channel < controls[i].channels)
      return controls[i].value[channel];
  return -1000;
}

/* The device goes away: every open one reports its controls removed, then
 * fails, and is woken up to see it. */
__attribute__((visibility("default"))) void zk_test_ctl_unplug(void) {
  unplugged = 1;
  char b = 1;
  for (unsigned i = 0; i < sizeof instances / sizeof instances[0]; ++i)
    if (instances[i] && write(instances[i]->pipe[1], &b, 1) != 1) continue;
}
