/*
 * Brings table 0, the root tables and the shot rows of an opened scene to the current layout,
 * filling missing fields from preferences or fixed defaults. Most steps test whether a table or
 * row is too short to hold their last field and then write what is missing, so they run in rising
 * field order. The file's version must be read beforehand, because the settings step overwrites
 * the one stored in the scene. Small builders in namespace upgrade make the values, lists and
 * channels, an installed hook handles the rooms, and the step counts add up in
 * UpgradeSceneContent.
 */
#include "scene/sceneupgrade.h"

#include <cmath>
#include <cstring>

#include "scene/lens/advlens.h"
#include "prefs/cleanup.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "platform/dialog.h"
#include "prep/config/configtab.h"
#include "scene/master.h"
#include "scene/prefids.h"
#include "scene/qili.h"
#include "scene/types/uid.h"
#include "scene/upgrade_pvt.h"

using namespace sceneops;

namespace {
// All its pointers are null until InstallSceneUpgrade runs, so a caller has to test a pointer
// before calling through it.
SceneUpgradeHook gHook;
}

void InstallSceneUpgrade(const SceneUpgradeHook& hook) { gHook = hook; }

namespace upgrade {

const SceneUpgradeHook& Hook() { return gHook; }

// Makes a list of GenKey whose default carries the given value. A negative e means the channel
// sits at t, r, f with no fourth index. With keyAt0 the list also gets a first element, a copy of
// the default with frame 0; without it the list starts out with no keys.
void MakeChannel5(Scene* s, int t, int r, int f, int e, double x, double y, double z, int keyType, bool keyAt0) {
  GenKey def{x, y, z, -1, keyType};
  if (e < 0) s->NewList(DT_GENKEY, &def, sizeof def, t, r, f);
  else s->NewList(DT_GENKEY, &def, sizeof def, t, r, f, e);
  if (!keyAt0) return;
  GenKey key = def;
  key.frame = 0;
  if (e < 0) s->Set(DT_GENKEY, &key, sizeof key, t, r, f, 0);
  else s->Set5(DT_GENKEY, &key, sizeof key, t, r, f, e, 0);
}

void MakeChannel(Scene* s, int table, int row, int field, double x, double y, double z, int keyType, bool keyAt0) {
  MakeChannel5(s, table, row, field, -1, x, y, z, keyType, keyAt0);
}

void MakeList(Scene* s, int type, const void* def, int len, int table, int row, int field) {
  s->NewList(type, def, len, table, row, field);
}

void NewStamp(Scene* s, int table, int row, int field) {
  int64_t id = CurrentTimeStamp();
  PutLong(s, id, table, row, field);
}

void PutInt(Scene* s, int v, int a0, int a1, int a2) { s->PutNode(new Datum(DT_INT, &v, 4), a0, a1, a2); }
void PutDouble(Scene* s, double v, int a0, int a1, int a2) { s->PutNode(new Datum(DT_DBL, &v, 8), a0, a1, a2); }
void PutLong(Scene* s, int64_t v, int a0, int a1, int a2) { s->PutNode(new Datum(DT_LONG, &v, 8), a0, a1, a2); }
// The stored length includes the terminator, so an empty text has length 1, and a length above 1
// means there is some text. v must not be null, since strlen reads it.
void PutString(Scene* s, const char* v, int a0, int a1, int a2) {
  s->PutNode(new Datum(DT_STR, v, static_cast<int>(std::strlen(v)) + 1), a0, a1, a2);
}

// A negative row counts the table itself, which is how the fields of table 0 are measured;
// otherwise the fields of one row are counted.
int FieldCount(Scene* s, int table, int row) { return row < 0 ? s->GetSafeCount(table) : s->GetSafeCount(table, row); }

}  // namespace upgrade

using namespace upgrade;

SceneFileVersion ReadSceneFileVersion(QilI* scene) {
  SceneFileVersion v;
  // Stays 2004 when the version field is absent or holds something other than a double.
  v.version = 2004.0;
  if (scene->GetSafeCount(A_SCENE) > ScnF::WriterVersion &&
      scene->GetSafeType(A_SCENE, ScnF::WriterVersion) == DT_DBL)
    v.version = scene->GetDouble(A_SCENE, ScnF::WriterVersion);
  // Rounded rather than truncated, because fractions such as .03 are not exact in binary: 2019.03
  // must give 1903, not 1902.
  v.intVersion = static_cast<int>(std::lround((v.version - 2000.0) * 100.0));
  return v;
}

int UpgradeSceneTexts(QilI* scene, const SceneFileVersion&) {
  // Decided by the length of table 0, which UpgradeSceneSettings changes later, so this has to run
  // before it. A code page preference of 0 falls back to 1252.
  if (FieldCount(scene, A_SCENE, -1) <= ScnF::TextsAreUtf8) {
    int cp = PrefInt(PrefId::UpgradeCodePage);
    scene->ConvertStringsToUtf8(cp ? cp : 1252);
  }
  return 0;
}

int UpgradeRootTables(QilI* scene, const SceneFileVersion&) {
  int n = 0;
  // Read once, so tables added here don't sway the later tests. A root of 12 entries skips the
  // first step, passes the other three and returns 3.
  int root = scene->root->Count();
  if (root <= 10) { scene->NewNodeTab(A_PREPSET); ++n; }
  if (root <= 13) {
    for (int t : {int{A_FLEX}, int{A_CURVE}, int{A_CURVEVTX}})
      if (scene->GetSafeType(t) != DT_NOD) scene->NewNodeTab(t);
    ++n;
  }
  if (root <= 14) { scene->NewNodeTab(A_PHASE); ++n; }
  if (root <= 15) { scene->NewNodeTab(A_NOTE); ++n; }
  return n;
}

int UpgradeSceneSettings(QilI* s, const SceneFileVersion& v, const char* path) {
  int n = 0;
  // Asks for the length anew at each test, because the steps before it lengthen the table. With 76
  // fields the tests up to 75 find nothing missing, then field 76 is added and the length becomes
  // 77, which lets the next step add field 77. Writing a high field too early would make the steps
  // for lower fields believe theirs exist.
  auto F = [&] { return FieldCount(s, A_SCENE, -1); };
  auto setI = [&](int f, int x) { PutInt(s, x, A_SCENE, f); };
  auto setD = [&](int f, double x) { PutDouble(s, x, A_SCENE, f); };
  auto setS = [&](int f, const char* x) { PutString(s, x, A_SCENE, f); };
  auto tab = [&](int f) { s->NewNodeTab(A_SCENE, f); };
  auto stamp = [&](int f) {
    PutLong(s, CurrentTimeStamp(), A_SCENE, f);
  };
  auto setL = [&](int f, int64_t x) { PutLong(s, x, A_SCENE, f); };
  // Without loaded preferences the colour is 0 instead of a lookup.
  auto color = [&](int c) { return TheWFPrefs ? PrefColor(c) : 0; };

  if (F() <= 12) { setI(12, -1); ++n; }
  if (F() <= 13) { setD(13, 2004.0); ++n; }
  // From here on the scene claims the current version, so later decisions must use v; reading the
  // version from the scene again would hide the file's age. A file from a newer version keeps its
  // own number.
  if (v.version < kCurrentSceneVersion) setD(13, kCurrentSceneVersion);
  if (F() <= 22) { s->LoadPerspSettings(1); ++n; }
  if (F() <= 26) {
    setD(23, PrefDouble(48)); setD(24, PrefDouble(49)); setD(25, PrefDouble(50)); setI(26, PrefInt(51));
    ++n;
  }
  if (F() <= 33) { s->ResetHoldSettings(); ++n; }
  if (F() <= 34) { tab(34); ++n; }
  if (F() <= 37) { s->SetSceneInfo(""); s->StampSceneDate(true); s->StampSceneDate(false); ++n; }
  if (F() <= 38) { tab(38); ++n; }
  if (F() <= 39) { setI(39, 0); ++n; }
  if (F() <= 42) { tab(40); tab(41); setS(42, "Quad"); ++n; }
  // A slot of the wrong type is emptied before the text goes in. This repair adds nothing to the
  // count.
  if (s->GetSafeType(A_SCENE, 42) != DT_STR) {
    s->Set(DT_NUL, nullptr, 0, A_SCENE, 42);
    setS(42, "Quad");
  }
  // Layouts of another form: whatever the first one is, it lacks its name.
  if (s->GetSafeType(A_SCENE, 41) == DT_NOD && s->GetCount(A_SCENE, 41) > 0 &&
      s->GetSafeType(A_SCENE, 41, 0, 1) != DT_STR) {
    // Empties both tables but leaves them in place, so fields 40 and 41 still exist for the tests
    // by length.
    if (s->GetSafeType(A_SCENE, 40) == DT_NOD) s->Delete(s->GetCount(A_SCENE, 40), A_SCENE, 40, 0);
    s->Delete(s->GetCount(A_SCENE, 41), A_SCENE, 41, 0);
    ++n;
  }
  if (v.intVersion < 1508) ++n;  // the room reset below belongs to it
  if (F() <= 59) { s->LoadFineTuneSettings(); ++n; }
  if (F() <= 61) { s->LoadPerspSettings(2); ++n; }
  if (F() <= 62) { setI(62, 0); ++n; }
  if (F() <= 65) {
    int32_t def = -1;
    // The last index is unused here: the list is field 63 itself, with -1 as its default element.
    MakeList(s, DT_INT, &def, 4, A_SCENE, 63, -1);
    Vector adj{0, 1, 1};
    s->Set(DT_VECTOR, &adj, sizeof adj, A_SCENE, 65);
    ++n;
  }
  if (F() <= 67) { setI(66, -1); setI(67, -1); ++n; }
  if (F() <= 68) { tab(68); ++n; }
  if (F() <= 70) {
    tab(69);
    // Stays -1 when the scene is secondary or no room hook is installed.
    setI(70, -1);
    // A scene read for merging keeps its hands off the open scene's rooms.
    if (!s->secondary && gHook.roomSetUp) setI(70, gHook.roomSetUp(s));
    ++n;
  }
  if (F() <= 72) { stamp(71); stamp(72); ++n; }
  if (F() <= 74) { tab(73); setL(74, 0); ++n; }
  if (F() <= 75) { setI(75, 9); ++n; }
  if (F() <= 76) { setS(76, ""); ++n; }
  if (F() <= 77) { tab(77); ++n; }
  if (F() <= 79) { setL(78, 0); setI(79, -1); ++n; }
  if (F() <= 80) { setI(80, 1); ++n; }
  if (F() <= 81) { setI(81, color(298)); ++n; }
  if (F() <= 82) { setI(82, 0); ++n; }
  if (F() <= 85) { setI(83, PrefInt(273)); setD(84, PrefDouble(274)); setI(85, PrefInt(275)); ++n; }
  // Field 93 doubles as a done mark: missing or 0 runs the step, even in a table that is long
  // enough, and the 1 written below stops it from running again. Without preferences the values
  // CleanupParams starts with are saved.
  if (F() <= 93 || IntOr(s, 0, A_SCENE, 93) == 0) {
    CleanupParams c;
    if (TheWFPrefs) c.LoadFromPrefs(TheWFPrefs);
    c.SaveToScene(s);
    setI(93, 1);
    ++n;
  }
  if (F() <= 95) { setI(94, PrefInt(284)); setI(95, PrefInt(81)); ++n; }
  if (F() <= 96) { setI(96, -1); ++n; }
  if (F() <= 97) { tab(97); ++n; }
  if (F() <= 98) { setI(98, -1); ++n; }
  if (F() <= 100) { setL(99, InstallationId()); setL(100, InstallationId()); ++n; }
  if (F() <= 101) { setI(101, color(84)); ++n; }
  if (F() <= 102) { setI(102, PrefInt(374)); ++n; }
  if (F() <= 105) { setI(103, PrefInt(375)); setD(104, PrefDouble(376)); setI(105, PrefInt(377)); ++n; }
  // A null path becomes an empty text, since PutString can't take null.
  if (F() <= 106) { setS(106, path ? path : ""); ++n; }
  if (F() <= 107) { setI(107, 1); ++n; }
  if (F() <= 108) { s->LoadPerspSettings(4); ++n; }
  if (F() <= 109) { setI(109, PrefInt(492)); ++n; }
  if (F() <= 110) { setS(110, ""); ++n; }
  if (F() <= 111) { setI(111, PrefInt(6)); ++n; }
  if (F() <= 113) { setS(112, ""); setI(113, 0); ++n; }
  if (F() <= 114) { setS(114, ""); ++n; }
  // Runs last so that it overrides whatever field 70 received above. It adds nothing to n because
  // the test against 1508 already counted it. roomIndex and field 70 are set together so that they
  // agree.
  if (v.intVersion <= 1507 && !s->secondary) {
    if (gHook.roomsReset) gHook.roomsReset(s);
    s->roomIndex = 0;
    setI(70, 0);
  }
  return n;
}

namespace {

// Makes sure the row reaches past `field`, so the test by length passes next time even if the
// reset before it left that last field unwritten. An existing slot is not touched.
void AddEmptySlot(Scene* s, int shot, int field) {
  if (FieldCount(s, A_SHOT, shot) <= field) s->Set(DT_NUL, nullptr, 0, A_SHOT, shot, field);
}

// Upgrades row r and returns its step count. prevUid and prevStereo describe the shot row before
// it as the file held them, and serve the duplicate id check at the end. As in table 0, F() is
// read anew at each test, so the order of the steps matters.
int UpgradeShot(QilI* s, int r, const SceneFileVersion& v, int64_t prevUid, int prevStereo) {
  int n = 0;
  auto F = [&] { return FieldCount(s, A_SHOT, r); };
  auto setI = [&](int f, int x) { PutInt(s, x, A_SHOT, r, f); };
  auto setD = [&](int f, double x) { PutDouble(s, x, A_SHOT, r, f); };
  auto setS = [&](int f, const char* x) { PutString(s, x, A_SHOT, r, f); };
  auto chan = [&](int f, double x, double y, double z, int kt, bool key) { MakeChannel(s, A_SHOT, r, f, x, y, z, kt, key); };

  // The number is read first, then the slot is removed and an empty one inserted in the same
  // place. Fields behind it keep their indices while the integer gives way to a double.
  if (s->GetSafeType(A_SHOT, r, ShotF::Rate) == DT_INT) {
    int rate = s->GetInt(A_SHOT, r, ShotF::Rate);
    s->Delete(1, A_SHOT, r, ShotF::Rate);
    s->Insert(1, A_SHOT, r, ShotF::Rate);
    setD(ShotF::Rate, rate);
    ++n;
  }
  // The fields are written out of index order here, which does no harm because F() isn't asked
  // again until the block is done. A row of 33 fields or fewer gets all of these values, including
  // any it already had.
  if (F() <= 33) {
    setD(16, 0.0); setI(17, 0); setI(18, 1); setD(19, 1.0); setD(20, 0.0); setD(23, 0.0); setD(24, 1.0);
    setI(25, 0); setI(26, 0); setI(27, 0); setD(28, 0.0);
    for (int f = 29; f <= 32; ++f) setD(f, 0.0);
    chan(21, 0, 0.5, 1, 0, true);
    chan(22, 0, 0, 0, 0, true);
    int8_t z = 0;
    MakeList(s, DT_CHAR, &z, 1, A_SHOT, r, 33);
    ++n;
  }
  if (F() <= 35) {
    // The aspects the sync starts from, when the row has none yet.
    double aspect = DoubleOr(s, 1.0, A_SHOT, r, ShotF::ImageAspect);
    if (s->GetSafeType(A_SHOT, r, ShotF::PaddedAspect) != DT_DBL) setD(ShotF::PaddedAspect, aspect);
    if (s->GetSafeType(A_SHOT, r, ShotF::ReferenceAspect) != DT_DBL) setD(ShotF::ReferenceAspect, aspect);
    s->SyncAspects(r, 1);  // from the image aspect, the only one older rows keep
    ++n;
  }
  if (F() <= 36) { s->NewArealMapList(r, ShotF::ArealMaps); ++n; }
  if (F() <= 37) {
    Point def{0, 0};
    MakeList(s, DT_POINT, &def, sizeof def, A_SHOT, r, 37);
    ++n;
  }
  if (F() <= 44) { s->ResetShotGreenScreen(r); AddEmptySlot(s, r, 44); ++n; }
  if (F() <= 57) { s->InitShotStabilizer(r, true); AddEmptySlot(s, r, 57); ++n; }
  if (F() <= 64) { setI(64, 0); ++n; }
  if (F() <= 65) { setD(65, 0.0); ++n; }
  if (F() <= 66) { setI(66, 0); ++n; }
  if (F() <= 67) { setI(67, 0); ++n; }
  if (F() <= 68) {
    int il = IntOr(s, 0, A_SHOT, r, ShotF::Interlace);
    // Stop is the last frame counted from 0, hence the + 1, and the total is halved for interlace
    // 1 or 2: Stop 99 gives 100 frames, or 50 with interlace 1. A missing Stop counts as 0.
    setI(68, (IntOr(s, 0, A_SHOT, r, ShotF::Stop) + 1) / (il == 1 || il == 2 ? 2 : 1));
    ++n;
  }
  if (F() <= 69) { setI(69, 0); ++n; }
  // No key is requested from the builder because the call after it writes the one at frame 0. The
  // exposure, quartic, vertical scale and eccentricity channels below do the same.
  if (F() <= 70) { chan(70, 0, 0, 0, 1, false); s->SetShotCubicKey(r, 0, 0.0); ++n; }
  if (F() <= 71) { setS(71, ""); ++n; }
  if (F() <= 72) { chan(72, 1, 1, 0, 0, true); ++n; }
  if (F() <= 73) { s->NewArealMapList(r, ShotF::ArealMaps2); ++n; }
  if (F() <= 74) { s->NewNodeTab(A_SHOT, r, 74); ++n; }
  if (F() <= 75) { setS(75, ""); ++n; }
  if (F() <= 76) { chan(76, 0, 0, 0, 1, false); s->SetShotExposureKey(r, 0, 0.0); ++n; }
  if (F() <= 77) { setI(77, -1); ++n; }
  if (F() <= 81) { setS(78, ""); setS(79, ""); setS(80, ""); setI(81, 0); ++n; }
  if (F() <= 82) { setI(82, 0); ++n; }
  if (F() <= 102) { s->ResetShotStereo(r, true); AddEmptySlot(s, r, 102); ++n; }
  if (F() <= 103) { s->NewNodeTab(A_SHOT, r, 103); ++n; }
  if (F() <= 104) { setI(104, 0); ++n; }
  if (F() <= 105) { NewStamp(s, A_SHOT, r, 105); ++n; }
  if (F() <= 106) { setI(106, 0); ++n; }
  if (F() <= 108) { setI(107, 0); setD(108, PrefDouble(115)); ++n; }
  if (F() <= 111) { setS(109, ""); setS(111, ""); setS(110, ""); ++n; }
  if (F() <= 112) { setS(112, ""); ++n; }
  if (F() <= 114) { setD(113, 0.0); setD(114, 0.0); ++n; }
  if (F() <= 115) { setI(115, 4); ++n; }
  if (F() <= 116) { setI(116, 0); ++n; }
  if (F() <= 118) { setD(117, 0.0); setI(118, 0); ++n; }
  // Only warns: no data changes and nothing is counted. Rows that went through the first block
  // above had field 25 set to 0, so they raise no message.
  if (v.intVersion < 1604 && IntOr(s, 0, A_SHOT, r, 25) != 0)
    MessageBox(s->mainWindow,
               "MANUAL CHANGES REQUIRED! On the Image Preprocessor's Output tab, enable Resampling and set the size "
               "and aspect to the ORIGINAL distorted shot's--the desired output's. On the Shot Settings panel, set "
               "the aspect ratio to the undistorted shot's--the input's.",
               "Quillmere", 64);
  if (F() <= 120) { chan(119, 0, 0, 0, 1, false); s->SetShotQuarticKey(r, 0, 0.0); setI(120, 1); ++n; }
  if (F() <= 121) { setS(121, ""); ++n; }
  if (F() <= 122) { setI(122, 1); ++n; }
  if (F() <= 123) { setS(123, ""); ++n; }
  if (F() <= 125) {
    chan(124, 1, 0, 0, 1, false);
    s->SetShotVertScaleKey(r, 0, 1.0);
    chan(125, 1, 0, 0, 1, false);
    s->SetShotEccentricityKey(r, 0, 1.0);
    ++n;
  }
  // Files up to 2019.03 have their eccentricity keys replaced by the square root: 0.81 becomes
  // 0.9. fabs keeps a negative value from turning into NaN. A key of exactly 1.0 is its own root,
  // so it is skipped and not counted, which also covers the key just written for rows that had no
  // such channel. Each key that is rewritten adds one to n.
  if (v.intVersion <= 1903 && ListElemType(s, A_SHOT, r, ShotF::Eccentricity) == DT_GENKEY) {
    for (int k = 0, m = s->GetCount(A_SHOT, r, ShotF::Eccentricity); k < m; ++k) {
      GenKey g;
      s->Get(DT_GENKEY, &g, sizeof g, A_SHOT, r, ShotF::Eccentricity, k);
      if (g.x == 1.0) continue;
      g.x = std::sqrt(std::fabs(g.x));
      s->Set(DT_GENKEY, &g, sizeof g, A_SHOT, r, ShotF::Eccentricity, k);
      ++n;
    }
  }
  if (F() <= 127) { setS(126, ""); setS(127, ""); ++n; }
  if (F() <= 134) {
    setS(128, ""); setI(129, 0); setI(130, 0); setI(131, 0); setD(132, 0.0); setD(133, 0.0); setD(134, 0.0);
    ++n;
  }
  if (F() <= 135) { setI(135, 0); ++n; }
  if (F() <= 138) { setI(136, PrefInt(61)); setD(137, PrefInt(236)); setD(138, PrefInt(237)); ++n; }
  if (F() <= 140) { setI(139, 0); setI(140, 0); ++n; }
  n += UpgradeColourCurves(s, A_SHOT, r, false);
  // A text's length includes its terminator, so more than 1 means field 75 is not empty. The
  // removal is not counted.
  if (v.intVersion <= 2200 && s->GetSafeType(A_SHOT, r, 75) == DT_STR && s->GetLen(A_SHOT, r, 75) > 1)
    s->DeleteShotChannelKeys(ShotF::Levels, r, 0, 8);
  // The filter values became channels together; a row whose blur already
  // is one but that lacked a later field (added as a value above) gets that
  // field converted too, or its channel reader would meet a value.
  const bool oldFilters = s->GetSafeType(A_SHOT, r, ShotF::Blur) == DT_DBL;
  for (int f : {28, 113, 114, 65, 117}) {
    // When blur is still a number, all five fields are converted. Otherwise only those still
    // holding a double are: a row with blur as a channel that just received 0.0 in field 117 gets
    // that one field converted, and its existing channels keep their keys.
    if (!oldFilters && s->GetSafeType(A_SHOT, r, f) != DT_DBL) continue;
    double x = DoubleOr(s, 0.0, A_SHOT, r, f);
    // The old number becomes the default of a channel without keys, so it holds for the whole
    // shot. A field that held no double starts at 0.
    GenKey def{x, 0, 0, 0, 1};
    s->NewList(DT_GENKEY, &def, sizeof def, A_SHOT, r, f);
  }
  // Fills the row up to field 287 at least, so that fields 288 and 289 can follow on below.
  AddEmptySlot(s, r, 287);
  // Counts as one step however many lens channels were made.
  n += InitAdvLensChannels(s, IntOr(s, 1, A_SHOT, r, ShotF::PreLensType), A_SHOT, r, ShotF::PreLensParamFirst, 0) ? 1 : 0;
  const int64_t zero = 0;
  if (F() <= 288) { PutLong(s, zero, A_SHOT, r, 288); ++n; }
  if (F() <= 289) { PutLong(s, zero, A_SHOT, r, 289); ++n; }
  n += ConvertPrepKeys(s, A_SHOT, r);
  if (s->GetSafeType(A_SHOT, r, ShotF::Detector) == DT_NOD) {
    // Tables this short lack the two blip densities; the configuration in use supplies them, with
    // 0.002 and 0.001 as fallbacks.
    if (s->GetCount(A_SHOT, r, ShotF::Detector) <= 9) {
      s->SetDouble(ConfigInUseNumber("sdns", 0.002), A_SHOT, r, ShotF::Detector, DetF::SmallBlipDensity);
      s->SetDouble(ConfigInUseNumber("bdns", 0.001), A_SHOT, r, ShotF::Detector, DetF::BigBlipDensity);
      ++n;
    }
    // The count is read again, so a table the step above left at 20 fields or fewer goes through
    // both steps and adds 2.
    if (s->GetCount(A_SHOT, r, ShotF::Detector) <= 20) { s->ResetShotDetectorSettings(r, 2); ++n; }
  }
  // In files up to 2012.11 the second row of a stereo pair could carry the same id as the first.
  // If row 3 has stereo type 1 and id 77, and row 4 has type 2 and id 77, row 4 gets a new stamp
  // and row 3 keeps 77. The change is not counted.
  if (r > 0 && v.version <= 2012.11 && IntOr(s, 0, A_SHOT, r, ShotF::StereoType) == 2 && prevStereo == 1 &&
      prevUid == LongOr(s, 0, A_SHOT, r, ShotF::UniqueId))
    NewStamp(s, A_SHOT, r, ShotF::UniqueId);
  return n;
}

}  // namespace

int UpgradeShotRows(QilI* scene, const SceneFileVersion& v) {
  int n = 0;
  int64_t prevUid = 0;
  int prevStereo = 0;
  for (int r = 0, m = Rows(scene, A_SHOT); r < m; ++r) {
    // A skipped row leaves prevUid and prevStereo alone, so the next shot is compared with the
    // last real one.
    if (scene->GetSafeType(A_SHOT, r) != DT_NOD) continue;  // nothing of a shot to upgrade
    // Both values are read before the upgrade, which may give the row a new id; the next row must
    // be compared with what the file held.
    int64_t uid = LongOr(scene, 0, A_SHOT, r, ShotF::UniqueId);
    int stereo = IntOr(scene, 0, A_SHOT, r, ShotF::StereoType);
    n += UpgradeShot(scene, r, v, prevUid, prevStereo);
    prevUid = uid;
    prevStereo = stereo;
  }
  return n;
}

int UpgradeSceneSettingsAndShots(QilI* scene, const SceneFileVersion& v, const char* path) {
  // Texts come first, so strings added by later steps, such as the path in field 106, don't go
  // through the code page conversion.
  int n = UpgradeSceneTexts(scene, v);
  n += UpgradeRootTables(scene, v);
  n += UpgradeSceneSettings(scene, v, path);
  n += UpgradeShotRows(scene, v);
  return n;
}

int UpgradeSceneContent(QilI* scene, const SceneFileVersion& v, const char* path) {
  int n = UpgradeSceneSettingsAndShots(scene, v, path);
  // Passes on the same v, since the version field in the scene has been overwritten by now.
  return n + UpgradeOtherTables(scene, v);
}
