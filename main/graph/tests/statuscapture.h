// What the status line last showed, for the graph editor's tests: while a
// StatusCapture lives, the error log is a fresh one and the status line's
// texts land in Last().
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/base/errorlog.h"
#include "core/base/globals.h"

class StatusCapture {
 public:
  explicit StatusCapture(const char* logName) : old(TheErrorLog) {
    const std::string path = ::testing::TempDir() + "/" + logName;
    ErrorLog::InitAt(&log, path.c_str(), false);
    TheErrorLog = &log;
    ErrorLog::SetStatusLine(StatusLineHook{[](const char* text) { Last() = text; }});
  }
  ~StatusCapture() {
    ErrorLog::SetStatusLine(StatusLineHook{});
    TheErrorLog = old;
  }
  StatusCapture(const StatusCapture&) = delete;
  StatusCapture& operator=(const StatusCapture&) = delete;
  static std::string& Last() {
    static std::string text;
    return text;
  }

 private:
  ErrorLog log;
  ErrorLog* old;
};
