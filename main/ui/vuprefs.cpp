// Where a scene's view states come from (its own or the preferences'), the
// copies between the scene source and the user source, and the older
// format's one-line view states.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpreset.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/viewstate.h"
#include "ui/vucache.h"
#include "ui/vucache_pvt.h"

namespace {

// The type is tested before Get, which writes 8 bytes into `writer`. No scene, or a field of
// another type, counts as written elsewhere.
bool FromThisMachine(QilI* scene) {
  if (!scene || scene->GetSafeType(A_SCENE, ScnF::WriterId) != DT_LONG) return false;
  int64_t writer = 0;
  scene->Get(DT_LONG, &writer, 8, A_SCENE, ScnF::WriterId);
  return writer == InstallationId();
}

// Appends plain copies of the view states of `from` to `to`.
void AppendCopies(WFPreset* to, WFPreset* from, bool placementsOnly) {
  for (int i = 0; from && i < from->ChildCount(); ++i) {
    WFPreset* copy = from->Child(i)->Copy(0);
    if (placementsOnly) {
      VuState s;
      s.Attach(copy);
      s.RemoveSettings();
    }
    to->InsertChild(copy, -1);
  }
}

// ---- the older one-line format ----

// The numbers of a comma-separated list: one per piece; a piece that is
// not a number reads 0.
std::vector<double> Numbers(const char* text) {
  // The result has one entry more than the text has commas, so the caller can check the count:
  // "1,,x" gives 1, 0, 0 and an empty text gives a single 0. A piece with a number in front keeps
  // it, as "12ab" reads 12.
  std::vector<double> out;
  const char* p = text;
  for (;;) {
    const char* comma = std::strchr(p, ',');
    std::string piece(p, comma ? size_t(comma - p) : std::strlen(p));
    char* end = nullptr;
    const double d = CStrtod(piece.c_str(), &end);
    out.push_back(end != piece.c_str() ? d : 0);
    if (!comma) return out;
    p = comma + 1;
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;  // a character that is not hexadecimal counts as 0
}

// The bytes of a hexadecimal text; a last single digit is a byte of its
// own, and a byte that reads 0 adds nothing.
void Unhex(const char* text, Str* out) {
  out->Empty();
  const size_t n = std::strlen(text);
  for (size_t i = 0; i < n; i += 2) {
    // "41426" gives the bytes 0x41, 0x42 and 6: the odd digit at the end has no partner and is not
    // multiplied by 16.
    const int b = i + 1 < n ? HexDigit(text[i]) * 16 + HexDigit(text[i + 1]) : HexDigit(text[i]);
    if (b) out->AppendChar(static_cast<char>(b));
  }
}

struct ListCode {
  const char* code;
  int type, count;
};
const ListCode kListCodes[] = {
    {"p", WFVT_pnt, 2},  {"fp", WFVT_pnt, 2}, {"ip", WFVT_pnt, 2},   {"v", WFVT_vec, 3},
    {"fv", WFVT_vec, 3}, {"r", WFVT_rect, 4}, {"x", WFVT_xform, 12},
};

// The value of one triple; null when it is left out.
WFValue* OldValue(const Str& code, const Str& name, const Str& text, const char* whole) {
  if (code == "i") return WFValue::NewDbl(name, double(std::strtol(text, nullptr, 10)));
  if (code == "d" || code == "f") return WFValue::NewDbl(name, CStrtod(text, nullptr));
  if (code == "l") return WFValue::NewI64(name, std::strtoll(text, nullptr, 10));
  if (code == "s") {
    Str bytes;
    Unhex(text, &bytes);
    return WFValue::NewStr(name, bytes);
  }
  for (const ListCode& c : kListCodes) {
    if (std::strcmp(code, c.code) != 0) continue;
    const std::vector<double> nums = Numbers(text);
    // NewArray is told to take c.count numbers from nums, so a shorter list would be read past its
    // end; a list of the wrong length is logged and left out.
    if (static_cast<int>(nums.size()) != c.count) {
      char line[256];
      std::snprintf(line, sizeof line,
                    "*** LoadFromOldPrefs ty %s cnt %d expected %d inp: ", code.Text(),
                    static_cast<int>(nums.size()), c.count);
      Str message(line);
      message.Append(whole);
      message.Append("\n");
      if (TheErrorLog) ErrorLog::Log(TheErrorLog, message);
      return nullptr;
    }
    return WFValue::NewArray(c.type, name, nums.data(), c.count);
  }
  return WFValue::NewStr(name, text);
}

// A decimal integer token, clamped to an int.
int TokenInt(const char* text) {
  const long v = std::strtol(text, nullptr, 10);
  return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : static_cast<int>(v);
}

// 0 keeps everything, 1 the placement values alone, 2 everything but them; another setting drops
// every triple.
bool KeepTriple(int placementsOnly, const char* name) {
  switch (placementsOnly) {
    case 0:
      return true;
    case 1:
      return IsPlacementValueName(name);
    case 2:
      return !IsPlacementValueName(name);
  }
  return false;
}
}  // namespace

// `force` replaces the scene's view states in every mode. Without it mode 0 clears them, mode 1
// replaces them, mode 2 replaces those written by another installation, and other modes keep them.
// Replacing starts with a delete, so without preferences to copy the scene ends with none.
void VuCache::LoadSceneViewState(VuCache* cache, QilI* scene, int force) {
  const int mode = PrefInt(kPrefVucacheMode);
  if (mode == 0 && !force) {
    DeleteAllViewStates(VuHolder(WFSRC_SCENE, 1));
    return;
  }
  const bool replace = force || mode == 1 || (mode == 2 && !FromThisMachine(scene));
  if (replace) {
    // The scene's holder is made only when the preferences have one to copy.
    WFPreset* prefs = VuHolder(WFSRC_USER, 1);
    WFPreset* mine = VuHolder(WFSRC_SCENE, prefs ? 0 : 1);
    DeleteAllViewStates(mine);
    if (mine) AppendCopies(mine, prefs, false);
  }
  // Kept states need this too: they may have been recorded on displays that are not connected now.
  AdjustPlacements(cache);
}

void VuCache::CopyViewStatesToSource(VuCache*, int dst, int placementsOnly) {
  WFPreset* to = VuHolder(dst);
  if (!to) return;
  // The target is emptied before the scene's states are read, so `dst` must not be the scene
  // source itself.
  DeleteAllViewStates(to);
  AppendCopies(to, SceneVuHolder(), placementsOnly != 0);
}

// Mode 0 returns before the delete and leaves the scene's view states as they are. In the other
// modes they are cleared first, then refilled from the old strings in mode 3, or in mode 2 when
// this installation wrote the scene, unless ignoreScene is set.
void VuCache::LoadOldSceneViewState(VuCache* cache, QilI* scene, int ignoreScene) {
  const int mode = PrefInt(kPrefVucacheMode);
  if (mode == 0) return;
  const bool read = !ignoreScene && (mode == 3 || (mode == 2 && FromThisMachine(scene)));
  DeleteAllViewStates(VuHolder(WFSRC_SCENE));
  const int field = ScnF::OldViewSettings;
  const int type = scene ? scene->GetSafeType(A_SCENE, field) : DT_NUL;
  if (read && (type == DT_NOD || type == DT_LIS)) {
    const int n = scene->GetCount(A_SCENE, field);
    for (int i = 0; i < n; ++i) {
      if (scene->GetSafeType(A_SCENE, field, i) != DT_STR) continue;
      Str text;
      scene->GetString(&text, A_SCENE, field, i);
      ReadOldViewString(cache, text, -1);
    }
  }
  AdjustPlacements(cache);
}

// The text starts with three integers, then holds triples of code, name and value. A negative
// `dst` means the scene source.
void VuCache::ReadOldViewString(VuCache*, const char* text, int dst) {
  const Str source(text ? text : "");
  Str token;
  int at = token.NextToken(source, 0);
  const int menuId = TokenInt(token);
  at = token.NextToken(source, at);
  const int n = TokenInt(token);
  at = token.NextToken(source, at);
  const int floating = TokenInt(token);

  WFPreset* p = new WFPreset;
  VuState s;
  s.Begin("Read Old String", p);
  s.SetInt("MenuID", menuId);
  if (menuId == kVuContentView) {
    // 203 means primary panel 3 and secondary panel 1; below 100, as in 3, the secondary panel is
    // -1.
    s.SetInt("PrimaryPanel", n % 100);
    s.SetInt("SecondaryPanel", n / 100 - 1);
  } else {
    s.SetInt("InstanceNumber", n);
  }
  s.SetHwnd(nullptr);
  s.SetInt("FloatingState", floating);

  const int placementsOnly = PrefInt(kPrefPlacementsOnly);
  Str secondary;
  while (at >= 0) {
    Str code, name, value;
    at = code.NextToken(source, at);
    if (at < 0) break;
    at = name.NextToken(source, at);
    at = value.NextToken(source, at);
    if (!KeepTriple(placementsOnly, name)) continue;
    // The secondary name is held back until after the loop, because the title needs it as well.
    if (code == "s" && name == "vuc_name") {
      Unhex(value, &secondary);
      continue;
    }
    if (WFValue* v = OldValue(code, name, value, source)) p->AppendValue(v);
  }
  if (!secondary.IsEmpty()) s.SetString("SecondaryName", secondary);
  Str title;
  WindowKindName(menuId, secondary, &title);
  p->SetName(title);
  p->SetType("Viewport Setting");
  WFPreset* holder = VuHolder(dst < 0 ? WFSRC_SCENE : dst);
  if (holder) {
    holder->InsertChild(p, -1);
  } else {
    // Without a holder nobody takes over `p`, so it is deleted here; `s` lets go of it first so as
    // not to keep a dead pointer.
    s.Attach(nullptr);
    delete p;
  }
}

void SetSceneAsPreferences(int placementsOnly) {
  WFPStoreUnit unit(placementsOnly ? "Save placements to preferences"
                                   : "Window settings to preferences");
  // The open windows write their current settings into the scene's view states first, otherwise
  // the copy would hold older ones.
  VuCache::SaveAllWindowStates(&TheVuCache);
  VuCache::CopyViewStatesToSource(&TheVuCache, WFSRC_USER, placementsOnly);
}

void RemoveViewStatePreferences() {
  WFPStoreUnit unit("Remove window preferences");
  DeleteAllViewStates(VuHolder(WFSRC_USER, 1));
}

void SetSceneToPreferences(QilI* scene) {
  if (!scene || PrefInt(kPrefVucacheMode) == 0) return;
  // Closing finds the windows through the handles in the scene's view states, so it comes before
  // those are restored.
  VuCache::CloseAllFloatingWindows(&TheVuCache, scene);
  RestoreSceneViewState(scene, 1);
}
