#include "assistant/link/qilface.h"

#include "assistant/link/snooping.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "assistant/engine/world.h"
#include "assistant/procs/atom.h"
#include "assistant/shell/consoleprint.h"
#include "assistant/shell/hotstream.h"
#include "assistant/shell/options.h"
#include "core/base/localefree.h"
#include "script/listeneranswer.h"

namespace {
constexpr int kAttempts = 11;
constexpr int kSnoopStartWaitMs = 2000;

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
}  // namespace

QilFace::QilFace(RCLWorld* w) : world(w) {}

QilFace::~QilFace() {
  mainProcess_.Stop();
  EndSnooping(this);
  CloseLink();
  ReleaseValidated();
}

bool QilFace::Open() { return Connect(kAttempts); }

bool QilFace::WatchMainProcess(int pid) {
  RCLWorld* w = world;
  watched_ = pid;
  return mainProcess_.Start(pid, [w] {
    // A loop that never asks the main program would hold the event back.
    w->interrupt.store(1);
    w->eventQueue->SendInput(nullptr, kHotMainProcessEnded);
  });
}

bool QilFace::OpenOnce() { return Connect(1); }

bool QilFace::Connect(int attempts) {
  CloseLink();
  cutByHalt_.store(false);
  pinRefused_ = false;
  lastFailure_ = LinkFailure{};
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (attempt > 0) {
      Sleep(attempt <= 5 ? 250 : 500);
      if (debugLevel) rclprintf("Quillmere connection retry %d\n", attempt);
    }
    auto* fresh = new QLTalker;
    if (fresh->Open(TheParluneOptions.port, TheParluneOptions.pin.Text())) {
      {
        std::lock_guard<std::mutex> hold(linkGuard_);
        link = fresh;
      }
      lockState = Unlocked;
      replyCursor = 0;
      replyRead = 0;
      WatchLinkedProgram(fresh->ListenerProcess());
      BeginSnooping();
      WaitSnoopingStarted(kSnoopStartWaitMs);
      return true;
    }
    // A listener that took the connection but stays mute will not answer
    // a second try either, nor is one that may not have the PIN given it
    // in a moment; a PIN refused would be refused again, each try a wrong
    // guess the listener answers later than the last.
    const bool mute = fresh->TimedOut();
    pinRefused_ = fresh->Refused();
    lastFailure_ = fresh->Failure();
    delete fresh;
    const LinkFailure::Kind kind = lastFailure_.kind;
    if (mute || kind == LinkFailure::kRefused || kind == LinkFailure::kOwnerUntold || kind == LinkFailure::kNotOurs ||
        kind == LinkFailure::kNotQuillmere)
      break;
  }
  return false;
}

// The program linked to is the one watched, whenever it came to listen:
// started together with it, or by hand, the assistant's parent is a shell
// that may end while the program runs on.
void QilFace::WatchLinkedProgram(long pid) {
  if (pid > 0 && pid != watched_) WatchMainProcess(static_cast<int>(pid));
}

void QilFace::EndLink() {
  CloseLink();
  cutByHalt_.store(false);
  lostByPeer_ = false;
}

void QilFace::CloseLink() {
  QLTalker* old;
  {
    std::lock_guard<std::mutex> hold(linkGuard_);
    old = link;
    link = nullptr;
  }
  if (old) lostByPeer_ = old->PeerEnded();
  delete old;
  lockState = Unlocked;
}

// The main program's sockets close together when it dies, but not in one
// instant: the main link is given a moment to show its end.
bool QilFace::MainProgramGone() {
  constexpr int kCloseWaitMs = 200;
  if (cutByHalt_.load()) return false;
  if (!link) return lostByPeer_;
  return link->PeerEnded(kCloseWaitMs);
}

bool QilFace::IsOpen() {
  if (link && !link->connected.load()) CloseLink();
  // Still mute or gone: the next call tries again.
  if (!link && cutByHalt_.load() && !Connect(1)) cutByHalt_.store(true);
  return link != nullptr;
}

bool QilFace::IsConnected() const {
  std::lock_guard<std::mutex> hold(linkGuard_);
  return link && link->connected.load();
}

void QilFace::Interrupt() {
  std::lock_guard<std::mutex> hold(linkGuard_);
  if (!link || !link->connected.load()) return;
  cutByHalt_.store(true);
  link->Interrupt();
}

double QilFace::WaitingSeconds() const {
  std::lock_guard<std::mutex> hold(linkGuard_);
  return link ? link->WaitingSeconds() : 0.0;
}

// Sending.

void QilFace::Emit(const char* text) {
  if (!link) return;
  link->SendText(text);
  replyRead = 0;
}

void QilFace::SendIdent(const char* word) {
  if (!link) return;
  link->SendIdent(word);
  replyRead = 0;
}

void QilFace::SendS(const char* text) {
  if (!link) return;
  link->SendS(text);
  replyRead = 0;
}

void QilFace::EmitI(int v) {
  char text[16];
  std::snprintf(text, sizeof text, "%d ", v);
  Emit(text);
}

void QilFace::EmitD(double v) {
  char text[40];
  CFormat(text, sizeof text, "%.15le ", v);
  Emit(text);
}

void QilFace::EmitI64(int64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "%lld", static_cast<long long>(v));
  SendS(text);
}

// Reading.

int QilFace::Sync() {
  replyCursor = 0;
  replyRead = 1;
  if (!link) return 0;
  link->ClearResults();
  return link->Sync();
}

bool QilFace::Refused() {
  EnsureReply();
  if (!link) return false;
  for (const ReplyItem& item : link->items)
    if (item.kind == REPLY_WORD && item.text == "BADARG") return true;
  return false;
}

void QilFace::Flush() {
  if (link && link->HasPending()) Sync();
}

void QilFace::EnsureReply() {
  if (replyRead || !link) return;
  Sync();
}

const ReplyItem* QilFace::Take(int kind) {
  EnsureReply();
  if (!link || replyCursor >= static_cast<int>(link->items.size())) return nullptr;
  const ReplyItem* item = &link->items[static_cast<size_t>(replyCursor++)];
  return item->kind == kind ? item : nullptr;
}

int QilFace::NextI() {
  const ReplyItem* item = Take(REPLY_INT);
  return item ? item->i : 0;
}

double QilFace::NextD() {
  const ReplyItem* item = Take(REPLY_DOUBLE);
  return item ? item->d : 0.0;
}

void QilFace::NextS(std::string& out) {
  const ReplyItem* item = Take(REPLY_STRING);
  out = item ? item->text : std::string();
}

int64_t QilFace::NextI64() {
  const ReplyItem* item = Take(REPLY_STRING);
  return item ? ListenerReadDecimal(item->text) : 0;
}

int QilFace::PeekType() {
  EnsureReply();
  if (!link || replyCursor >= static_cast<int>(link->items.size())) return 0;
  return link->items[static_cast<size_t>(replyCursor)].kind;
}

void QilFace::Skip() { ++replyCursor; }

WindowRect QilFace::NextRect() {
  WindowRect r;
  r.left = NextI();
  r.top = NextI();
  r.right = NextI();
  r.bottom = NextI();
  return r;
}

// The lock and the changes.

int QilFace::Lock() {
  if (lockState == PreferenceChangeOpen) AcceptPref();
  if (lockState == Unlocked && link) {
    SendIdent("LOCK");
    lockState = Locked;
  }
  return lockState;
}

int QilFace::TryToLock() {
  if (!link) return lockState;
  if (!IsOpen()) return lockState;
  if (lockState == PreferenceChangeOpen) AcceptPref();
  if (lockState != Unlocked) return lockState;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt) Sleep(50);
    SendIdent("SOFTLOCK");
    if (NextI() != 0) return lockState = Locked;
  }
  return lockState;
}

int QilFace::Begin() {
  // A preference change holds the lock but no scene change: it is accepted
  // first, or the listener would refuse the scene edits that follow.
  if (lockState == PreferenceChangeOpen) AcceptPref();
  if (lockState == Unlocked) SendIdent("LOCK");
  if (lockState == Unlocked || lockState == Locked) {
    SendIdent("BEGIN");
    lockState = ChangeOpen;
  }
  return lockState;
}

int QilFace::BeginReload() {
  if (lockState == PreferenceChangeOpen) AcceptPref();
  if (lockState == Unlocked) SendIdent("LOCK");
  if (lockState == Unlocked || lockState == Locked) SendIdent("BEGIN");
  lockState = StructuralChangeOpen;
  return lockState;
}

void QilFace::ReleaseValidated() {
  for (RCLAtom* a : validatedObjects) Release(a);
  validatedObjects.clear();
}

int QilFace::Accept() {
  if (lockState != ChangeOpen && lockState != StructuralChangeOpen) return lockState;
  for (RCLAtom* object : validatedObjects) {
    const int shot = GetShotIndex(object);
    if (shot >= 0) {
      EmitI(shot);
      SendIdent("POSTVALIDATE1");
      EmitI(shot);
      SendIdent("VALIDATE1");
    }
  }
  ReleaseValidated();
  std::string name = "Parlune: ";
  if (changeNames.size() == 1) name += changeNames[0];
  else name += std::to_string(changeNames.size()) + " operations";
  SendS(name.c_str());
  SendIdent("ACCEPT1");
  if (lockState == StructuralChangeOpen) SendIdent("RELOADALL");
  SendIdent("REDRAW");
  Sync();
  lockState = Locked;
  changeNames.clear();
  return lockState;
}

// A cancelled change leaves nothing to name: its names go with it, so they
// never count in the next accepted change.
int QilFace::Cancel() {
  if (lockState != ChangeOpen && lockState != StructuralChangeOpen) return lockState;
  ReleaseValidated();
  SendIdent("CANCEL");
  if (lockState == StructuralChangeOpen) SendIdent("RELOADALL");
  SendIdent("REDRAW");
  Sync();
  changeNames.clear();
  return lockState = Locked;
}

int QilFace::PrePref() {
  if (!link) return lockState;
  if (!IsOpen()) return lockState;
  if (lockState == ChangeOpen || lockState == StructuralChangeOpen) Accept();
  if (lockState == Unlocked) SendIdent("LOCK");
  if (lockState == Unlocked || lockState == Locked) {
    SendIdent("BEGINP");
    lockState = PreferenceChangeOpen;
  }
  return lockState;
}

int QilFace::AcceptPref() {
  if (lockState != PreferenceChangeOpen) return lockState;
  SendIdent("ACCEPTP");
  SendIdent("REDRAW");
  Sync();
  return lockState = Locked;
}

int QilFace::EndStep() {
  Accept();
  AcceptPref();
  // A taught procedure's step holds it from here to the line's end even
  // where no read took it first: a loop of frame steps or room switches
  // alone let the user's menus open between its steps.
  return procedureSteps > 0 ? Lock() : lockState;
}

int QilFace::Unlock() {
  Accept();
  AcceptPref();
  if (lockState == Locked) {
    SendIdent("UNLOCK");
    Sync();
    lockState = Unlocked;
  }
  return lockState;
}

void QilFace::AddUndo(const char* text, const char* more) {
  std::string entry = text ? text : "";
  if (more) entry += more;
  changeNames.push_back(std::move(entry));
}

// Shot validation: a change to a setting that affects a shot's images is
// bracketed, so undo and redo leave no stale frames.

int QilFace::GetShotIndex(RCLAtom* object) {
  SendS("shot");
  EmitI64(object->integer);
  SendS("OBJ");
  SendIdent("FINDTMSBYUID2");
  SendIdent("GETTMSATTRvar");
  std::string tag;
  NextS(tag);
  return NextI();
}

void QilFace::MustValidateWrite(RCLAtom* object) {
  for (RCLAtom* a : validatedObjects)
    if (a == object) return;
  const int shot = GetShotIndex(object);
  if (shot >= 0) {
    EmitI(shot);
    SendIdent("PREVALIDATE1");
  }
  object->AddRef();
  validatedObjects.push_back(object);
}

void QilFace::PreValidateRead(RCLAtom* object) {
  for (RCLAtom* a : validatedObjects) {
    if (a != object) continue;
    const int shot = GetShotIndex(object);
    if (shot >= 0) {
      EmitI(shot);
      SendIdent("VALIDATE1");
    }
    return;
  }
}

// Frames, the folder and the axis mode.

void QilFace::PushFrame(int frame) {
  EmitI(frame);
  SendIdent("SETTMSFRAME1");
  frameStack.push_back(frame);
}

void QilFace::PopFrame() {
  if (!frameStack.empty()) frameStack.pop_back();
  EmitI(frameStack.empty() ? -1 : frameStack.back());
  SendIdent("SETTMSFRAME1");
}

int QilFace::CurrentFrame() {
  if (!frameStack.empty()) return frameStack.back();
  if (!IsOpen()) return 0;
  Lock();
  SendIdent("FRAME");
  return NextI();
}

void QilFace::VerifyAxisMode() {
  if (!IsOpen()) return;
  Lock();
  SendS("axisMode");
  SendS("SCENE");
  SendIdent("GETTMSATTRvar");
  std::string tag;
  NextS(tag);
  const int mode = static_cast<int>(std::lround(NextD()));
  if (mode != world->axisMode) {
    world->axisMode = mode;
    world->CheckContextAll();
  }
}

int QilFace::SetCurQilDir(const char* path) {
  if (!IsOpen()) return 0;
  EndStep();
  SendS(path);
  SendIdent("SETCURDIR1");
  return NextI();
}
