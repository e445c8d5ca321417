// The scene object's members that reach outside the scene: plain HTTP
// requests and form encoding, a local document in its default application,
// usage-statistics events, and the training-data files and their upload.
// No shell is involved anywhere: the browser gets one argument, and the
// request texts go to the client, which refuses line breaks in them.
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/analyticsfields.h"
#include "core/encode.h"
#include "core/http.h"
#include "core/base/str.h"
#include "duzeruzur/vsdriver.h"
#include "duzeruzur/settings/vssettings.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "platform/kernel.h"
#include "platform/geometry.h"
#include "script/listthing.h"
#include "script/sceneitems.h"
#include "solver/bunsimul.h"
#include "script/sceneargs_pvt.h"
#include "script/scenething_pvt.h"
#include "script/tamsel.h"
#include "script/trainingdata.h"
#include "script/values.h"
#include "ui/analytics.h"
#include "ui/dlgowner.h"

namespace {

// A script's request may not block it for good: 30 s to connect and 30 s
// for the whole exchange.
int gHttpTimeoutMs = 30000;

TrainingDataHooks gTrainingData;
TmsRef* (*gAprilDetector)(Tamsel*, int, int) = nullptr;

bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// The response body of a 2xx answer, or nothing.
TmsRef* Request(Tamsel* interp, const SceneArgs& a, bool post, int at) {
  HttpClient client;
  ConfigureScriptHttpClient(&client);
  const std::string host = a.Text(0), path = a.Text(1);
  char* body = post ? client.Post(path.c_str(), a.Text(2).c_str(), host.c_str(), nullptr)
                    : client.Get(path.c_str(), host.c_str(), nullptr);
  if (!body) return nullptr;
  TmsRef* r = NewStringThing(interp, body, at);
  std::free(body);
  return r;
}

// One record with every element of the list: its key, or "tag" and its
// number from 1 for an element without one.
void KeyedEvent(Tamsel* interp, const SceneArgs& a, int at) {
  if (std::strcmp(a.v[1]->TypeName(), "List") != 0) {
    Tamsel::ExecError(interp, "Second arg must be a list", at);
    return;
  }
  auto* list = static_cast<ListThing*>(a.v[1]);
  if (list->KeyedCount() == 0) {
    Tamsel::ExecError(interp, "Must be a keyed list", at);
    return;
  }
  AnalyticsFields fields;
  for (int i = 0; i < list->ElementCount(); ++i) {
    const char* key = i < list->keys.Count() ? list->keys[i] : nullptr;
    const std::string tag = key ? key : "tag" + std::to_string(i + 1);
    Str value;
    if (TmsRef* e = list->ElementAt(i) ? list->ElementAt(i)->Evaluate() : nullptr) e->ToStr(value);
    fields.AddText(tag.c_str(), value.Text());
  }
  Analytics::Write(&TheAnalytics, a.Text(0).c_str(), fields, nullptr);
}

void OpenInBrowser(const std::string& document) {
  HWND owner = GetDialogOwner();
  if (owner) EnableWindow(owner, FALSE);
  ShellExecute(owner, "open", ("file:" + document).c_str(), nullptr, nullptr, 1);
  if (owner) EnableWindow(owner, TRUE);
}

// A re-projection run from a settings text over the defaults, into the
// named output with the writer's compression text: 1 when every frame was
// written. The run blocks the script until it ends.
int RunDuzeRuzur(Tamsel* interp, const SceneArgs& a) {
  if (!interp->scene) return 0;
  DuzeRuzurSettings settings;
  ParseDuzeRuzurSettings(&settings, a.Text(0).c_str());
  DuzeRuzurRun run(interp->scene, settings, a.Text(1).c_str(), a.Text(2).c_str());
  return run.Run(GetDialogOwner());
}

}  // namespace

void SetScriptHttpTimeoutForTests(int ms) { gHttpTimeoutMs = ms > 0 ? ms : 30000; }

void ConfigureScriptHttpClient(HttpClient* client) {
  client->connectTimeout = gHttpTimeoutMs;
  client->ioTimeout = gHttpTimeoutMs;
  client->deadline = gHttpTimeoutMs;
}

void InstallTrainingDataHooks(const TrainingDataHooks& hooks) { gTrainingData = hooks; }

void InstallAprilDetectorMaker(TmsRef* (*make)(Tamsel* interp, int family, int line)) { gAprilDetector = make; }

int SceneNetCall(Tamsel* interp, const char* name, Tab<TmsRef*>& args, int at, TmsRef** result) {
  const SceneArgs a(args);
  TmsRef*& r = *result;
  if (Is(name, "HTTP_Post") && a.Strings(3)) {
    r = Request(interp, a, true, at);
  } else if (Is(name, "HTTP_Get") && a.Strings(2)) {
    r = Request(interp, a, false, at);
  } else if (Is(name, "HTTP_Encode") && a.Strings(1)) {
    Str encoded;
    FormEncode(a.Text(0).c_str(), encoded);
    r = NewStringThing(interp, encoded.Text(), at);
  } else if (Is(name, "OpenInBrowser") && a.Strings(1)) {
    OpenInBrowser(a.Text(0));
  } else if (Is(name, "AnalyticsEvent") && a.Values(1)) {
    Analytics::Event(&TheAnalytics, a.Text(0).c_str(), nullptr, nullptr);
  } else if (Is(name, "AnalyticsEvent") && a.Values(3)) {
    Analytics::Event(&TheAnalytics, a.Text(0).c_str(), a.Text(1).c_str(), a.Text(2).c_str());
  } else if (Is(name, "AnalyticsEvent") && a.Values(2)) {
    KeyedEvent(interp, a, at);
  } else if (Is(name, "SaveANN") && a.Strings(1)) {
    std::string path;
    if (gTrainingData.save) path = gTrainingData.save(interp->scene, a.Text(0).c_str());
    r = NewStringThing(interp, path.c_str(), at);
  } else if (Is(name, "ExplodeANN") && a.Strings(1)) {
    r = NewDoubleThing(interp, at, gTrainingData.explode ? gTrainingData.explode(a.Text(0).c_str()) : -1);
  } else if (Is(name, "StartANNUpload") && a.Strings(1)) {
    r = NewDoubleThing(interp, at, gTrainingData.startUpload ? gTrainingData.startUpload(a.Text(0).c_str()) : 0);
  } else if (Is(name, "BunSim") && a.Values(4)) {
    Str report;
    RunBundleSimulation(TmsToInt(a.v[0]->ToDouble()), TmsToInt(a.v[1]->ToDouble()), TmsToInt(a.v[2]->ToDouble()),
                        TmsToInt(a.v[3]->ToDouble()), &report);
    r = NewStringThing(interp, report.Text(), at);
  } else if (Is(name, "DuzeRuzur") && a.Strings(3)) {
    r = NewDoubleThing(interp, at, RunDuzeRuzur(interp, a));
  } else if (Is(name, "AprilTagDetector") && a.n == 1 && a.IsKind(0, kTmsNumber)) {
    r = gAprilDetector ? gAprilDetector(interp, TmsToInt(a.v[0]->ToDouble()), at) : nullptr;
  } else {
    return 0;
  }
  return 1;
}
