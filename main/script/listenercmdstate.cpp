// ListenerDispatchCommand's preference, scene-state, frame, playback and
// system words. Every index a client gives is checked against what it
// indexes: one out of range answers "BADARG " and changes nothing.
#include "script/listenercmd.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "core/base/folders.h"
#include "core/base/globals.h"
#include "core/base/str.h"
#include "platform/kernel.h"
#include "platform/window.h"
#include "prefs/prefsdata.h"
#include "prefs/preftables.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/master.h"
#include "scene/objaxs.h"
#include "scene/qili.h"
#include "scene/viewstate.h"
#include "script/listener.h"
#include "ui/viewrefresh.h"

namespace {

// The codes are fixed positions in the command table, so a name inserted in a run would shift each
// later code in it, and ListenerStateCommand routes by ranges of these values. Preference words
// (47 to 64) work on TheWFPrefs and, for writes, on a hold that BEGINP opens and ACCEPTP closes;
// scene words (73 to 79) and frame, playback and room words (81 to 102) work on the scene; system
// words (105 to 112) need neither. The handlers read their arguments from the client's stack, pop
// them, check them, then act or answer BADARG. The gaps, such as 65 to 72 and 80, belong to words
// served elsewhere.
enum : int {
  kBeginP = 47, kAcceptP, kGetPType1, kGetPType2, kGetPCount1, kGetP1, kGetP2, kSetP2, kSetP3, kUiPrefCnt,
  kFindUiPrefVar1, kFindUiPrefNm1, kUiPrefVar1, kUiPrefNm1, kUiPrefId1, kUiPrefDesc1, kPrefFolder1, kSetPrefFolder2,
  kQmfFileName = 73, kSetQmfFileName1, kDiscardChanges, kMarkChanged, kGetMruFile1, kActiveObj, kSetActiveObj1,
  kSetFrame1 = 81, kAnimStart, kSetAnimStart1, kAnimEnd, kSetAnimEnd1, kPlay, kStop, kIsPlaying, kPbRate,
  kSetPbRate1, kCurPanel, kSetCurPanel1, kFloatPanel, kSetFloatPanel1, kRoom, kSetRoom1, kSetRoomByPan1, kView,
  kSetView1, kSetRoomWithView1, kRunSolver, kQuit,
  kQlPlatform = 105, kBeep, kComputerName, kUserName, kUserDir, kAppDir, kGetCurDir, kSetCurDir1,
};

constexpr const char* kPrefHoldTag = "Begin() at listener::1936";
constexpr int kPhasePanelNumber = 11;  // the phase panel among the control panels

// This leaves the value stack alone, so the word functions below pop their arguments before they
// call it; otherwise a refused word would leave its arguments for the next one to read.
void Refuse(ListenerClient* c) { ListenerSendWord(c, "BADARG"); }

// These preferences hold a list and are addressed by id and index. SETP2 refuses them and SETP3
// accepts nothing else, so a new list preference has to be added here to be reachable by index.
bool IsListPref(int id) {
  return id == PREF_COLOR || id == PREF_MRU_FILES || id == PREF_FOLDERS || id == PREF_MRU_EXPORTERS ||
         id == PREF_MRU_SCRIPTS;
}

// How many entries of a list preference a client may address: the folder
// list has a slot for every folder whether set or not.
int ListPrefSlots(int id) {
  if (id == PREF_FOLDERS) return kFolderNameCount;
  return id == PREF_COLOR ? TheWFPrefs->ColorCount() : TheWFPrefs->GetListCount(id);
}

// An id the preference map has a row for: the map is indexed by it.
bool IsPrefId(int id) { return id >= 0 && id < TheWFPrefs->map.Count(); }

// A preference write needs the client's BEGINP.
bool MayWritePrefs(ListenerClient* c) { return c->prefHold && TheWFPrefs && TheWFPStore; }

// Serves GETPTYPE1, GETPTYPE2, GETPCOUNT1 and GETP2. Depth 1 is the top of the stack, so the id is
// at depth 1 when it is the sole argument and at depth 2 when an index lies above it. GETPCOUNT1
// answers 0 for an id that is no list, where the other three answer BADARG.
void PrefListWord(ListenerClient* c, int code) {
  const int id = ListenerStackInt(c, code == kGetPCount1 || code == kGetPType1 ? 1 : 2);
  const int index = code == kGetP2 || code == kGetPType2 ? ListenerStackInt(c, 1) : 0;
  ListenerPop(c, code == kGetPCount1 || code == kGetPType1 ? 1 : 2);
  if (code == kGetPCount1) return ListenerSendInt(c, IsListPref(id) ? TheWFPrefs->GetListCount(id) : 0);
  if (!IsListPref(id)) return Refuse(c);
  if (code == kGetPType2 && (index < 0 || index >= ListPrefSlots(id))) return Refuse(c);
  // Both type words end here: the type belongs to the list as a whole, so the index of GETPTYPE2
  // is checked but does not alter the answer.
  if (code != kGetP2) return ListenerSendInt(c, TheWFPrefs->GetListType(id));
  if (index < 0 || index >= ListPrefSlots(id)) return Refuse(c);
  // Colours are kept apart from the string lists and go out as an integer; the other lists are
  // read as text below.
  if (id == PREF_COLOR) return ListenerSendInt(c, TheWFPrefs->GetColor(PREF_COLOR, index));
  Str text;
  TheWFPrefs->GetListString(&text, id, index);
  ListenerSendString(c, text.Text(), static_cast<size_t>(text.Len()));
}

void GetPref(ListenerClient* c) {
  const int id = ListenerStackInt(c, 1);
  ListenerPop(c, 1);
  // The id indexes the preference map, so it is checked before GetType looks at it.
  if (!IsPrefId(id)) return Refuse(c);
  // The type recorded for the preference picks both the reader and the form of the answer: 5 is
  // read as a string and 4 as a double.
  switch (TheWFPrefs->GetType(id)) {
    case 5: {
      Str text;
      TheWFPrefs->GetString(&text, id);
      return ListenerSendString(c, text.Text(), static_cast<size_t>(text.Len()));
    }
    case 4: return ListenerSendDouble(c, TheWFPrefs->GetDouble(id));
    default: return;  // missing: nothing
  }
}

void SetPref(ListenerClient* c) {
  const int id = ListenerStackInt(c, 2);
  // The value is copied whole, with its kind, because the pop on the next line removes it from the
  // stack. An empty stack gives an item of kind none, which matches none of the stores below.
  const StackItem value = c->stack.empty() ? StackItem{kItemNone} : c->stack.back();
  ListenerPop(c, 2);
  if (c->argRefused) return;
  // List preferences are turned away here because they need an index; SETP3 takes them.
  if (!MayWritePrefs(c) || !IsPrefId(id) || IsListPref(id)) return Refuse(c);
  // The kind of the item the client pushed picks the setter. Mind the argument order: SetDouble
  // gets the id first, while SetString and SetInt get the value first, and for SetInt a swap would
  // still compile since both are integers.
  if (value.kind == kItemString) TheWFPrefs->SetString(value.text.c_str(), id);
  if (value.kind == kItemDouble) TheWFPrefs->SetDouble(id, value.d);
  if (value.kind == kItemInt) TheWFPrefs->SetInt(value.i, id);
}

// The script writes id, index, value, so they lie at depths 3, 2 and 1. As in SetPref, the value
// is copied before the pop and nothing is written without the client's open BEGINP.
void SetListPref(ListenerClient* c) {
  const int id = ListenerStackInt(c, 3), index = ListenerStackInt(c, 2);
  const StackItem value = c->stack.empty() ? StackItem{kItemNone} : c->stack.back();
  ListenerPop(c, 3);
  if (c->argRefused) return;
  if (!MayWritePrefs(c) || !IsListPref(id) || index < 0 || index >= ListPrefSlots(id)) return Refuse(c);
  // Text goes to the string lists and an integer to the colour table; the two conditions exclude
  // each other, so at most one store happens.
  if (value.kind == kItemString && id != PREF_COLOR) TheWFPrefs->SetListString(value.text.c_str(), id, index);
  if (value.kind == kItemInt && id == PREF_COLOR) TheWFPrefs->SetColor(value.i, PREF_COLOR, index);
}

// Opens and closes the one preference change a client may have. The prefHold flag records that the
// store's hold is this client's: MayWritePrefs asks for it, and ListenerReleasePrefHold uses it to
// decide whether there is anything to cancel.
void PrefHold(ListenerClient* c, int code) {
  if (!TheWFPrefs || !TheWFPStore) return Refuse(c);
  if (code == kBeginP) {
    // Under the lock the change opens and closes on the main thread, which
    // the store's hold belongs to.
    const bool holdsLock = c->lockDepth > 0 && ListenerLockOwner() == c;
    // A second BEGINP is refused, and so is one made while the store already has a hold here,
    // since ACCEPTP would then close a change that this client did not open.
    if (!holdsLock || c->prefHold || TheWFPStore->HoldingHere()) return Refuse(c);
    TheWFPrefs->Begin(kPrefHoldTag);
    c->prefHold = 1;
    return;
  }
  if (!c->prefHold) return Refuse(c);
  // The flag goes down before the store accepts, so a later release of this connection finds
  // nothing of its own to cancel.
  c->prefHold = 0;
  TheWFPStore->Accept("listener change");
  ApplyPrefsThroughHook();
}

// FINDUIPREFVAR1, FINDUIPREFNM1 (exact) and the row readers.
void PrefTableWord(ListenerClient* c, int code) {
  if (code == kFindUiPrefVar1 || code == kFindUiPrefNm1) {
    const std::string wanted = ListenerStackString(c, 1);
    ListenerPop(c, 1);
    // A linear search for an exact, case-sensitive match; the first one wins, and the answer is
    // its row counted from 0, so a match in the third row answers 2. Rows without a key or name
    // are passed over, as a null pointer must not reach the comparison.
    for (int r = 0; r < kPreferenceTableRows; ++r) {
      const char* have = code == kFindUiPrefVar1 ? kPrefTable[r].key : kPrefTable[r].name;
      if (have && wanted == have) return ListenerSendInt(c, r);
    }
    return ListenerSendInt(c, -1);
  }
  const int r = ListenerStackInt(c, 1);
  ListenerPop(c, 1);
  if (r < 0 || r >= kPreferenceTableRows) return Refuse(c);
  const PrefTableRow& row = kPrefTable[r];
  if (code == kUiPrefId1) return ListenerSendInt(c, row.id);
  const char* text = code == kUiPrefVar1 ? row.key : code == kUiPrefNm1 ? row.name : row.tooltip;
  // A row may lack the text asked for; the client then gets an empty string, so it still has a
  // reply to read.
  ListenerSendString(c, text ? text : "");
}

// One function for the getter and the setter: the setter has the path on top, which moves the
// index from depth 1 to depth 2. Reading a folder needs no BEGINP, setting one does.
void PrefFolder(ListenerClient* c, int code) {
  const bool set = code == kSetPrefFolder2;
  const int index = ListenerStackInt(c, set ? 2 : 1);
  const std::string path = set ? ListenerStackString(c, 1) : std::string();
  ListenerPop(c, set ? 2 : 1);
  if (c->argRefused) return;
  if (index < 0 || index >= kFolderNameCount || !TheWFPrefs) return Refuse(c);
  if (!set) {
    Str text;
    TheWFPrefs->GetListString(&text, PREF_FOLDERS, index);
    return ListenerSendString(c, text.Text(), static_cast<size_t>(text.Len()));
  }
  if (!MayWritePrefs(c)) return Refuse(c);
  TheWFPrefs->SetListString(path.c_str(), PREF_FOLDERS, index);
}

void UpdateTitle(QilI* scene) {
  // SendMessage returns once the window has handled the message, so the title is up to date before
  // the word ends.
  if (scene->mainWindow) SendMessage(scene->mainWindow, kMsgUpdateTitle, 0, 0);
}

// The path with its extension replaced by "qmf" (or given one).
std::string WithSceneExtension(const std::string& path) {
  // A dot counts as the start of an extension when it lies in the last path component and not
  // directly after the slash. So "/a/shot.old.mov" gives "/a/shot.old.qmf", "/a.b/shot" gives
  // "/a.b/shot.qmf", and "/a/.shot" keeps its whole name and gives "/a/.shot.qmf".
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (hasExt ? path.substr(0, dot) : path) + ".qmf";
}

void SceneState(ListenerClient* c, QilI* scene, int code) {
  switch (code) {
    case kQmfFileName: return ListenerSendString(c, scene->fileName.Text(), static_cast<size_t>(scene->fileName.Len()));
    case kSetQmfFileName1: {
      const std::string path = ListenerStackString(c, 1);
      ListenerPop(c, 1);
      if (c->argRefused) return;
      // QMFFILENAME answers at most kListenerMaxString bytes: a longer
      // name is refused here rather than kept where no client can read it.
      const std::string name = path.empty() ? std::string() : WithSceneExtension(path);
      // The length is measured after the extension is in place: a path without one that is 3 bytes
      // short of the limit grows by 4 and is refused. An empty path stays empty, which clears the
      // scene's name instead of naming it ".qmf".
      if (name.size() > kListenerMaxString) return Refuse(c);
      scene->fileName.Set(name.c_str());
      return UpdateTitle(scene);
    }
    case kDiscardChanges: return ListenerSendWord(c, "BADCMD");
    case kMarkChanged:
      // This is a counter, not a flag: each call adds one, and zero means that nothing is unsaved.
      ++scene->unsavedChanges;
      return UpdateTitle(scene);
    case kGetMruFile1: {
      const int index = ListenerStackInt(c, 1);
      ListenerPop(c, 1);
      Str name;
      // An index outside the list skips the lookup and the unfilled name is sent, so this word
      // replies with a string where others answer BADARG.
      if (index >= 0 && TheWFPrefs && index < TheWFPrefs->GetListCount(PREF_MRU_FILES)) GetMRUSceneFile(index, &name);
      return ListenerSendString(c, name.Text(), static_cast<size_t>(name.Len()));
    }
    case kActiveObj: return ListenerSendInt(c, scene->activeObject.row);
    case kSetActiveObj1: {
      const int row = ListenerStackInt(c, 1);
      ListenerPop(c, 1);
      if (c->argRefused) return;
      // The change is recorded for undo, so it needs the client's BEGIN.
      if (row < 0 || row >= scene->GetSafeCount(3) || !scene->holding) return Refuse(c);
      const ObjRef obj{row};
      return SetActiveObject(scene, &obj, 0);
    }
    default: return;
  }
}

// Words without an argument have to return before the common integer read further down, which
// would otherwise pop a value the client had stacked for a later word.
void FrameWord(ListenerClient* c, QilI* scene, int code) {
  switch (code) {
    case kAnimStart: return ListenerSendInt(c, scene->playStart);
    case kAnimEnd: return ListenerSendInt(c, scene->playStop);
    // The answer is the raw state, not a yes or no: after STOP it can be 2 until the state changes
    // again.
    case kIsPlaying: return ListenerSendInt(c, scene->playState.load());
    case kPbRate: return ListenerSendDouble(c, scene->ui.pbRate);
    case kCurPanel: return ListenerSendInt(c, scene->currentPanel);
    case kFloatPanel: return ListenerSendInt(c, scene->floatPanel);
    case kView: return ListenerSendString(c, scene->layoutName.Text(), static_cast<size_t>(scene->layoutName.Len()));
    case kStop: ListenerStopPlayback(scene); return;
    default: break;
  }
  // The setters take one value.
  if (code == kSetPbRate1) {
    const double rate = ListenerStackDouble(c, 1);
    ListenerPop(c, 1);
    if (c->argRefused) return;
    // The rate is checked before it is stored, so a refused one leaves the old rate, the buttons
    // and the views as they were.
    if (!IsPlayableRate(rate)) return Refuse(c);
    scene->ui.pbRate = rate;
    ListenerUpdatePlayButtons(scene);
    return UpdateAllViews(scene, 0);
  }
  if (code == kRoom) {
    Str name;
    if (ListenerUi().roomName) ListenerUi().roomName(scene, &name);
    return ListenerSendString(c, name.Text(), static_cast<size_t>(name.Len()));
  }
  if (code == kSetRoom1 || code == kSetRoomWithView1) {
    const std::string name = ListenerStackString(c, 1);
    ListenerPop(c, 1);
    if (c->argRefused) return;
    // Both hooks take the scene and a name and report success the same way, so the two words
    // differ in the pointer chosen. A hook that is not installed is refused like an unknown name.
    auto enter = code == kSetRoom1 ? ListenerUi().enterRoom : ListenerUi().showLayoutInRoom;
    if (!enter || !enter(scene, name.c_str())) return Refuse(c);
    return;
  }
  if (code == kSetView1) {
    const std::string name = ListenerStackString(c, 1);
    ListenerPop(c, 1);
    if (c->argRefused) return;
    if (!ListenerChangeViewLayout(scene, name.c_str())) return Refuse(c);
    return;
  }
  if (code == kPlay) {
    // Playback starts from state 0 alone. A PLAY sent while the state is 1, or still 2 after a
    // STOP, does nothing and sends no answer.
    if (scene->playState.load() == 0) ListenerStartPlayback(scene);
    return;
  }
  if (code == kQuit) {
    // A dialog open now ends first: closed from inside its loop, the main
    // window would leave the loop running with nothing left to end it.
    if (scene->mainWindow) QuitAfterModals(scene->mainWindow, WM_CLOSE, 0);
    return;
  }
  // The codes still here each take one integer, so a single read and pop serves them all.
  const int value = ListenerStackInt(c, 1);
  ListenerPop(c, 1);
  if (c->argRefused) return;
  if (code == kSetCurPanel1) {
    if (value < 0 || value >= kPanelCount) return Refuse(c);
    return ListenerOpenPanel(scene, value);
  }
  if (code == kSetFloatPanel1) {
    if (value < 0 || value > 2) return Refuse(c);
    return ListenerSetFloatingPanelMode(scene, value);
  }
  if (code == kSetRoomByPan1) {
    if (value < 0 || value >= kPanelCount) return Refuse(c);
    if (!ListenerUi().enterRoomOfPanel || !ListenerUi().enterRoomOfPanel(scene, value))
      return Refuse(c);
    return;
  }
  if (code == kRunSolver) {
    // Posted: the solve runs on the main thread after this reply.
    if (scene->mainWindow)
      PostMessage(scene->mainWindow, kMsgListenerSolve, static_cast<WPARAM>(value), scene->currentPanel == kPhasePanelNumber);
    return;
  }
  // Three codes are left at this point, the frame setters; each other code in the range has
  // returned above.
  if (code == kSetFrame1) SetCurrentFrame(scene, value);
  if (code == kSetAnimStart1) scene->playStart = value;
  if (code == kSetAnimEnd1) scene->playStop = value;
}

// Separates a name the system could not supply, answered with BADCMD, from text that is sent as it
// is.
void SendName(ListenerClient* c, const char* text, bool ok) {
  if (!ok) return ListenerSendWord(c, "BADCMD");
  ListenerSendString(c, text);
}

// Takes no scene, and is reached before ListenerStateCommand tests for one, so these words also
// work while no scene exists.
void SystemWord(ListenerClient* c, int code) {
  switch (code) {
    case kQlPlatform: return ListenerSendString(c, "LINUX64");
    case kBeep: {
      // The display's beep belongs to the main thread.
      QilI* scene = TheSceneInterface;
      if (scene && scene->mainWindow) PostMessage(scene->mainWindow, kMsgListenerCommand, kCmdBeepOnMain, 0);
      return;
    }
    case kComputerName: {
      struct utsname u {};
      const bool ok = uname(&u) == 0 && u.nodename[0];
      std::string host = ok ? u.nodename : "";
      // Cuts the host name at its first dot: "node7.example" answers "node7". Without a dot, find
      // gives npos and substr keeps the whole name. The temporary string lives until SendName
      // returns, so the pointer stays valid for the call.
      return SendName(c, host.substr(0, host.find('.')).c_str(), ok);
    }
    case kUserName: {
      struct passwd pw {};
      struct passwd* found = nullptr;
      char buffer[1024];
      // getpwuid_r returns 0 with a null result when the user has no entry, so both are tested.
      // The name it finds points into buffer and has to be sent before this block ends. A record
      // too large for the buffer makes the call fail, and the word answers BADCMD.
      const bool ok = getpwuid_r(getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found && found->pw_name;
      return SendName(c, ok ? found->pw_name : "", ok);
    }
    case kUserDir: return ListenerSendString(c, UserFolder ? UserFolder : "");
    case kAppDir: return ListenerSendString(c, SupportFolder ? SupportFolder : "");
    case kGetCurDir: {
      char buffer[4096];
      // getcwd gives null when the folder is gone or its path does not fit the buffer; the client
      // then gets an empty string.
      return ListenerSendString(c, getcwd(buffer, sizeof buffer) ? buffer : "");
    }
    case kSetCurDir1: {
      const std::string folder = ListenerStackString(c, 1);
      ListenerPop(c, 1);
      // The working directory belongs to the whole process, so a change here also affects how
      // relative paths are resolved on every other thread. The answer is 1 on success and 0
      // otherwise.
      return ListenerSendInt(c, !folder.empty() && chdir(folder.c_str()) == 0);
    }
    default: return;
  }
}

// Both tables start with null pointers, so each use tests its hook first. Installing copies the
// whole struct over the old one: a hook left out of a later installation becomes null again.
ListenerUiHooks gUi;
ListenerScriptHooks gScript;

}  // namespace

void InstallListenerUi(const ListenerUiHooks& hooks) { gUi = hooks; }
const ListenerUiHooks& ListenerUi() { return gUi; }
void ListenerStartPlayback(QilI* scene) {
  if (gUi.startPlayback) gUi.startPlayback(scene);
}
// The exchange turns 1 into 2 and leaves other states as they are. A plain store could turn an
// idle 0 into 2, and PLAY, which needs 0, would then be ignored; it could also overwrite a state
// that had changed in the meantime.
void ListenerStopPlayback(QilI* scene) {
  int playing = 1;
  if (scene) scene->playState.compare_exchange_strong(playing, 2);
}
void ListenerUpdatePlayButtons(QilI* scene) {
  if (gUi.updatePlayButtons) gUi.updatePlayButtons(scene);
}
void ListenerOpenPanel(QilI* scene, int panel) {
  if (gUi.openPanel) gUi.openPanel(scene, panel);
}
void ListenerSetFloatingPanelMode(QilI* scene, int mode) {
  if (gUi.setFloatingPanelMode) gUi.setFloatingPanelMode(scene, mode);
}
bool ListenerChangeViewLayout(QilI* scene, const char* name) {
  return gUi.changeViewLayout && gUi.changeViewLayout(scene, name);
}

void InstallListenerScriptHooks(const ListenerScriptHooks& hooks) { gScript = hooks; }
const ListenerScriptHooks& ListenerScript() { return gScript; }
bool ListenerScriptFamily(ListenerClient* c, QilI* scene, int code) {
  return gScript.family && gScript.family(c, scene, code);
}

void ListenerComputeTimeBarScale(QilI* scene) {
  if (gUi.computeTimeBarScale) gUi.computeTimeBarScale(scene);
}

void ListenerUpdateSceneViews(QilI* scene) {
  if (gUi.updateCamViewGeometry) gUi.updateCamViewGeometry(scene);
  UpdateAllViews(scene, 0);
}

void ListenerInitMenu(QilI* scene, HMENU menu) {
  if (gUi.initMenu) gUi.initMenu(scene, menu);
}

// Without the test of prefHold, a connection that goes away could cancel a hold that is not its
// own. Clearing the flag makes a second call do nothing.
void ListenerReleasePrefHold(ListenerClient* c) {
  if (!c->prefHold) return;
  c->prefHold = 0;
  if (TheWFPStore) TheWFPStore->Cancel();
}

bool ListenerStateCommand(ListenerClient* c, QilI* scene, int code) {
  // PrefListWord, GetPref and the helpers that check ids and indexes use TheWFPrefs without
  // testing it; this test is what lets them.
  if (code >= kBeginP && code <= kSetPrefFolder2 && !TheWFPrefs) {
    Refuse(c);
    return true;
  }
  if (code == kBeginP || code == kAcceptP) return PrefHold(c, code), true;
  if (code >= kGetPType1 && code <= kGetPCount1) return PrefListWord(c, code), true;
  // GETP2 (53) is routed apart from the range above because GETP1 (52) lies between them and goes
  // to another function.
  if (code == kGetP2) return PrefListWord(c, code), true;
  if (code == kGetP1) return GetPref(c), true;
  if (code == kSetP2) return SetPref(c), true;
  if (code == kSetP3) return SetListPref(c), true;
  if (code == kUiPrefCnt) return ListenerSendInt(c, kPreferenceTableRows), true;
  if (code >= kFindUiPrefVar1 && code <= kUiPrefDesc1) return PrefTableWord(c, code), true;
  if (code == kPrefFolder1 || code == kSetPrefFolder2) return PrefFolder(c, code), true;
  if (code >= kQlPlatform && code <= kSetCurDir1) return SystemWord(c, code), true;
  // The words above work without a scene; those below dereference it. Returning false leaves the
  // code to the next command family.
  if (!scene) return false;
  if (code >= kQmfFileName && code <= kSetActiveObj1) return SceneState(c, scene, code), true;
  if (code >= kSetFrame1 && code <= kQuit)
    return FrameWord(c, scene, code), true;
  return false;
}
