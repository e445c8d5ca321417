#include "fuzz/fuzzinput.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "platform/dlghook.h"
#include "testing/scratch.h"

namespace fuzzinput {
namespace {

std::string gFolder;
std::map<std::string, std::string> gFiles;  // extension -> scratch path

int AnswerEveryBox(int, const char*, const char*) { return 1; }

}  // namespace

void SetUp() {
  std::setlocale(LC_ALL, "C");
  // Goes with the scratch folder when the run ends.
  gFolder = MakeScratchDir("qm-fuzz");
  setenv("QUILLMERE_USER_FOLDER", gFolder.c_str(), 1);
  // A reader that reports on the main thread shows a message box; with no
  // one to press OK it would wait for ever.
  SetDialogAnswerHook(AnswerEveryBox);
}

const char* AsFile(const uint8_t* data, size_t size, const char* extension) {
  if (gFolder.empty()) std::abort();  // SetUp was not called
  std::string& path = gFiles[extension];
  if (path.empty()) path = gFolder + "/input" + extension;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) {
    std::perror(path.c_str());
    std::abort();
  }
  return path.c_str();
}

std::string AsText(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  return std::string(text.c_str());
}

}  // namespace fuzzinput
