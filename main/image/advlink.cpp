#include "image/advlink.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <spawn.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "core/base/errorlog.h"
#include "core/base/folders.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "core/base/threadstart.h"
#include "core/usagerecord.h"
#include "core/base/userfolderenv.h"
#include "image/advlink_pvt.h"
#include "image/advreader.h"
#include "image/imgbuffer.h"
#include "platform/peeruid.h"
#include "platform/spawn.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"

extern char** environ;

namespace {

// Bounds the client puts on what a helper may announce (the wire sets none):
// short texts, a few hundred metadata pairs, frames inside the buffers' range.
constexpr int32_t kMaxReplyText = 65536;
constexpr int32_t kMaxMetaPairs = 4096;
constexpr int64_t kMaxFrameSide = 65536;
constexpr int64_t kMaxFrameBytes = (int64_t{1} << 31) - 1;
// Inline pixels are read in steps so a helper cannot make the client commit
// memory for bytes it never sends.
constexpr int64_t kInlineStep = int64_t{64} << 20;

std::atomic<int64_t> ReplyTimeout{60000};
Str HelperOverride;
std::mutex HelperOverrideLock;

// The link table: one running link per type, and whether a start is under
// way (the table lock is not held across a start).
std::mutex TableLock;
std::condition_variable TableChanged;
struct TableEntry {
  int type;
  AdvNetLink* link;
  bool starting;
  std::string startFailure;  // what the type's last failed start said
};
TableEntry Table[] = {{'A', nullptr, false, {}}, {'B', nullptr, false, {}}, {'R', nullptr, false, {}}};

TableEntry* EntryFor(int type) {
  for (TableEntry& e : Table)
    if (e.type == type) return &e;
  return nullptr;
}

const char* HelperName(int type) {
  switch (type) {
    case 'A':
      return "arrihost";
    case 'B':
      return "brawhost";
    case 'R':
      return "r3dhost";
  }
  return nullptr;
}

int64_t NowMs() { return AdvNowMs(); }

// A helper whose owner cannot be told is refused: said once a run, in the
// error log and the status line.
void SayHelperOwnerUntold(int error) {
  static std::atomic<bool> said{false};
  if (said.exchange(true)) return;
  const std::string text = "The camera-raw helpers cannot be used: their connections cannot be told to be "
                           "your own, for " + PeerTableRefusedText(error) + ".";
  ErrorLog::Message(TheErrorLog, text.c_str());
}

}  // namespace

int64_t AdvNowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Connections from elsewhere or from another user are closed and the wait
// goes on.
int AdvAcceptHelper(int listener, int64_t deadline) {
  for (;;) {
    int64_t left = deadline - NowMs();
    if (left <= 0) return -1;
    pollfd p = {listener, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -2;
    if (r == 0) return -1;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int s = accept4(listener, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    if (s < 0) {
      if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN) continue;
      return -2;
    }
    sockaddr_in self{};
    socklen_t slen = sizeof self;
    int tableError = 0;
    bool ok = peer.sin_family == AF_INET && peer.sin_addr.s_addr == htonl(INADDR_LOOPBACK) &&
              getsockname(s, reinterpret_cast<sockaddr*>(&self), &slen) == 0 &&
              ListenerPeerUid(s, &tableError) == static_cast<long>(getuid());
    if (ok) return s;
    if (tableError) SayHelperOwnerUntold(tableError);
    close(s);
  }
}

namespace {

// Starts the helper in the background; its exit is collected by a thread of
// its own so no zombie is left. 0 when it could not be started.
int SpawnHelper(const char* program, int port, uint32_t tag) {
  char portText[16], tagText[16];
  std::snprintf(portText, sizeof portText, "%d", port);
  std::snprintf(tagText, sizeof tagText, "%08x", tag);
  const char* base = std::strrchr(program, '/');
  char* argv[] = {const_cast<char*>(base ? base + 1 : program), const_cast<char*>("-l"), portText,
                  tagText, nullptr};
  ChildReaper reaper("the wait for a camera-raw helper");
  if (!reaper.Started()) return 0;
  pid_t pid;
  if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) return 0;
  reaper.Reap(pid);
  return 1;
}

void SetNoDelay(int s) {
  int one = 1;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

}  // namespace

// ---- small pieces ----

void AdvSema::Signal(int n) {
  {
    std::lock_guard<std::mutex> hold(lock);
    count += n;
  }
  if (n == 1)
    cv.notify_one();
  else
    cv.notify_all();
}

bool AdvSema::Wait(int64_t ms) {
  std::unique_lock<std::mutex> hold(lock);
  if (!cv.wait_for(hold, std::chrono::milliseconds(ms < 0 ? 0 : ms), [&] { return count > 0; }))
    return false;
  --count;
  return true;
}

void AdvNetLink::SetReplyTimeoutMs(int64_t ms) { ReplyTimeout.store(ms); }
int64_t AdvNetLink::ReplyTimeoutMs() { return ReplyTimeout.load(); }

void AdvNetLink::SetHelperProgram(const char* path) {
  std::lock_guard<std::mutex> hold(HelperOverrideLock);
  HelperOverride = path;
}

void AdvNetLink::Release() {
  if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

AdvNetLink::~AdvNetLink() {
  if (sock >= 0) close(sock);
  memshare.reset();
  for (AdvNetSlot& s : sluff) delete s.meta;
}

void AdvNetLink::ReportError(AdvNetLink* link, const char* text) {
  if (TheErrorLog) {
    if (link && link->stopReported.load())
      ErrorLog::Log(TheErrorLog, text);
    else
      ErrorLog::Message(TheErrorLog, text);
  }
  if (!link) return;
  if (link->reportCounter.fetch_add(1) != 0) return;
  AnalyticsFields f;
  char type[2] = {static_cast<char>(link->readerType), 0};
  f.AddText("ReaderType", type);
  f.AddText("Error", text);
  f.AddInt("Slots", link->maxSlots);
  f.AddInt("Blocksize", link->memshare ? link->blockSize : 0);
  f.AddInt("NBlock", link->memshare ? link->memshare->BlockCount() : -1);
  RecordUsage("AdvRdrError", f);
}

void AdvNetLink::StoppedText(const char* types, Str* text) {
  const int n = static_cast<int>(std::strlen(types));
  std::string named;
  for (int i = 0; i < n; ++i) {
    if (i > 0) named += i == n - 1 ? " and the " : ", the ";
    named += HelperNamed(types[i]);
  }
  // Past the cache a frame that cannot be read leaves the camera view on
  // the picture it showed last.
  text->Printf(n > 1 ? "The %s have stopped: their shots' frames past the cache show the last good "
                       "picture until each shot is opened again with Shot > Flush Shot Cache."
                     : "The %s has stopped: its frames past the cache show the last good picture "
                       "until the shot is opened again with Shot > Flush Shot Cache.",
               named.c_str());
}

std::string AdvNetLink::HelperNamed(int type) {
  const char* kind = type == 'A' ? "ARRIRAW" : type == 'B' ? "Blackmagic RAW" : "R3D";
  return std::string(kind) + " helper (" + (HelperName(type) ? HelperName(type) : "?") + ")";
}

void AdvNetLink::StoppedText(int type, Str* text) {
  const char types[2] = {static_cast<char>(type), 0};
  StoppedText(types, text);
}

namespace {

// The readers serving shots, and the words standing for them. One thread at
// a time brings the status line in line; a change meanwhile makes it look
// again, so the last state is the one shown. Nothing is held while the
// words are shown: showing waits for the main thread.
std::mutex WordsLock;
std::vector<AdvNetReader*> ServingReaders;
std::string WordsShown;
bool WordsDirty = false, WordsApplying = false;

}  // namespace

void AdvNetLink::ReaderServes(AdvNetReader* reader, bool serves) {
  {
    std::lock_guard<std::mutex> hold(WordsLock);
    auto it = std::find(ServingReaders.begin(), ServingReaders.end(), reader);
    if (serves && it == ServingReaders.end()) ServingReaders.push_back(reader);
    if (!serves && it != ServingReaders.end()) ServingReaders.erase(it);
  }
  UpdateStoppedWords();
}

void AdvNetLink::UpdateStoppedWords() {
  {
    std::lock_guard<std::mutex> hold(WordsLock);
    WordsDirty = true;
    if (WordsApplying) return;
    WordsApplying = true;
  }
  for (;;) {
    std::string now, before;
    {
      std::lock_guard<std::mutex> hold(WordsLock);
      if (!WordsDirty) {
        WordsApplying = false;
        return;
      }
      WordsDirty = false;
      std::string types;
      for (const TableEntry& e : Table)
        for (AdvNetReader* r : ServingReaders)
          if (r->TypeCode() == e.type && r->Link() && r->Link()->stopReported.load()) {
            types += static_cast<char>(e.type);
            break;
          }
      if (!types.empty()) {
        Str text;
        StoppedText(types.c_str(), &text);
        now = text.Text();
      }
      before = WordsShown;
      WordsShown = now;
    }
    if (now == before || !TheErrorLog) continue;
    // It stays said while the frames cannot be had: passing texts such as
    // the playback rate would cover it for good, and the frames show no word.
    if (now.empty())
      ErrorLog::EndStanding(TheErrorLog, before.c_str());
    else
      ErrorLog::SetStanding(TheErrorLog, now.c_str());
  }
}

AdvNetLink* AdvNetLink::Serving() {
  serving = true;
  return this;
}

void AdvNetLink::ReportStopped() {
  // A helper that goes during the start is reported by the start itself.
  if (!serving.load() || closing.load() || stopReported.exchange(true)) return;
  // Logged (and counted) here; the status line says it for the shots it
  // leaves without frames.
  Str text;
  StoppedText(readerType, &text);
  ReportError(this, text.Text());
  UpdateStoppedWords();
}

// ---- the table ----

void AdvNetLink::ConfigFor(int type, int* slots, Str* text) {
  if (type == 'A') {
    *slots = PrefInt(kPrefArriInFlight);
    text->Printf("%d,%d,%d", PrefInt(kPrefArriGPU), PrefInt(kPrefArriNWorkers),
                 PrefInt(kPrefArriCPUThreads));
  } else if (type == 'B') {
    *slots = PrefInt(kPrefBmdInFlight);
    text->Printf("%d,%d,%d", PrefInt(kPrefBmdGPU), PrefInt(kPrefBmdNBuffers),
                 PrefInt(kPrefIgnoreBMDaspect));
  } else {
    *slots = PrefInt(kPrefRedInFlight);
    Str folder;
    if (CachesFolder) {
      folder.MakePath(nullptr, CachesFolder, "RedCache", nullptr);
      struct stat st;
      if (stat(folder.Text(), &st) != 0) MakeFolder(folder.Text());
    }
    // The helper reads the folder up to the next double quote.
    if (folder.Find('"') >= 0) folder.Empty();
    text->Printf("%d,%d,%d,%d,%d,%d,%d,%d,%d,\"%s\"", PrefInt(kPrefRedNWorkers),
                 PrefInt(kPrefRedGPU), PrefInt(kPrefRedDevice), PrefInt(kPrefRedImage),
                 PrefInt(kPrefRedThread), PrefInt(kPrefRedConFrame), PrefInt(kPrefRedMemPool),
                 PrefInt(kPrefRedGpuPool), PrefInt(kPrefRedTCselect), folder.Text());
  }
}

AdvNetLink* AdvNetLink::BuildConfigText(int type) {
  TableEntry* e = EntryFor(type);
  if (!e) return nullptr;
  std::unique_lock<std::mutex> hold(TableLock);
  // Another thread's start for this type is under way: wait for its result
  // (bounded: a start takes at most the connect time and two replies).
  int64_t deadline = NowMs() + kConnectTimeoutMs + 2 * ReplyTimeoutMs() + 1000;
  while (e->starting) {
    if (TableChanged.wait_for(hold, std::chrono::milliseconds(std::max<int64_t>(
                                        1, deadline - NowMs()))) == std::cv_status::timeout &&
        e->starting)
      return nullptr;
  }
  if (e->link && !e->link->HasFailed()) {
    e->link->AddRef();
    return e->link;
  }
  AdvNetLink* failed = e->link;
  e->link = nullptr;

  int slots = 0;
  Str text;
  ConfigFor(type, &slots, &text);

  e->starting = true;
  hold.unlock();
  // The failed link's close waits for its helper: on a thread of its own,
  // or here when none can be had (started without the table's lock, as a
  // refusal is said on the status line).
  if (failed && !StartThread("closing a camera-raw helper", [failed] { CloseThread(failed); }))
    CloseThread(failed);
  AdvNetLink* link = Start(type, slots, text.Text());
  hold.lock();
  e->starting = false;
  e->link = link;
  std::string over;
  if (link) {
    link->AddRef();  // the caller's; the table keeps Start's
    over.swap(e->startFailure);
  }
  TableChanged.notify_all();
  hold.unlock();
  // A helper serves the type: why its last start failed (a maker's library
  // refused, since mended) no longer holds. Shown without the table's lock.
  if (!over.empty() && TheErrorLog) ErrorLog::WithdrawMessage(TheErrorLog, over.c_str());
  return link;
}

void AdvNetLink::ResetTable() {
  std::vector<AdvNetLink*> old;
  {
    std::lock_guard<std::mutex> hold(TableLock);
    for (TableEntry& e : Table) {
      if (e.link) old.push_back(e.link);
      e.link = nullptr;
      e.startFailure.clear();
    }
  }
  for (AdvNetLink* l : old) CloseThread(l);
}

void AdvNetLink::CloseThread(AdvNetLink* link) {
  Close(link);
  link->Release();
}

// ---- start ----

AdvNetLink* AdvNetLink::Start(int type, int slotCount, const char* configText) {
  AdvNetLink* link = new AdvNetLink;
  link->readerType = type;
  link->maxSlots = slotCount >= 1 && slotCount <= kMaxSlots ? slotCount : kMaxSlots;
  for (int i = 0; i < link->maxSlots; ++i) link->freelist.push_back(i);
  link->freeSlots.Signal(link->maxSlots);

  auto fail = [&](const char* text) -> AdvNetLink* {
    ReportError(link, text);
    if (TableEntry* e = EntryFor(type)) {
      std::lock_guard<std::mutex> hold(TableLock);
      e->startFailure = text;
    }
    Close(link);
    link->Release();
    return nullptr;
  };

  Str program;
  {
    std::lock_guard<std::mutex> hold(HelperOverrideLock);
    program = HelperOverride;
  }
  if (program.IsEmpty() && AppBundlePath && HelperName(type)) {
    program = AppBundlePath;
    program.Append("/Contents/MacOS/");
    program.Append(HelperName(type));
  }

  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return fail("Couldn't create the listening socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t alen = sizeof addr;
  const char* problem = nullptr;
  if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    problem = "Couldn't bind";
  else if (getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &alen) != 0)
    problem = "can't getsockname";
  else if (listen(listener, 128) != 0)
    problem = "can't listen";
  if (problem) {
    close(listener);
    return fail(problem);
  }

  int local = 0;
  uint32_t tag = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(link) ^
                                       reinterpret_cast<uintptr_t>(&local) ^
                                       reinterpret_cast<uintptr_t>(&addr) >> 4);
  int64_t deadline = NowMs() + kConnectTimeoutMs;
  int s = -1;
  if (!program.IsEmpty() && SpawnHelper(program.Text(), ntohs(addr.sin_port), tag))
    s = AdvAcceptHelper(listener, deadline);
  close(listener);
  if (s == -2) return fail("OpenSocket accept failed");
  if (s < 0)
    return fail("Error: image-reading server didn't start! Unsupported OS for this file type?");
  link->sock = s;
  SetNoDelay(s);
  // A helper that stops reading must not hold a sender past the deadline.
  int64_t ms = ReplyTimeoutMs();
  timeval tv = {static_cast<time_t>(ms / 1000), static_cast<suseconds_t>(ms % 1000 * 1000)};
  setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);

  link->receiverStarted = true;
  link->AddRef();  // the receiver's
  if (!StartThread("a camera-raw helper's replies", [link] {
        link->ReceiveLoop();
        link->Release();
      })) {
    link->receiverStarted = false;
    link->Release();
    return fail("No thread could be started for the helper's replies");
  }

  // Configure.
  int slot = AllocSlot(link, kAdvNoClip);
  if (slot < 0) return fail("Configure had no slot");
  int32_t n = static_cast<int32_t>(std::strlen(configText) + 1);
  AdvNetRequest rq = {ADVCMD_CONFIGURE, slot, kAdvNoClip, -1};
  int got = Exchange(link, slot, rq, &n, 4, configText, n);
  if (got == 0) return fail("Configure flush failed");
  if (got < 0) return fail("Configure had no reply");
  AdvNetSlot& cs = link->sluff[slot];
  Str error = cs.errorText;
  int errLen = cs.errorLength;
  FreeSlot(link, slot);
  if (errLen != 0 || !error.IsEmpty())
    return fail(error.IsEmpty() ? "Configure failed" : error.Text());

  // Shared memory.
  int64_t k = PrefInt(kPrefAdvnetBkSize), m = PrefInt(kPrefAdvnetWinSize);
  int64_t bs = k * 1024;
  int64_t count = bs > 0 ? m * 1048576 / bs : 0;
  if (k <= 0 || count <= 0) return link->Serving();
  if (bs <= INT32_MAX && count <= INT32_MAX) {
    link->memshare =
        std::make_unique<AdvShm>(static_cast<int32_t>(bs), static_cast<int32_t>(count));
    link->blockSize = static_cast<int32_t>(bs);
  }
  // Without an area (shared memory full, or the helper cannot map it) the
  // frames come inline, as a frame larger than the area does: every frame
  // is still the clip's own, only copied once more. Said in the log.
  auto inlineOnly = [&](const char* why) {
    link->memshare.reset();
    link->blockSize = 0;
    if (TheErrorLog) {
      Str t;
      t.Printf("%s: couldn't open shared memory (%s); its frames come over the connection instead.",
               AdvNetLink::HelperNamed(type).c_str(), why);
      ErrorLog::Log(TheErrorLog, t.Text());
    }
    return link->Serving();
  };
  if (!link->memshare) return inlineOnly("the block or window size preference is past its bound");
  Str name;
  errno = 0;
  if (!link->memshare->Create(&name)) {
    const int saved = errno;
    const int64_t room = AdvShm::FreeBytes();
    Str why;
    if (room >= 0 && room < bs * count)
      why.Printf("%lld bytes wanted, %lld free in /dev/shm", static_cast<long long>(bs * count),
                 static_cast<long long>(room));
    else
      why.Set(std::strerror(saved ? saved : ENOSPC));
    return inlineOnly(why.Text());
  }
  if ((slot = AllocSlot(link, kAdvNoClip)) < 0)
    return fail("Couldn't open shared memory: Couldn't GetFreeSlot.");
  int32_t nl = name.Len() + 1;
  AdvNetRequest at = {ADVCMD_ATTACH, slot, link->blockSize, static_cast<int32_t>(count)};
  got = Exchange(link, slot, at, &nl, 4, name.Text(), nl);
  if (got == 0) return fail("Couldn't open shared memory: BFlush failed.");
  if (got < 0) return fail("Couldn't open shared memory: no reply");
  AdvNetSlot& as = link->sluff[slot];
  error = as.errorText;
  errLen = as.errorLength;
  FreeSlot(link, slot);
  if (errLen != 0)
    return inlineOnly(error.IsEmpty() ? "the helper could not map it" : error.Text());
  // Both sides hold the object now: the name goes, so nothing else can open it.
  link->memshare->Unlink();
  return link->Serving();
}

// ---- slots ----

int AdvNetLink::AllocSlot(AdvNetLink* link, int clipId) {
  if (link->HasFailed()) return -1;
  // Slots come free within a reply deadline each; twice that is the limit.
  if (!link->freeSlots.Wait(2 * ReplyTimeoutMs() + 1000)) return -1;
  std::lock_guard<std::recursive_mutex> hold(link->slotMutex);
  if (link->HasFailed() || link->freelist.empty()) {
    link->freeSlots.Signal();  // wake the next waiter so it fails too
    return -1;
  }
  int slot = link->freelist.back();
  link->freelist.pop_back();
  AdvNetSlot& s = link->sluff[slot];
  s.slotStatus = SLOTSTATUS_INUSE;
  s.clipid = clipId;
  s.pendingCmd = -1;
  s.errorText.Empty();
  s.errorLength = 0;
  s.width = s.height = 0;
  s.blocks.clear();
  return slot;
}

void AdvNetLink::FreeSlot(AdvNetLink* link, int slot) {
  AdvSema* waiter;
  {
    std::lock_guard<std::recursive_mutex> hold(link->slotMutex);
    AdvNetSlot& s = link->sluff[slot];
    if (s.abandoned) return;
    link->freelist.push_back(slot);
    s.slotStatus = SLOTSTATUS_FREE;
    s.clipid = INVALID_CLIP_ID;
    s.pendingCmd = -1;
    s.reader = nullptr;
    waiter = s.closeWaiter;
    s.closeWaiter = nullptr;
  }
  link->freeSlots.Signal();
  if (waiter) waiter->Signal();
}

// ---- sending ----

int AdvNetLink::SendBytes(AdvNetLink* link, const void* bytes, int64_t length) {
  auto sendAll = [&](const uint8_t* p, int64_t n) {
    while (n > 0) {
      ssize_t k = send(link->sock, p, static_cast<size_t>(n), MSG_NOSIGNAL);
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) return 0;
      p += k;
      n -= k;
    }
    return 1;
  };
  // A null piece flushes what the buffer holds.
  if (!bytes || link->sendFill + length > static_cast<int64_t>(sizeof link->sendBuffer)) {
    int ok = sendAll(link->sendBuffer, link->sendFill);
    link->sendFill = 0;
    if (!ok) return 0;
    if (!bytes) return 1;
  }
  if (length > static_cast<int64_t>(sizeof link->sendBuffer))
    return sendAll(static_cast<const uint8_t*>(bytes), length);
  std::memcpy(link->sendBuffer + link->sendFill, bytes, static_cast<size_t>(length));
  link->sendFill += static_cast<int32_t>(length);
  return 1;
}

int AdvNetLink::Exchange(AdvNetLink* link, int slot, const AdvNetRequest& rq, const void* body1,
                         int64_t length1, const void* body2, int64_t length2) {
  {
    std::lock_guard<std::recursive_mutex> hold(link->slotMutex);
    link->sluff[slot].pendingCmd = rq.command;
    link->sluff[slot].pendingFrame = rq.frame;
  }
  int ok;
  {
    std::lock_guard<std::recursive_mutex> hold(link->sendMutex);
    link->sendFill = 0;
    ok = SendBytes(link, &rq, sizeof rq) && (!body1 || SendBytes(link, body1, length1)) &&
         (!body2 || SendBytes(link, body2, length2)) && SendBytes(link, nullptr, 0);
  }
  if (!ok) {
    FreeSlot(link, slot);
    return 0;
  }
  {
    // A reply that came first has consumed pendingCmd; the slot then stays
    // in use so that a later drain cannot overwrite it.
    std::lock_guard<std::recursive_mutex> hold(link->slotMutex);
    AdvNetSlot& s = link->sluff[slot];
    if (s.pendingCmd == rq.command) s.slotStatus = SLOTSTATUS_WAITING;
  }
  return link->WaitReply(slot);
}

int AdvNetLink::WaitReply(int slot) {
  AdvNetSlot& s = sluff[slot];
  if (s.reply.Wait(ReplyTimeoutMs())) return 1;
  // A helper that does not answer in time counts as dead: end the
  // connection; the receiver then stops and answers the slot locally.
  ReportError(this, "Server task stalled, no reply in time.");
  Fail();
  if (s.reply.Wait(5000)) return 1;
  // The receiver did not let go of the slot: never reuse it.
  std::lock_guard<std::recursive_mutex> hold(slotMutex);
  s.abandoned = true;
  return -1;
}

void AdvNetLink::Fail() {
  failed.store(1, std::memory_order_release);
  if (sock >= 0) shutdown(sock, SHUT_RDWR);
  freeSlots.Signal();  // wake blocked requesters so they see the failure
}

// ---- open and close ----

int AdvNetLink::SendOpen(AdvNetLink* link, const char* path, AdvNetReader* reader) {
  // A helper ends the connection on a text it does not take: refuse here.
  if (!AdvTextFits(path)) {
    ReportError(link, "Path too long for the image-reading server.");
    return 0;
  }
  int slot = AllocSlot(link, kAdvNoClip);
  if (slot < 0) {
    ReportError(link, "Server task likely crashed, no free slot to Open.");
    return 0;
  }
  {
    std::lock_guard<std::recursive_mutex> hold(link->slotMutex);
    link->sluff[slot].reader = reader;
  }
  int32_t n = static_cast<int32_t>(std::strlen(path) + 1);
  AdvNetRequest rq = {ADVCMD_OPEN, slot, kAdvNoClip, -1};
  int got = Exchange(link, slot, rq, &n, 4, path, n);
  if (got == 0) {
    ReportError(link, "Server task likely crashed, couldn't send Open.");
    return 0;
  }
  if (got < 0) return 0;
  AdvNetSlot& s = link->sluff[slot];
  if (!s.errorText.IsEmpty()) ReportError(link, s.errorText.Text());
  int ok = s.errorLength == 0 && reader->clipid > 0;
  FreeSlot(link, slot);
  return ok;
}

void AdvNetLink::SendClose(AdvNetLink* link, int clipId) {
  if (link->HasFailed()) return;
  AdvSema done;
  int waits = 0;
  {
    std::lock_guard<std::recursive_mutex> hold(link->slotMutex);
    for (int i = 0; i < link->maxSlots; ++i) {
      AdvNetSlot& s = link->sluff[i];
      if (s.slotStatus != SLOTSTATUS_FREE && !s.abandoned && s.clipid == clipId) {
        s.closeWaiter = &done;
        ++waits;
      }
    }
  }
  // Every outstanding request ends within its deadline (or the link fails).
  bool all = true;
  for (int i = 0; i < waits; ++i)
    if (!done.Wait(ReplyTimeoutMs() + 6000)) all = false;
  if (!all) {
    // Keep no pointer to `done` behind.
    std::lock_guard<std::recursive_mutex> hold(link->slotMutex);
    for (int i = 0; i < link->maxSlots; ++i)
      if (link->sluff[i].closeWaiter == &done) link->sluff[i].closeWaiter = nullptr;
    return;
  }
  int slot = AllocSlot(link, kAdvNoClip);
  if (slot < 0) {
    ReportError(link, "Server task likely crashed, no free slot to Close.");
    return;
  }
  AdvNetRequest rq = {ADVCMD_CLOSE, slot, clipId, -1};
  int got = Exchange(link, slot, rq, nullptr, 0);
  if (got == 0) {
    ReportError(link, "Server task likely crashed, couldn't send Close request.");
    return;
  }
  if (got > 0) FreeSlot(link, slot);
}

void AdvNetLink::Close(AdvNetLink* link) {
  link->closing = true;
  link->Fail();
  if (link->receiverStarted && !link->receiverFinished) {
    // The receiver's reads fail at once after the shutdown; it drains and
    // signals. Bounded all the same.
    if (link->receiverDone.Wait(ReplyTimeoutMs() + 15000)) link->receiverFinished = true;
  }
}

// ---- receiving ----

bool AdvNetLink::ReadExact(void* to, int64_t n) {
  uint8_t* p = static_cast<uint8_t*>(to);
  while (n > 0) {
    ssize_t k = recv(sock, p, static_cast<size_t>(std::min<int64_t>(n, 1 << 30)), 0);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k;
    n -= k;
  }
  return true;
}

int AdvNetLink::ReceiveText(int n, Str* text) {
  text->Empty();
  if (n == 0) return 1;
  if (n < 0 || n > kMaxReplyText) return 0;
  std::vector<char> buf(static_cast<size_t>(n));
  if (!ReadExact(buf.data(), n)) return 0;
  buf[n - 1] = 0;
  *text = buf.data();
  return 1;
}

int AdvNetLink::ReceiveCountedText(Str* text, std::vector<char>* scratch) {
  text->Empty();
  int32_t n;
  if (!ReadExact(&n, 4)) return 0;
  if (n == 0) return 1;
  if (n < 0 || n > kMaxReplyText) return 0;
  if (scratch->size() < static_cast<size_t>(n)) scratch->resize(static_cast<size_t>(n));
  if (!ReadExact(scratch->data(), n)) return 0;
  (*scratch)[n - 1] = 0;
  *text = scratch->data();
  return 1;
}

bool AdvNetLink::ReceiveOpen(const AdvNetReply& h, AdvNetSlot& s) {
  AdvNetReader* r = s.reader;
  if (!r || r->clipid != 0) return false;
  AdvOpenInfo info;
  if (!ReadExact(&info, sizeof info)) return false;
  if (h.width < 0 || h.height < 0 || info.frameCount < 0) return false;
  r->clipid = h.clip;
  r->width = h.width;
  r->height = h.height;
  r->frameCount = info.frameCount;
  r->aspect = info.aspect;
  r->frameRate = info.frameRate;
  return true;
}

bool AdvNetLink::ReceiveFrame(const AdvNetReply& h, AdvNetSlot& s) {
  int64_t w = h.width, ht = h.height;
  bool image = w != 0 && ht != 0;
  int code = h.pixelFormat & kAdvPixelCodeMask;
  bool alpha = (h.pixelFormat & ADVPIX_ALPHA) != 0;
  s.width = h.width;
  s.height = h.height;
  s.pixelFormat = h.pixelFormat;
  s.depthCode = h.depthCode;
  s.bytesPerPixel = 0;
  s.inlineLength = 0;
  if (w < 0 || ht < 0 || w > kMaxFrameSide || ht > kMaxFrameSide) return false;
  if (h.blockCount < 0 || h.metaCount < 0 || h.metaCount > kMaxMetaPairs) return false;
  if (image) {
    // Only the alpha flag may sit beside the code; codes above 3 are unknown.
    if ((h.pixelFormat & ~(kAdvPixelCodeMask | ADVPIX_ALPHA)) != 0 || code > 3) return false;
    if (h.depthCode < -1 || h.depthCode > 3) return false;
    s.bytesPerPixel = AdvBytesPerPixel(code);
    if (AdvInlineBytes(w, ht, code, alpha) > kMaxFrameBytes) return false;
  } else if (h.blockCount != 0) {
    return false;
  }
  if (h.blockCount > 0) {
    if (!memshare) return false;
    AdvBlockPlan plan = AdvPlanBlocks(w, ht, code, alpha, blockSize);
    if (plan.colourRows == 0 || plan.Total() != h.blockCount ||
        h.blockCount > memshare->BlockCount())
      return false;
    s.blocks.resize(static_cast<size_t>(h.blockCount));
    if (!ReadExact(s.blocks.data(), int64_t{4} * h.blockCount)) {
      s.blocks.clear();
      return false;
    }
    for (int32_t b : s.blocks)
      if (b < 0 || b >= memshare->BlockCount()) {
        s.blocks.clear();
        return false;
      }
  } else if (image) {
    int64_t need = AdvInlineBytes(w, ht, code, alpha);
    int64_t done = 0;
    while (done < need) {
      int64_t want = std::min(need, std::max(done * 2, done + kInlineStep));
      if (s.inlineCapacity < want) {
        std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[static_cast<size_t>(want)]);
        if (!grown) return false;
        if (done) std::memcpy(grown.get(), s.inlinePixels.get(), static_cast<size_t>(done));
        s.inlinePixels = std::move(grown);
        s.inlineCapacity = want;
      }
      if (!ReadExact(s.inlinePixels.get() + done, want - done)) return false;
      done = want;
    }
    s.inlineLength = need;
  }
  delete s.meta;
  s.meta = nullptr;
  if (h.metaCount > 0) {
    s.meta = new ImgMetadata;
    std::vector<char> scratch;
    Str key, value;
    for (int i = 0; i < h.metaCount; ++i) {
      if (!ReceiveCountedText(&key, &scratch) || !ReceiveCountedText(&value, &scratch))
        return false;
      s.meta->Set(key.Text(), value.Text());
    }
  }
  return true;
}

void AdvNetLink::ReturnBlocks(AdvNetSlot& s) {
  if (s.blocks.empty()) return;
  AdvNetRequest rq = {ADVCMD_RELEASE, -1, kAdvNoClip, static_cast<int32_t>(s.blocks.size())};
  int ok;
  {
    std::lock_guard<std::recursive_mutex> hold(sendMutex);
    sendFill = 0;
    ok = SendBytes(this, &rq, sizeof rq) &&
         SendBytes(this, s.blocks.data(), int64_t{4} * static_cast<int64_t>(s.blocks.size())) &&
         SendBytes(this, nullptr, 0);
  }
  s.blocks.clear();
  if (!ok) ReportError(this, "FreeRemBlocks");
}

void AdvNetLink::ReceiveLoop() {
  for (;;) {
    AdvNetReply h;
    if (!ReadExact(&h, sizeof h)) break;  // end of file or error: silent
    // The slot must be one of ours and waiting for exactly this command;
    // anything else (a stale, duplicate or invented reply) ends the link.
    bool valid = h.slot >= 0 && h.slot < maxSlots;
    if (valid) {
      std::lock_guard<std::recursive_mutex> hold(slotMutex);
      AdvNetSlot& s = sluff[h.slot];
      valid = s.slotStatus != SLOTSTATUS_FREE && !s.abandoned && s.pendingCmd == h.command;
      // A frame reply names the frame and clip it answers: one for another
      // request (a late one for this slot's previous user) is refused.
      if (valid && h.command == ADVCMD_GETFRAME)
        valid = h.frame == s.pendingFrame && (h.clip == s.clipid || h.clip == 0);
      if (valid) s.pendingCmd = -1;
    }
    AdvNetSlot* s = valid ? &sluff[h.slot] : nullptr;
    bool ok = valid && h.errorLength >= 0 && h.errorLength <= kMaxReplyText;
    if (ok) {
      s->errorLength = h.errorLength;
      switch (h.command) {
        case ADVCMD_CONFIGURE:
        case ADVCMD_CLOSE:
        case ADVCMD_ATTACH:
          break;
        case ADVCMD_OPEN:
          ok = ReceiveOpen(h, *s);
          break;
        case ADVCMD_GETFRAME:
        case ADVCMD_READSTILL:
          ok = ReceiveFrame(h, *s);
          break;
        default:
          ok = false;  // no request of ours has this code
      }
    }
    Str text;
    if (ok) ok = ReceiveText(h.errorLength, &text) != 0;
    if (!ok) {
      // Failed and reported before the waiter wakes, so whoever it wakes
      // finds the link failed and the reason in the log.
      failed.store(1, std::memory_order_release);
      ReportError(this, "Abnormal receiver exit");
      ReportStopped();
      if (s) {
        s->errorText = "AdvRdr Recv failure";
        s->inlineLength = 0;
        s->width = s->height = 0;
        std::lock_guard<std::recursive_mutex> hold(slotMutex);
        s->slotStatus = SLOTSTATUS_INUSE;
        s->reply.Signal();
      }
      break;
    }
    s->errorText = text;
    {
      std::lock_guard<std::recursive_mutex> hold(slotMutex);
      s->slotStatus = SLOTSTATUS_INUSE;
    }
    s->reply.Signal();
  }
  // Said before the waiters wake, so their failures follow it in the log.
  ReportStopped();
  Fail();
  Drain();
  receiverDone.Signal();
}

void AdvNetLink::Drain() {
  int64_t deadline = NowMs() + ReplyTimeoutMs() + 10000;
  for (;;) {
    int freeCount = 0;
    {
      std::lock_guard<std::recursive_mutex> hold(slotMutex);
      for (int i = 0; i < maxSlots; ++i) {
        AdvNetSlot& s = sluff[i];
        if (s.slotStatus == SLOTSTATUS_WAITING) {
          s.inlineLength = 0;
          s.width = s.height = 0;
          s.blocks.clear();
          s.errorText = "Receiver thread exited";
          s.slotStatus = SLOTSTATUS_INUSE;
          s.pendingCmd = -1;
          s.reply.Signal();
        }
        if (s.slotStatus == SLOTSTATUS_FREE || s.abandoned) ++freeCount;
      }
    }
    freeSlots.Signal();  // blocked requesters wake and see the failure
    if (freeCount == maxSlots || NowMs() > deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}
