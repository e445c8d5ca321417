// The preset file format: one JSON object with a small header and a list of
// preset trees. The same text serves preset files, the presets kept in a
// scene, exports and the clipboard. The store (WFPStore::SourceToJSON,
// WriteSourceFile, LoadSourceFile, LoadPresetsFromText, ...) wraps these.
#pragma once

#include "core/base/str.h"
#include "core/base/tab.h"

class WFJson;
class WFPreset;

constexpr double kPresetVersion = 1.375;        // written; older texts are upgraded
constexpr double kPresetVersionOldest = 1.125;  // texts below are refused

// One preset object, recursively. Link fields name the resolved target when
// the link resolves (the stored fields otherwise); link-copy mode 2 also
// writes each resolving link's target as "linkCopy". Window-handle values
// are left out.
WFJson* PresetToJSON(const WFPreset* preset, int linkCopyMode);

// The whole text: "QuillmerePresetType" `kind` ("folder" or "collection"),
// "Version", "Build", "PresetVersion" 1.375, "source" when `sourceName` is
// not null, "LocalTime"/"UTCTime" unless `noTimes`, then "Presets" (null
// entries are skipped). 1 on success; 0 with `error` set otherwise.
int PresetsToJSONText(const Tab<WFPreset*>& presets, const char* kind, const char* sourceName,
                      int linkCopyMode, int noTimes, Str* out, Str* error);

// One detached preset tree from a preset object; null with `error` set when
// the preset fails. Some problems ("Non-number in number array") set `error`
// without failing the preset.
WFPreset* PresetFromJSON(const WFJson* json, Str* error);

// Reads a preset text into `out` (detached presets, owned by the caller).
// `version` is in and out: it keeps its value when the text has no
// "PresetVersion" number. 0 on failure with `error` set; 0 with `version` 0
// and no error for a text older than 1.125. Failed presets are skipped with
// their message left in `error`, and the result is still 1.
int ParsePresetText(const char* text, Tab<WFPreset*>& out, double* version, Str* error);

// ParsePresetText, then on success replaces the children of `target` (last
// first) by the presets read, in order. The target is unchanged on failure.
// Must run inside a store transaction or in no-undo mode when the target is
// attached.
int LoadPresetsIntoTarget(const char* text, WFPreset* target, double* version, Str* error);
// Reads the whole file ("Couldn't open preset file." when it cannot be
// read), then LoadPresetsIntoTarget.
int LoadPresetFileInto(const char* path, WFPreset* target, double* version, Str* error);
