/*
 * Keeps one process-wide store of image format presets, read from and written to a text file, and
 * runs the drop-down that applies, saves and deletes them. LoadShotPresets creates the store and
 * has to come before the rest; ForgetShotPresets frees it. Menu rows follow the order of
 * Presets(), so a row is turned back into a preset by its position. After a choice is carried out,
 * the menu is refilled and the row matching the shot's values is selected: no chosen preset is
 * remembered, it is found again by comparing numbers.
 */
#include "legacy/shotpresets.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/base/fileseen.h"
#include "core/base/fileutil.h"
#include "core/base/folders.h"
#include "core/base/localefree.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/message.h"
#include "prefs/safesave.h"
#include "prep/config/configtab.h"
#include "scene/dialogs/namedlg.h"
#include "scene/qili.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"

namespace {

// Owned here and null until loaded. ReadInto, Has and Value use it unchecked, so their callers
// must know that it exists.
ConfigStore* gStore = nullptr;

const uint32_t kShot = PresetCode("SHOT");
// Ids run from u000 to u1000.
constexpr int kMaxPresetIds = 1001;

std::string UserPresetFile() {
  // A variable that is set but empty counts as not set.
  if (const char* env = std::getenv(kShotPresetsEnv); env && *env) return env;
  return std::string(UserFolder ? UserFolder : ".") + "/shotpreset.txt";
}

// True means that the file could be opened, whatever it held; the caller then tries no other file.
bool ReadInto(const std::string& path) {
  FILE* f = OpenRegularFile(path.c_str());
  if (!f) return false;
  gStore->ReadText(f);
  std::fclose(f);
  return true;
}

// Every configuration once, in the order the buckets meet them.
std::vector<uint32_t> Configs(const ConfigStore& store) {
  std::vector<uint32_t> out;
  for (int b = 0; b < ConfigStore::kBuckets; ++b)
    for (int i = 0; i < store.Bucket(b).Count(); ++i) {
      const uint32_t c = store.Bucket(b)[i].config;
      // A configuration's entries can lie in several buckets, so each one is looked up among those
      // already found.
      bool seen = false;
      for (uint32_t o : out) seen = seen || o == c;
      if (!seen) out.push_back(c);
    }
  return out;
}

std::vector<uint32_t> Presets() {
  Tab<uint32_t> list;
  // Without a store the list stays empty, which keeps the loops over it from reaching the null
  // store.
  if (gStore) gStore->ListConfigs(kShot, &list);
  std::vector<uint32_t> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list[i]);
  return out;
}

std::string Printable(const char* text) {
  std::string out;
  // Read as unsigned bytes, so those from 0x80 up compare as large and not as negative.
  // Replacement is per byte: a two-byte UTF-8 letter becomes "__".
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    out += *p == '"' || *p < 0x20 || *p >= 0x80 ? '_' : static_cast<char>(*p);
  return out;
}

double Number(QilI* s, int shot, int field) {
  // A field of another type, such as one not set, reads as 0, both when saving and when matching.
  return s->GetSafeType(A_SHOT, shot, field) == DT_DBL ? s->GetDouble(A_SHOT, shot, field) : 0;
}
int Int(QilI* s, int shot, int field) { return s->GetSafeType(A_SHOT, shot, field) == DT_INT ? s->GetInt(A_SHOT, shot, field) : 0; }
// A shutter value that is switched off counts as 0, so it matches a preset without rolling
// shutter.
double Rolling(QilI* s, int shot) { return Int(s, shot, ShotF::EnableRolling) ? Number(s, shot, ShotF::RollingShutter) : 0; }

bool Has(uint32_t config, const char* key) { return gStore->Find(config, PresetCode(key)) != nullptr; }
double Value(uint32_t config, const char* key) { return gStore->GetNumber(config, PresetCode(key)); }

void Apply(QilI* s, int shot, uint32_t c) {
  s->Begin(QM_BEGIN_TAG);
  // Set without a Has test because OnShotPresetSelected only applies presets with an aspect above
  // 0. For the keys below, a missing one leaves the shot's own value alone.
  s->SetDouble(Value(c, "aspc"), A_SHOT, shot, ShotF::ReferenceAspect);
  if (Has(c, "bkpw")) s->SetDouble(Value(c, "bkpw"), A_SHOT, shot, ShotF::RawBackPlateWidth);
  if (Has(c, "sqez")) s->SetDouble(Value(c, "sqez"), A_SHOT, shot, ShotF::Squeeze);
  if (Has(c, "frps")) s->SetDouble(Value(c, "frps"), A_SHOT, shot, ShotF::Rate);
  if (Has(c, "roll")) {
    const double roll = Value(c, "roll");
    // A roll of 0 only switches the shutter off; the shot's stored value stays for when it is
    // enabled again.
    if (roll != 0) s->SetDouble(roll, A_SHOT, shot, ShotF::RollingShutter);
    s->SetInt(roll != 0 ? 1 : 0, A_SHOT, shot, ShotF::EnableRolling);
  }
  // Rounded, not cut off: 1.9999 becomes 2.
  if (Has(c, "itlc")) s->SetInt(static_cast<int>(std::lround(Value(c, "itlc"))), A_SHOT, shot, ShotF::Interlace);
  // Follows the writes above and precedes Accept, so what it changes is part of the same change.
  s->SyncAspects(shot, 0);
  s->Accept("Preset configuration");
}

// The configuration to save into: the preset of that name (asking first),
// else the first free "u%03d"; false when the command ends.
bool ChooseSaveConfig(const char* name, HWND owner, uint32_t* out) {
  for (uint32_t c : Presets()) {
    const char* text = gStore->GetText(c, PresetCode("name"));
    // Names are compared without regard to case; a preset without a name cannot be overwritten
    // this way.
    if (!text || AsciiCaseCompare(text, name) != 0) continue;
    if (MessageBox(owner, "Configuration already exists, overwrite?", "Quillmere", MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
      return false;
    *out = c;
    return true;
  }
  for (int n = 0; n < kMaxPresetIds; ++n) {
    char id[16];
    std::snprintf(id, sizeof id, "u%03d", n);
    // An id is taken when its configuration has the "SHOT" key, which SaveAs writes. With u000 and
    // u002 taken, u001 is chosen.
    if (gStore->Find(PresetCode(id), kShot)) continue;
    *out = PresetCode(id);
    return true;
  }
  MessageBox(owner, "Too many presets, not saved", "Quillmere", MB_OK | MB_ICONEXCLAMATION);
  return false;
}

void SaveAs(QilI* s, int shot, HWND owner) {
  Str name;
  if (!RunPresetNameDialog(owner, &name)) return;
  uint32_t c = 0;
  // Nothing has been changed up to here, so cancelling either question leaves the store and the
  // file alone.
  if (!ChooseSaveConfig(name, owner, &c)) return;
  const struct {
    const char* key;
    double number;
    const char* text;
  } kValues[] = {
      {"name", 0, name.Text()},
      {"type", static_cast<double>(kShot), nullptr},
      {"aspc", Number(s, shot, ShotF::ImageAspect), nullptr},
      {"bkpw", Number(s, shot, ShotF::RawBackPlateWidth), nullptr},
      {"sqez", Number(s, shot, ShotF::Squeeze), nullptr},
      {"frps", Number(s, shot, ShotF::Rate), nullptr},
      {"roll", Rolling(s, shot), nullptr},
      {"itlc", static_cast<double>(Int(s, shot, ShotF::Interlace)), nullptr},
      {"SHOT", 1, nullptr},
  };
  for (const auto& v : kValues) {
    // Removed before it is added, so overwriting a preset does not leave two entries for one key.
    // Keys outside the table stay as they were.
    gStore->Remove(c, PresetCode(v.key));
    gStore->Add(c, PresetCode(v.key), v.number, v.text);
  }
  WriteShotPresets(owner);
}

void Delete(QilI* s, int shot, HWND owner) {
  uint32_t c = 0;
  // Deletes the first preset whose values match the shot's, as there is no other notion of a
  // current one; without a match nothing is asked.
  if (FindMatchingShotPreset(s, shot, &c) < 0) return;
  if (MessageBox(owner, "Delete current preset?", "Quillmere", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  gStore->RemoveConfig(c);
  WriteShotPresets(owner);
}

}  // namespace

uint32_t PresetCode(const char* text) { return ConfigCode(text ? text : ""); }

std::string PresetCodeText(uint32_t code) {
  std::string out;
  // Takes the top byte and shifts the next one up until only zeros are left: 0x53484F54 gives
  // "SHOT". Bytes that are unprintable or quotes are left out.
  for (; code; code <<= 8) {
    const unsigned char c = static_cast<unsigned char>(code >> 24);
    if (c >= 0x20 && c <= 0x7E && c != '"' && c != '\'') out += static_cast<char>(c);
  }
  return out;
}

ConfigStore* ShotPresetStore() { return gStore; }

void ForgetShotPresets() {
  delete gStore;
  // Cleared so that LoadShotPresets can build a new store later.
  gStore = nullptr;
}

void LoadShotPresets(HWND owner) {
  if (gStore) return;
  gStore = new ConfigStore;
  // The user's file as it is before it is read: a save writes over only
  // this one, another instance's file being kept aside first.
  NoteFileSeen(UserPresetFile().c_str(), SeeFile(UserPresetFile().c_str()), "shot presets file");
  // The support folder's file is read only when the user's cannot be opened. If neither can, the
  // store still exists, empty, and presets can be saved into it.
  if (ReadInto(UserPresetFile())) return;
  if (ReadInto(std::string(SupportFolder ? SupportFolder : ".") + "/shotpreset.txt")) return;
  MessageBox(owner, "Could not find shotpresets?!", "Quillmere", MB_OK | MB_ICONEXCLAMATION);
}

std::string ShotPresetText(const ConfigStore& store) {
  std::string out;
  for (uint32_t c : Configs(store)) {
    out += "config '" + PresetCodeText(c) + "'\n";
    for (int b = 0; b < ConfigStore::kBuckets; ++b)
      for (int i = 0; i < store.Bucket(b).Count(); ++i) {
        const ConfigEntry& e = store.Bucket(b)[i];
        if (e.config != c) continue;
        // Cannot be null, as the entry `e` itself has this configuration and key. The value comes
        // from the lookup, so a key held twice is written with one value.
        const ConfigEntry* first = store.Find(c, e.key);
        out += PresetCodeText(e.key);
        if (first->text) {
          out += " \"" + Printable(first->text) + "\"\n";
        } else {
          char number[40];
          // Twelve digits keep a 32-bit code, at most ten digits long, exact when it is written as
          // a number.
          CFormat(number, sizeof number, " %.12g\n", first->number);
          out += number;
        }
      }
  }
  return out;
}

bool WriteShotPresets(HWND owner) {
  if (!gStore) return false;
  const std::string text = ShotPresetText(*gStore);
  const std::string path = UserPresetFile();
  Str error;
  // On failure the store keeps the change in memory and the user is told the path and the reason.
  if (SaveFileReplacing(path.c_str(), text.data(), text.size(), &error)) return true;
  Str message;
  message.Printf("Could not save the shot presets to %s: %s", path.c_str(), error.Text());
  MessageBox(owner, message, "Quillmere", MB_OK | MB_ICONEXCLAMATION);
  return false;
}

int FillShotPresetMenu(HWND list) {
  SendMessage(list, CB_RESETCONTENT, 0, 0);
  // Row 0 is this title, rows 1 to n are the presets, n + 1 saves and n + 2 deletes;
  // OnShotPresetSelected counts on this layout.
  SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Apply Image Format Preset"));
  const std::vector<uint32_t> presets = Presets();
  for (uint32_t c : presets) {
    // A preset without a name (a hand-edited file) shows its id.
    const char* name = gStore->GetText(c, PresetCode("name"));
    const std::string shown = name ? name : "(" + PresetCodeText(c) + ")";
    SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
  }
  SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Save As..."));
  SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Delete preset"));
  return static_cast<int>(presets.size());
}

int FindMatchingShotPreset(QilI* s, int shot, uint32_t* config) {
  const double aspect = Number(s, shot, ShotF::ImageAspect), width = Number(s, shot, ShotF::RawBackPlateWidth);
  const double squeeze = Number(s, shot, ShotF::Squeeze), rate = Number(s, shot, ShotF::Rate);
  const double roll = Rolling(s, shot);
  const int interlace = Int(s, shot, ShotF::Interlace);
  const std::vector<uint32_t> presets = Presets();
  for (size_t i = 0; i < presets.size(); ++i) {
    const uint32_t c = presets[i];
    // The tolerances absorb rounding: a rate of 23.976 matches a stored 23.98, 0.004 apart, but
    // not 24, 0.024 apart. The first preset to fit all six values wins.
    if (std::fabs(Value(c, "aspc") - aspect) < 0.001 && std::fabs(Value(c, "bkpw") - width) < 0.01 &&
        std::fabs(Value(c, "sqez") - squeeze) < 0.001 && std::fabs(Value(c, "frps") - rate) < 0.01 &&
        std::fabs(Value(c, "roll") - roll) < 0.0001 && std::lround(Value(c, "itlc")) == interlace) {
      if (config) *config = c;
      return static_cast<int>(i);
    }
  }
  return -1;
}

void OnShotPresetSelected(QilI* s, int shot, HWND list, HWND owner) {
  if (!gStore) return;
  const int item = static_cast<int>(SendMessage(list, CB_GETCURSEL, 0, 0));
  // Listed again instead of being kept with the menu; the rows fit as long as the store has not
  // changed since the menu was filled.
  const std::vector<uint32_t> presets = Presets();
  const int n = static_cast<int>(presets.size());
  // A preset without an aspect would set a zero aspect: it is not applied.
  if (item >= 1 && item <= n && Value(presets[item - 1], "aspc") > 0) Apply(s, shot, presets[item - 1]);
  else if (item == n + 1) SaveAs(s, shot, owner);
  else if (item == n + 2) Delete(s, shot, owner);
  // Also done after a cancelled or refused choice, since the drop-down would otherwise go on
  // showing the row just picked.
  FillShotPresetMenu(list);
  SelectMatchingShotPreset(s, shot, list);
}

void SelectMatchingShotPreset(QilI* s, int shot, HWND list) {
  // No match is -1 and so selects row 0, the title; preset 2 is row 3.
  SendMessage(list, CB_SETCURSEL, static_cast<WPARAM>(FindMatchingShotPreset(s, shot, nullptr) + 1), 0);
}
