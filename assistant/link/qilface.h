// The rule engine's session with the main program: the command link, the
// main program's lock and the open undoable change, lazily read replies,
// the undo names of the change and the script frames.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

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

enum LockState { Unlocked = 0, Locked = 1, ChangeOpen = 2, StructuralChangeOpen = 3, PreferenceChangeOpen = 4 };

class QilFace {
 public:
  explicit QilFace(RCLWorld* world);
  // Ends the session. A session that snoops on the main program tells the
  // engine's queue that the program has gone (kind 9), so the queue must
  // outlive the session.
  ~QilFace();
  QilFace(const QilFace&) = delete;
  QilFace& operator=(const QilFace&) = delete;

  // Connects to the listener of the start-up settings (TheParluneOptions),
  // with up to eleven attempts over about 3.75 s.
  bool Open();
  // Engine thread: whether the link is usable; a dead link is dropped.
  bool IsOpen();
  // Any thread: whether a link is up. Never drops it: only the engine
  // thread frees links.
  bool IsConnected() const;
  // Any thread: shuts the link's socket down, so an engine waiting on a
  // mute main program goes on (the link is then dead).
  void Interrupt();
  // Any thread: seconds the engine has waited for the current reply.
  double WaitingSeconds() const;
  // Engine thread: closes and drops the link; its lock state is gone.
  void CloseLink();
  // Starts the snooping link; it starts nothing yet.
  void BeginSnooping() {}

  int Lock();
  int TryToLock();
  int Begin();
  int BeginReload();
  int Accept();
  int Cancel();
  int PrePref();
  int AcceptPref();
  int Unlock();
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
  int NextI();
  double NextD();
  void NextS(std::string& out);
  int64_t NextI64();
  int PeekType();
  void Skip();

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

  RCLWorld* world;
  QLTalker* link = nullptr;  // null while not connected; engine thread only
  int lockState = Unlocked;
  int replyCursor = 0;
  int replyRead = 0;
  int debugLevel = 0;  // not 0: the connection retries are written out
  std::vector<std::string> changeNames;
  std::vector<int> frameStack;
  std::vector<RCLAtom*> validatedObjects;  // one reference each
  HotStream* snoopQueue = nullptr;  // where snooped notes go; null when not snooping

 private:
  void Emit(const char* text);
  // The reply line of what was sent, read once.
  void EnsureReply();
  const ReplyItem* Take(int kind);
  void ReleaseValidated();
  mutable std::mutex linkGuard_;  // the link pointer between the engine and other threads
};
