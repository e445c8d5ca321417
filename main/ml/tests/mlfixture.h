// The error log captured into a file of its own, with the status line's
// texts, and a support folder holding the stand-in plug-in.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/folders.h"
#include "core/base/globals.h"
#include "testing/testutil.h"
#ifdef NEROVA_QT_SUPPORT
#include "ml/tests/qtsupport.h"
#endif

// The letters of the decoder names of the segmentation test models after
// the first two: names no file has, of pages of letters.
inline const int kSamLongNameLetters[] = {5000, 40000, 100000};

// Two tiny segmentation models, one of each arch, at a small exec size, then
// one per kSamLongNameLetters ("sam_long0" ...) whose decoder is named by
// that many letters.
inline std::string SamTestConfig() {
  std::string config = R"({"availableModels": [
  {"modelType": "sam", "modelId": "sam_tiny", "modelDisplayName": "SAM Tiny", "modelDescription": "Segments",
   "params": {"archId": "hiera_large", "padding": 0, "execH": 256, "execW": 256,
              "encoder_filename": "sam/enc_hiera_large_p0", "decoder_filename": "sam/dec_hiera_large_p0"}},
  {"modelType": "sam", "modelId": "sam_tiny_l", "modelDisplayName": "SAM Tiny L", "modelDescription": "Pads",
   "params": {"archId": "vit_l", "padding": 16, "execH": 256, "execW": 256,
              "encoder_filename": "sam/enc_vit_l_p16", "decoder_filename": "sam/dec_vit_l_p16"}})";
  int n = 0;
  for (int letters : kSamLongNameLetters)
    config += R"(,
  {"modelType": "sam", "modelId": "sam_long)" + std::to_string(n++) +
              R"(", "modelDisplayName": "SAM Long", "modelDescription": "Misnamed",
   "params": {"archId": "vit_l", "padding": 16, "execH": 256, "execW": 256,
              "encoder_filename": "sam/enc_vit_l_p16", "decoder_filename": "sam/)" +
              std::string(static_cast<size_t>(letters), 'x') + R"("}})";
  return config + "]}";
}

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

// What oiiotool tells of an image file.
inline std::string Oiio(const std::string& file) {
  std::string cmd = "oiiotool --info -v " + file + " 2>&1";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

// The support and caches folders of one test process, with the stand-in
// plug-in in "ml_sdk" (also as the shipped file name), or the staged
// plug-in with its back end and the tiny segmentation or mask-propagation
// networks, and the fault fixture's plug-ins, as a test is built.
inline const std::string& PluginSupport() {
  static const std::string root = [] {
    const std::string r = MakeTempDir("mlsupport");
    std::filesystem::create_directories(r + "/support/ml_sdk");
    std::filesystem::create_directories(r + "/caches");
#ifdef NEROVA_TESTPLUGIN
    std::filesystem::copy_file(NEROVA_TESTPLUGIN, r + "/support/ml_sdk/libNerovaTestPlugin.so");
    std::filesystem::copy_file(NEROVA_TESTPLUGIN, r + "/support/ml_sdk/libNerova.so");
#elif defined(NEROVA_STAGED_SDK)
    const std::string sdk = r + "/support/ml_sdk";
    std::filesystem::create_directories(sdk + "/models");
    for (const char* file : {"libNerova.so", "libNerovaEngine_coreml.so", "nerova_engine.json"})
      std::filesystem::copy_file(std::string(NEROVA_STAGED_SDK) + "/" + file, sdk + "/" + file);
    std::filesystem::copy(std::string(NEROVA_STAGED_SDK) + "/models/imgcvt", sdk + "/models/imgcvt",
                          std::filesystem::copy_options::recursive);
    std::filesystem::copy(SAM_TESTMODELS, sdk + "/models/sam", std::filesystem::copy_options::recursive);
    std::ofstream(sdk + "/models/interactive_segmentation_config.json") << SamTestConfig();
#elif defined(NEROVA_QT_SUPPORT)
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
