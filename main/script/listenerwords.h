// The listener's vocabulary: command words and named constants, as data.
#pragma once

struct ListenerNameEntry {
  const char* name;
  int code;
  int flags;  // 1 connection thread, 2 main thread, 3 a constant pushed as an integer
};

constexpr int kListenerNameCount = 703;
constexpr int kListenerCommandCount = 241;  // entries 0 .. 240, code = index
extern const ListenerNameEntry kListenerNames[kListenerNameCount];

enum ListenerFlags : int { kRunsOnConnection = 1, kRunsOnMain = 2, kNamedConstant = 3 };

// The codes the listener itself refers to.
enum ListenerCode : int {
  kCmdLock = 0,
  kCmdSoftLock = 1,
  kCmdUnlock = 2,
  kCmdIsLocked = 3,
  kCmdIsLockedByMe = 4,
  kCmdBegin = 5,
  kCmdContinue = 6,
  kCmdCancel = 7,
  kCmdAccept = 8,
  kCmdSubStart = 9,
  kCmdSubCancel = 10,
  kCmdUndo = 11,
  kCmdRedo = 12,
  kCmdHasChanged = 13,
  kCmdClearChanged = 14,
  kCmdFlushUndo = 15,
  kCmdUndoCount = 16,
  kCmdRedoCount = 17,
  kCmdTopUndoName = 18,
  kCmdTopRedoName = 19,
  kCmdRedraw = 20,
  kCmdReloadAll = 21,
  kCmdGetVF = 22,
  kCmdSetVF = 23,
  kCmdClearVF = 24,
  kCmdGetTAF = 25,
  kCmdSetTAF = 26,
  kCmdClearTAF = 27,
  kCmdClearStack = 28,
  kCmdDupl = 29,
  kCmdPop = 30,
  kCmdRetrieve = 31,
  kCmdDepth = 32,
  kCmdGetType2 = 33,
  kCmdGetType4 = 35,
  kCmdCount1 = 36,
  kCmdCount3 = 38,
  kCmdGet2 = 39,
  kCmdGet4 = 41,
  kCmdSet3 = 42,
  kCmdSet5 = 44,
  kCmdGetVec4 = 45,
  kCmdSetVec7 = 46,
  kCmdBeginP = 47,
  kCmdFrame = 80,
  kCmdMSleep = 103,
  kCmdQlVersion = 104,
  kCmdPluQuery = 239,
  kCmdPluResponse = 240,
  // Not a word: the lock loop runs it when a client lets go of the lock,
  // cancelling the change the client left open.
  kCmdReleaseHolds = 1000,
};

// The entry of a word (exact, case-sensitive), or null. A binary search in
// a name-sorted index built once; the table never changes, so no lock.
const ListenerNameEntry* FindListenerWord(const char* word);
