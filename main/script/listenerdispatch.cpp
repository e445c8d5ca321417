// ListenerDispatchCommand: the lock, undo and change state, the camera
// view's display flags, the value stack, raw scene database access and the
// system words the assistant's link needs.
#include "script/listener.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "core/base/version.h"
#include "platform/window.h"
#include "scene/types/datatypes.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "platform/kernel.h"
#include "platform/message.h"
#include "script/listeneractions.h"
#include "script/listenerargs.h"
#include "script/listenercmd.h"
#include "script/listenerhandshake.h"
#include "script/listenersnoop.h"
#include "script/listenerwords.h"
#include "ui/viewrefresh.h"


namespace {

constexpr const char* kHoldTag = "Begin() at listener::1665";

void Refuse(ListenerClient* c) { ListenerSendWord(c, "BADARG"); }

// The client holds the main-thread lock (the scene's holds need it, so a
// closing connection can always cancel what it opened).
bool HoldsLock(ListenerClient* c) { return c->lockDepth > 0 && ListenerLockOwner() == c; }

// --- family B: undo and change state ---

void OpenChange(ListenerClient* c, QilI* scene, const std::string* label) {
  if (!HoldsLock(c) || scene->holding) return Refuse(c);
  if (label) {
    scene->Continue(label->c_str());
  } else {
    scene->Begin(kHoldTag);
  }
  c->sceneHold = 1;
}

void CloseChange(ListenerClient* c, QilI* scene, const std::string* label) {
  if (!c->sceneHold || scene->holding != 1) return Refuse(c);
  if (label) {
    scene->Accept(label->c_str());
  } else {
    scene->Cancel();
  }
  c->sceneHold = 0;
}

void SendUndoName(ListenerClient* c, QilI* scene, bool redo) {
  Str name;
  if (redo ? scene->DescribeRedo(&name, 0) : scene->DescribeUndo(&name, 0)) {
    ListenerSendString(c, name.Text(), static_cast<size_t>(name.Len()));
  } else {
    ListenerSendString(c, "", 0);
  }
}

void UndoChange(ListenerClient* c, QilI* scene, int code) {
  switch (code) {
    case kCmdBegin: OpenChange(c, scene, nullptr); break;
    case kCmdContinue: {
      std::string label = ListenerStackString(c, 1);
      OpenChange(c, scene, &label);
      ListenerPop(c, 1);
      break;
    }
    case kCmdCancel: CloseChange(c, scene, nullptr); break;
    case kCmdAccept: {
      std::string label = ListenerStackString(c, 1);
      CloseChange(c, scene, &label);
      ListenerPop(c, 1);
      break;
    }
    case kCmdSubStart:
      if (!c->sceneHold) return Refuse(c);
      scene->SetSubStart();
      break;
    case kCmdSubCancel:
      if (!c->sceneHold || scene->substart < 0) return Refuse(c);
      scene->RevertToSubStart();
      break;
    case kCmdUndo:
    case kCmdRedo:
      if (scene->holding) return Refuse(c);
      if (code == kCmdUndo && scene->undoable.Count()) scene->Undo(0);
      if (code == kCmdRedo && scene->redoable.Count()) scene->Redo();
      UpdateAllViews(scene, 0);
      break;
    case kCmdHasChanged: ListenerSendInt(c, scene->unsavedChanges != 0); break;
    case kCmdClearChanged:
      scene->unsavedChanges = 0;
      if (scene->mainWindow) PostMessage(scene->mainWindow, kMsgUpdateTitle, 0, 0);
      break;
    case kCmdFlushUndo:
      if (scene->holding) return Refuse(c);
      scene->FlushUndo();
      break;
    case kCmdUndoCount: ListenerSendInt(c, scene->undoable.Count()); break;
    case kCmdRedoCount: ListenerSendInt(c, scene->redoable.Count()); break;
    case kCmdTopUndoName: SendUndoName(c, scene, false); break;
    case kCmdTopRedoName: SendUndoName(c, scene, true); break;
    case kCmdRedraw: UpdateAllViews(scene, 0); break;
    case kCmdReloadAll:
      SyncActiveObject(scene);
      if (scene->mainWindow) PostMessage(scene->mainWindow, kMsgUpdateTitle, 0, 0);
      break;
    default: break;
  }
}

// --- family C: display flags (no redraw: clients send REDRAW) ---

void DisplayFlags(ListenerClient* c, QilI* scene, int code) {
  unsigned& word = code < kCmdGetTAF ? scene->viewFlags : scene->taffyFlags;
  const int op = (code - kCmdGetVF) % 3;  // 0 get, 1 set, 2 clear
  if (op == 0) {
    ListenerSendInt(c, static_cast<int>(word));
    return;
  }
  const unsigned mask = static_cast<unsigned>(ListenerStackInt(c, 1));
  word = op == 1 ? (word | mask) : (word & ~mask);
  ListenerPop(c, 1);
}

// --- family D: the stack ---

void StackWork(ListenerClient* c, int code) {
  switch (code) {
    case kCmdClearStack: ListenerPop(c, static_cast<int>(c->stack.size())); break;
    case kCmdDupl:
      if (c->stack.empty()) {
        ListenerSendWord(c, "BADCMD");
      } else {
        StackItem copy = c->stack.back();
        ListenerPush(c, std::move(copy));
      }
      break;
    case kCmdPop: ListenerPop(c, 1); break;
    case kCmdRetrieve:
      if (!c->stack.empty()) {
        const StackItem& top = c->stack.back();
        if (top.kind == kItemString) ListenerSendString(c, top.text);
        if (top.kind == kItemDouble) ListenerSendDouble(c, top.d);
        if (top.kind == kItemInt) ListenerSendInt(c, top.i);
        if (top.kind == kItemNone) ListenerSendWord(c, "BADARG");  // a value the client sent, refused
      }
      ListenerPop(c, 1);
      break;
    case kCmdDepth: ListenerSendInt(c, static_cast<int>(c->stack.size())); break;
    default: break;
  }
}

// --- family E: the scene database by path ---

struct Path {
  int a[4] = {-1, -1, -1, -1};
  int n = 0;
};

// The n path integers below `above` items on the stack.
Path ReadPath(ListenerClient* c, int n, int above) {
  Path p;
  p.n = n;
  for (int k = 0; k < n; ++k) p.a[k] = ListenerStackInt(c, above + n - k);
  return p;
}

int TypeAt(QilI* scene, const Path& p) { return scene->GetSafeType(p.a[0], p.a[1], p.a[2], p.a[3]); }

// A path the database can write without tripping its checks: every index
// but the last names an existing table or list, and the last lies inside
// it or one past its end (so a client cannot make it allocate without
// bound). A list element must keep the list's type.
bool Writable(QilI* scene, const Path& p, int type) {
  if (p.n < 2 || p.a[0] < 0) return false;
  Path parent = p;
  parent.a[--parent.n] = -1;
  const int parentType = TypeAt(scene, parent);
  if (parentType != DT_NOD && parentType != DT_LIS) return false;
  const int last = p.a[p.n - 1];
  const int count = scene->GetSafeCount(parent.a[0], parent.a[1], parent.a[2], parent.a[3]);
  if (last < 0 || last > count) return false;
  if (parentType == DT_LIS) {
    if (count == 0 || type == DT_STR) return false;  // list elements have a fixed size
    Path first = parent;
    first.a[first.n++] = 0;
    return TypeAt(scene, first) == type;
  }
  // A value never replaces a subtree, and a datum keeps its type (the
  // database stops the program on either).
  const int here = last < count ? TypeAt(scene, p) : DT_NUL;
  return here == DT_NUL || here == type;
}

void GetValue(ListenerClient* c, QilI* scene, const Path& p) {
  switch (TypeAt(scene, p)) {
    case DT_STR: {
      Str s;
      scene->GetString(&s, p.a[0], p.a[1], p.a[2], p.a[3]);
      ListenerSendString(c, s.Text(), static_cast<size_t>(s.Len()));
      break;
    }
    case DT_DBL: ListenerSendDouble(c, scene->GetDouble(p.a[0], p.a[1], p.a[2], p.a[3])); break;
    case DT_INT: ListenerSendInt(c, scene->GetInt(p.a[0], p.a[1], p.a[2], p.a[3])); break;
    default: break;
  }
}

void SetValue(ListenerClient* c, QilI* scene, const Path& p) {
  if (c->argRefused) return;
  if (c->stack.empty()) return Refuse(c);
  const StackItem value = c->stack.back();
  const int type = value.kind == kItemString ? DT_STR : value.kind == kItemDouble ? DT_DBL : value.kind == kItemInt ? DT_INT : -1;
  if (type < 0) return;
  if (!scene->holding || !Writable(scene, p, type)) return Refuse(c);
  if (type == DT_STR) scene->SetString(value.text.c_str(), p.a[0], p.a[1], p.a[2], p.a[3]);
  if (type == DT_DBL) scene->Set(DT_DBL, &value.d, 8, p.a[0], p.a[1], p.a[2], p.a[3]);
  if (type == DT_INT) scene->Set(DT_INT, &value.i, 4, p.a[0], p.a[1], p.a[2], p.a[3]);
}

void Database(ListenerClient* c, QilI* scene, int code) {
  if (code <= kCmdGetType4) {
    const int n = code - kCmdGetType2 + 2;
    ListenerSendInt(c, TypeAt(scene, ReadPath(c, n, 0)));
    ListenerPop(c, n);
  } else if (code <= kCmdCount3) {
    const int n = code - kCmdCount1 + 1;
    Path p = ReadPath(c, n, 0);
    ListenerSendInt(c, p.a[0] < 0 ? 0 : scene->GetSafeCount(p.a[0], p.a[1], p.a[2], p.a[3]));
    ListenerPop(c, n);
  } else if (code <= kCmdGet4) {
    const int n = code - kCmdGet2 + 2;
    GetValue(c, scene, ReadPath(c, n, 0));
    ListenerPop(c, n);
  } else if (code <= kCmdSet5) {
    const int n = code - kCmdSet3 + 2;
    SetValue(c, scene, ReadPath(c, n, 1));
    ListenerPop(c, n + 1);
  } else if (code == kCmdGetVec4) {
    Path p = ReadPath(c, 4, 0);
    ListenerPop(c, 4);
    if (TypeAt(scene, p) != DT_VECTOR) return Refuse(c);
    double v[3];
    scene->Get(DT_VECTOR, v, sizeof v, p.a[0], p.a[1], p.a[2], p.a[3]);
    for (double x : v) ListenerSendDouble(c, x);
  } else if (code == kCmdSetVec7) {
    Path p = ReadPath(c, 4, 3);
    double v[3] = {ListenerStackDouble(c, 3), ListenerStackDouble(c, 2), ListenerStackDouble(c, 1)};
    ListenerPop(c, 7);
    if (c->argRefused) return;
    if (!scene->holding || !Writable(scene, p, DT_VECTOR)) return Refuse(c);
    scene->Set(DT_VECTOR, v, sizeof v, p.a[0], p.a[1], p.a[2], p.a[3]);
  }
}

// --- system words ---

void SendVersion(ListenerClient* c) {
  int year = 0, minor = 0, build = 0;
  std::sscanf(kVersionFull, "%d.%d.%d", &year, &minor, &build);
  char text[48];
  int n = std::snprintf(text, sizeof text, "%d.%d.%d", year, minor, build);
  ListenerSendString(c, text, static_cast<size_t>(n));
}

// Sleeps in slices, so a client that goes away ends the wait.
void Sleep(ListenerClient* c) {
  int ms = ListenerStackInt(c, 1);
  ListenerPop(c, 1);
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms > 0 ? ms : 0);
  while (std::chrono::steady_clock::now() < until && !ListenerPeerGone(c->socket)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

bool ListenerCommandWaitsForModals(int code) {
  // Reads, the stack, the lock words and the window and control words run
  // at once: a rule answers the dialog itself with the latter. QUIT ends
  // the loops itself.
  static const struct {
    int first, last;
  } kChanging[] = {
      {kCmdBegin, kCmdContinue}, {kCmdSubStart, kCmdRedo}, {kCmdClearChanged, kCmdFlushUndo},
      {kCmdReloadAll, kCmdReloadAll}, {kCmdSetVF, kCmdClearVF}, {kCmdSetTAF, kCmdClearTAF},
      {kCmdSet3, kCmdSet5}, {kCmdSetVec7, kCmdSetVec7},
      {kCmdBeginP, 48},    // BEGINP, ACCEPTP
      {54, 55},            // SETP2, SETP3
      {64, 72},            // SETPREFFOLDER2, the new shots and scenes, the saves
      {74, 76},            // SETQMFFILENAME1, DISCARDCHANGES, MARKCHANGED
      {79, 79},            // SETACTIVEOBJ1
      {81, 81}, {83, 83}, {85, 86}, {90, 90}, {92, 92}, {94, 94},  // frame, range, play, panels
      {96, 97}, {99, 101},  // rooms, views, RUNSOLVER
      {113, 113},           // RUNSCRIPTFILE
      {176, 179},           // menu commands
      {192, 199}, {202, 202}, {204, 206}, {223, 225}, {232, 238},  // shots, trackers, objects, meshes
  };
  for (const auto& r : kChanging) {
    if (code >= r.first && code <= r.last) return true;
  }
  return false;
}

LRESULT ListenerMainCommand(QilI* scene, ListenerClient* client, int code) {
  // Below the loop top a dialog may have ended but not the work after it.
  const bool held = IsModalRunning() || ListenerFormHoldsScene(scene) || !ServedAtLoopTop();
  if (client && ((held && ListenerCommandWaitsForModals(code)) || ListenerWordActsBehindModal(client, code))) {
    client->heldByModal = true;
    return kListenerHeld;
  }
  ListenerDispatchCommand(client, scene, code);
  return 0;
}

bool ListenerCommandTouchesScene(int code) {
  return code == kCmdHasChanged || code == kCmdClearChanged || (code >= kCmdGetVF && code <= kCmdClearTAF) ||
         (code >= kCmdGetType2 && code <= 62) || code == 88 || code == 89 || code == 91 || code == 93 ||
         code == 95 || code == 98 || code == 101 || (code >= 204 && code <= 233);
}

namespace {

void RunCommand(ListenerClient* c, QilI* scene, int code);

}  // namespace

void ListenerDispatchCommand(ListenerClient* c, QilI* scene, int code) {
  if (code == kCmdBeepOnMain) return MessageBeep(0);
  if (!c) return;
  c->argRefused = false;
  c->replyRefused = false;
  // What the line's earlier words answered stays; a refused command's own
  // answer is its one "BADARG ", however many of its checks said so and
  // whatever it had answered before one did.
  const size_t before = c->out.size();
  RunCommand(c, scene, code);
  if (!c->replyRefused) return;
  c->out.resize(before);
  ListenerSendWord(c, "BADARG");
  c->replyRefused = false;
}

namespace {

void RunCommand(ListenerClient* c, QilI* scene, int code) {
  if (code == kCmdReleaseHolds) {
    if (c->sceneHold && scene && scene->holding == 1) scene->Cancel();
    c->sceneHold = 0;
    ListenerReleasePrefHold(c);
    return;
  }
  if (code < 0 || code >= kListenerCommandCount) return ListenerSendWord(c, "BADCMD");
  // Refused arguments stop every word here, before any of its effects.
  if (!ListenerArgumentsFit(c, code)) return;
  switch (code) {
    case kCmdLock: return ListenerTakeLock(c, false);
    case kCmdSoftLock:
      ListenerTakeLock(c, true);
      return ListenerSendInt(c, c->lockDepth);
    case kCmdUnlock: return ListenerDropLock(c);
    case kCmdIsLocked: return ListenerSendInt(c, ListenerLockOwner() != nullptr);
    case kCmdIsLockedByMe: return ListenerSendInt(c, c->lockDepth);
    case kCmdClearStack:
    case kCmdDupl:
    case kCmdPop:
    case kCmdRetrieve:
    case kCmdDepth: return StackWork(c, code);
    case kCmdMSleep: return Sleep(c);
    case kCmdQlVersion: return SendVersion(c);
    case kCmdPluQuery: return ListenerPluQuery(c);
    case kCmdPluResponse: return ListenerPluResponse(c);
    default: break;
  }
  if (ListenerSnoopCommand(c, code) || ListenerActionCommand(c, code)) return;
  if (!scene && ListenerStateCommand(c, scene, code)) return;
  if (!scene) return ListenerSendWord(c, "BADCMD");
  if (code >= kCmdBegin && code <= kCmdReloadAll) return UndoChange(c, scene, code);
  if (code >= kCmdGetVF && code <= kCmdClearTAF) return DisplayFlags(c, scene, code);
  if (code >= kCmdGetType2 && code <= kCmdSetVec7) return Database(c, scene, code);
  if (code == kCmdFrame) return ListenerSendInt(c, scene->currentFrame);
  if (ListenerStateCommand(c, scene, code) || ListenerTrackerCommand(c, scene, code) ||
      ListenerShotCommand(c, scene, code) || ListenerNewShotCommand(c, scene, code) || ListenerFileCommand(c, scene, code) ||
      ListenerWindowCommand(c, scene, code) || ListenerScriptFamily(c, scene, code))
    return;
  ListenerSendWord(c, "BADCMD");
}

}  // namespace
