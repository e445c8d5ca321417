/*
 * Matches a member by its name, argument count and argument kind, and returns 0 with a null result
 * when nothing fits. The three catalogue lists go through one table and one builder, which makes a
 * new script list on every call, so a list a script keeps does not follow later catalogue changes.
 * The interpreter reaches all this through a function pointer in the scene services, which has to
 * be installed first.
 */
#include "script/catalogcalls.h"

#include <cstring>
#include <string>

#include "platform/message.h"
#include "scene/qili.h"
#include "script/listthing.h"
#include "script/sceneservices.h"
#include "script/tamsel.h"
#include "script/tmscatalog.h"
#include "script/tmsref.h"
#include "script/values.h"
#include "script/veriscript.h"

namespace {

// The main window's "Find new scripts" command.
constexpr WPARAM kFindNewScriptsCommand = 40149;

struct CatalogList {
  const char* member;
  const Tab<ScriptEntry*>* list;
  bool withExtension;
};
const CatalogList kCatalogLists[] = {
    {"Importers", &ImporterList, true},
    {"Tools", &ToolList, false},
    {"Exporters", &ExporterList, true},
};

TmsRef* Text(Tamsel* interp, const char* t, int at) { return NewStringThing(interp, t, at); }

// One keyed list per entry, copied as the catalogue is now.
TmsRef* CatalogAsList(Tamsel* interp, const CatalogList& c, int at) {
  ListThing* out = NewListThing(interp, at);
  for (int i = 0; i < c.list->Count(); ++i) {
    const ScriptEntry& e = *(*c.list)[i];
    std::string submenu(e.menuPath.Text());
    // A menu path "Import|Film|" becomes "Import|Film"; one closing bar goes at most, and the
    // empty test must come first because back() needs a character.
    if (!submenu.empty() && submenu.back() == '|') submenu.pop_back();
    ListThing* item = NewListThing(interp, at);
    item->AddKeyed("name", Text(interp, e.title, at));
    if (c.withExtension) item->AddKeyed("extension", Text(interp, e.extension, at));
    item->AddKeyed("file", Text(interp, e.path, at));
    item->AddKeyed("submenu", Text(interp, submenu.c_str(), at));
    item->AddKeyed("source", NewDoubleThing(interp, at, e.origin));
    out->AddKeyed(nullptr, item);
  }
  return out;
}

}  // namespace

int CallSceneCatalogMember(Tamsel* interp, const char* name, Tab<TmsRef*>& args, int at, TmsRef** result) {
  const int n = args.Count();
  // The kind tests below need the value, not the expression; a missing argument stays null and
  // fails them.
  TmsRef* a0 = n > 0 && args[0] ? args[0]->Evaluate() : nullptr;
  auto is = [&](const char* want) { return std::strcmp(name, want) == 0; };
  *result = nullptr;
  QilI* s = interp->scene;
  if (is("FindNewScripts") && n == 0) {
    // Posting only queues the command, so the script goes on before the rescan starts. Without a
    // main window the call still counts as handled.
    if (s->mainWindow) PostMessage(s->mainWindow, WM_COMMAND, kFindNewScriptsCommand, 0);
    return 1;
  }
  if (is("TidyUpScripts") && n == 1 && a0 && a0->Kind() == kTmsNumber) {
    const int mode = TmsToInt(a0->ToDouble());
    *result = NewDoubleThing(interp, at, RunScriptTidyUp(s, mode));
    return 1;
  }
  if (is("IsScriptIgnored") && n == 1 && a0 && a0->Kind() == kTmsString) {
    Str path;
    a0->ToStr(path);
    *result = NewDoubleThing(interp, at, IsScriptIgnored(path));
    return 1;
  }
  for (const CatalogList& c : kCatalogLists) {
    if (!is(c.member) || n != 0) continue;
    *result = CatalogAsList(interp, c, at);
    return 1;
  }
  return 0;
}

void InstallSceneCatalogCalls() {
  // Works on a copy with one field changed, so the services installed earlier stay in place.
  SceneScriptServices services = TheSceneScriptServices();
  services.catalogCall = CallSceneCatalogMember;
  InstallSceneScriptServices(services);
}
