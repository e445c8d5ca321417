/*
 * Holds the data and the logic behind the preferences dialog: tag and tooltip tables, sensor width
 * conversion, sound names and edits of folder presets. The folder functions share one path:
 * Editable refuses what cannot be changed, then the new text is written between an opening call
 * and Accept on TheWFPStore. They return 1 when the text was stored and 0 when nothing changed,
 * and the ones that hand back text to show do so only after the store succeeded.
 */
#include "panels/prefsdlg.h"

#include <algorithm>
#include <cstring>

#include "platform/kernel.h"
#include "prefs/wfpstore.h"

// AddTagToFolderPref takes a row number of this table, so moving a row changes which tag a given
// index inserts. The array size is fixed by kFolderTagCount: missing rows would compile and leave
// null tags.
const FolderTag kFolderTags[kFolderTagCount] = {
    {"<HOME>", "Home directory"},
    {"<PROJECTS>", "Projects Preference"},
    {"<DOCUMENTS>", "Documents folder"},
    {"<BATCHIN>", "Batch Input Preference"},
    {"<DESKTOP>", "Desktop folder"},
    {"<BATCHOUT>", "Batch Output Preference"},
    {"<APPDIR>", "Application folder"},
    {"<IMAGES>", "Images Preference"},
    {"<USERDATA>", "User data folder"},
    {"<SCENES>", "Scenes Preference"},
    {"<USER>", "User name"},
    {"<IMPORTS>", "Imports Preference"},
    {"<MACHINE>", "Machine name"},
    {"<EXPORTS>", "Exports Preference"},
    {"<SHOTDIR>", "Shot's folder"},
    {"<PREVIEWS>", "Previews Preference"},
    {"<SHOTNAME>", "Shot's base name"},
    {"<SCRIPTS>", "Scripts Preference"},
    {"<STARTFRAME>", "Starting Frame#"},
    {"<PHASELIB>", "Phase Library Preference"},
    {"<SCENEDIR>", "Scene file's folder"},
    {"<DISKCACHE>", "Disk Cache Preference"},
    {"<SCENENAME>", "Scene file's base name"},
    {"<DEDUPE>", "Mesh Deduplication Preference"},
    {"<EXPORTER>", "Exporter name"},
    {"<VUVARI>", "Mask ML Masks Preference"},
    {"<PROJ>", "Short Project name"},
    {"<MULTIEXP>", "Multi-Export FILE Preference"},
    {"<PROJECT>", "Project name"},
    {"<DATE>", "Date-Local"},
    {"<TIME>", "Time-Local"},
    {"<TZONE>", "Time zone (offset)"},
    {"<UTCDATE>", "Date-UTC"},
    {"<UTCTIME>", "Time-UTC"},
    {"<EXPORTDIR>", "Exported file directory"},
    {"<EXPORTNAME>", "Exported file base name"},
};

const ToolTipRow kPrefsTips[] = {
    {2112, "Jump to the start of the selected group of preferences. You can also use middle-mouse scroll to move "
           "through the preferences. Each group can extend across multiple pages, accessible via PgUp and PgDn or "
           "with middle-mouse scroll"},
    {2113, "Page up (earlier) in the list of preferences. There are often multiple pages per topic; use Page "
           "Up/Down or middle-mouse scroll."},
    {2114, "Page down (later) in the list of preferences. There are often multiple pages per topic; use Page "
           "Up/Down or middle-mouse scroll."},
    {1117, "Select a user interface color to be changed with the swatch at right"},
    {1119, "Change the color of the item selected on the list at left. Right-click to reset that color to "
           "default, shift-right to reset all colors to defaults."},
    {1138, "Used as a default when opening new shots. Override during shot setup."},
    {1436, "Select inches or millimeters for the units of the sensor (back plate) width"},
    {1189, "Default export type."},
    {1124, "Different types of files which can go into a specific folder by default. Folder is named below if "
           "present"},
    {1292, "Open a folder browser to set the folder for this type of file (instead of using tags). See "
           "File/Project Tag Manager."},
    {1758, "Clear the preset folder, don't force them somewhere"},
    {1293, "See and edit the preset folder for this type of file. Add tags for substitutions using the "
           "drop-down. Add environment variables with two angle brackets, such as <<HOME>> for the 'HOME' "
           "environment variable. See also the File/Project Tag Manager. "},
    {2546, "Paste a tag into the specification for the selected folder preset. Use the 'File/Project Tag "
           "Manager' to see and configure them all for complex folder structures. Environment variable tags can "
           "be added by typing them in, such as <<HOME>>."},
    {1650, "Name of the sound played on completion. Click to change sounds."},
    {2343, "Language for hover-over tooltips, and possibly other elements selected below, as offered by .csv "
           "files in the Scripts/MultiLingual folders. These are translated by machine, so they can be created "
           "(and tweaked) easily, but might be quite wrong. Takes effect when Quillmere starts."},
    {2344, "Menus can also be translated by machine. Turn this on to have those translations used, or keep off "
           "to stay with the original English. Keep off if using CTP menu translations. Takes effect when "
           "Quillmere starts."},
    {2347, "Script names can also be translated by machine, though this may result in less sensible results. "
           "Turn this on to have those translations used, or keep off to stay with the original English. Takes "
           "effect when Quillmere starts."},
    {2350, "Translate the buttons, checkboxes, text fields, etc in the user interface, using machine-generated "
           "translations from the tooltip translation file. Use only if the selected language is the same size "
           "or more compact than English (possibly after reducing the font size). Takes effect when Quillmere "
           "starts."},
    {2297, "Text to look for in the preferences."},
    {2298, "Look for the given text in the names and descriptions of the preferences, positioning the next one "
           "containing this text at the top of the listing. Right-click to search backwards."},
    {2332, "Start the 'Preferences as Scripts' exporter, so you can save a script to load matching preferences "
           "on a different machine. Copies of your other configuration files may also be placed into the "
           "exported script."},
    {0, nullptr},
};
// Registered by name, so the translation files can carry these tips.
static ToolTipTable gPrefsTipTable("prefsTT", kPrefsTips);

// The bars separate the choices. Half rounds up and More rounds down: 8 processors give 8, 4 and
// 12, and 7 give 7, 4 and 10. A single processor still gets 1 for Half.
void FormatThreadChoices(int processors, Str* out) {
  out->Printf("Disable|Enable (%d)|Single|Half (%d)|More (%d)", processors, (processors + 1) / 2,
              3 * processors / 2);
}

// `units` is millimetres per displayed unit, 1.0 or 25.4 as PlateUnitScaling returns it. The
// limits apply to the result, so they are 0.01 to 5000 of whichever unit is shown: 50.8 mm in
// inches is 2.0.
double PlateWidthInUnits(double millimetres, double units) {
  // Written as a negation so that a NaN is replaced too, along with zero and negative values.
  if (!(units > 0)) units = 1.0;
  return std::clamp(millimetres / units, 0.01, 5000.0);
}

// The threshold of 10 just tells the two scalings apart, 25.4 from 1.0.
const char* PlateUnitLabel(double units) { return units > 10 ? "in" : "mm"; }

double PlateUnitScaling(bool inches) { return inches ? 25.4 : 1.0; }

// Goes through millimetres: 2 inches become 2 * 25.4 = 50.8, which is then divided by the new unit
// and clamped. An old unit of zero or less is read as millimetres.
double RescalePlateWidth(double shown, double oldUnits, double newUnits) {
  return PlateWidthInUnits(shown * (oldUnits > 0 ? oldUnits : 1.0), newUnits);
}

// Cuts the folder and the extension: "C:\snd\done.wav" gives "done". A null path gives an empty
// name, and so does one that ends in a slash.
void SoundBaseName(const char* path, Str* out) {
  if (!path) path = "";
  // The drive is removed separately, because "C:done.wav" has no slash for the loop below to find.
  if (path[0] && path[1] == ':') path += 2;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') path = p + 1;
  // Searched after the folders are gone, so a dot in a folder name is not taken for the start of
  // an extension.
  const char* dot = strrchr(path, '.');
  // An ending made of digits alone is part of the name: "take.01" stays whole. A final dot with
  // nothing after it counts the same way, so "done." keeps its dot.
  bool digitsOnly = dot != nullptr;
  if (dot)
    for (const char* p = dot + 1; *p; ++p) digitsOnly = digitsOnly && *p >= '0' && *p <= '9';
  const int len = dot && !digitsOnly ? static_cast<int>(dot - path) : static_cast<int>(strlen(path));
  out->SetMidC(path, 0, len);
}

// Replaces the selection with the tag and returns the caret position just after it: "a/b" with 2
// to 3 selected and "<DATE>" gives "a/<DATE>" and 8. `out` must not be the string that `text`
// points into, since `text` is read again after `out` has been written.
int InsertFolderTag(const char* text, int start, int end, const char* tag, Str* out) {
  const int len = text ? static_cast<int>(strlen(text)) : 0;
  // Offsets beyond the text, such as those of a stale selection, are pulled back to its ends
  // before they index it.
  start = std::clamp(start, 0, len);
  end = std::clamp(end, 0, len);
  out->SetMidC(text ? text : "", 0, start);
  out->Append(tag);
  const int caret = out->Len();
  // If end lies before start, the tag goes in at start and no text is removed or doubled.
  out->Append(text ? text + std::max(start, end) : "");
  return caret;
}

namespace {

// The shared gate of the folder edits. A locked preset beeps so the user knows why nothing
// happened; a missing preset, name or store is refused silently. Callers rely on it for a non-null
// TheWFPStore.
bool Editable(WFPreset* folders, const char* name) {
  if (!folders || !name || !*name || !TheWFPStore) return false;
  if (folders->IsLocked()) {
    MessageBeep(0);
    return false;
  }
  return true;
}

}  // namespace

// Stores the text as one change named by `label`. A null text is written as an empty string, which
// clears the folder.
int StoreFolderPref(WFPreset* folders, const char* name, const char* text, const char* label) {
  if (!Editable(folders, name)) return 0;
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  folders->PutStr(name, text ? text : "", nullptr);
  TheWFPStore->Accept(label);
  return 1;
}

int TypeFolderPref(WFPreset* folders, const char* name, const char* text) {
  if (!Editable(folders, name)) return 0;
  // One string serves both Continue and Accept, so the two names cannot drift apart.
  static const char kTyping[] = "Typing in folder prefs";
  // Continue stands where StoreFolderPref calls Begin, because this runs for text still being
  // typed rather than for one finished edit.
  TheWFPStore->Continue(kTyping);
  folders->PutStr(name, text ? text : "", nullptr);
  TheWFPStore->Accept(kTyping);
  return 1;
}

int BrowseFolderPref(HWND owner, WFPreset* folders, const char* name, Str* shown) {
  if (!folders || !name || !*name) return 0;
  BROWSEINFO info{};
  info.hwndOwner = owner;
  info.lpszTitle = "Select Folder";
  char* chosen = SHBrowseForFolder(&info);
  // Null means that no folder was chosen, and the preset and `shown` are left alone.
  if (!chosen) return 0;
  // The whole path: a folder cut at the old 259-character limit names
  // another folder (or none).
  Str path(chosen);
  // The returned text belongs to the shell's allocator and has to be freed through it, which
  // happens after `path` has taken the text and before any of the early returns below.
  IMalloc* shell = nullptr;
  if (SHGetMalloc(&shell) == 0 && shell) shell->Free(chosen);
  if (!path.Len() || !StoreFolderPref(folders, name, path.Text(), "Clear folder")) return 0;
  shown->Assign(path);
  return 1;
}

// The selection counts into the stored text, not the edit field, so typing must already have been
// stored for the offsets to fit. With "shots/" stored, a caret at 6 and row 0, the result is
// "shots/<HOME>" and both selection ends become 12.
int AddTagToFolderPref(WFPreset* folders, const char* name, int tagIndex, int* selStart, int* selEnd,
                       Str* shown) {
  if (tagIndex < 0 || tagIndex >= kFolderTagCount || !folders || !name) return 0;
  Str text;
  folders->GetStr(name, &text);
  Str built;
  const int caret = InsertFolderTag(text.Text(), *selStart, *selEnd, kFolderTags[tagIndex].tag, &built);
  // When the store is refused, the selection and `shown` keep their values, so the field still
  // agrees with the preset.
  if (!StoreFolderPref(folders, name, built.Text(), "Add tag to pref")) return 0;
  *selStart = *selEnd = caret;
  shown->Assign(built);
  return 1;
}
