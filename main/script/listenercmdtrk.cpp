// ListenerDispatchCommand's tracker, selection, element-search and script
// setting words. Rows and list positions a client gives are checked against
// the tables and lists they index ("BADARG " when outside); words that write
// the scene need the client's open change, as the database words do.
#include "script/listenercmd.h"

#include <strings.h>

#include <charconv>
#include <cstdint>
#include <string>
#include <system_error>

#include "core/base/localefree.h"
#include "core/base/str.h"
#include "core/base/tab.h"
#include "platform/timer.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/objaxs.h"
#include "scene/qili.h"
#include "scene/sceneedit.h"
#include "script/listener.h"

namespace {

// Answers numbered client words that list, create, delete and flash trackers, query the selection,
// search elements by name or unique id, and hold script settings. ListenerTrackerCommand picks a
// handler by ranges of these codes, so their order matters. A handler reads its arguments from the
// client's stack, where position 1 is the top, and pops them before it checks them. Most answers
// are sent to the client, but the searches that yield an element or look up an id leave their
// result on the stack for a following word.
enum : int {
  kClearSelection = 204, kNewTracker1, kDeleteTracker1, kNumTracker, kNthTracker1, kNumTracker1, kNthTracker2,
  kNumSelTrk, kNthSelTrk1, kNumSelMesh, kNthSelMesh1, kCheckSelection, kFindIdxByUid1, kFlashTracker1,
  kFlashTrackers, kFindIdxByName2, kFindTmsByName2, kFindTmsByUid2,
  kSetTmsFrame1 = 226, kSetTmsAxisMode1, kSetTmsRotOrder1, kSetTmsRecalc1, kAxisMode, kRotOrder,
};

// Callers with arguments pop them first, so a refusal does not leave the refused word's own
// arguments behind for the next one.
void Refuse(ListenerClient* c) { ListenerSendWord(c, "BADARG"); }

// Valid rows run from 0 to count - 1, so an empty table accepts none and the -1 of a failed search
// is always outside.
bool InTable(QilI* scene, int table, int row) { return row >= 0 && row < scene->GetSafeCount(table); }

// A row outside the object table counts as having no trackers. Callers can therefore pass the
// active object's row unchecked and get 0 when it names no object.
int ObjectTrackerCount(QilI* scene, int obj) {
  return InTable(scene, A_OBJ, obj) ? scene->GetSafeCount(A_OBJ, obj, ObjF::Trackers) : 0;
}

// Entry n of an object's tracker list, or a refusal.
void SendNthTracker(ListenerClient* c, QilI* scene, int obj, int n) {
  // With three trackers, n may be 0 to 2; 3 is refused. The object is tested as well as the
  // position because the read below indexes both.
  if (!InTable(scene, A_OBJ, obj) || n < 0 || n >= ObjectTrackerCount(scene, obj)) return Refuse(c);
  ListenerSendInt(c, scene->GetInt(A_OBJ, obj, ObjF::Trackers, n));
}

// The number of a table row by the whole name at (table, row, field),
// compared without case; rows failing `keep` are skipped.
template <typename Keep>
int FindByName(QilI* scene, int table, int field, const std::string& name, Keep keep) {
  // Rows are tried in ascending order, so the lowest matching row wins among duplicate names. The
  // type test comes before the read, so a row whose field holds no string is passed over.
  const int n = scene->GetSafeCount(table);
  for (int r = 0; r < n; ++r) {
    if (!keep(r) || scene->GetSafeType(table, r, field) != DT_STR) continue;
    Str have;
    scene->GetString(&have, table, r, field);
    if (AsciiCaseCompare(have.Text(), name.c_str()) == 0) return r;
  }
  return -1;
}

// Finds a tracker by name among those the object lists. The result follows list order, not table
// order: if the list is 7, 3 and both trackers have the name, 7 is returned. Each entry goes
// through FindByName with a filter that admits its row alone, which keeps the type test and the
// case rule the same as for other kinds.
int FindTrackerIn(QilI* scene, int obj, const std::string& name) {
  for (int k = 0, n = ObjectTrackerCount(scene, obj); k < n; ++k) {
    const int t = scene->GetInt(A_OBJ, obj, ObjF::Trackers, k);
    if (FindByName(scene, A_TRACKER, TrkF::Name, name, [t](int r) { return r == t; }) == t) return t;
  }
  return -1;
}

// Notes are matched by a label built from their number, not by a stored name: number 12 answers to
// "Note12" or "note12", but not to "Note012". The lowest row wins if two notes share a number.
int FindNote(QilI* scene, const std::string& name) {
  for (int r = 0, n = scene->GetSafeCount(A_NOTE); r < n; ++r) {
    const std::string label = "Note" + std::to_string(scene->GetInt(A_NOTE, r, NoteF::Number));
    if (AsciiCaseCompare(label.c_str(), name.c_str()) == 0) return r;
  }
  return -1;
}

// The table and name field of the kinds searched by name alone.
bool NamedTable(const std::string& kind, int* table, int* field) {
  static const struct {
    const char* kind;
    int table, field;
  } kKinds[] = {
      {"TRK", A_TRACKER, 0}, {"OBJ", A_OBJ, 0},    {"PHASE", A_PHASE, 0},      {"MESH", A_MESH, 0},
      {"LIGHT", A_LIGHT, 0}, {"EXTRA", A_HELPER, 0}, {"STOREPREP", A_PREPSET, 1}, {"SPLINE", A_SPLINE, 3},
  };
  for (const auto& k : kKinds) {
    if (kind == k.kind) {
      *table = k.table;
      *field = k.field;
      return true;
    }
  }
  return false;
}

}  // namespace

// Expects the kind on top of the stack, the name below it and, for TRKOBJ alone, an object row
// third. Exactly those items are popped, even when the kind is unknown. The result is a row, or -1
// for no match, an unknown kind or a refused argument; callers that must tell a refusal apart look
// at argRefused.
int ListenerFindElementByName(ListenerClient* c, QilI* scene) {
  const std::string kind = ListenerStackString(c, 1);
  const std::string name = ListenerStackString(c, 2);
  const bool inObject = kind == "TRKOBJ";
  const int obj = inObject ? ListenerStackInt(c, 3) : -1;
  ListenerPop(c, inObject ? 3 : 2);
  if (c->argRefused) return -1;  // the reader's 0 names no object the client gave
  int table = 0, field = 0;
  if (NamedTable(kind, &table, &field)) return FindByName(scene, table, field, name, [](int) { return true; });
  if (kind == "TRKCUR") return FindTrackerIn(scene, scene->activeObject.row, name);
  if (inObject) return FindTrackerIn(scene, obj, name);
  if (kind == "CAM" || kind == "MOBJ") {
    // The two kinds split one object table between them: CAM keeps the rows IsCamera accepts, MOBJ
    // the rest.
    const bool cameras = kind == "CAM";
    return FindByName(scene, A_OBJ, ObjF::Name, name, [&](int r) { return scene->IsCamera(ObjRef{r}) == cameras; });
  }
  if (kind == "NOTE") return FindNote(scene, name);
  return -1;
}

namespace {

// The tag an element kind of a search becomes.
std::string KindTag(const std::string& kind) {
  if (kind.compare(0, 3, "TRK") == 0) return "TRK";
  return kind == "CAM" ? "OBJ" : kind;
}

// Each kind keeps its id in a different column of its table; LIVEPREP shares the shots' rows and
// ids. An unlisted kind gives -1.
int FindByUid(QilI* scene, const std::string& kind, int64_t uid) {
  static const struct {
    const char* kind;
    int table, field;
  } kUids[] = {
      {"TRK", A_TRACKER, 16}, {"SHOT", A_SHOT, 105}, {"LIVEPREP", A_SHOT, 105}, {"OBJ", A_OBJ, 58},
      {"PHASE", A_PHASE, 2},  {"MESH", A_MESH, 53},  {"NOTE", A_NOTE, 0},       {"LIGHT", A_LIGHT, 8},
      {"EXTRA", A_HELPER, 2}, {"STOREPREP", A_PREPSET, 3}, {"SPLINE", A_SPLINE, 7},
  };
  for (const auto& k : kUids) {
    if (kind != k.kind) continue;
    for (int r = 0, n = scene->GetSafeCount(k.table); r < n; ++r) {
      // The read below fills a 64-bit variable, so only rows whose field has that type are read.
      if (scene->GetSafeType(k.table, r, k.field) != DT_LONG) continue;
      int64_t have = 0;
      scene->Get(DT_LONG, &have, sizeof have, k.table, r, k.field);
      if (have == uid) return r;
    }
    return -1;
  }
  return -1;
}

void SelectionWord(ListenerClient* c, QilI* scene, int code) {
  switch (code) {
    case kClearSelection:
      if (!scene->holding) return Refuse(c);
      return scene->DeselectAll();
    case kCheckSelection: return scene->RefreshSelection();
    case kNumSelTrk: return ListenerSendInt(c, scene->SelectedCount());
    case kNthSelTrk1: {
      const int n = ListenerStackInt(c, 1);
      ListenerPop(c, 1);
      // The bound is taken from the same list that is indexed next; an empty selection refuses
      // every position.
      if (n < 0 || n >= scene->SelectedCount()) return Refuse(c);
      return ListenerSendInt(c, scene->GetSelected(n));
    }
    case kNumSelMesh: return ListenerSendInt(c, scene->GetSafeCount(A_SCENE, ScnF::MultiSelection));
    case kNthSelMesh1: {
      const int n = ListenerStackInt(c, 1);
      ListenerPop(c, 1);
      if (n < 0 || n >= scene->GetSafeCount(A_SCENE, ScnF::MultiSelection)) return Refuse(c);
      return ListenerSendInt(c, scene->GetInt(A_SCENE, ScnF::MultiSelection, n));
    }
    default: return;
  }
}

void TrackerWord(ListenerClient* c, QilI* scene, int code) {
  switch (code) {
    case kNumTracker: return ListenerSendInt(c, ObjectTrackerCount(scene, scene->activeObject.row));
    case kNthTracker1: {
      const int n = ListenerStackInt(c, 1);
      ListenerPop(c, 1);
      return SendNthTracker(c, scene, scene->activeObject.row, n);
    }
    case kNumTracker1: {
      const int obj = ListenerStackInt(c, 1);
      ListenerPop(c, 1);
      if (!InTable(scene, A_OBJ, obj)) return Refuse(c);
      return ListenerSendInt(c, ObjectTrackerCount(scene, obj));
    }
    case kNthTracker2: {
      const int obj = ListenerStackInt(c, 2), n = ListenerStackInt(c, 1);
      // With object 4 below position 0, only the 0 is popped; the client can push 1 next and ask
      // again about object 4.
      ListenerPop(c, 1);  // the object stays for the next query
      return SendNthTracker(c, scene, obj, n);
    }
    case kNewTracker1: {
      const int owner = ListenerStackInt(c, 1);
      ListenerPop(c, 1);
      if (c->argRefused) return;
      if (!InTable(scene, A_OBJ, owner) || !scene->holding) return Refuse(c);
      return ListenerSendInt(c, scene->CreateTracker(owner));
    }
    case kDeleteTracker1: {
      const int t = ListenerStackInt(c, 1);
      ListenerPop(c, 1);
      // A negative row is dropped without an answer and without needing an open change, whereas a
      // row past the end of the table is refused.
      if (t < 0 || c->argRefused) return;
      if (t >= scene->GetSafeCount(A_TRACKER) || !scene->holding) return Refuse(c);
      Tab<int> rows;
      rows.Add(t);
      return DeleteTrackers(scene, &rows);
    }
    case kFlashTracker1: {
      const int t = ListenerStackInt(c, 1);
      ListenerPop(c, 1);
      if (c->argRefused) return;
      // A negative row empties the flash list; a valid one is added to what is already there.
      if (t < 0) return scene->flashTrackers.Clear();
      if (t >= scene->GetSafeCount(A_TRACKER)) return Refuse(c);
      return static_cast<void>(scene->flashTrackers.Add(t));
    }
    case kFlashTrackers:
      // The tick count restarts before the timer is set, so flashing begins from zero. Without a
      // main window no timer is started.
      scene->flashTicks = 0;
      if (scene->mainWindow) SetTimer(scene->mainWindow, 3, 125, nullptr);
      return;
    default: return;
  }
}

// A unique id's text, taken only whole: a tail or a run of digits past 64
// bits would find another element than the one the client named.
bool ReadUid(const std::string& text, int64_t* uid) {
  // The number must end exactly at the end of the text: "12" is taken, while "12x", " 12", "+12"
  // and an empty text are refused. A minus sign is accepted.
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, *uid);
  return r.ec == std::errc() && r.ptr == end;
}

// A refused item for each result a refused search would have left, so
// that the words after it cannot take the values below for their own.
void LeaveRefused(ListenerClient* c, int results) {
  for (int k = 0; k < results; ++k) ListenerPush(c, StackItem{kItemNone});
}

void SearchWord(ListenerClient* c, QilI* scene, int code) {
  int64_t uid = 0;
  if (code == kFindIdxByUid1) {
    const std::string text = ListenerStackString(c, 1);
    ListenerPop(c, 1);
    if (!ReadUid(text, &uid)) {
      Refuse(c);
      return LeaveRefused(c, 1);
    }
    // The row is pushed, not sent, so a refusal above leaves one item in its place.
    return ListenerPushInt(c, scene->FindByUniqueID(uid));
  }
  if (code == kFindTmsByUid2) {
    const std::string kind = ListenerStackString(c, 1), text = ListenerStackString(c, 2);
    ListenerPop(c, 2);
    if (!ReadUid(text, &uid)) {
      Refuse(c);
      return LeaveRefused(c, 2);
    }
    const int row = kind == "CAM" ? -1 : FindByUid(scene, kind, uid);
    // Row first and tag on top is the layout ListenerPopScriptValue reads. A failed search still
    // pushes both, and the row -1 then yields no object there.
    ListenerPushInt(c, row);
    return ListenerPushString(c, KindTag(kind));
  }
  // The kind is copied before the search because ListenerFindElementByName pops it, and the tag
  // pushed afterwards is made from it.
  const std::string kind = ListenerStackString(c, 1);
  const int row = ListenerFindElementByName(c, scene);
  // The index word sends its answer and leaves nothing on the stack, so it has no results to
  // replace; the other word would have left a row and a tag.
  if (c->argRefused) return LeaveRefused(c, code == kFindIdxByName2 ? 0 : 2);
  if (code == kFindIdxByName2) return ListenerSendInt(c, row);
  ListenerPushInt(c, row);
  ListenerPushString(c, KindTag(kind));
}

void ScriptSetting(ListenerClient* c, QilI* scene, int code) {
  // This reads the scene's own field, not the value kSetTmsAxisMode1 stores on the client. A field
  // that is not an int answers 0.
  if (code == kAxisMode) return ListenerSendInt(c, scene->GetSafeType(A_SCENE, ScnF::AxisMode) == DT_INT ? scene->GetInt(A_SCENE, ScnF::AxisMode) : 0);
  if (code == kRotOrder) return ListenerSendInt(c, TheWFPrefs ? TheWFPrefs->GetInt(kPrefMayaAxis) : 0);
  const int value = ListenerStackInt(c, 1);
  ListenerPop(c, 1);
  if (c->argRefused) return;
  // These settings stay on the client and need no open change. ListenerNewInterpreter applies them
  // to each interpreter it makes; a negative frame, axis mode or rotation order leaves the
  // interpreter's variable as it was.
  if (code == kSetTmsFrame1) c->scriptFrame = value;
  if (code == kSetTmsAxisMode1) c->scriptAxisMode = value;
  if (code == kSetTmsRotOrder1) c->scriptRotOrder = value;
  if (code == kSetTmsRecalc1) c->scriptRecalc = value;
}

}  // namespace

// Returns true when the code belongs to this family, even if the word was refused, and false for a
// null scene or a foreign code. Codes 222 to 225 fall between the ranges and are not claimed here.
// A code added to the enum must land in the range of its handler.
bool ListenerTrackerCommand(ListenerClient* c, QilI* scene, int code) {
  if (!scene) return false;
  if (code == kClearSelection || (code >= kNumSelTrk && code <= kCheckSelection)) return SelectionWord(c, scene, code), true;
  if ((code >= kNewTracker1 && code <= kNthTracker2) || code == kFlashTracker1 || code == kFlashTrackers)
    return TrackerWord(c, scene, code), true;
  if (code == kFindIdxByUid1 || (code >= kFindIdxByName2 && code <= kFindTmsByUid2)) return SearchWord(c, scene, code), true;
  if (code >= kSetTmsFrame1 && code <= kRotOrder) return ScriptSetting(c, scene, code), true;
  return false;
}
