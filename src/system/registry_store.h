// The registry of programs on this system: keys under seven roots, each
// key holding named string and 32-bit values. It lives in the runtime's
// settings file in the user's configuration folder, written as a whole and
// replaced atomically, so several programs and runs share it and a crash
// never leaves it half written. Key paths and value names are UTF-8 and
// compare without regard to case; "\" separates the parts of a key path.
//
// The runtime's own per-machine settings are the values of one key,
// local machine "Software\Quorrel Software\Zirko", kept in the file's
// "[machine]" section in the settings store's own plain form; every other
// section of the file that is no key stays as it is.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zk {

inline constexpr int kRegistryRoots = 7;
inline constexpr int kLocalMachine = 2;
// The key of the runtime's per-machine settings.
inline constexpr const char* kRuntimeKey = "Software\\Quorrel Software\\Zirko";
// The roots by number: classes root, current user, local machine, users,
// performance data, current configuration, dynamic data.
const char* registry_root_name(int root);

struct RegistryValue {
  bool is_number = false;
  std::string text;     // UTF-8
  uint32_t number = 0;
  friend bool operator==(const RegistryValue&, const RegistryValue&) = default;
};

class RegistryStore {
 public:
  // Reads the store's text; lines it cannot read are dropped.
  static RegistryStore parse(std::string_view text);
  std::string serialise() const;

  bool has_key(int root, std::string_view key) const;
  const RegistryValue* value(int root, std::string_view key, std::string_view name) const;
  // Creating a key creates its parents; false for a root outside 0..6.
  bool create_key(int root, std::string_view key);
  bool set(int root, std::string_view key, std::string_view name, RegistryValue v);
  void remove_value(int root, std::string_view key, std::string_view name);

 private:
  struct Entry {
    std::string name;  // as first written
    RegistryValue value;
  };
  struct Key {
    int root = 0;
    std::string path;  // as first written, parts joined by "\"
    std::map<std::string, Entry> values;  // by folded name
  };
  static std::string key_id(int root, std::string_view key);
  Key* find(int root, std::string_view key);
  const Key* find(int root, std::string_view key) const;

  std::map<std::string, Key> keys_;  // by root and folded path
  // Lines of the file outside the keys, as they were.
  std::vector<std::string> other_lines_;
};

// The store's file: the settings file (platform/settings.h); empty when
// there is no configuration folder.
std::string registry_path();

// One read of the store from its file (an empty store when it is missing).
RegistryStore load_registry();
// Changes the store in its file: reads it under a lock, applies `change`
// and replaces the file when the change says so. False when it cannot be
// written.
bool update_registry(const std::function<bool(RegistryStore&)>& change);

}  // namespace zk
