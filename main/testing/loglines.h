// The error log and the status line while one lives: messages go to a log
// file of its own, and what the status line was handed is kept.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "testing/testutil.h"

class LogLines {
 public:
  LogLines() : path(MakeTempDir("log") + "/log.txt"), previous(TheErrorLog) {
    ErrorLog::InitAt(&log, path.c_str(), false);
    TheErrorLog = &log;
    Shown().clear();
    StatusLineHook hook;
    hook.show = [](const char* text) {
      std::lock_guard<std::mutex> hold(Lock());
      Shown().push_back(text ? text : "");
    };
    ErrorLog::SetStatusLine(hook);
  }
  ~LogLines() {
    ErrorLog::SetStatusLine(StatusLineHook());
    TheErrorLog = previous;
  }
  LogLines(const LogLines&) = delete;
  LogLines& operator=(const LogLines&) = delete;
  std::string Text() {
    ErrorLog::Flush(&log);
    return ReadTextFile(path);
  }
  // Everything the status line was handed, in order.
  std::vector<std::string> Status() {
    std::lock_guard<std::mutex> hold(Lock());
    return Shown();
  }

 private:
  static std::mutex& Lock() {
    static std::mutex lock;
    return lock;
  }
  static std::vector<std::string>& Shown() {
    static std::vector<std::string> shown;
    return shown;
  }
  std::string path;
  ErrorLog log;
  ErrorLog* previous;
};
