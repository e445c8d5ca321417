// The error log captured into a file of its own, with the status line's
// texts, and a support folder holding the stand-in plug-in.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/folders.h"
#include "core/base/globals.h"
#include "testing/testutil.h"
#ifdef NEROVA_QT_SUPPORT
#include "ml/tests/qtsupport.h"
#endif

inline std::vector<std::string>& StatusTexts() {
  static std::vector<std::string> texts;
  return texts;
}

class LogCapture {
public:
  LogCapture() {
    path = MakeTempDir("mllog") + "/log.txt";
    ErrorLog::InitAt(&log, path.c_str(), false);
    previous = TheErrorLog;
    TheErrorLog = &log;
    StatusTexts().clear();
    StatusLineHook hook;
    hook.show = [](const char* text) { StatusTexts().push_back(text); };
    ErrorLog::SetStatusLine(hook);
  }
  ~LogCapture() {
    TheErrorLog = previous;
    ErrorLog::SetStatusLine(StatusLineHook());
  }
  std::string Text() {
    ErrorLog::Flush(&log);
    return ReadTextFile(path);
  }
  ErrorLog log;
  ErrorLog* previous;
  std::string path;
};

// The support and caches folders of one test process, with the stand-in
// plug-in in "ml_sdk" (also as the shipped file name), the fault fixture's
// plug-ins, or the staged plug-in with the tiny mask-propagation networks,
// as a test is built.
inline const std::string& PluginSupport() {
  static const std::string root = [] {
    const std::string r = MakeTempDir("mlsupport");
    std::filesystem::create_directories(r + "/support/ml_sdk");
    std::filesystem::create_directories(r + "/caches");
#ifdef NEROVA_STANDIN
    std::filesystem::copy_file(NEROVA_STANDIN, r + "/support/ml_sdk/libNerovaStandin.so");
    std::filesystem::copy_file(NEROVA_STANDIN, r + "/support/ml_sdk/libNerova.so");
#endif
#ifdef NEROVA_QT_SUPPORT
    StageQtPlugin(r + "/support/ml_sdk");
#endif
#ifdef NEROVA_FAULT
    std::filesystem::copy_file(NEROVA_FAULT, r + "/support/ml_sdk/libNerovaFault.so");
    std::filesystem::copy_file(NEROVA_FAULT_NOSHUTDOWN, r + "/support/ml_sdk/libNerovaFaultNoShutdown.so");
#endif
    SupportFolder = strdup((r + "/support").c_str());
    CachesFolder = strdup((r + "/caches").c_str());
    return r;
  }();
  return root;
}
