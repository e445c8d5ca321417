// The scene object's FBX and Alembic members over the entries start-up
// installs.
#include "script/sceneinterchange.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/base/str.h"
#include "script/tamsel.h"
#include "script/tmsref.h"
#include "script/values.h"

namespace {

SceneInterchange gEntries;

// The kinds a script value is turned into text from; any other kind would
// end the script with a conversion error, where these members answer 0.
bool GivesText(TmsRef* v) {
  if (!v) return false;
  const int k = v->Kind();
  return k == kTmsString || k == kTmsNumber || k == kTmsPoint || k == kTmsVector;
}

std::string TextOf(TmsRef* v) {
  Str t;
  v->ToStr(t);
  return t.Text();
}

// The same name, or two names of one existing file.
bool SameFile(const char* a, const char* b) {
  if (std::strcmp(a, b) == 0) return true;
  struct stat sa, sb;
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The pending file of the run's stream that is about to become `fileName`,
// or null. The stream may be the current output or one a redirection set
// aside.
const char* PendingFileFor(Tamsel* interp, const char* fileName) {
  auto pendingOf = [&](const Tamsel::Stream* s) -> const char* {
    return s && s->pending && s->path && SameFile(fileName, s->path) ? s->pending : nullptr;
  };
  if (const char* p = pendingOf(interp->output)) return p;
  for (int i = 0; i < interp->outputStack.Count(); ++i)
    if (const char* p = pendingOf(interp->outputStack[i])) return p;
  return nullptr;
}

using Entry = double (*)(QilI*, const char*, const char*);

struct Member {
  const char* name;
  Entry SceneInterchange::*entry;
  bool writes;  // an export, which may write a running exporter's own file
};

const Member kMembers[] = {{"ExportFBX", &SceneInterchange::exportFbx, true},
                           {"ExportABC", &SceneInterchange::exportAbc, true},
                           {"ImportFBX", &SceneInterchange::importFbx, false}};

double Run(Tamsel* interp, const Member& m, Tab<TmsRef*>& args) {
  const Entry entry = gEntries.*m.entry;
  const int n = args.Count();
  TmsRef* file = n > 0 && args[0] ? args[0]->Evaluate() : nullptr;
  if (!entry || !GivesText(file)) return 0;
  TmsRef* options = n > 1 && args[1] ? args[1]->Evaluate() : nullptr;
  // A second argument that is there but gives no text is a script's
  // mistake: running with every default instead could write a file the
  // script never asked for.
  if (n > 1 && !GivesText(options)) return 0;
  const std::string name = TextOf(file);
  const std::string optionText = options ? TextOf(options) : std::string();
  const char* pending = m.writes ? PendingFileFor(interp, name.c_str()) : nullptr;
  const double result = entry(interp->scene, pending ? pending : name.c_str(), options ? optionText.c_str() : nullptr);
  // The run would otherwise put the script's text over the earlier file.
  if (pending && result == 0) std::remove(pending);
  return result;
}

}  // namespace

void InstallSceneInterchange(const SceneInterchange& entries) { gEntries = entries; }

int SceneInterchangeCall(Tamsel* interp, const char* name, Tab<TmsRef*>& args, int line, TmsRef** result) {
  for (const Member& m : kMembers) {
    if (std::strcmp(name, m.name) != 0) continue;
    *result = NewDoubleThing(interp, line, Run(interp, m, args));
    return 1;
  }
  return 0;
}
