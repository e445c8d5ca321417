// The saved arrangement of a view's movable toolbars: which bars are open,
// where they sit and how they are turned, kept as a child preset of the
// view's settings; the older one-text form is read and converted once.
#include <cstdlib>
#include <cstring>

#include "prefs/wfpreset.h"
#include "prefs/wfvalue.h"
#include "ui/oglmovable.h"

namespace {

constexpr char kSettingsType[] = "Movable Toolbar Settings";
constexpr char kBarType[] = "Movable Toolbar Setting";
constexpr char kLegacyValue[] = "movableSettings";

WFPreset* NewPreset(const char* name, const char* type) {
  WFPreset* p = new WFPreset();
  p->SetName(name);
  p->SetType(type);
  return p;
}

// ParseLegacyToolbarSettings and SaveSettings both build their bar children here, so ApplySettings
// reads one layout whichever way the arrangement came about. The location is stored as one array
// value of two doubles.
void AddBarSetting(WFPreset* arrangement, const char* name, int stacked, int txtonly, int visible, long x, long y) {
  WFPreset* bar = NewPreset(name, kBarType);
  bar->PutInt("stacked", stacked, nullptr);
  bar->PutInt("txtonly", txtonly, nullptr);
  bar->PutInt("visible", visible, nullptr);
  const double at[2] = {static_cast<double>(x), static_cast<double>(y)};
  bar->AppendValue(WFValue::NewArray(WFVT_pnt, "location", at, 2));
  arrangement->InsertChild(bar, -1);
}

// Decimal integers after optional blanks; false when none.
bool ReadInts(const char** p, long* out, int n) {
  // strtol leaves end at the start when it finds no number, which is how a missing one is noticed.
  // The caller's pointer moves only past numbers that were read.
  for (int i = 0; i < n; ++i) {
    char* end;
    out[i] = std::strtol(*p, &end, 10);
    if (end == *p) return false;
    *p = end;
  }
  return true;
}

}  // namespace

// Expects a first line starting with two integers, then one line per bar of the form {name}flags x
// y, each ended by a newline. If the first line fails, *out stays null; if a later one fails, the
// result is 0 but *out holds the bars read so far. The caller owns *out.
int ParseLegacyToolbarSettings(const char* text, WFPreset** out) {
  *out = nullptr;
  const char* p = text;
  long nominal[2];
  if (!ReadInts(&p, nominal, 2)) return 0;
  const char* lf = std::strchr(p, '\n');
  if (!lf) return 0;
  WFPreset* arrangement = NewPreset(kSettingsType, kSettingsType);
  arrangement->PutInt("nomwid", static_cast<int>(nominal[0]), nullptr);
  arrangement->PutInt("nomhei", static_cast<int>(nominal[1]), nullptr);
  *out = arrangement;
  // lf stays on the newline that ended the previous line, so lf[1] is the first character of the
  // next one.
  while (lf[1] == '{') {
    const char* name = lf + 2;
    const char* close = std::strchr(name, '}');
    if (!close) return 0;
    p = close + 1;
    long v[3];
    if (!ReadInts(&p, v, 3) || *p != '\n') return 0;
    Str barName;
    for (const char* c = name; c < close; ++c) barName.AppendChar(*c);
    // The flags are bits: 5 is binary 101, giving stacked 1, txtonly 0 and visible 1.
    AddBarSetting(arrangement, barName.Text(), (v[0] >> 2) & 1, (v[0] >> 1) & 1, v[0] & 1, v[1], v[2]);
    lf = p;
  }
  return lf[1] == 0 ? 1 : 0;
}

void OGLMovableBars::ReadSettings(WFPreset* viewSettings, WFPreset** arrangement) {
  delete *arrangement;
  *arrangement = nullptr;
  // A saved child preset wins over the legacy text. It still belongs to the view's settings, so
  // the caller is handed a copy.
  if (WFPreset* saved = viewSettings->FindChildByType(kSettingsType)) {
    *arrangement = saved->Copy(1);
    return;
  }
  Str legacy;
  if (!viewSettings->GetStr(kLegacyValue, &legacy) || legacy.Len() == 0) return;
  // The legacy text is deleted only after a complete parse; otherwise it stays in the view's
  // settings.
  if (ParseLegacyToolbarSettings(legacy.Text(), arrangement)) viewSettings->DeleteValue(viewSettings->FindValue(kLegacyValue));
}

// Settings are matched to bars by name. Bars without a setting keep their state, and settings
// without a bar are ignored.
void OGLMovableBars::ApplySettings(OGLMovableBars* c, const WFPreset* arrangement) {
  if (!arrangement || std::strcmp(arrangement->type.Text(), kSettingsType) != 0) return;
  if (!arrangement->GetInt("nomwid", &c->nomwid) || !arrangement->GetInt("nomhei", &c->nomhei)) return;
  for (int i = 0; i < arrangement->ChildCount(); ++i) {
    const WFPreset* s = arrangement->Child(i);
    if (std::strcmp(s->type.Text(), kBarType) != 0) continue;
    for (int k = 0; k < c->bars.Count(); ++k) {
      OGLMovableBar* bar = c->bars[k];
      if (std::strcmp(bar->name.Text(), s->name.Text()) != 0) continue;
      // A value of another kind is passed over: the bar keeps its defined state.
      s->GetInt("stacked", &bar->stacked);
      s->GetInt("txtonly", &bar->txtonly);
      s->GetInt("visible", &bar->visible);
      s->GetPnt("location", &bar->location);
      OGLMovableBar::Layout(bar);
      break;
    }
  }
}

void OGLMovableBars::SaveSettings(const OGLMovableBars* c, WFPreset** arrangement) {
  delete *arrangement;
  WFPreset* a = NewPreset(kSettingsType, kSettingsType);
  a->PutInt("nomwid", c->nomwid, nullptr);
  a->PutInt("nomhei", c->nomhei, nullptr);
  for (int i = 0; i < c->bars.Count(); ++i) {
    const OGLMovableBar* bar = c->bars[i];
    AddBarSetting(a, bar->name.Text(), bar->stacked, bar->txtonly, bar->visible, bar->location.x, bar->location.y);
  }
  *arrangement = a;
}

// The old child goes first, so the new one replaces it. A null arrangement therefore just removes
// it, and the caller keeps ownership of what it passes.
void OGLMovableBars::StoreSettings(const WFPreset* arrangement, WFPreset* viewSettings) {
  int old = viewSettings->FindChildIndexByType(kSettingsType);
  if (old >= 0) viewSettings->DeleteChild(old);
  if (arrangement) viewSettings->InsertChild(const_cast<WFPreset*>(arrangement)->Copy(1), -1);
}
