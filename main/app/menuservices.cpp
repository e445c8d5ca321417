// The standard services of the menu commands: processes through
// posix_spawn (never a shell), sends to the main window, the common file
// dialogs.
#include <spawn.h>
#include <sys/types.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/menu.h"
#include "platform/commdlg.h"
#include "platform/message.h"
#include "scene/qili.h"

extern char** environ;

namespace {

int SpawnDetached(const char* path, const char* const* argv) {
  std::vector<char*> args;
  args.push_back(const_cast<char*>(path));
  for (const char* const* a = argv; a && *a; ++a) args.push_back(const_cast<char*>(*a));
  args.push_back(nullptr);
  pid_t pid = 0;
  // The child is not waited for: SIGCHLD's default disposition leaves a
  // zombie only until the program exits, which a batch run outlives anyway.
  return posix_spawn(&pid, path, nullptr, nullptr, args.data(), environ);
}

void SendToMainWindow(QilI* scene, unsigned msg, int id) {
  if (scene && scene->mainWindow) SendMessage(scene->mainWindow, msg, static_cast<WPARAM>(id), 0);
}

bool ChooseFileDialog(QilI* scene, const char* title, const char* filter, const char* start, Str* out) {
  char file[4096] = {};
  if (start) std::snprintf(file, sizeof file, "%s", start);
  // One filter of the given name over every file: the readers judge the
  // file afterwards.
  char filters[256] = {};
  const size_t n = std::strlen(filter) < 200 ? std::strlen(filter) : 200;
  std::memcpy(filters, filter, n);
  std::memcpy(filters + n + 1, "*", 2);
  OPENFILENAME ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = scene ? scene->mainWindow : nullptr;
  ofn.lpstrFilter = filters;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrTitle = title;
  if (!GetOpenFileName(&ofn)) return false;
  out->Set(file);
  return true;
}

}  // namespace

MenuServices StandardMenuServices() {
  MenuServices s;
  s.startProcess = SpawnDetached;
  s.sendToMain = SendToMainWindow;
  s.chooseFile = ChooseFileDialog;
  return s;
}
