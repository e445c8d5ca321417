// Running the script a preference names.
#include "script/prefscript.h"

#include <cstring>

#include "platform/message.h"
#include "scene/qili.h"
#include "script/scripthooks.h"

namespace {

constexpr int kScriptToolBase = 54000;

bool EndsWith(const char* text, size_t n, const char* tail) {
  const size_t t = std::strlen(tail);
  // The length test comes first, so that text + n - t cannot point before the start of a short
  // text.
  return n >= t && std::strcmp(text + n - t, tail) == 0;
}

}  // namespace

ScriptTextKind ClassifyScriptText(const char* text) {
  if (!text || !*text) return ScriptTextKind::None;
  const size_t n = std::strlen(text);
  if (EndsWith(text, n, ".py") || EndsWith(text, n, ".tms") || EndsWith(text, n, ".plu"))
    return ScriptTextKind::File;
  return ScriptTextKind::Tool;
}

int FindScriptTool(const char* title) {
  // Titles are compared case-sensitively, and the lowest index wins when two tools share one.
  for (int i = 0; i < ScriptToolCount(); ++i)
    if (std::strcmp(ScriptToolName(i), title) == 0) return i;
  return -1;
}

void RunScriptText(QilI* scene, const char* text) {
  switch (ClassifyScriptText(text)) {
    case ScriptTextKind::None:
      return;
    case ScriptTextKind::File:
      RequestScriptFile(scene, text);
      return;
    case ScriptTextKind::Tool: {
      const int tool = FindScriptTool(text);
      // Tool 3 posts command 54003. An index of -1 must stop here, or it would post 53999, a
      // command outside the tools' range. PostMessage only queues the command, so the tool has not
      // run yet when this returns.
      if (tool >= 0 && scene && scene->mainWindow)
        PostMessage(scene->mainWindow, WM_COMMAND, static_cast<WPARAM>(kScriptToolBase + tool), 0);
      return;
    }
  }
}
