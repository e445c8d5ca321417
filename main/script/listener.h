// The command listener: local clients (the assistant, Python tools, other
// scripts) connect to 127.0.0.1, send the PIN line, then lines of values
// and command words. Values go on the connection's stack; words run on the
// connection's thread or on the main thread and answer on the same socket.
// Every line feed received is answered with "\r\n" after the line's replies.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "core/base/win32.h"

class QilI;

// The main window's messages of the listener (they sit above this floor).
constexpr UINT kMsgListenerCommand = 3858;  // wParam code, lParam client
constexpr UINT kMsgListenerLock = 3859;     // lParam client
constexpr UINT kMsgListenerStatus = 3862;
constexpr UINT kMsgListenerSolve = 3863;  // wParam solve mode, lParam 1 from the phase panel
constexpr UINT kMsgUpdateTitle = 3873;

// An auto-reset event: Set wakes one Wait (or the next one).
class ListenerEvent {
public:
  void Set();
  // false when the time-out (ms, below 0 for none) passed first.
  bool Wait(int timeoutMs);

private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool set_ = false;
};

enum StackKind : int { kItemWindow = -1, kItemMenu = -2, kItemNone = 0, kItemInt = 3, kItemDouble = 4, kItemString = 5 };

struct StackItem {
  int kind = kItemInt;
  int32_t i = 0;
  double d = 0.0;
  HWND wnd = nullptr;
  HMENU menu = nullptr;
  std::string text;
};

// A note for a snooping client.
struct UINote {
  int64_t value = 0;
  HWND wnd = nullptr;
  int kind = 0;
  std::string text;
};

// Limits that keep one client from exhausting the program.
constexpr size_t kListenerMaxStack = 65536;        // values on one stack
constexpr size_t kListenerMaxReply = 8u << 20;     // unsent reply bytes before the client is dropped
constexpr size_t kListenerMaxNotes = 10000;        // queued notes (the oldest go)
constexpr int kListenerMaxConnections = 64;        // places of connections past their PIN
constexpr int kListenerPinTimeoutMs = 10000;       // time to send the PIN line
// Connections still reading their PIN line take no place: up to this many
// wait beside the places, and a new one beyond them ends the one that has
// waited longest, so connections that never send a PIN hold nobody back.
constexpr int kListenerMaxWaiting = 64;
// With every place taken, a connection whose PIN was right takes the place
// of one idle this long: of one that never made a request first, the one
// idle longest; only then of a client that made requests. Neither a
// verified assistant nor one holding the lock is let go. When none can go
// within kListenerPlaceWaitMs the new connection is closed unread.
constexpr int kListenerMinIdleMs = 2000;
constexpr int kListenerPlaceWaitMs = 5000;
// A wrong PIN holds the connection that sent it this long before it is
// closed, and each wrong one after it longer (script/listenerpingate.h);
// the accept loop and the clients in are never held by it.
constexpr int kListenerPinPenaltyMs = 250;
// A lock is held until its owner's UNLOCK or the end of its connection
// (the window's close, Quit and the session's end end it too), however long
// the owner thinks: an owner is never let go for a client that waits for
// the lock, which is told it waits (kNoteWaitingForLock).
constexpr size_t kListenerMaxToken = 1024;         // characters of a word, a number or the PIN line
// Bytes of one quoted string (a path, a text) and of all strings on one
// stack. A longer token is refused whole ("BADARG " and a refused item in
// its place), never cut: a cut path names another file.
constexpr size_t kListenerMaxString = 65536;
constexpr size_t kListenerMaxStackText = 16u << 20;

struct ListenerClient {
  int socket = -1;
  std::vector<StackItem> stack;
  // The replies of the line being run: the connection thread sends them at
  // the line feed, so a command on the main thread never waits on a client
  // that does not read.
  std::string out;
  int lockDepth = 0;
  int sceneHold = 0;  // 1 while a BEGIN of this client is open
  int prefHold = 0;   // 1 while a BEGINP of this client is open
  std::atomic<int> pending{kPendingUnlock};
  ListenerEvent reply;
  // Snooping.
  std::recursive_mutex noteMutex;
  std::deque<UINote> notes;
  std::condition_variable_any noteReady;
  int scriptFrame = -1, scriptRotOrder = -1, scriptAxisMode = -1, scriptRecalc = 1;
  std::atomic<int> handshake{0};  // 0 none, 1 verified assistant, -1 failed (final)
  std::string expected;
  int64_t pairing = 0;
  size_t stackText = 0;  // bytes of the strings on the stack (ListenerPush, ListenerPop)
  // Steady-clock milliseconds since which the connection has sent nothing
  // and run nothing; -1 while it runs a line.
  std::atomic<int64_t> idleSince{0};
  std::atomic<bool> closing{false};
  // A stack reader of the command being run answered "BADARG ": the
  // command then changes nothing (ListenerDispatchCommand clears it).
  bool argRefused = false;
  // The command being run answered "BADARG " (any of its refusals): its
  // whole answer becomes that one word (ListenerDispatchCommand).
  bool replyRefused = false;
  // Set by the main thread when it turned a request of this client away
  // because a modal loop runs (a dialog, an alert, a chooser).
  std::atomic<bool> heldByModal{false};
  // The connection has sent bytes after its PIN line; one that never did
  // is let go first when the places run out.
  std::atomic<bool> requested{false};
  // Still reading its PIN line (kListenerMaxWaiting), and holding one of
  // the kListenerMaxConnections places; the listener's live list keeps both.
  std::atomic<bool> readingPin{true};
  bool placed = false;

  static constexpr int kPendingUnlock = 2;
};

// --- replies (appended to the client's reply buffer) ---
// A refused command answers "BADARG " once, in place of everything it would
// have answered, whichever of its checks refused it; results it would have
// left on the stack are refused items. A value token that cannot be taken
// answers nothing itself: it leaves a refused item, and the command that
// takes it (RETRIEVE1 too) is refused.
void ListenerSendWord(ListenerClient* c, const char* word);
// A string reply: quoted and escaped, whole up to kListenerMaxString bytes
// of text (the escapes may double what is sent); a longer one is answered
// "BADARG " in its place.
void ListenerSendString(ListenerClient* c, const char* text, size_t len);
void ListenerSendString(ListenerClient* c, const std::string& text);
void ListenerSendInt(ListenerClient* c, int value);
void ListenerSendDouble(ListenerClient* c, double value);

// --- the value stack (depth 1 = the last pushed) ---
// A missing item or one of another kind sends "BADARG ", gives the
// neutral value and marks the command refused (argRefused); nothing is
// removed. A refused command pops its arguments and changes nothing.
int ListenerTopType(ListenerClient* c);
int ListenerStackInt(ListenerClient* c, int depth);
double ListenerStackDouble(ListenerClient* c, int depth);
// A double, or an integer taken as one.
double ListenerStackNumber(ListenerClient* c, int depth);
std::string ListenerStackString(ListenerClient* c, int depth);
HWND ListenerStackWindow(ListenerClient* c, int depth);
// The window at that depth, or null for another item or none, refusing
// nothing: for the checks made before a word runs, which leave every
// refusal to the word, so that it answers one.
HWND ListenerPeekWindow(const ListenerClient* c, int depth);
HMENU ListenerStackMenu(ListenerClient* c, int depth);
// A full stack refuses the value with "BADARG ".
void ListenerPush(ListenerClient* c, StackItem item);
void ListenerPushInt(ListenerClient* c, int value);
void ListenerPushDouble(ListenerClient* c, double value);
void ListenerPushString(ListenerClient* c, std::string text);
void ListenerPop(ListenerClient* c, int n);

// --- the byte stream of one connection after its PIN line ---
// What a finished word asks of the connection; the connection decides on
// which thread it runs.
class ListenerTokenizer {
public:
  explicit ListenerTokenizer(ListenerClient* client) : client_(client) {}
  // Feeds bytes; runWord(code, flags) runs each command word; endLine()
  // is called at every line feed that ends a request line. A runWord that
  // answers false stops the feed right after that word's byte and returns
  // the bytes used (all n otherwise); the caller then calls FinishLine once
  // it is done with the word.
  template <typename RunWord, typename EndLine>
  size_t Feed(const char* bytes, size_t n, RunWord&& runWord, EndLine&& endLine) {
    for (size_t k = 0; k < n; ++k) {
      Step(static_cast<unsigned char>(bytes[k]));
      bool more = true;
      if (wordCode_ >= 0) {
        int code = wordCode_, flags = wordFlags_;
        wordCode_ = -1;
        if constexpr (std::is_same_v<decltype(runWord(code, flags)), bool>) more = runWord(code, flags);
        else runWord(code, flags);
      }
      // A stopped word has not run yet: its line ends after it, through
      // FinishLine.
      if (!more) return k + 1;
      FinishLine(endLine);
    }
    return n;
  }
  // Ends the line whose line feed came with a stopped word.
  template <typename EndLine>
  void FinishLine(EndLine&& endLine) {
    if (!lineEnded_) return;
    lineEnded_ = false;
    endLine();
  }

private:
  void Step(unsigned char b);
  void EndToken();
  void Store(unsigned char b);

  ListenerClient* client_;
  std::string token_;
  bool inToken_ = false, quoted_ = false;
  bool tooLong_ = false;  // the token passed its bound: refused when it ends
  unsigned char prev_ = 0;
  int wordCode_ = -1, wordFlags_ = 0;
  bool lineEnded_ = false;
};

// The PIN line: bytes up to the first line feed, carriage returns ignored,
// backspace erasing, at most kListenerMaxToken characters kept.
class ListenerPinLine {
public:
  // Consumes bytes up to and including the line feed; returns how many were
  // used. done() tells whether the line is complete.
  size_t Feed(const char* bytes, size_t n);
  bool done() const { return done_; }
  // Constant-time in the PIN's content: every call compares the same
  // number of bytes whatever matches.
  bool Matches(const std::string& pin) const;

private:
  std::string line_;
  bool done_ = false;
};

// How long a wrong PIN holds its connection: kListenerPinPenaltyMs and
// longer for the wrong ones after it, or always what a test sets (0
// restores it).
void SetListenerPinPenaltyMs(int ms);

// --- the listener ---
// Listens on 127.0.0.1:port (0: a port the system picks); 1 when listening.
// The port and PIN become the current listener's. A port it cannot have is
// reported on the standard output.
int StartListener(int port, const char* pin);
// The same without the report: *error (may be null) gets the errno of a
// failure, 0 on success.
int OpenListenerSocket(int port, const char* pin, int* error);
// Whether an error of accept ends listening: only one that says the
// listening socket itself is gone or unusable, or the call is refused.
bool ListenerAcceptErrorEnds(int error);
// The current listener's port (0 before the first) and PIN.
int ListenerPort();
std::string ListenerPin();

// The main window's handler of WMU_LISTENERHOLD (3859): grants the main
// thread to the client when it is free, then runs that client's
// main-thread commands until it unlocks. Meanwhile the window's events
// still run every tenth of a second while the client has no change open
// (another client's words still wait), so Quit, the window's close and
// SIGTERM are heard; once the main window is gone the hold ends and the
// client's connection is closed. A modal loop brought up under the lock
// takes the user's input and answers the owner's words, the unlock
// included, while it runs; a word that would change what lies behind it
// waits for its end, as another client's does.
void ListenerLockLoop(QilI* scene, ListenerClient* client);
// The main window's answer to kMsgListenerCommand: runs the word, or, while
// a modal loop runs or a form holds the scene (ListenerFormHoldsScene) and
// the word would change the scene, the settings or the windows behind the
// loop, runs nothing and answers kListenerHeld; the connection then asks
// again once the loops or the hold have ended (as QUIT waits for them), so
// a dialog's undo scope never sees a change made beside it.
constexpr LRESULT kListenerHeld = 0x4C48;
LRESULT ListenerMainCommand(QilI* scene, ListenerClient* client, int code);
// Whether a word waits for the modal loops to end (see above).
bool ListenerCommandWaitsForModals(int code);
// Whether the scene's open hold is a form's, kept between events beside
// the main window (Clean Up Trackers keeps its preview so): no button is
// held down (a drag's hold ends with it) and no client opened it. Main
// thread.
bool ListenerFormHoldsScene(QilI* scene);
// The note a verified assistant's snooping connection gets when a request
// of its waits for a dialog; the assistant says so in its chat.
constexpr int kNoteWaitingForDialog = 16;
// The note it gets when a request of its waits for another client's lock;
// the note's value is 0 (the wait has no bound).
constexpr int kNoteWaitingForLock = 17;
// The note every snooping assistant gets when the user's input is first refused
// under a client's lock; its value is 1 when that client is the assistant's
// own, 0 for another program.
constexpr int kNoteUserInputWaits = 18;
// Requests waiting now for the modal loops to end, each counted once.
int CountListenerRequestsHeldByModals();
// Runs one command for a client (code 0 .. 240), on whichever thread the
// connection chose.
void ListenerDispatchCommand(ListenerClient* client, QilI* scene, int code);
// True when a connection-thread command reads or changes the scene or the
// settings, so that it runs on the main thread unless the client holds the
// lock.
bool ListenerCommandTouchesScene(int code);
// LOCK (once false: retries every 50 ms while another client holds it) and
// SOFTLOCK (once true); UNLOCK. On the client's connection thread.
void ListenerTakeLock(ListenerClient* c, bool once);
void ListenerDropLock(ListenerClient* c);
// The client that holds the main-thread lock, or null.
ListenerClient* ListenerLockOwner();

// Clients with an open connection; verified assistants that snoop, plus
// TheActiveListenerClients (0; tests that need an assistant present set it).
int CountConnectedListenerClients();
int CountActiveListenerClients();
extern int TheActiveListenerClients;

// Sends what the socket takes now of the client's replies, without waiting
// and without a broken-pipe signal; false when the connection failed.
bool ListenerFlush(ListenerClient* c);
// True once the client closed its end or the socket failed; never blocks.
bool ListenerPeerGone(int socket);

