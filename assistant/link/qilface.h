// The rule engine's session with the main program: the command link, the
// main program's lock and the open undoable change, lazily read replies,
// the undo names of the change and the script frames.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "assistant/link/processwatch.h"
#include "assistant/link/qltalker.h"

class HotStream;
class RCLAtom;
class RCLWorld;
class RCLXTree;

// One typed value of a reply (the listener's tag and what follows it):
// the number of "DBL", the text of "STR", the index of an element tag
// (-1 for "NULL"); the components of points, vectors and transforms are
// passed over.
struct TypedItem {
  std::string tag;
  double number = 0;
  int index = -1;
  std::string text;
};

// Pushes a value as the main program's typed value, by its kind (or the
// declared kind for named values); false when an element has no type tag.
bool PushTmsValue(QilFace* face, RCLAtom* value, RCLAtom* declaredKind);
// Why a value cannot be pushed, before anything is sent: null when it can.
// Every tag is resolved and every number finite, so a refused value leaves
// nothing on the main program's stack.
const char* TmsValueProblem(QilFace* face, RCLAtom* value, RCLAtom* declaredKind);

// A window's frame in screen coordinates, as WINDOWPOS1 answers it.
struct WindowRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const WindowRect&) const = default;
  bool IsZero() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
};

enum LockState { Unlocked = 0, Locked = 1, ChangeOpen = 2, StructuralChangeOpen = 3, PreferenceChangeOpen = 4 };

class QilFace {
 public:
  explicit QilFace(RCLWorld* world);
  // Ends the session; its snooping thread, if any, is cut off (it never
  // touches the session again) and ends by itself. The world's queue must
  // outlive the session: the thread queues into it until then.
  ~QilFace();
  QilFace(const QilFace&) = delete;
  QilFace& operator=(const QilFace&) = delete;

  // Connects to the listener of the start-up settings (TheParluneOptions),
  // with up to eleven attempts over about 3.75 s, then starts snooping and
  // waits (2 s at most) until the main program has taken the snooping
  // link, so no note queued after Open returns is lost. A listener that
  // accepts but leaves the handshake unanswered, refuses the PIN or may not
  // be given it (LinkFailure) is not tried again.
  bool Open();
  // One attempt of Open, for a main program that is still starting.
  bool OpenOnce();
  // Whether the last Open gave up because the listener refused the PIN.
  bool PinRefused() const { return pinRefused_; }
  // Why the last Open or OpenOnce did not link (LinkFailure::kNone when it
  // did, or before any).
  const LinkFailure& LastFailure() const { return lastFailure_; }
  // Engine thread: whether the main program is gone, as a closed
  // connection of its says (the snooping link closing is the first sign):
  // the link it closed or reset, or a live one it closes within a moment.
  // A link a halt cut, or one ended after the main program said it was
  // closing, is no sign.
  bool MainProgramGone();
  // Engine thread: whether the link is usable; a dead link is dropped. A
  // link a halt cut is tried again, once a call, so the session comes back
  // once the main program answers again.
  bool IsOpen();
  // Any thread: whether a link is up. Never drops it: only the engine
  // thread frees links.
  bool IsConnected() const;
  // Any thread: shuts the link's socket down, so an engine waiting on a
  // mute main program goes on (the link is then dead, and IsOpen tries it
  // again).
  void Interrupt();
  // Any thread: seconds the engine has waited for the current reply.
  double WaitingSeconds() const;
  // Engine thread: closes and drops the link; its lock state is gone.
  void CloseLink();
  // Engine thread: as CloseLink, for a main program that ended: a link a
  // halt cut is not tried again.
  void EndLink();
  // Starts a detached snooping thread for the session: a second link on
  // the same port and PIN whose notes become events of the world's queue
  // (link/snooping.cpp). A thread started earlier for this session no
  // longer registers. 1.
  int BeginSnooping();
  // Watches the main program's process (link/processwatch.h): once it
  // ends, what the engine runs is halted and a kHotMainProcessEnded event
  // queued, whatever the links heard. False when it cannot be watched.
  // Every link made watches the process listening on the port, once it
  // can be told, in place of one watched before.
  bool WatchMainProcess(int pid);

  int Lock();
  int TryToLock();
  int Begin();
  int BeginReload();
  int Accept();
  int Cancel();
  int PrePref();
  int AcceptPref();
  int Unlock();
  // The end of one step of what the engine runs (a frame, a window's or a
  // menu's command, a number, a room, a scene's save or open, the flash):
  // its open change is accepted, but the lock stays, so that the next step
  // and the client's reads see the scene as the step left it, and the
  // user's input is held between them; inside a taught procedure
  // (procedureSteps) the lock is taken where no read took it first. The
  // lock goes at the end of the typed line (RCLWorld::TidySession), and at
  // a wait, which is there to let the user act.
  int EndStep();
  void AddUndo(const char* text, const char* more = nullptr);

  void MustValidateWrite(RCLAtom* object);
  void PreValidateRead(RCLAtom* object);
  int GetShotIndex(RCLAtom* object);

  void SendIdent(const char* word);
  void SendS(const char* text);
  void EmitI(int v);
  void EmitD(double v);
  void EmitI64(int64_t v);

  int Sync();
  // Whether the main program refused a word of the last request line
  // (BADARG): it changed nothing, and the caller says so in plain words.
  bool Refused();
  // Ends the request line when words wait on it (words whose reply nobody
  // reads, like a click's), so they run now and not with some later
  // command.
  void Flush();
  int NextI();
  double NextD();
  void NextS(std::string& out);
  int64_t NextI64();
  int PeekType();
  void Skip();
  // Four ints: left, top, right, bottom.
  WindowRect NextRect();

  void PushFrame(int frame);
  void PopFrame();
  int CurrentFrame();
  void VerifyAxisMode();
  int SetCurQilDir(const char* path);

  // Elements and typed values (the main program's script objects).
  const char* TmsObjString(RCLAtom* typeOrKind);
  const char* TmsAttrString(RCLAtom* type, RCLAtom* metaName);
  bool PushTmsObject(RCLAtom* object);
  RCLAtom* IndexToAtom(int index, const char* typeName);
  int GetIndex(RCLAtom* object, const char* tag);
  bool GetQuillName(RCLAtom* object, std::string& out);
  RCLXTree* QilRetrieve(RCLAtom* type);
  // Reads one typed value whole, so the values of several requests on one
  // reply line stay in step.
  TypedItem NextTyped();
  // The atoms of many rows (IndexToAtom's), asked a thousand rows a
  // request line per stage rather than one exchange a row; each atom
  // without a reference of its own.
  void IndexToAtoms(const std::vector<int>& rows, const char* typeName, std::vector<RCLAtom*>& out);
  // One attribute of each row of the tag's kind, asked the same way.
  void RowAttributes(const char* attribute, const std::vector<int>& rows, const char* tag,
                     std::vector<TypedItem>& out);

  // Windows of the main program as window atoms ("HWND" and the handle's
  // hexadecimal digits, the stock "HWND0" for none; link/qilwindows.cpp).
  // None of them locks. Results marked "or null" give null for none.
  RCLAtom* PopNewWindow();
  // Another kind of atom, or null, pushes the null window.
  void PushWindow(RCLAtom* window);
  RCLAtom* ChildByName(RCLAtom* window, const char* caption);
  RCLAtom* ChildByID(RCLAtom* window, int id);
  // The modal pop-up's children first, then the main window's; or null.
  RCLAtom* FindWindowByName(const char* caption);
  RCLAtom* FindWindowByID(int id);
  // The nearest sibling to the right in the window's row, or null; the
  // walk ends with the link.
  RCLAtom* WindowRightOf(RCLAtom* window);

  RCLWorld* world;
  QLTalker* link = nullptr;  // null while not connected; engine thread only
  int lockState = Unlocked;
  // The taught procedures running their steps now (nested runs count each):
  // the procedure runner keeps it (ProcedureSteps), EndStep reads it.
  int procedureSteps = 0;
  int replyCursor = 0;
  int replyRead = 0;
  int debugLevel = 0;  // not 0: the connection retries are written out
  std::vector<std::string> changeNames;
  std::vector<int> frameStack;
  std::vector<RCLAtom*> validatedObjects;  // one reference each
  // The snooping thread's link, or null; read and written only under
  // SnoopMutex (link/snooping.h).
  QLTalker* snoopLink = nullptr;
  uint64_t snoopGeneration = 0;  // under SnoopMutex: the newest thread's ticket

 private:
  void Emit(const char* text);
  // The reply line of what was sent, read once.
  void EnsureReply();
  const ReplyItem* Take(int kind);
  void ReleaseValidated();
  // Waits until the newest snooping thread has had its STARTSNOOPING
  // answered or has ended, at most the time given.
  void WaitSnoopingStarted(int ms);
  // Connects once or up to eleven times (Open).
  bool Connect(int attempts);
  void WatchLinkedProgram(long pid);
  std::shared_ptr<struct SnoopStart> snoopStarted_;
  ProcessWatch mainProcess_;
  int watched_ = 0;  // the process mainProcess_ watches; 0: none
  // Set when a halt cut a live link: the main program was only busy.
  std::atomic<bool> cutByHalt_{false};
  bool pinRefused_ = false;
  LinkFailure lastFailure_;
  // The last link dropped had been ended by the main program.
  bool lostByPeer_ = false;
  mutable std::mutex linkGuard_;  // the link pointer between the engine and other threads
};
