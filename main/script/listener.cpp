// The listener's sockets and threads: the accept loop, one thread per
// connection, the PIN phase, running words on the right thread, the
// main-thread lock and closing.
#include "script/listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/base/threadstart.h"
#include "platform/message.h"
#include "platform/modalserve.h"
#include "platform/peeruid.h"
#include "platform/termwatch.h"
#include "platform/window.h"
#include "scene/qili.h"
#include "script/listenercmd.h"
#include "script/listenerpingate.h"
#include "script/listenersnoop.h"
#include "script/listenerwords.h"

namespace {

std::mutex gStateMutex;  // the current port and PIN
int gPort = 0;
std::string gPin;
std::atomic<int> gConnections{0};
std::atomic<ListenerClient*> gOwner{nullptr};
ListenerEvent gCommandEvent;

HWND ListenerMainWindow() { return TheSceneInterface ? TheSceneInterface->mainWindow : nullptr; }

int64_t SteadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The open connections, for choosing one to let go. A connection leaves
// the list (and its place) before its socket closes, so a shutdown under
// the mutex never reaches a reused descriptor.
std::mutex gLiveMutex;
std::vector<ListenerClient*> gLive;  // in the order they came
int gPlaces = 0;                     // connections holding a place
// Connection threads at most: the places, those reading their PIN line and
// those in between (held for a wrong PIN, waiting for a place), which
// leave within their bounds.
constexpr int kListenerMaxThreads = 3 * kListenerMaxConnections;

void Enlist(ListenerClient* c) {
  std::lock_guard<std::mutex> lock(gLiveMutex);
  gLive.push_back(c);
}

void Delist(ListenerClient* c) {
  std::lock_guard<std::mutex> lock(gLiveMutex);
  gLive.erase(std::remove(gLive.begin(), gLive.end(), c), gLive.end());
  if (c->placed) gPlaces--;
  c->placed = false;
}

// Under gLiveMutex: ends the connection (its thread then closes it).
void LetGo(ListenerClient* c) {
  c->closing = true;
  shutdown(c->socket, SHUT_RDWR);
}

// A new connection past kListenerMaxWaiting of those reading their PIN
// line: the one that came first goes.
void EndLongestWaiting() {
  std::lock_guard<std::mutex> lock(gLiveMutex);
  int waiting = 0;
  ListenerClient* first = nullptr;
  for (ListenerClient* c : gLive) {
    if (!c->readingPin || c->closing) continue;
    if (!first) first = c;
    ++waiting;
  }
  if (first && waiting >= kListenerMaxWaiting) LetGo(first);
}

// Under gLiveMutex: the placed connection to let go for a new one, or null.
// While one that never made a request holds a place, only such a one goes;
// of those that may, the one idle longest.
ListenerClient* PlaceToFree(int64_t now) {
  auto mayGo = [](ListenerClient* c) {
    return c->placed && !c->closing && c->handshake.load() != 1 && gOwner.load() != c;
  };
  bool unrequested = false;
  for (ListenerClient* c : gLive) unrequested = unrequested || (mayGo(c) && !c->requested);
  ListenerClient* best = nullptr;
  for (ListenerClient* c : gLive) {
    const int64_t since = c->idleSince.load();
    if (!mayGo(c) || (unrequested && c->requested) || since < 0 || now - since < kListenerMinIdleMs)
      continue;
    if (!best || since < best->idleSince.load()) best = c;
  }
  return best;
}

// A place for a connection whose PIN was right: a free one, or one a
// connection let go for it leaves (PlaceToFree, one at most), within
// kListenerPlaceWaitMs; false when none came or the connection went.
bool TakePlace(ListenerClient* c) {
  const int64_t until = SteadyMs() + kListenerPlaceWaitMs;
  bool freed = false;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(gLiveMutex);
      if (c->closing) return false;
      if (gPlaces < kListenerMaxConnections) {
        gPlaces++;
        c->placed = true;
        return true;
      }
      if (!freed) {
        if (ListenerClient* other = PlaceToFree(SteadyMs())) {
          LetGo(other);
          freed = true;
        }
      }
    }
    if (SteadyMs() >= until || ListenerPeerGone(c->socket)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::atomic<int> gPinPenaltyMs{0};
ListenerPinGate gPinGate;

// Waits on the connection's own thread; false when the connection went
// first.
bool WaitOnConnection(int fd, int64_t ms) {
  const int64_t until = SteadyMs() + ms;
  while (SteadyMs() < until) {
    if (ListenerPeerGone(fd)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A wrong PIN holds its own connection, longer with each wrong one before
// it; the PIN lines that come meanwhile wait to be compared (PinChecked).
void HoldForWrongPin(int fd) {
  const int fixed = gPinPenaltyMs.load();
  WaitOnConnection(fd, gPinGate.Wrong(SteadyMs(), fixed > 0 ? fixed : kListenerPinPenaltyMs, fixed > 0));
}

// Whether the PIN line matches, compared once the gate opens; false too
// when the connection went while it waited.
bool PinChecked(int fd, const ListenerPinLine& line, const std::string& pin) {
  if (!WaitOnConnection(fd, gPinGate.WaitMs(SteadyMs()))) return false;
  if (line.Matches(pin)) return true;
  HoldForWrongPin(fd);
  return false;
}

}  // namespace

bool ListenerFlush(ListenerClient* c) {
  while (!c->out.empty()) {
    ssize_t n = send(c->socket, c->out.data(), c->out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      c->out.erase(0, static_cast<size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return true;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

namespace {

bool RunsOnMain(int code, int flags) {
  return flags == kRunsOnMain || (flags == kRunsOnConnection && ListenerCommandTouchesScene(code));
}

bool OwnsLock(ListenerClient* c) { return c->lockDepth > 0 && gOwner.load() == c; }

// Bytes the lock loop tokenizes and runs for its owner, up to the first
// word that runs on the connection thread (held, not run). One hand-over
// then serves a whole line of main-thread words instead of one each (the
// wake-ups were most of the time: the assistant's listing of 2,000
// trackers, two lines of 1,000 reads, took 134 ms, now 24 ms). Only
// the owner's connection thread sets it, and waits while the loop runs it.
struct LockLoopFeed {
  ListenerTokenizer* tok = nullptr;
  const char* bytes = nullptr;
  size_t n = 0, used = 0;
  int heldCode = -1, heldFlags = 0;
};
LockLoopFeed gLockFeed;
// Not a command: the lock loop's own hand-over of gLockFeed (the commands
// handed over are below 1002, see listenercmd.h).
constexpr int kPendingFeed = 1900;

// Whether a word of the owner waits for the modal loops above the lock
// loop to end, as another client's would (ListenerMainCommand): one that
// changes what lies behind them. Its line's other words, the unlock and
// the giving up of its changes are answered at once.
bool WaitsForModalAboveLock(ListenerClient* c, int code) {
  if (code == ListenerClient::kPendingUnlock || code == kPendingFeed || code == kCmdReleaseHolds) return false;
  return ListenerCommandWaitsForModals(code) || ListenerWordActsBehindModal(c, code);
}

void RunLockLoopFeed(ListenerClient* c, QilI* scene) {
  LockLoopFeed& f = gLockFeed;
  f.heldCode = -1;
  f.used = f.tok->Feed(
      f.bytes, f.n,
      [&](int code, int flags) {
        // A word that waits for a form's hold, or for a modal loop brought
        // up under the lock, goes back to the connection thread, which
        // hands it over alone (held in ListenerLockLoop).
        if (!RunsOnMain(code, flags) || (ListenerFormHoldsScene(scene) && ListenerCommandWaitsForModals(code)) ||
            (IsModalRunning() && WaitsForModalAboveLock(c, code))) {
          f.heldCode = code;
          f.heldFlags = flags;
          return false;
        }
        ListenerDispatchCommand(c, scene, code);
        return true;
      },
      [c] { c->out += "\r\n"; });
}

std::atomic<int> gHeldRequests{0};

// How often a request held by a modal loop is offered again.
constexpr int kHeldRetryMs = 50;

// One request's wait for the modal loops: counted once, and the client's
// assistant told once, however often it is offered again.
class HeldWait {
public:
  explicit HeldWait(ListenerClient* c) : c_(c) {}
  ~HeldWait() {
    c_->heldByModal = false;
    if (counted_) gHeldRequests--;
  }
  HeldWait(const HeldWait&) = delete;
  HeldWait& operator=(const HeldWait&) = delete;
  // After an answer that ran nothing: true when a modal loop held it.
  bool Held() {
    if (!c_->heldByModal.exchange(false)) return false;
    if (!counted_) {
      counted_ = true;
      gHeldRequests++;
      ListenerNoteWaitingForDialog(c_);
    }
    return true;
  }

private:
  ListenerClient* c_;
  bool counted_ = false;
};

// Hands a main-thread command to the lock loop, which this client owns. A
// form's hold may keep it waiting there (ListenerLockLoop): counted and
// told as a request held by a dialog.
void RunInLockLoop(ListenerClient* c, int code) {
  HeldWait wait(c);
  c->pending = code;
  gCommandEvent.Set();
  WakeMainLoop();
  while (!c->reply.Wait(kHeldRetryMs)) wait.Held();
}

// Sends a main-thread word until the main window runs it: while a modal
// loop holds it, it is offered again until the loops have ended, the
// client has gone or the window has.
void SendUntilRun(ListenerClient* c, HWND w, int code) {
  HeldWait wait(c);
  while (SendMessage(w, kMsgListenerCommand, static_cast<WPARAM>(code), reinterpret_cast<LPARAM>(c)) == kListenerHeld &&
         wait.Held()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kHeldRetryMs));
    if (c->closing || ListenerPeerGone(c->socket) || !IsWindow(w)) break;
  }
}

// Runs a word on the thread its class and the lock call for.
void RunWord(ListenerClient* c, int code, int flags) {
  const bool main = RunsOnMain(code, flags);
  if (!main) {
    ListenerDispatchCommand(c, TheSceneInterface, code);
  } else if (c->lockDepth > 0 && gOwner.load() == c) {
    RunInLockLoop(c, code);
  } else if (HWND w = ListenerMainWindow()) {
    // The main thread serves the window's events under another client's
    // lock too (ListenerLockLoop): this client's words still wait for the
    // lock to end, as they would in the queue.
    bool told = false;
    for (ListenerClient* o;
         (o = gOwner.load()) && o != c && !c->closing && !ListenerPeerGone(c->socket);) {
      if (!std::exchange(told, true)) ListenerNoteWaitingForLock(c);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    SendUntilRun(c, w, code);
  }
}

// Lets go of the lock: any change the client left open is cancelled first.
void ReleaseLock(ListenerClient* c) {
  if (gOwner.load() != c) {
    c->lockDepth = 0;
    return;
  }
  if (c->sceneHold || c->prefHold) RunInLockLoop(c, kCmdReleaseHolds);
  c->lockDepth = 0;
  RunInLockLoop(c, ListenerClient::kPendingUnlock);
}

// Waits for the PIN line within the time limit; the bytes after its line
// feed stay in `rest`.
bool ReadPinLine(int fd, ListenerPinLine* line, std::string* rest) {
  char buf[16384];
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kListenerPinTimeoutMs);
  while (!line->done()) {
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, left);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    size_t used = line->Feed(buf, static_cast<size_t>(n));
    if (line->done()) rest->assign(buf + used, static_cast<size_t>(n) - used);
  }
  return true;
}

// A client whose owner cannot be told is closed unread, for it may be
// another user's: said once a run, since every client meets it.
void SayClientsUntold(int error) {
  static std::atomic<bool> said{false};
  if (said.exchange(true)) return;
  const std::string text = "The command connection cannot tell who its clients are, so it lets none in (Parlune "
                           "and scripts cannot link): " + PeerTableRefusedText(error) + ".";
  ErrorLog::Message(TheErrorLog, text.c_str(),
                    "The command connection lets no client in: it cannot tell who they are (see the error log).");
}

// The PIN line, then a place: true when the connection is admitted.
bool Admit(ListenerClient* c, const std::string& pin, std::string* rest) {
  const int fd = c->socket;
  ListenerPinLine line;
  int tableError = 0;
  const bool ours = ListenerPeerUid(fd, &tableError) == static_cast<long>(geteuid());
  if (!ours && tableError) SayClientsUntold(tableError);
  const bool read = ours && ReadPinLine(fd, &line, rest);
  c->readingPin = false;
  if (!read || !PinChecked(fd, line, pin)) return false;
  return TakePlace(c);
}

void CloseClient(ListenerClient* c);

// Reads and runs one connection. Replies go out at each line feed; while
// they cannot, the thread keeps reading, and a client whose unsent replies
// pass the limit is dropped.
void ConnectionThread(ListenerClient* c, std::string pin) {
  std::unique_ptr<ListenerClient> client(c);
  const int fd = c->socket;
  c->stack.reserve(128);
  std::string rest;
  if (Admit(c, pin, &rest)) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ListenerTokenizer tok(c);
    bool ok = true;
    // A word that makes this client the lock's owner stops the feed: the
    // rest goes to the lock loop.
    auto run = [c](int code, int flags) {
      RunWord(c, code, flags);
      return !OwnsLock(c);
    };
    // The replies of every line the chunk finished go out together once
    // the chunk is done, before the thread waits for more.
    auto endLine = [c] { c->out += "\r\n"; };
    auto feed = [&](const char* bytes, size_t n) {
      for (size_t done = 0; done < n;) {
        if (!OwnsLock(c)) {
          done += tok.Feed(bytes + done, n - done, run, endLine);
          tok.FinishLine(endLine);
          continue;
        }
        gLockFeed.tok = &tok;
        gLockFeed.bytes = bytes + done;
        gLockFeed.n = n - done;
        RunInLockLoop(c, kPendingFeed);
        done += gLockFeed.used;
        if (gLockFeed.heldCode >= 0) RunWord(c, gLockFeed.heldCode, gLockFeed.heldFlags);
        tok.FinishLine(endLine);
      }
      ok = ListenerFlush(c) && c->out.size() <= kListenerMaxReply;
    };
    c->idleSince = -1;
    c->requested = !rest.empty();
    feed(rest.data(), rest.size());
    c->idleSince = SteadyMs();
    char buf[16384];
    while (ok) {
      pollfd p{fd, static_cast<short>(POLLIN | (c->out.empty() ? 0 : POLLOUT)), 0};
      int r = poll(&p, 1, -1);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 || (p.revents & (POLLERR | POLLNVAL))) break;
      if (p.revents & POLLOUT) ok = ListenerFlush(c);
      if (!ok || !(p.revents & (POLLIN | POLLHUP))) continue;
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      c->idleSince = -1;
      c->requested = true;
      feed(buf, static_cast<size_t>(n));
      c->idleSince = SteadyMs();
    }
  }
  Delist(c);
  CloseClient(c);
  gConnections--;
}

void CloseClient(ListenerClient* c) {
  c->closing = true;
  shutdown(c->socket, SHUT_RDWR);
  close(c->socket);
  c->socket = -1;
  ListenerForgetClient(c);
  ListenerPop(c, static_cast<int>(c->stack.size()));
  if (c->lockDepth > 0 || gOwner.load() == c) ReleaseLock(c);
}

void AcceptThread(int listenFd, std::string pin) {
  for (;;) {
    int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      const int e = errno;
      if (ListenerAcceptErrorEnds(e)) {
        std::printf("Accept failed with error: %d\n", e);
        std::fflush(stdout);
        const std::string said = std::string("The command connection stopped listening: ") + std::strerror(e) + ".";
        if (TheErrorLog) ErrorLog::Message(TheErrorLog, said.c_str());
        break;
      }
      // A shortage, or an error that may come again at once: a pause keeps
      // the loop from spinning on it.
      if (e != EINTR && e != ECONNABORTED) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    // A connection waits for its place once its PIN has come, on its own
    // thread: this one never waits for places.
    EndLongestWaiting();
    for (int k = 0; k < 500 && gConnections.load() >= kListenerMaxThreads; ++k)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (gConnections.load() >= kListenerMaxThreads) {
      close(fd);
      continue;
    }
    auto client = std::make_unique<ListenerClient>();
    client->socket = fd;
    client->idleSince = SteadyMs();  // idle from the accept, however late its thread starts
    Enlist(client.get());
    gConnections++;
    ListenerClient* own = client.get();
    if (StartThread("a command connection", [own, pin] { ConnectionThread(own, pin); })) {
      client.release();  // the thread's now
    } else {
      // No thread to be had (a limit on address space or threads): this
      // connection is refused, the listener goes on. Said each time,
      // stamped and written out before the close: a line the log takes as
      // a repeat is held back until the log is flushed, and a client whose
      // connection just closed looks in the log now.
      const int why = errno;
      Delist(client.get());
      gConnections--;
      const std::string said =
          "The command listener could not serve a connection, and closed it: " +
          ThreadRefusalText("it", why);
      if (TheErrorLog) ErrorLog::LogStamped(TheErrorLog, said.c_str());
      close(fd);
    }
  }
  close(listenFd);
}

}  // namespace

bool ListenerAcceptErrorEnds(int e) {
  // Every other error is about the one connection being accepted (aborted,
  // refused by a rule, a network error the kernel passes on from it) or a
  // passing shortage: the next connection may well succeed. A call a
  // sandbox refuses (ENOSYS) is refused again at once.
  return e == EBADF || e == EINVAL || e == ENOTSOCK || e == EFAULT || e == ENOSYS;
}

int OpenListenerSocket(int port, const char* pin, int* error) {
  int unused = 0;
  if (!error) error = &unused;
  *error = EINVAL;
  if (port < 0 || port > 65535) return 0;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) {
    *error = errno;
    return 0;
  }
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 128) != 0) {
    *error = errno;
    close(fd);
    return 0;
  }
  *error = 0;
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  {
    std::lock_guard<std::mutex> lock(gStateMutex);
    gPort = ntohs(addr.sin_port);
    gPin = pin ? pin : "";
  }
  const std::string own(pin ? pin : "");
  if (!StartThread("the command listener", [fd, own] { AcceptThread(fd, own); })) {
    *error = errno;
    close(fd);
    return 0;
  }
  return 1;
}

int StartListener(int port, const char* pin) {
  int error = 0;
  if (OpenListenerSocket(port, pin, &error)) return 1;
  std::printf("Bind failed with error: %d\n", error);
  // The number alone tells a user nothing: another program (often another
  // Quillmere) holds the port.
  std::printf("The command listener could not listen on port %d: %s.\n", port, std::strerror(error));
  std::fflush(stdout);
  return 0;
}

bool ListenerPeerGone(int fd) {
  if (fd < 0) return true;
  pollfd p{fd, POLLRDHUP, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL));
}

int ListenerPort() {
  std::lock_guard<std::mutex> lock(gStateMutex);
  return gPort;
}

std::string ListenerPin() {
  std::lock_guard<std::mutex> lock(gStateMutex);
  return gPin;
}

int CountConnectedListenerClients() { return gConnections.load(); }

void SetListenerPinPenaltyMs(int ms) { gPinPenaltyMs = ms; }

ListenerClient* ListenerLockOwner() { return gOwner.load(); }

namespace {

// While a client holds the lock the scene is its: the user's input is
// refused until the lock ends (HoldUserInput), but the main loop is served
// between and during the client's commands, at least so often, so that drawing,
// the accessibility bus, Quit, the window's close and SIGTERM are heard
// whatever the client asks (an endless taught loop) or fails to ask (a
// change left open). Quit, the close and SIGTERM cancel the client's open
// change.
constexpr int kLockServeMs = 100;

// The main window gone: the program is on its way out.
bool ProgramEnding(HWND main) { return main && !IsWindow(main); }

// The user's Quit or close under the lock (HoldUserInput): the lock ends
// first, the client's open change given up, as at SIGTERM.
bool gQuitUnderLock = false;
void QuitUnderLock() { gQuitUnderLock = true; }

// What the status line says while the user's input is refused under a
// lock, by who holds it, and the one way out the user keeps: Quit (and the
// window's close) ends the lock first, whatever the client does.
constexpr const char* kHeldByAssistantText =
    "Parlune is working in Quillmere: your input is refused until it is done; Quit ends it.";
constexpr const char* kHeldByProgramText =
    "Another program is working in Quillmere through its command connection: your input is refused "
    "until it lets "
    "go; Quit ends it.";

HWND StatusLine() {
  HWND w = TheSceneInterface ? TheSceneInterface->statusWindow : nullptr;
  return w && IsWindow(w) ? w : nullptr;
}

// The word the status line shows for the lock now, or null.
const char* gSaidOnStatusLine = nullptr;

// The first of the user's input (a reader's included) refused under the
// lock: the status line and the chats say who holds the program, so a
// stopped owner is named too.
void TellUserInputWaits() {
  ListenerClient* owner = gOwner.load();
  ListenerNoteUserInputWaits(owner);
  if (HWND status = StatusLine()) {
    gSaidOnStatusLine = owner && owner->handshake.load() == 1 ? kHeldByAssistantText : kHeldByProgramText;
    SendMessage(status, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(gSaidOnStatusLine));
  }
}

// At the lock's end the status line no longer says so, unless something
// has written there since.
void ClearWhoHolds() {
  const char* said = std::exchange(gSaidOnStatusLine, nullptr);
  HWND status = StatusLine();
  if (!said || !status) return;
  char shown[256] = "";
  GetWindowText(status, shown, sizeof shown);
  if (std::strcmp(shown, said) == 0) SendMessage(status, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
}

// Playback the user started goes on through a client's lock: its steps
// hold the frame while a client owns the lock (PlaybackStep), so neither
// the client's reads nor its open change see the frame move or trackers
// track, and it moves on once the lock ends, however it ends. ISPLAYING
// answers what the user started meanwhile. What the client stopped (STOP,
// a scene opened) stays stopped, and the status line says so as the lock
// ends.
bool gPlayingAtLock = false;

void NotePlaybackAtLock(QilI* scene) { gPlayingAtLock = scene && scene->playState.load() == 1; }

constexpr const char* kStoppedByAssistantText = "Parlune stopped playback while it worked in Quillmere.";
constexpr const char* kStoppedByProgramText =
    "Another program stopped playback while it worked in Quillmere through its command connection.";

void SayPlaybackStoppedUnderLock(QilI* scene, ListenerClient* owner) {
  if (!std::exchange(gPlayingAtLock, false) || !scene || scene->playState.load() == 1) return;
  if (TheErrorLog)
    ErrorLog::Message(TheErrorLog, owner->handshake.load() == 1 ? kStoppedByAssistantText : kStoppedByProgramText);
}

// The program ends under the client's lock: its change is cancelled, its
// connection closed (so it hears of the end) and the command it waits on
// answered, not run.
void EndHoldForQuit(ListenerClient* c, QilI* scene) {
  if (c->sceneHold || c->prefHold) ListenerDispatchCommand(c, scene, kCmdReleaseHolds);
  c->closing = true;
  shutdown(c->socket, SHUT_RDWR);
  gLockFeed.used = gLockFeed.n;
  gLockFeed.heldCode = -1;
}

// The lock loop running now: one at most, as a lock is granted only at
// the loop top.
struct LockLoop {
  ListenerClient* client;
  QilI* scene;
  bool asked = false;  // a command handed over waits to run
  // The lock ended inside a modal loop it runs: the loop's frame, under
  // that modal loop, only returns (the client may be gone by then).
  bool ended = false;
};

// Takes the owner's hand-over; true when a command waits to run.
bool Asked(LockLoop* l) {
  if (!l->asked) l->asked = gCommandEvent.Wait(0);
  return l->asked;
}

// The lock loop's wait for its owner's next command: the main loop is
// served meanwhile, the accessibility bus and drawing at once.
bool CommandOrQuit(void* l) {
  return gQuitUnderLock || static_cast<LockLoop*>(l)->ended || Asked(static_cast<LockLoop*>(l));
}

void EndLock(LockLoop* l) {
  l->client->pending = ListenerClient::kPendingUnlock;
  gOwner = nullptr;
  ServeInsideModalLoops(nullptr, nullptr, nullptr);
  HoldUserInput(nullptr);
  ClearWhoHolds();
  SayPlaybackStoppedUnderLock(l->scene, l->client);
}

// Runs the command handed over: true when it was the unlock, which the
// caller ends the lock for.
bool RunHandedOver(LockLoop* l) {
  l->asked = false;
  const int code = l->client->pending.load();
  if (code == ListenerClient::kPendingUnlock) return true;
  if (code == kPendingFeed) RunLockLoopFeed(l->client, l->scene);
  else ListenerDispatchCommand(l->client, l->scene, code);
  l->client->reply.Set();
  return false;
}

// A modal loop brought up under the lock (by the owner's word, a posted
// click, a reader's press) runs above the lock loop, which waits for it:
// the owner's words are answered from inside it, the unlock first, so the
// owner never waits on a window the user has to close.
bool OwnerDueAboveModal(void* p) {
  auto* l = static_cast<LockLoop*>(p);
  if (l->ended || gQuitUnderLock || !Asked(l)) return false;
  if (!WaitsForModalAboveLock(l->client, l->client->pending.load())) return true;
  l->client->heldByModal = true;  // counted and told as a word a dialog holds
  return false;
}

void ServeOwnerAboveModal(void* p) {
  auto* l = static_cast<LockLoop*>(p);
  if (!RunHandedOver(l)) return;
  ListenerClient* c = l->client;
  EndLock(l);
  l->ended = true;
  c->reply.Set();
}

}  // namespace

bool ListenerFormHoldsScene(QilI* scene) {
  if (!scene || !scene->holding || GetCapture()) return false;
  ListenerClient* owner = gOwner.load();
  return !(owner && owner->sceneHold);
}

void ListenerLockLoop(QilI* scene, ListenerClient* client) {
  if (!client) return;
  HWND main = ListenerMainWindow();
  // Inside a modal loop the lock would hand the scene to the client under
  // the dialog, beside a form's open hold into the form's preview, and
  // below the loop top into what a dialog's end still does (the shot read
  // again after Edit Shot, its frame wait open): the client asks again once
  // the loops, the hold or that work have ended.
  const bool belowTop = !ServedAtLoopTop() && !gOwner.load();
  if (IsModalRunning() || ListenerFormHoldsScene(scene) || belowTop) client->heldByModal = true;
  if (!gOwner.load() && !(scene && scene->holding) && !GetCapture() && !client->closing &&
      !ProgramEnding(main) && !IsModalRunning() && !belowTop) {
    WatchTermination();
    gOwner = client;
    client->reply.Set();
    LockLoop loop{client, scene};
    int64_t served = SteadyMs();
    auto userHolds = [&] { return scene && scene->holding && !client->sceneHold; };
    // A drag's hold keeps every command of the client back until the
    // button comes up. A form's, which may stay open for minutes, keeps
    // back only a word that would change the scene under it (the client is
    // told): reads, a line's hand-over and the unlock go on, and a word of
    // a client that has gone is answered, not run.
    bool gone = false;
    auto waitsForUser = [&] {
      if (!userHolds()) return false;
      if (!loop.asked || !ListenerFormHoldsScene(scene)) return true;
      const int code = client->pending.load();
      if (code == ListenerClient::kPendingUnlock || code == kPendingFeed || !ListenerCommandWaitsForModals(code))
        return false;
      gone = ListenerPeerGone(client->socket);
      if (gone) return false;
      client->heldByModal = true;
      return true;
    };
    gQuitUnderLock = false;
    HoldUserInput(QuitUnderLock, TellUserInputWaits);
    NotePlaybackAtLock(scene);
    ServeInsideModalLoops(OwnerDueAboveModal, ServeOwnerAboveModal, &loop);
    for (;;) {
      if (!loop.asked) ServeEventsUntil(CommandOrQuit, &loop, kLockServeMs);
      if (loop.ended) return;
      // The window's close may have come in the wait: heard before the
      // client's next command.
      if (userHolds() || gQuitUnderLock || ProgramEnding(main) || SteadyMs() - served >= kLockServeMs) {
        if (TerminationSeen() && (client->sceneHold || client->prefHold))
          ListenerDispatchCommand(client, scene, kCmdReleaseHolds);
        // The user's input is refused, so the loop is served under an open
        // change too: a client that stalls there leaves drawing going on
        // and the close heard. The quit itself comes after the lock.
        if (!gQuitUnderLock) ServePendingEvents();
        if (loop.ended) return;
        served = SteadyMs();
        if (ProgramEnding(main) || gQuitUnderLock) {
          EndHoldForQuit(client, scene);
          break;
        }
        // A change the user began meanwhile (a drag) ends before the
        // client goes on.
        if (waitsForUser()) {
          if (loop.asked) std::this_thread::sleep_for(std::chrono::milliseconds(10));
          continue;
        }
      }
      if (!loop.asked) continue;
      if (std::exchange(gone, false)) {
        loop.asked = false;
        client->reply.Set();
        continue;
      }
      // A modal loop the command brings up does not end the lock inside
      // it: the owner waits for this command's answer meanwhile.
      if (RunHandedOver(&loop)) break;
    }
    EndLock(&loop);
  }
  client->reply.Set();
}

// LOCK, SOFTLOCK and UNLOCK run on the connection thread.
void ListenerTakeLock(ListenerClient* c, bool once) {
  if (c->lockDepth > 0) {
    c->lockDepth++;
    return;
  }
  HWND w = ListenerMainWindow();
  HeldWait wait(c);
  bool toldLock = false;
  while (w && !c->closing && !ListenerPeerGone(c->socket)) {
    if (once && gOwner.load()) return;
    if (!PostMessage(w, kMsgListenerLock, 0, reinterpret_cast<LPARAM>(c))) return;
    // The handler always answers; a window that goes away first does not.
    while (!c->reply.Wait(100)) {
      if (!IsWindow(w)) return;
    }
    if (gOwner.load() == c) {
      c->lockDepth = 1;
      return;
    }
    if (once) return;
    if (!wait.Held() && gOwner.load() && !std::exchange(toldLock, true))
      ListenerNoteWaitingForLock(c);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

int CountListenerRequestsHeldByModals() { return gHeldRequests.load(); }

void ListenerDropLock(ListenerClient* c) {
  if (c->lockDepth <= 0) return;
  if (--c->lockDepth == 0) ReleaseLock(c);
}
