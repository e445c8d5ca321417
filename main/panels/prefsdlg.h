// The preferences dialog's own rules, kept apart from its window so they run
// without a display: the thread preference's choices for this machine, the
// default sensor width in its unit, the completion sound's shown name and
// the folder presets (Browse, Clear, tags and typing), each edit one undo
// step of the preset store. Main thread only.
#pragma once

#include "core/base/str.h"
#include "platform/commdlg.h"
#include "ui/panels/translate.h"

class WFPreset;

// "Disable|Enable (N)|Single|Half ((N + 1) / 2)|More (3N / 2)".
void FormatThreadChoices(int processors, Str* out);

// The sensor width (stored in millimetres) in the unit whose scaling is
// `units` (1 for mm, 25.4 for inches), clamped to the spinner's range
// [0.01, 5000]; a scaling of 0 or less counts as millimetres.
double PlateWidthInUnits(double millimetres, double units);
// "in" when the scaling is above 10, else "mm".
const char* PlateUnitLabel(double units);
// The unit button's scalings: 25.4 for inches, 1 for millimetres.
double PlateUnitScaling(bool inches);
// The spinner's value after the unit changes from `oldUnits` to `newUnits`,
// the same width in the new unit, clamped to the spinner's range.
double RescalePlateWidth(double shown, double oldUnits, double newUnits);

// The shown name of a sound file: the text after the last '/' or '\\' (and
// after a leading "X:" drive) without its extension, where a dot followed
// only by digits starts none.
void SoundBaseName(const char* path, Str* out);

// The folder tags, in the order the tag list offers them.
struct FolderTag {
  const char* tag;
  const char* description;
};
constexpr int kFolderTagCount = 36;
extern const FolderTag kFolderTags[kFolderTagCount];

// The dialog's tooltips ("prefsTT"), control id and text; ends with
// {0, nullptr}.
extern const ToolTipRow kPrefsTips[];

// `text` with `tag` put between its first `start` characters and the rest
// from the larger of start and end (both clamped to the text); answers the
// position just after the tag.
int InsertFolderTag(const char* text, int start, int end, const char* tag, Str* out);

// The folder presets' edits on the named value of `folders`. Each gives 0
// and changes nothing (the alert sounds) when the preset or one above it is
// locked or there is no preset or name; 1 when stored.
int StoreFolderPref(WFPreset* folders, const char* name, const char* text, const char* label);
// Typing: a run of edits joins one undo step "Typing in folder prefs".
int TypeFolderPref(WFPreset* folders, const char* name, const char* text);
// Browse: the folder chooser titled "Select Folder"; the whole chosen path
// is stored as "Clear folder". 0 for a cancel or an empty answer; the path
// in `shown` when stored.
int BrowseFolderPref(HWND owner, WFPreset* folders, const char* name, Str* shown);
// The tag chosen from the list goes in at the remembered selection, which
// moves to just after it; "Add tag to pref".
int AddTagToFolderPref(WFPreset* folders, const char* name, int tagIndex, int* selStart, int* selEnd,
                       Str* shown);
