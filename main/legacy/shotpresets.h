// The older build's image-format presets of the shot settings dialog: a
// configuration store of their own, read from "shotpreset.txt" (the file
// QUILLMERE_SHOT_PRESETS names, else the user folder's, else the support
// folder's) the first time the dialog opens, and written back whole after
// each Save As and Delete. A preset is a configuration holding the key
// "SHOT"; its values are the shot's aspect, back-plate width, squeeze,
// rate, rolling shutter and interlace. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "core/base/win32.h"

class ConfigStore;
class QilI;

constexpr int kShotPresetList = 1327;
constexpr char kShotPresetsEnv[] = "QUILLMERE_SHOT_PRESETS";

// Four-character codes: each character shifted in from the right; back to
// text keeping only printable characters other than quotes.
uint32_t PresetCode(const char* text);
std::string PresetCodeText(uint32_t code);

// The process's store; null before LoadShotPresets.
ConfigStore* ShotPresetStore();
// Makes the store once and reads the first file that opens; none:
// "Could not find shotpresets?!" over `owner`.
void LoadShotPresets(HWND owner);
// The store as the file holds it: per configuration its "config" line and
// one line per key with the first entry's text or number.
std::string ShotPresetText(const ConfigStore& store);
// Replaces the user's file through a temporary one; a failure is reported
// over `owner` and the store keeps its change. True when written.
bool WriteShotPresets(HWND owner);
// List 1327: the caption, each preset's name, "Save As..." and "Delete
// preset". Returns the number of presets.
int FillShotPresetMenu(HWND list);
// The index among the presets of the first that matches the shot, -1 when
// none; its configuration in *config.
int FindMatchingShotPreset(QilI* scene, int shot, uint32_t* config);
// The dialog's refresh: selects the matching preset's item, the caption
// when none matches.
void SelectMatchingShotPreset(QilI* scene, int shot, HWND list);
// The selection change of list 1327: applies a preset, saves the shot's
// values as one, or deletes the matching one; then refills the list with
// the matching preset selected.
void OnShotPresetSelected(QilI* scene, int shot, HWND list, HWND owner);
// Drops the store (tests).
void ForgetShotPresets();
