// Test support of the mesh file readers: small files written into a private
// folder, and message boxes answered and recorded without a person.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dlghook.h"
#include "core/base/win32.h"

struct ShownBox {
  std::string caption, text;
};

class FileAndBoxes {
public:
  FileAndBoxes() {
    char pattern[] = "/tmp/qm_meshfiles_XXXXXX";
    folder = mkdtemp(pattern);
    boxes().clear();
    answer() = IDYES;
    old = SetDialogAnswerHook([](int templateId, const char* caption, const char* text) {
      if (templateId != -1) return kNoAnswer;
      boxes().push_back({caption ? caption : "", text ? text : ""});
      return answer();
    });
  }
  ~FileAndBoxes() {
    SetDialogAnswerHook(old);
    for (const std::string& f : files) unlink(f.c_str());
    rmdir(folder.c_str());
  }
  // Writes the bytes to folder/name and returns the path.
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = folder + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    EXPECT_TRUE(f != nullptr);
    if (!f) return path;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    files.push_back(path);
    return path;
  }
  static std::vector<ShownBox>& boxes() {
    static std::vector<ShownBox> shown;
    return shown;
  }
  static int& answer() {
    static int a = IDYES;
    return a;
  }
  std::string folder;

private:
  std::vector<std::string> files;
  DialogAnswerHook old = nullptr;
};
