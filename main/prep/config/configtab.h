// The motion configuration table: per configuration (a four-character
// code) the tuning values of automatic tracking, looked up by key code.
// Read once at start-up from "config.txt" in the support folder (a compiled
// copy "config.bin" is written beside it and read when the text is
// missing); read-only afterwards, so lookups need no lock.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/base/tab.h"

class Scene;

// The code of a short text: each character as a signed byte, code = code
// x 256 + character (a longer text keeps its last four characters).
uint32_t ConfigCode(const char* text);

struct ConfigEntry {
  uint32_t config;
  uint32_t key;
  double number;
  char* text;  // owned; null when the entry has none
};

// A keyed store of configuration entries: 71 buckets, an entry in bucket
// (config XOR key) mod 71, each bucket in the order its entries were added.
// The motion configuration table is one; the older build's shot presets
// keep another of their own.
class ConfigStore {
public:
  static constexpr int kBuckets = 71;
  static constexpr uint32_t kMagic = 0x73636667;  // "scfg"

  ConfigStore() = default;
  ~ConfigStore() { Clear(); }
  ConfigStore(const ConfigStore&) = delete;
  ConfigStore& operator=(const ConfigStore&) = delete;

  // The first entry of the configuration with that key, or null.
  const ConfigEntry* Find(uint32_t config, uint32_t key) const;
  // The entry's number, 0 without one.
  double GetNumber(uint32_t config, uint32_t key) const;
  // The entry's text, null without one.
  const char* GetText(uint32_t config, uint32_t key) const;
  // The configurations of every entry with the key, bucket by bucket in
  // entry order (a configuration that defines it twice is listed twice).
  void ListConfigs(uint32_t key, Tab<uint32_t>* out) const;
  const Tab<ConfigEntry>& Bucket(int i) const { return buckets_[i]; }

  // The text form: comments "#", config 'name' lines, key number, key
  // "text" and key 'code' lines; other lines, and a text with nothing
  // between its quotes, are ignored. Both reads add the file's entries, or
  // none when a read fails (false, errno says why).
  bool ReadText(FILE* file);
  // The binary form in the machine's byte order; false when it cannot be
  // written. ReadBinary reads either byte order and keeps the entries
  // before a broken one.
  bool WriteBinary(const char* path) const;
  bool ReadBinary(FILE* file);
  void Clear();
  void Add(uint32_t config, uint32_t key, double number, const char* text);
  // Removes the first entry of that configuration and key (none: nothing).
  void Remove(uint32_t config, uint32_t key);
  // Removes every entry of the configuration.
  void RemoveConfig(uint32_t config);

private:
  // Moves every entry of `from` after this store's own.
  void TakeEntries(ConfigStore* from);
  void ReadBinaryEntries(FILE* file);
  Tab<ConfigEntry> buckets_[kBuckets];
};

// The motion configuration table of the process.
class ConfigTable {
public:
  static constexpr int kBuckets = ConfigStore::kBuckets;
  static constexpr uint32_t kMagic = ConfigStore::kMagic;

  // The support folder's "config.txt", else its "config.bin"; folder null:
  // the current folder. Missing or unreadable files leave the table empty;
  // a failed read is said, and a "config.txt" that fails is no new
  // "config.bin" (the one there, made from a whole read, is read instead).
  static void Load(const char* folder);
  static ConfigStore& Store();
  static const ConfigEntry* Find(uint32_t config, uint32_t key) { return Store().Find(config, key); }
  static double GetNumber(uint32_t config, uint32_t key) { return Store().GetNumber(config, key); }
  static const char* GetText(uint32_t config, uint32_t key) { return Store().GetText(config, key); }
  static void ListConfigs(uint32_t key, Tab<uint32_t>* out) { Store().ListConfigs(key, out); }
  static bool ReadText(FILE* file) { return Store().ReadText(file); }
  static bool WriteBinary(const char* path) { return Store().WriteBinary(path); }
  static bool ReadBinary(FILE* file) { return Store().ReadBinary(file); }
  // Empties the table (tests and exit).
  static void Clear() { Store().Clear(); }
  static void Add(uint32_t config, uint32_t key, double number, const char* text) {
    Store().Add(config, key, number, text);
  }
};

// The automatic-tracking configuration in use: the number under key
// 'dcor' of configuration 'glob', rounded to the nearest integer; 0 when
// there is none. New objects take it.
int ConfigInUse();
// The number under `key` of the configuration in use; `fallback` when it
// has none.
double ConfigInUseNumber(const char* key, double fallback);

// Copies the object's configuration's track-count and blip-detection
// values into the object and its shot (ordinary undoable scene changes);
// keys the configuration lacks leave their fields alone.
void ApplyAutoTrackPreset(Scene* scene, int object);
