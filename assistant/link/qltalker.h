// One client connection to the main program's command listener: words,
// quoted strings and number texts go out as blank-separated tokens, and
// each request line's reply line comes back as typed items.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class QilFace;

enum { REPLY_INT = 1, REPLY_DOUBLE = 2, REPLY_STRING = 3, REPLY_WORD = 4 };

struct ReplyItem {
  int kind = 0;
  int32_t i = 0;
  double d = 0;
  std::string text;  // strings and words
};

// The version text of the main program, from the process's first version
// exchange; empty before.
std::string MainProgramVersion();

// Whether a program accepts connections on 127.0.0.1 at the port: one is
// listening there (the connection is closed at once, before any PIN).
bool ListenerAtPort(int port);

// Why an Open did not link, for the chat window's word.
struct LinkFailure {
  enum Kind {
    kNone,
    kNoListener,    // the connect failed (`error`): nothing listens there
    kOwnerUntold,   // the listener's owner cannot be told (`error`, the table's)
    kNotOurs,       // another user's program listens there
    kNotQuillmere,  // another program of ours listens there (`program`)
    kRefused,       // closed after the PIN without a word
    kNoAnswer,      // no handshake in time, or one that is not Quillmere's
  };
  Kind kind = kNone;
  int error = 0;
  std::string program;  // its executable and process, as said
};

// The chat window's lines for a link that was not answered, and one whose
// PIN was refused.
extern const char* const kLinkFailedText;
extern const char* const kPinRefusedText;
// The chat window's line for a failed link to the listener on `port`.
std::string LinkFailureText(const LinkFailure& failure, int port);

class QLTalker {
 public:
  // The most reply items one line may bring; past it the link drops.
  static constexpr int kMaxItems = 65536;
  static constexpr int kMaxToken = 1024;
  // The most bytes of a string either way: the listener's bound, which
  // refuses a longer one whole and sends none longer.
  static constexpr int kMaxString = 65536;

  QLTalker() = default;
  ~QLTalker();
  QLTalker(const QLTalker&) = delete;
  QLTalker& operator=(const QLTalker&) = delete;

  // Seconds the whole handshake may take, from the connect to the last
  // reply. A listener that accepts but never finishes answering (a main
  // program hung at start, or one that trickles a blank now and then)
  // would otherwise hold the assistant's start-up without a window for
  // good; a limit per read never fires on a trickle. Tests shorten it.
  static inline double handshakeSeconds = 10.0;

  // Connects to the listener on 127.0.0.1 and authenticates: PIN line,
  // version exchange, challenge and response, all within handshakeSeconds.
  // False leaves the link to be destroyed by the caller.
  bool Open(int port, const char* pin);
  // Whether the last Open gave up on a listener that accepted the
  // connection but did not finish the handshake in time.
  bool TimedOut() const { return timedOut_; }
  // Whether the last Open was turned away: the listener closed the
  // connection after the PIN line without a reply, as it does to a wrong
  // PIN.
  bool Refused() const { return refused_; }
  // Why the last Open failed (kNone after one that linked). The PIN goes
  // only to a listener of this user whose program is Quillmere, or whose
  // program cannot be told (this process's own, a test's).
  const LinkFailure& Failure() const { return failure_; }
  // The process that listens at the other end, as the last Open found it
  // before it sent the PIN; -1 when it cannot be told.
  long ListenerProcess() const { return listener_; }
  // Whether the main program ended the connection (it closed or reset it),
  // as opposed to this side cutting it: a closed connection found earlier,
  // or, on a live link, one that closes within waitMs. The main program
  // never writes to an idle link, so a readable idle link is a closed one.
  bool PeerEnded(int waitMs = 0);
  // Tokens wait in the link until the request line ends (Sync), so a line
  // goes out in one write.
  void SendText(const char* text);
  void SendText(const char* bytes, size_t n);
  // A bare token (at most 1023 characters) and a blank.
  void SendIdent(const char* word);
  // A quoted string with the listener's escapes, whole (never cut: a cut
  // path names another file; the listener refuses one past its bound), and
  // a blank.
  void SendS(const char* text);
  void ClearResults() { items.clear(); }
  // Whether tokens wait for the end of their request line.
  bool HasPending() const { return !pending_.empty(); }
  // Ends the request line and reads its reply line; the item count.
  int Sync();
  // Parses received bytes into the items; true when they ended the reply
  // line. A token cut between two calls is completed by the next.
  bool Feed(const char* bytes, size_t n);
  // Shuts the socket down from any thread, so a receive waiting on a mute
  // listener returns.
  void Interrupt();
  // Seconds the current receive has waited, 0 when none waits (any
  // thread).
  double WaitingSeconds() const;

  std::atomic<bool> connected{false};
  std::vector<ReplyItem> items;
  QilFace* owner = nullptr;  // set for the snooping link only

 private:
  enum TokenMode { kNoToken, kStringToken, kBareToken };
  void Disconnect();
  void Write(const char* bytes, size_t n);
  // Parses one received byte; true when it ended the reply line.
  bool Parse(unsigned char c);
  void EndBare();
  void AddItem(ReplyItem item);

  // Waits for bytes until the handshake's deadline; false when it passed.
  bool AwaitBytes();
  // A receive or send that failed: the peer's end unless we cut it.
  void Lost(bool byPeer);

  std::string pending_;  // tokens not written yet
  bool timedOut_ = false;
  bool refused_ = false;
  LinkFailure failure_;
  long listener_ = -1;
  int64_t deadline_ = 0;  // steady-clock microseconds; 0: none
  std::atomic<bool> cut_{false};         // Interrupt shut the socket down
  std::atomic<bool> peerEnded_{false};
  int socket_ = -1;
  mutable std::mutex socketGuard_;  // the descriptor between Interrupt and close
  std::atomic<int64_t> waitStart_{0};
  // The token being collected, kept between receives with the character
  // before it, so an escape split across two chunks still reads.
  char token_[kMaxString + 2] = {};
  int tokenLength_ = 0;
  TokenMode mode_ = kNoToken;
  int previous_ = 0;
};
