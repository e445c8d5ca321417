// AdvNetLink: the main program's end of one connection to a camera-raw
// helper process (protocol: advproto.h). At most one running link per reader
// type ('A' arrihost, 'B' brawhost, 'R' r3dhost). A link starts its helper
// beside the executable, configures it, attaches a shared-memory area, then
// carries requests from any number of threads; one receiver thread reads
// every reply and routes it to its request slot.
//
// The helper is another process and everything it sends is untrusted: a
// reply that breaks the protocol (a slot out of range or not waiting for that
// command, counts, sizes or block indices out of range) ends the connection
// like an unreadable one. Every wait on the helper has a deadline; a helper
// that stalls past it is treated as dead: the link fails and the next
// request for the type starts a new helper.
//
// Lifetime: links are counted. The link table holds one reference, every
// reader and caller of BuildConfigText one more; the record is freed when
// the last goes, so a reader of a replaced link still finds its failed flag.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/str.h"
#include "image/advproto.h"
#include "image/advshm.h"

class AdvNetReader;
class ImgBuffer;
class ImgMetadata;

enum { SLOTSTATUS_FREE = 0, SLOTSTATUS_INUSE = 1, SLOTSTATUS_WAITING = 2 };

// A counting semaphore whose every wait has a time-out.
class AdvSema {
 public:
  void Signal(int n = 1);
  // True when a count was taken within `ms` milliseconds.
  bool Wait(int64_t ms);

 private:
  std::mutex lock;
  std::condition_variable cv;
  int64_t count = 0;
};

// One request in flight. The receiver fills the reply fields without a lock;
// the requester reads them only after `reply` was signalled.
struct AdvNetSlot {
  AdvSema reply;
  AdvSema* closeWaiter = nullptr;
  AdvNetReader* reader = nullptr;  // the reader whose open is pending here
  int32_t slotStatus = SLOTSTATUS_FREE;
  int32_t clipid = INVALID_CLIP_ID;
  int32_t pendingCmd = -1;    // the command whose reply may arrive; -1 none
  int32_t pendingFrame = -1;  // the frame a get-frame asked for
  int32_t width = 0, height = 0, pixelFormat = -1, bytesPerPixel = 0, depthCode = -1;
  int32_t errorLength = 0;
  std::unique_ptr<uint8_t[]> inlinePixels;
  int64_t inlineCapacity = 0;
  int64_t inlineLength = 0;  // bytes of the last inline frame
  std::vector<int32_t> blocks;
  ImgMetadata* meta = nullptr;
  Str errorText;
  bool abandoned = false;  // its requester gave up; never freed again
};

class AdvNetLink {
 public:
  static constexpr int kMaxSlots = 32;

  // The running link of a reader type, started when there is none or the
  // old one failed; null when it cannot be started (reported). The caller
  // receives a reference and Releases it. A start that serves takes the
  // type's last failed start off the status line, where it still shows.
  static AdvNetLink* BuildConfigText(int type);
  // The configuration text and slot count of a helper of the type, from the
  // preferences. For 'R' the folder is "RedCache" in the caches folder
  // (made when missing), sent empty when its path holds a double quote.
  static void ConfigFor(int type, int* slots, Str* text);
  // Starts a helper for the type and configures it; a reference for the
  // caller, or null (reported).
  static AdvNetLink* Start(int type, int slotCount, const char* configText);

  // A free slot set in use for the clip (never INVALID_CLIP_ID), or -1 when
  // the link has failed or no slot came free before the deadline.
  static int AllocSlot(AdvNetLink* link, int clipId);
  static void FreeSlot(AdvNetLink* link, int slot);
  // Appends one piece to the send buffer (a piece over its size goes out
  // directly after it). The caller holds the send mutex. 1, or 0 when a send
  // failed.
  static int SendBytes(AdvNetLink* link, const void* bytes, int64_t length);
  // 1 when the helper opened the clip; the reader then holds its id, size,
  // count, aspect and rate.
  static int SendOpen(AdvNetLink* link, const char* path, AdvNetReader* reader);
  // Waits for the clip's outstanding requests, then closes it in the helper.
  static void SendClose(AdvNetLink* link, int clipId);
  // A still image (".ari") through the helper; *error gets its text.
  static ImgBuffer* SendReadStill(AdvNetLink* link, const char* path, const FrameReadParams* params,
                                  Str* error);
  // Assembly of a slot's frame reply into a new buffer (null for a format
  // the assembly does not know); TakeShmFrame always returns the blocks.
  static ImgBuffer* TakeShmFrame(AdvNetLink* link, int slot);
  static ImgBuffer* TakeInlineFrame(AdvNetLink* link, int slot);
  // The error log and status line, the statistics the first time. Once the
  // link has said that its helper stopped, the failures that follow go to
  // the error log only, so the status line keeps the one that says what to do.
  static void ReportError(AdvNetLink* link, const char* text);
  // What the user is told while shots of the types (letters 'A', 'B', 'R'
  // in that order, each once) have no helper: each helper named, and what
  // their frames past the cache show.
  static void StoppedText(const char* types, Str* text);
  static void StoppedText(int type, Str* text);
  // "R3D helper (r3dhost)": the kind of clip a helper decodes and its program.
  static std::string HelperNamed(int type);
  // A reader starts (true) or stops (false) serving a shot. The words of
  // stopped helpers stand while a serving reader's helper has stopped, and
  // name each such type.
  static void ReaderServes(AdvNetReader* reader, bool serves);
  // Brings the status line's standing words in line with the readers.
  static void UpdateStoppedWords();
  // Ends the connection and waits (bounded) for the receiver to finish.
  static void Close(AdvNetLink* link);
  // Detached thread body: Close, then drop the table's reference.
  static void CloseThread(AdvNetLink* link);

  // Sends a request and waits for its reply within the deadline: 1 reply
  // stored in the slot, 0 the send failed (slot freed, nothing reported),
  // -1 no reply (the link has failed; the slot is freed when safe).
  static int Exchange(AdvNetLink* link, int slot, const AdvNetRequest& request, const void* body1,
                      int64_t length1, const void* body2 = nullptr, int64_t length2 = 0);

  void AddRef() { refs.fetch_add(1, std::memory_order_relaxed); }
  void Release();
  bool HasFailed() const { return failed.load(std::memory_order_acquire) != 0; }
  int ReaderType() const { return readerType; }
  int MaxSlots() const { return maxSlots; }
  int BlockSize() const { return blockSize; }
  AdvShm* Area() const { return memshare.get(); }
  int ReportCount() const { return reportCounter.load(); }
  AdvNetSlot& Slot(int i) { return sluff[i]; }

  // Deadlines (milliseconds): waiting for the helper's connection, and for
  // any one reply. Tests shorten the reply deadline.
  static constexpr int kConnectTimeoutMs = 3000;
  static void SetReplyTimeoutMs(int64_t ms);
  static int64_t ReplyTimeoutMs();
  // The helper program for every type instead of the one in the bundle
  // (tests); null restores the bundle's.
  static void SetHelperProgram(const char* path);
  // Forgets every link of the table (tests): each is closed and released.
  static void ResetTable();

 private:
  AdvNetLink() = default;
  ~AdvNetLink();

  void ReceiveLoop();
  bool ReadExact(void* to, int64_t n);
  int ReceiveText(int n, Str* text);
  int ReceiveCountedText(Str* text, std::vector<char>* scratch);
  bool ReceiveFrame(const AdvNetReply& h, AdvNetSlot& s);
  bool ReceiveOpen(const AdvNetReply& h, AdvNetSlot& s);
  void Drain();
  // Marks the link failed and ends the connection so the receiver stops.
  void Fail();
  // The helper went without being asked (it died, broke the protocol or
  // stalled): said once.
  void ReportStopped();
  // The start is done: from now on a stop is the helper's. Returns this.
  AdvNetLink* Serving();
  int WaitReply(int slot);
  void ReturnBlocks(AdvNetSlot& s);

  int sock = -1;
  int readerType = 0;
  std::recursive_mutex sendMutex;
  int32_t maxSlots = 0;
  AdvNetSlot sluff[kMaxSlots];
  AdvSema freeSlots;
  std::recursive_mutex slotMutex;
  std::vector<int32_t> freelist;
  std::unique_ptr<AdvShm> memshare;
  int32_t blockSize = 0;
  uint8_t sendBuffer[4096];
  int32_t sendFill = 0;
  std::atomic<int32_t> failed{0};
  std::atomic<int32_t> reportCounter{0};
  std::atomic<bool> serving{false};    // started and configured
  std::atomic<bool> closing{false};    // Close ended the connection
  std::atomic<bool> stopReported{false};
  AdvSema receiverDone;
  bool receiverStarted = false;
  bool receiverFinished = false;
  std::atomic<int32_t> refs{1};
};
