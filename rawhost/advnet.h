// The camera-raw helper framework: the server of a helper's one client
// connection (requests in, replies out), and the two interfaces through
// which it drives the helper's decoder and the decoder's open clips. The
// wire records are the client's (image/advproto.h); ADVCMD_ATTACH is the
// share request and ADVCMD_RELEASE the return of blocks.
//
// Threads: one command-loop thread reads every request and runs every
// decoder and clip operation; frame replies may come from any thread. The
// send lock serialises replies, so each reaches the socket whole.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "core/base/str.h"
#include "core/base/tab.h"
#include "image/advproto.h"
#include "platform/kernel.h"

class AdvNetServer;
class AdvShm;
class ImgMetadata;

// The decode parameters of a get-frame or still request, as the client
// sends them: alpha wanted, requested depth code, exposure in stops.
using AdvNetDecodeParams = FrameReadParams;

// Source pixel formats a decoder may hand to SendFrameReply besides the wire
// formats 0-3; the reply converts them while it copies (advconv.h).
enum AdvSource : int32_t {
  ADVSRC_BGRX8 = 8,      // 4 bytes: B, G, R, spare      -> BGR8
  ADVSRC_RGBX8 = 9,      // 4 bytes: R, G, B, spare      -> BGR8
  ADVSRC_RGB16TO8 = 10,  // 3 words: R, G, B, high bytes -> BGR8
  ADVSRC_RGB16 = 12,     // 3 words: R, G, B             -> BGR16
  ADVSRC_RGBXHALF = 13,  // 4 halves: R, G, B, spare     -> RGBHALF
};

constexpr int kAdvSlots = 32;
constexpr int kAdvSendBufSize = 4096;

// A helper's decoder. The server owns it from the moment it is stored in it
// and deletes it at the end of the session, after the clips.
class AdvNetImpBase {
 public:
  explicit AdvNetImpBase(AdvNetServer* server) : server(server) {}
  // Ends the decoder's outstanding work (its frame replies still go out)
  // and releases its library.
  virtual ~AdvNetImpBase() = default;
  // Whether the decoder's library is usable; asked once at start-up.
  virtual bool IsAvailable() = 0;
  // Applies a configuration line; on failure `text` holds the message or is
  // left empty (the loop then says "Indeterminate configuration error").
  virtual bool Configure(Str& text) = 0;
  // Answers exactly once with SendOpenReply: the new clip (id, size, frame
  // count, aspect, rate set) and an empty text, or no clip and an error.
  virtual void OpenClip(int32_t slot, const char* path) = 0;
  // Answers exactly once with SendFrameReply (clip id -1).
  virtual void ReadStill(int32_t slot, const char* path, const AdvNetDecodeParams& params) = 0;
  // The session is ending and no request is read any more: the decoder
  // finishes its queued and running frame work (its replies are tried)
  // before the clips go. Called once, on the command loop.
  virtual void FinishWork() {}
  // The text that refuses a request for a clip the server does not have.
  virtual const char* NoClipText() { return "no such clip"; }

  AdvNetServer* server;  // not owned
};

// An open clip of the decoder; owned by the server once its open reply went.
class AdvNetClip {
 public:
  explicit AdvNetClip(AdvNetServer* server) : server(server) {}
  // Ends the clip's outstanding work before its memory goes.
  virtual ~AdvNetClip() = default;
  // Answers exactly once with SendFrameReply, now or later from any thread;
  // `params` lives only during the call.
  virtual void GetFrame(int32_t slot, int32_t frame, const AdvNetDecodeParams& params) = 0;
  // Answers with SendCloseReply(slot, this, ""), which deletes the clip.
  virtual void Close(int32_t slot) = 0;

  AdvNetServer* server;  // not owned
  int32_t clipid = 0;    // positive, unique in the process; 0 is "not open" to the client
  int32_t width = 0, height = 0;
  int32_t frameCount = 0;
  double aspect = 0;     // width / height for square pixels
  double frameRate = 0;  // frames per second
};

class AdvNetServer {
 public:
  // No socket, decoder, clips or area; every slot's last request is
  // {command 0, slot -1, clip -1, frame -1}.
  AdvNetServer();
  AdvNetServer(const AdvNetServer&) = delete;
  AdvNetServer& operator=(const AdvNetServer&) = delete;

  // The body of the command-loop thread (a _beginthread routine taking the
  // server): reads and runs requests until the session ends, then tears the
  // server down (deletes it) and releases `endSema` when set.
  static void CommandLoop(void* server);

  // ---- replies (advreply.cpp); texts are copied before any lock ----
  // Adds the clip to the table and replies with its id, size, count, aspect
  // and rate; without a clip, id -1, sizes 0, count 0, aspect and rate 1.
  virtual void SendOpenReply(int32_t slot, AdvNetClip* clip, const char* text);
  // A frame of width x height in a source format (wire 0-3 or AdvSource),
  // rows `stride` bytes apart, with an optional alpha plane; error replies
  // pass no pixels. Blocks of the area when attached and the frame fits,
  // else inline. Callable from any thread.
  virtual void SendFrameReply(int32_t slot, int32_t clipId, int32_t width, int32_t height,
                              int16_t depth, const void* pixels, int32_t stride, int32_t source,
                              const void* alpha, int32_t alphaStride, const ImgMetadata* meta,
                              const char* text);
  // A frame reply without an image: the request's failure `text`.
  void SendFrameError(int32_t slot, int32_t clipId, const char* text);
  // The reply to a configure or share request (command loop only).
  void SendStatusReply(int32_t slot, const char* text);
  // With a clip: removes it from the table, deletes it, replies with its id.
  void SendCloseReply(int32_t slot, AdvNetClip* clip, const char* text);
  // Appends to the send buffer; more than the buffer holds goes straight
  // to the socket after what is pending. The caller holds sendLock.
  void SendBytes(const void* bytes, int64_t n);

  int sock = -1;
  AdvNetImpBase* imp = nullptr;  // owned
  CRITICAL_SECTION clipLock;
  Tab<AdvNetClip*> clips;  // owned, in the order opened
  AdvNetRequest slotReq[kAdvSlots];
  CRITICAL_SECTION sendLock;
  uint8_t sendBuf[kAdvSendBufSize];
  int32_t sendLen = 0;
  AdvShm* shm = nullptr;  // owned, or null
  int32_t blockSize = 0;
  // Released once when the session has been torn down (the helper's main
  // waits on it); not owned.
  HANDLE endSema = nullptr;

  // Whether the caller runs the command loop, which alone returns blocks:
  // a frame reply there must not wait for them.
  bool OnCommandLoop() const;

 protected:
  // Only the end of the session deletes the server.
  virtual ~AdvNetServer();

 private:
  // One request; false when the session ends.
  bool ServeRequest();
  AdvNetClip* FindClip(int32_t clipId);
  void Share(int32_t slot, int32_t size, int32_t count, const char* name);
  bool ReturnBlocks(int32_t count);
  // Stops reading, lets the decoder's work answer, deletes clips, decoder
  // and area, deletes the server and releases endSema.
  void EndSession();
  // Takes blocks of the area and writes the frame's rows into them; leaves
  // `blocks` empty when the frame goes inline. False, with no block kept,
  // when the area no longer backs the blocks it gave.
  bool FillBlocks(int32_t width, int32_t height, const void* pixels, int32_t stride,
                  int32_t source, const void* alpha, int32_t alphaStride, Tab<int32_t>* blocks);
  void Flush();
  void SendRaw(const void* bytes, int64_t n);
  void AppendHeader(const AdvNetReply& header);
  AdvNetReply ReplyHeader(int32_t slot) const;
  void SendText(const char* text, int32_t length);
  // A header and its text: the status and close replies.
  void SendTextReply(const AdvNetReply& header, const Str& text);

  pthread_t loopThread{};
  std::atomic<bool> loopRunning{false};
};
