// The runtime's own small settings store: a text file of "[section]" headers
// and "key=value" lines in the user's configuration folder. It holds what a
// Windows machine keeps per machine (the user-interface language); the
// registry layer keeps its keys here too.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace zk::platform {

// The folder of the store: $ZIRKO_CONFIG_HOME when set (tests point it at a
// scratch folder), else $XDG_CONFIG_HOME/zirko, else $HOME/.config/zirko.
// Empty when none of them gives a folder.
std::string settings_folder();
// The store's file inside that folder.
std::string settings_path();

// The section of the per-machine values read at start-up.
inline constexpr const char* kMachineSection = "machine";
// The user-interface language id (a number, decimal or 0x-hexadecimal).
inline constexpr const char* kLanguageKey = "Language";

class Settings {
 public:
  using Section = std::map<std::string, std::string>;

  // Reads the file at `path`; a missing or unreadable file gives an empty
  // store. Lines that are neither headers nor key=value pairs are dropped.
  static Settings load(const std::string& path);
  // Parses the text of a store (exposed for tests).
  static Settings parse(const std::string& text);

  std::optional<std::string> get(const std::string& section, const std::string& key) const;
  // A 32-bit number, or nothing when the value is missing or not a number.
  std::optional<uint32_t> get_u32(const std::string& section, const std::string& key) const;
  void set(const std::string& section, const std::string& key, const std::string& value);
  void remove(const std::string& section, const std::string& key);

  std::string serialise() const;
  // Writes the store to `path` through a temporary file renamed over it, so
  // the file is either complete or untouched. Creates the folder when
  // missing. False when it cannot be written.
  bool save(const std::string& path) const;

 private:
  std::map<std::string, Section> sections_;
};

}  // namespace zk::platform
