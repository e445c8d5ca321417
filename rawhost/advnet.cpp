#include "rawhost/advnet.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "rawhost/advshm.h"
#include "rawhost/rawassert.h"

namespace {

constexpr uint32_t kLastCommand = 23;  // codes above are ignored unread

bool ReadAll(int sock, void* to, size_t n) {
  uint8_t* p = static_cast<uint8_t*>(to);
  while (n) {
    ssize_t k = recv(sock, p, n, 0);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

// A request's counted text: 1 .. 10000 bytes whose last is the NUL.
bool ReadText(int sock, std::vector<char>* text) {
  int32_t n;
  if (!ReadAll(sock, &n, sizeof n)) return false;
  if (n == 0 || static_cast<uint32_t>(n) > static_cast<uint32_t>(kAdvMaxRequestText)) return false;
  text->resize(static_cast<size_t>(n));
  return ReadAll(sock, text->data(), text->size()) && text->back() == 0;
}

bool IsInvalidCommand(uint32_t cmd) { return cmd == 1 || (cmd >= 20 && cmd <= 23); }

// A command no client sends: the connection is not the client's any more,
// so the session ends like a malformed request's. A helper has no display to
// ask on, and halting would end it without a word; the reason goes to
// standard error and the crash breadcrumbs.
bool EndForUnknownCommand(uint32_t cmd) {
  char text[96];
  std::snprintf(text, sizeof text, "Unknown command %u from the client: the session ends.", cmd);
  HelperLog(text);
  return false;
}

// The commands whose reply names their slot.
bool Replies(uint32_t cmd) { return cmd >= ADVCMD_CONFIGURE && cmd <= ADVCMD_ATTACH; }

}  // namespace

AdvNetServer::AdvNetServer() {
  InitializeCriticalSection(&clipLock);
  InitializeCriticalSection(&sendLock);
  for (AdvNetRequest& r : slotReq) r = {0, -1, -1, -1};
}

AdvNetServer::~AdvNetServer() {
  DeleteCriticalSection(&clipLock);
  DeleteCriticalSection(&sendLock);
}

bool AdvNetServer::OnCommandLoop() const {
  return loopRunning.load() && pthread_equal(pthread_self(), loopThread);
}

void AdvNetServer::CommandLoop(void* arg) {
  AdvNetServer* server = static_cast<AdvNetServer*>(arg);
  server->loopThread = pthread_self();
  server->loopRunning = true;
  while (server->ServeRequest()) {
  }
  server->EndSession();
}

AdvNetClip* AdvNetServer::FindClip(int32_t clipId) {
  AdvNetClip* found = nullptr;
  EnterCriticalSection(&clipLock);
  for (AdvNetClip* c : clips)
    if (c->clipid == clipId) found = c;  // the last of equal ids
  LeaveCriticalSection(&clipLock);
  return found;
}

bool AdvNetServer::ServeRequest() {
  AdvNetRequest q;
  if (!ReadAll(sock, &q, sizeof q)) return false;
  if (static_cast<uint32_t>(q.slot) < kAdvSlots) slotReq[q.slot] = q;
  const uint32_t cmd = static_cast<uint32_t>(q.command);
  if (cmd > kLastCommand) return true;
  // A reply is built from its slot's record: a request that wants one from
  // a slot the client does not have is not the client's.
  if (Replies(cmd) && static_cast<uint32_t>(q.slot) >= kAdvSlots) return false;
  if (IsInvalidCommand(cmd)) return EndForUnknownCommand(cmd);
  std::vector<char> text;
  AdvNetDecodeParams params;
  switch (cmd) {
    case ADVCMD_QUIT:
      return false;
    case ADVCMD_CONFIGURE: {
      if (!ReadText(sock, &text)) return false;
      Str line(text.data());
      bool ok = imp->Configure(line);
      if (ok)
        line.Empty();
      else if (line.IsEmpty())
        line.Set("Indeterminate configuration error");
      SendStatusReply(q.slot, line.Text());
      return true;
    }
    case ADVCMD_OPEN:
      if (!ReadText(sock, &text)) return false;
      imp->OpenClip(q.slot, text.data());
      return true;
    case ADVCMD_CLOSE:
      if (AdvNetClip* clip = FindClip(q.clip))
        clip->Close(q.slot);
      else
        SendCloseReply(q.slot, nullptr, "no such clip");
      return true;
    case ADVCMD_GETFRAME: {
      AdvNetClip* clip = FindClip(q.clip);
      if (!ReadAll(sock, &params, sizeof params)) return false;
      // Clip 0 is what the client accepts for a clip it cannot have.
      if (clip)
        clip->GetFrame(q.slot, q.frame, params);
      else
        SendFrameError(q.slot, 0, imp ? imp->NoClipText() : "no such clip");
      return true;
    }
    case ADVCMD_READSTILL:
      if (!ReadAll(sock, &params, sizeof params) || !ReadText(sock, &text)) return false;
      imp->ReadStill(q.slot, text.data(), params);
      return true;
    case ADVCMD_ATTACH:
      if (!ReadText(sock, &text)) return false;
      Share(q.slot, q.clip, q.frame, text.data());
      return true;
    case ADVCMD_RELEASE:
      return ReturnBlocks(q.frame);
  }
  return true;  // 9-19: no command
}

void AdvNetServer::Share(int32_t slot, int32_t size, int32_t count, const char* name) {
  // One area per connection: a second would strand the blocks of the first.
  const char* problem = "Couldn't open shared memory area";
  if (!shm) {
    AdvShm* area = new AdvShm(size, count);
    if (area->Open(name)) {
      area->InitFreeList();
      shm = area;
      blockSize = size;
      problem = "";
    } else {
      delete area;
    }
  }
  SendStatusReply(slot, problem);
}

bool AdvNetServer::ReturnBlocks(int32_t count) {
  if (count < 1) return false;
  if (!shm) {
    // Without an area the indices are read and dropped.
    int32_t scratch[1024];
    while (count > 0) {
      int32_t n = count < 1024 ? count : 1024;
      if (!ReadAll(sock, scratch, sizeof(int32_t) * static_cast<size_t>(n))) return false;
      count -= n;
    }
    return true;
  }
  if (count > shm->BlockCount()) return false;
  Tab<int32_t> blocks;
  blocks.SetCount(count);
  if (!ReadAll(sock, blocks.Items(), sizeof(int32_t) * static_cast<size_t>(count))) return false;
  return shm->Release(&blocks);
}

// The socket closes last: frame work still running writes to it, and a
// closed descriptor's number could meanwhile name another file.
void AdvNetServer::EndSession() {
  if (sock >= 0) shutdown(sock, SHUT_RDWR);
  if (shm) shm->Abandon();
  if (imp) imp->FinishWork();
  for (;;) {
    EnterCriticalSection(&clipLock);
    AdvNetClip* clip = nullptr;
    if (clips.Count()) {
      clip = clips[0];
      clips.RemoveAt(0);
    }
    LeaveCriticalSection(&clipLock);
    if (!clip) break;
    delete clip;
  }
  delete imp;
  imp = nullptr;
  if (sock >= 0) close(sock);
  sock = -1;
  delete shm;
  shm = nullptr;
  clips.Release();
  HANDLE end = endSema;
  loopRunning = false;
  delete this;
  if (end) ReleaseSemaphore(end, 1, nullptr);
}
