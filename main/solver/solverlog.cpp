// Solver output lines: see the header.
#include "solver/solverlog.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/base/errorlog.h"
#include "core/base/localefree.h"
#include "platform/message.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/sceneundo.h"

namespace {

constexpr int kLineBuffer = 4096;
constexpr double kFlushSeconds = 2.0;

SolverLogClock TheClock = nullptr;

uint64_t Now() { return TheClock ? TheClock() : MonotonicTicks(); }

uint64_t FlushInterval() { return static_cast<uint64_t>(kFlushSeconds / SecondsPerTick()); }

char* CopyText(const char* text) {
  size_t n = std::strlen(text) + 1;
  char* p = static_cast<char*>(std::malloc(n));
  std::memcpy(p, text, n);
  return p;
}

void AddPending(QilI* scene, const char* text) {
  Tab<char*>& lines = scene->pendingLines;
  if (lines.Count() == lines.Capacity()) {
    int cap = lines.Capacity();
    lines.Reserve(3 * cap > 2055 ? cap + 3 * cap / 8 : cap + 256);
  }
  lines.Add(CopyText(text));
}

// A line that begins with a carriage return replaces the last pending line;
// it keeps its carriage return only when the line it replaces had one.
void QueueLine(QilI* scene, const char* text) {
  Tab<char*>& lines = scene->pendingLines;
  if (text[0] != '\r' || lines.Count() == 0) {
    AddPending(scene, text);
    return;
  }
  char*& last = lines[lines.Count() - 1];
  const char* kept = last[0] == '\r' ? text : text + 1;
  std::free(last);
  last = CopyText(kept);
}

// True when the open hold already holds the record that saved the output
// text's value from before the hold.
bool OutputRecordedInHold(QilI* scene) {
  int i = scene->outputUndoIndex;
  if (i < 0 || i >= scene->pending.Count() || scene->pending[i] != scene->outputUndoRecord)
    return false;
  // The same address may come back for another record after a Cancel; only
  // a record of this very slot counts.
  auto* rec = dynamic_cast<NTabChgUndo*>(scene->pending[i]);
  return rec && rec->index == ScnF::SolverOutput &&
         static_cast<NodeHdr*>(rec->table) == scene->GetNode(A_SCENE);
}

// Stores the new output text. Only the first write of a hold is recorded;
// the rest replace the slot unrecorded (the recorded one restores the old
// text on Cancel, and its redo takes whatever the slot holds then). Outside
// a hold nothing can be undone, so nothing is recorded.
void WriteOutputText(QilI* scene, const Str& text) {
  std::lock_guard<std::recursive_mutex> undo(scene->undoLock);
  bool record = scene->holding && scene->mondoDepth == 0 && !OutputRecordedInHold(scene);
  if (record) {
    scene->SetString(text.Text(), A_SCENE, ScnF::SolverOutput);
    scene->outputUndoIndex = scene->pending.Count() - 1;
    scene->outputUndoRecord = scene->pending.Last();
    return;
  }
  ++scene->mondoDepth;
  scene->SetString(text.Text(), A_SCENE, ScnF::SolverOutput);
  --scene->mondoDepth;
}

// The scene's output text gets the line and a line feed; a line that begins
// with a carriage return first removes the text's last line. A text shorter
// than 3 characters takes the line as it is.
void AppendOutputText(QilI* scene, const char* text) {
  Str all;
  if (scene->GetSafeType(A_SCENE, ScnF::SolverOutput) == DT_STR)
    scene->GetString(&all, A_SCENE, ScnF::SolverOutput);
  if (text[0] == '\r' && all.Len() >= 3) {
    // Keep everything up to and including the second-to-last line feed.
    int cut = all.Len() - 1;
    while (cut >= 0 && all[cut] != '\n') --cut;  // the last line feed
    --cut;
    while (cut >= 0 && all[cut] != '\n') --cut;  // the one before
    Str head;
    head.SetMidC(all.Text(), 0, cut + 1);
    all = head;
    ++text;
  }
  all.Append(text);
  all.AppendChar('\n');
  WriteOutputText(scene, all);
}

void SendFlush(QilI* scene, HWND dialog) {
  if (dialog) SendMessage(dialog, kMsgSolverLogFlush, 0, 0);
}

}  // namespace

void SolverLogAppend(QilI* scene, const char* text) {
  if (!scene->solverDialog && !scene->outputListener) return;
  HWND due = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(scene->outputMutex);
    if (scene->outputListener) scene->outputListener(text);
    HWND dialog = scene->solverDialog;
    if (dialog) QueueLine(scene, text);
    AppendOutputText(scene, text);
    // Decided under the mutex so that one thread sends per interval.
    uint64_t now = Now();
    if (dialog && now - scene->lastFlushTime >= FlushInterval()) {
      scene->lastFlushTime = now;
      due = dialog;
    }
  }
  SendFlush(scene, due);
}

void SolverLogFlush(QilI* scene) {
  HWND dialog = scene->solverDialog;
  if (!dialog) return;
  {
    std::lock_guard<std::recursive_mutex> lock(scene->outputMutex);
    scene->lastFlushTime = Now();
  }
  SendFlush(scene, dialog);
}

void SolverLogf(QilI* scene, const char* format, ...) {
  if (!scene->solverDialog && !scene->outputListener) return;
  char line[kLineBuffer];
  va_list args;
  va_start(args, format);
  CVFormat(line, sizeof line, format, args);  // cuts, never overruns
  va_end(args);
  SolverLogAppend(scene, line);
  DebugLog("%s\n", line);
}

void SolverLogTakePending(QilI* scene, Tab<char*>* out) {
  std::lock_guard<std::recursive_mutex> lock(scene->outputMutex);
  for (int i = 0; i < scene->pendingLines.Count(); ++i) out->Add(scene->pendingLines[i]);
  scene->pendingLines.SetCount(0);
}

void SetSolverLogClock(SolverLogClock clock) { TheClock = clock; }
