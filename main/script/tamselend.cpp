// What a run leaves for its end: its files, the room change and the deferred
// save; and the outputs a cancelled run throws away.
#include <cstdio>
#include <cstdlib>

#include "core/base/replacing.h"
#include "platform/message.h"
#include "scene/qili.h"
#include "script/tamsel.h"

// Ends a run's use of its files in one of three ways: CloseFiles for the ordinary end,
// CloseOutputs when the caller must know whether the text arrived, DiscardOutputs after a cancel.
// All three pass the output records to CloseStream, which frees them, and then clear the members,
// so nothing is closed twice. The room change and the save are only posted to the main window,
// which handles them later.
int (*TamselFindRoomHook)(QilI* scene, const char* name) = nullptr;

namespace {

// The main window's File > Save command and its room change message.
constexpr WPARAM kFileSaveCommand = 40003;
constexpr UINT kChangeRoomMessage = 3874;

void CloseInput(FILE*& f) {
  if (f && f != stdin) std::fclose(f);
  f = nullptr;
}

}  // namespace

bool Tamsel::CloseStream(Stream* s, bool remove) {
  if (!s) return true;
  bool ok = true;
  const bool standard = s->file == stdout || s->file == stderr;
  if (s->replacing) {
    // With `remove` set the answer is true whatever CloseReplacing says; only a text meant to be
    // kept can fail.
    ok = !s->file || CloseReplacing(s->file, !remove) || remove;
  } else {
    if (s->file && !standard) std::fclose(s->file);
    // While a pending file is set it is the one written, so a removal leaves `path` alone.
    const char* written = s->pending ? s->pending : s->path;
    if (remove && !standard && written && *written) std::remove(written);
  }
  std::free(s->path);
  std::free(s->pending);
  delete s;
  return ok;
}

void Tamsel::CloseFiles() {
  CloseInput(input);
  CloseInput(inputFile);
  CloseStream(output, false);
  output = nullptr;
  for (int i = 0; i < includeFiles.Count(); ++i) CloseInput(includeFiles[i]);
  for (int i = 0; i < inputFiles.Count(); ++i) CloseInput(inputFiles[i]);
  for (int i = 0; i < outputStack.Count(); ++i) CloseStream(outputStack[i], false);
  includeFiles.Clear();
  inputFiles.Clear();
  outputStack.Clear();
  AcceptPrefs();
  // Comes before the save command is posted, so the window receives the room change first.
  ApplyActiveRoom();
  if (saveDeferred && scene) {
    saveDeferred = 0;
    if (scene->mainWindow) PostMessage(scene->mainWindow, WM_COMMAND, kFileSaveCommand, 0);
  }
}

void Tamsel::ApplyActiveRoom() {
  if (activeRoom.IsEmpty() || !scene) return;
  const int room = TamselFindRoomHook ? TamselFindRoomHook(scene, activeRoom) : -1;
  activeRoom.Empty();
  if (room >= 0 && scene->mainWindow) PostMessage(scene->mainWindow, kChangeRoomMessage, static_cast<WPARAM>(room), 0);
}

bool Tamsel::CloseOutputs() {
  bool ok = CloseStream(output, false);
  output = nullptr;
  // The call stands left of `ok`, so an earlier failure does not keep the remaining streams from
  // being closed.
  for (int i = outputStack.Count() - 1; i >= 0; --i) ok = CloseStream(outputStack[i], false) && ok;
  outputStack.Clear();
  return ok;
}

void Tamsel::DiscardOutputs() {
  CloseStream(output, true);
  output = nullptr;
  for (int i = outputStack.Count() - 1; i >= 0; --i) CloseStream(outputStack[i], true);
  outputStack.Clear();
}
