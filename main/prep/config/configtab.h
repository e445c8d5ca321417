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

class ConfigTable {
public:
  static constexpr int kBuckets = 71;
  static constexpr uint32_t kMagic = 0x73636667;  // "scfg"

  // The support folder's "config.txt", else its "config.bin"; folder null:
  // the current folder. Missing or unreadable files leave the table empty.
  static void Load(const char* folder);
  // The first entry of the configuration with that key, or null.
  static const ConfigEntry* Find(uint32_t config, uint32_t key);
  // The entry's number, 0 without one.
  static double GetNumber(uint32_t config, uint32_t key);
  // The entry's text, null without one.
  static const char* GetText(uint32_t config, uint32_t key);
  // The configurations of every entry with the key, bucket by bucket in
  // entry order (a configuration that defines it twice is listed twice).
  static void ListConfigs(uint32_t key, Tab<uint32_t>* out);

  // The text form: comments "#", config 'name' lines, key number, key
  // "text" and key 'code' lines; other lines are ignored.
  static void ReadText(FILE* file);
  // The binary form in the machine's byte order; false when it cannot be
  // written. ReadBinary reads either byte order and keeps the entries
  // before a broken one.
  static bool WriteBinary(const char* path);
  static void ReadBinary(FILE* file);
  // Empties the table (tests and exit).
  static void Clear();
  static void Add(uint32_t config, uint32_t key, double number, const char* text);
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
