// The back end's test fixture: a private folder with a settings file of its
// own, and a logger that records what the back end writes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "ml/mlbackend.h"
#include "ml/nerova/tests/mltest.h"
#include "ml/nerova_engine/enginelog.h"
#include "ml/nerova_engine/engineconfig.h"
#include "testing/testutil.h"

class RecordingLogger : public ML::Logger {
public:
  int32_t getLogLevel() override { return 3; }
  void log(const ML::StringPtr& text) override {
    std::lock_guard<std::mutex> hold(lock);
    lines.push_back(ML::text(text));
  }
  std::vector<std::string> taken() {
    std::lock_guard<std::mutex> hold(lock);
    return std::move(lines);
  }

private:
  std::mutex lock;
  std::vector<std::string> lines;
};

// A tensor shape, outermost first.
inline ML::Backend::ShapePtr shapeOf(std::vector<int64_t> dims) {
  auto shape = ML::make<ML::ArrayTImp<ML::DataType::Size64>>();
  shape->resize(dims.size());
  for (size_t i = 0; i < dims.size(); ++i) *(*shape)[static_cast<int>(i)] = dims[i];
  return ML::Backend::ShapePtr(shape);
}

// FIPS-197 appendix C.1's key.
constexpr const char* kTestKeyHex = "000102030405060708090a0b0c0d0e0f";

struct EngineTest : ::testing::Test {
  void SetUp() override {
    dir = TestFolder();
    writeConfig(std::string("{\"model_key_hex\": \"") + kTestKeyHex + "\"}");
    ML::Engine::setEngineConfigFile(dir / "nerova_engine.json");
    g_hostLogger = &logger;
  }
  void TearDown() override {
    g_hostLogger = nullptr;
    ML::Engine::setEngineConfigFile({});
  }
  void writeConfig(const std::string& json) { WriteTextFile((dir / "nerova_engine.json").string(), json); }
  void touch(const std::string& name) { WriteTextFile((dir / name).string(), name); }

  std::filesystem::path dir;
  RecordingLogger logger;
};
