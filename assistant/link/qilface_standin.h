// The session with the main program until the link brings its own: never
// connected, so every command is answered by nothing.
#pragma once

#include <string>
#include <vector>

#include "core/base/str.h"

class HotStream;

// The command link to the main program, until the link brings its socket:
// it records the words it is sent, one request line per Sync.
class QLTalker {
 public:
  // Appends the word to the request line; false once disconnected.
  bool Send(const char* word);
  bool SendIdent(const char* word) { return Send(word); }
  // Ends the request line.
  void EndLine();
  bool connected = true;
  std::string line;
  std::vector<std::string> lines;
};
class RCLWorld;

class QilFace {
 public:
  explicit QilFace(RCLWorld* world);
  // Ends the session. A session that snoops on the main program tells the
  // engine's queue that the program has gone (kind 9), so the queue must
  // outlive the session.
  ~QilFace();
  QilFace(const QilFace&) = delete;
  QilFace& operator=(const QilFace&) = delete;

  // Connects to the listener of the start-up settings; false without one.
  // Never connects until the link is built.
  bool Open() { return false; }
  // Whether the main program is connected; a link that lost its connection
  // is closed first.
  bool IsOpen();
  // Breaks a wait on the main program's reply (a typed "halt"): nothing
  // waits until the link is built.
  void Interrupt() {}
  // Accepts a waiting change and closes an open one; the lock state is 0.
  void Unlock() { lockState = 0; }
  // Ends the request line and reads the reply: the count of reply items, 0
  // without a link.
  int Sync();
  // Closes and drops the link; a change it held open is gone with it.
  void CloseLink();
  // Asks the main program for the scene's axis mode and, when it changed,
  // re-decides which rules are live. The recording link has no replies, so
  // nothing changes.
  void VerifyAxisMode() {}
  int replyCursor = 0;

  RCLWorld* world;
  QLTalker* link = nullptr;  // null while not connected
  int lockState = 0;         // 0 none, 1 a change is open, 2 to 4 waiting to be accepted
  int waiting = 0;           // commands waiting for their reply
  HotStream* snoopQueue = nullptr;  // where snooped notes go; null when not snooping
  Str version;  // the main program's version text once the link has read it
};
