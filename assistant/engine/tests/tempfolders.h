// A fresh application folder and user folder for one test, put in place of
// the process's folders and removed afterwards, with the file helpers the
// tests of the rule world's files use.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/base/folders.h"

class TempFolders {
 public:
  explicit TempFolders(const char* prefix) {
    root = testing::TempDir() + prefix + std::to_string(getpid()) + "_" +
           testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(root);
    app = root + "/app";
    user = root + "/user";
    std::filesystem::create_directories(app);
    std::filesystem::create_directories(user);
    savedApp = AppFolder;
    savedUser = UserFolder;
    AppFolder = app.data();
    UserFolder = user.data();
  }
  ~TempFolders() {
    AppFolder = savedApp;
    UserFolder = savedUser;
    std::filesystem::remove_all(root);
  }
  TempFolders(const TempFolders&) = delete;
  TempFolders& operator=(const TempFolders&) = delete;

  static void Put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string root, app, user;

 private:
  char* savedApp = nullptr;
  char* savedUser = nullptr;
};
