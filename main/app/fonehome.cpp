#include "app/fonehome.h"

#include <glib.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "core/base/localefree.h"
#include "core/base/threadstart.h"
#include "ui/help.h"
#include "core/base/fileutil.h"
#include "core/base/folders.h"
#include "core/base/globals.h"
#include "core/http.h"
#include "core/base/version.h"
#include "core/base/userfolderenv.h"
#include "platform/dialog.h"
#include "platform/kernel.h"
#include "platform/message.h"
#include "platform/window.h"
#include "prefs/wfpreset.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/qili.h"
#include "script/listthing.h"
#include "script/tamsel.h"
#include "script/tmsjson.h"
#include "script/values.h"
#include "ui/panels/toolbar.h"

extern char** environ;

UpdateInfo TheUpdateInfo;

namespace {

constexpr int kColourReady = 99, kColourBusy = 100, kColourBad = 101;
constexpr const char* kReadStampPreset = "User/Most Recently Used";
constexpr const char* kReadStampValue = "Messages-read timestamp";
constexpr const char* kNoStampRead = "2000-01-01 00:00:00";
// The update document is a few hundred bytes; more is not the maker's.
constexpr int64_t kMaxDocumentBytes = 65536;

// The built-in addresses, on the maker's hosts; the document may replace
// the first four.
const char* const kBuiltInAddresses[5] = {
    "https://www.kestrune.com/release-notes/?tags=Quillmere",
    "https://forum.kestrune.com/c/quillmere/43",
    "https://support.kestrune.com/hc/en-us/categories/18546606861581-Quillmere",
    "https://www.kestrune.com/videos/?tags=product:Quillmere&search=",
    "https://www.kestrune.com/",
};
std::string gAddresses[5] = {kBuiltInAddresses[0], kBuiltInAddresses[1], kBuiltInAddresses[2],
                             kBuiltInAddresses[3], kBuiltInAddresses[4]};
const char* const kAddressKeys[4] = {"messages_url", "suggestions_url", "support_url", "tutorials_url"};

int OwnBuild() {
  if (TheMakerSites().ownBuild) return TheMakerSites().ownBuild;
  const char* last = std::strrchr(kVersionFull, '.');
  return last ? std::atoi(last + 1) : 0;
}

bool Exists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

void Highlight(HWND bar, int control, int colour) {
  if (!bar) return;
  SendMessage(bar, WMU_TBHIGHLIGHT, control, 1);
  SendMessage(bar, WMU_TBCOLOR, control, colour);
}
void ClearHighlight(HWND bar, int control) {
  if (bar) SendMessage(bar, WMU_TBHIGHLIGHT, control, 0);
}

int Rounded(TmsRef* v) { return static_cast<int>(std::lround(v->ToDouble())); }

bool IsType(TmsRef* v, const char* type) { return v && !std::strcmp(v->TypeName(), type); }

// The text of a string member, or null.
const char* TextOf(TmsRef* v) { return IsType(v, "String") ? static_cast<StringThing*>(v)->text : nullptr; }

// The document's objects are keyed lists; members without keys are not
// looked at.
ListThing* AsObject(TmsRef* v) {
  ListThing* list = dynamic_cast<ListThing*>(v);
  return list && list->KeyedCount() > 0 ? list : nullptr;
}

const char* KeyAt(ListThing* object, int i) { return object->keys[i] ? object->keys[i] : ""; }

void ApplyPlatformSection(UpdateInfo* info, ListThing* section, Str* download) {
  for (int i = 0; i < section->ElementCount(); ++i) {
    const char* key = KeyAt(section, i);
    TmsRef* v = section->ElementAt(i);
    if (!std::strcmp(key, "download") && TextOf(v)) download->Set(TextOf(v));
    else if (!std::strcmp(key, "build") && IsType(v, "Double")) info->build = Rounded(v);
    else if (!std::strcmp(key, "messageStamp") && TextOf(v)) info->messageStamp.Set(TextOf(v));
  }
}

void ApplyDocument(UpdateInfo* info, ListThing* doc, Str* download) {
  for (int i = 0; i < doc->ElementCount(); ++i) {
    const char* key = KeyAt(doc, i);
    TmsRef* v = doc->ElementAt(i);
    if (!std::strcmp(key, "version") && IsType(v, "Double")) info->version = Rounded(v);
    else if (!std::strcmp(key, "marketing") && TextOf(v)) info->marketing.Set(TextOf(v));
    else if (!std::strcmp(key, "build") && IsType(v, "Double")) info->build = Rounded(v);
    else if (!std::strcmp(key, "messageStamp") && TextOf(v)) info->messageStamp.Set(TextOf(v));
    for (int role = 0; role < 4; ++role)
      if (!std::strcmp(key, kAddressKeys[role]) && TextOf(v) && IsMakerUrl(TextOf(v))) gAddresses[role] = TextOf(v);
  }
  for (int i = 0; i < doc->ElementCount(); ++i)
    if (!std::strcmp(KeyAt(doc, i), "macos"))
      if (ListThing* section = AsObject(doc->ElementAt(i))) ApplyPlatformSection(info, section, download);
}

// Host and path of the download address; false when it has no "/".
bool SplitDownload(const char* url, Str* host, Str* path) {
  const char* p = url;
  const size_t n = std::strlen(url);
  if (n >= 7 && !AsciiCaseCompareN(p, "http://", 7)) p += 7;
  else if (n >= 8 && !AsciiCaseCompareN(p, "https://", 8)) p += 8;
  const char* slash = std::strchr(p, '/');
  if (!slash) return false;
  host->SetMidC(p, 0, static_cast<int>(slash - p));
  path->Set(slash + 1);
  if (host->IsEmpty()) host->Set(TheMakerSites().downloadServer);
  return true;
}

bool IsHostChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-'; }

// What may follow the host of an address handed to curl or a browser:
// printable ASCII without blanks or backslashes, so that no program reads
// another host, a second argument or a control out of it.
bool IsPlainUrlText(const char* text) {
  for (const char* p = text; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c <= ' ' || c >= 0x7F || c == '\\') return false;
  }
  return true;
}

// A name taken from the network must stay a plain name in the Downloads
// folder: letters, digits, dots, hyphens and underscores, not starting with
// a dot (no "..", no hidden file).
bool UsableDownloadName(const char* name) {
  if (!*name || *name == '.') return false;
  for (const char* p = name; *p; ++p)
    if (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '.' && *p != '_' && *p != '-') return false;
  return true;
}

void OpenAddress(const std::string& address) { OpenHelpLinkOrSay(address.c_str(), 1); }

// The document from the download server, within the document's deadline
// and size. Plain HTTP: whoever is on the path may answer, so nothing in it
// is trusted beyond what the rules below let through.
bool GetDocument(const char* path, std::string* body) {
  const MakerSites& sites = TheMakerSites();
  HttpClient http;
  http.deadline = sites.documentSeconds * 1000;
  http.connectTimeout = http.deadline;
  http.ioTimeout = http.deadline;
  http.maxBodyBytes = kMaxDocumentBytes;
  char* text = http.Get(path, sites.downloadServer, nullptr);
  if (!text) return false;
  body->assign(text, static_cast<size_t>(http.len));
  std::free(text);
  return true;
}

// On the main thread (the Help menu's check) the request runs on a thread
// of its own while this one serves its loop, so the windows keep painting
// for as long as the server takes.
bool FetchDocument(const char* path, std::string* body) {
  if (!IsMainThread()) return GetDocument(path, body);
  std::atomic<bool> done{false};
  bool ok = false;
  const std::string own(path);
  std::thread worker;
  if (!StartThread(
          "the update check",
          [&] {
            ok = GetDocument(own.c_str(), body);
            done = true;
            g_main_context_wakeup(nullptr);
          },
          &worker))
    return false;
  while (!done) g_main_context_iteration(nullptr, TRUE);
  worker.join();
  return ok;
}

}  // namespace

MakerSites& TheMakerSites() {
  static auto& sites = *new MakerSites();
  return sites;
}

const char* HelpAddress(int role) { return role >= 0 && role < 5 ? gAddresses[role].c_str() : ""; }
void ResetHelpAddresses() {
  for (int i = 0; i < 5; ++i) gAddresses[i] = kBuiltInAddresses[i];
}

// The host's last labels must be the domain's: with host characters only
// and no empty label, that is the domain at the end right after a dot. So
// neither a text that merely ends in the domain ("evilkestrune.com") nor one
// that hides another host in front of it (a port, a query, a fragment, a
// backslash, a user name) passes.
bool IsMakerHost(const char* host) {
  const char* domain = TheMakerSites().domain;
  if (!host || !*host || !domain || !*domain) return false;
  for (const char* p = host; *p; ++p)
    if (!IsHostChar(*p)) return false;
  const size_t h = std::strlen(host), d = std::strlen(domain);
  if (host[0] == '.' || host[h - 1] == '.' || std::strstr(host, "..")) return false;
  return h > d + 1 && host[h - d - 1] == '.' && std::strcmp(host + h - d, domain) == 0;
}

bool IsMakerUrl(const char* text) {
  if (!text || std::strncmp(text, "https://", 8) != 0) return false;
  const char* host = text + 8;
  const size_t end = std::strcspn(host, "/?#");
  if (!IsPlainUrlText(host + end)) return false;
  return IsMakerHost(std::string(host, end).c_str());
}

void AskUpdateConsent() {
  if (!TheWFPrefs) return;
  const int consent = TheWFPrefs->GetInt(kPrefCheckUpdates);
  if (consent == 1) {
    TheWFPrefs->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(2, kPrefCheckUpdates);
    TheWFPStore->Accept("Check updates setting");
    return;
  }
  if (consent != -1 || TheUpdateInfo.consentAsked) return;
  TheUpdateInfo.consentAsked = true;
  const int answer = MessageBox(
      nullptr,
      "Is it OK to automatically check for Quillmere updates and technical messages at startup? We highly recommend "
      "it! You can later adjust this preference in the Systems area of preferences. ",
      "Quillmere Auto-update", MB_YESNOCANCEL | MB_ICONQUESTION | MB_TASKMODAL);
  if (answer == IDCANCEL) return;
  TheWFPrefs->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(answer == IDYES ? 2 : 0, kPrefCheckUpdates);
  TheWFPStore->Accept("Check updates setting");
  if (answer == IDYES && TheSceneInterface && TheSceneInterface->supportBar)
    _beginthread(UpdateCheckThread, 0, TheSceneInterface->supportBar, "the update check");
}

void UpdateCheckThread(void* bar) { CheckMessagesTimestamp(&TheUpdateInfo, static_cast<HWND>(bar), 0); }

int FetchUpdateInfo(UpdateInfo* info) {
  std::lock_guard<std::recursive_mutex> hold(info->mutex);
  if (!TheSceneInterface) return 0;
  const char* page = std::getenv("VRL_CONFIG_PAGE");
  std::string body;
  if (!FetchDocument(page ? page : TheMakerSites().documentPath, &body)) return 0;
  // The download is read under an interpreter of its own, which reports
  // what is wrong with it.
  Tamsel reader(nullptr, 1);
  const char* pos = body.c_str();
  TmsHold doc(ParseJSONValue(&reader, &pos, 0));
  ListThing* object = AsObject(doc.get());
  if (!object) return 0;
  Str download;
  ApplyDocument(info, object, &download);

  Str host, path;
  if (!SplitDownload(download.Text(), &host, &path)) return 0;
  info->downloadHost = host;
  info->downloadUrlPath = path;
  if (!info->build || !info->version || path.IsEmpty() || host.IsEmpty()) return 0;
  const char* slash = std::strrchr(path.Text(), '/');
  const char* name = slash ? slash + 1 : path.Text();
  info->downloadPath.Empty();
  info->triedPath.Empty();
  if (!UsableDownloadName(name) || !IsPlainUrlText(path.Text())) return 0;

  Str folder;
  folder.MakePath(nullptr, UserFolder ? UserFolder : "", "Downloads", nullptr);
  if (!Exists(folder.Text())) MakeFolder(folder.Text());
  info->downloadPath.MakePath(nullptr, folder, name, nullptr);
  Str marker;
  marker.Printf("triedB%d.txt", info->build);
  info->triedPath.MakePath(nullptr, folder, marker, nullptr);
  struct stat st;
  if (stat(info->triedPath.Text(), &st) == 0) {
    info->triedCount = static_cast<int>(st.st_size);
  } else {
    // A download left from an earlier attempt is not trusted.
    info->triedCount = 0;
    std::remove(info->downloadPath.Text());
  }
  return 1;
}

void MessagesReadStamp(Str* out) {
  out->Set(kNoStampRead);
  if (!TheWFPStore) return;
  if (WFPreset* p = TheWFPStore->FindByPath(kReadStampPreset)) {
    Str stamp;
    if (p->GetStr(kReadStampValue, &stamp) && !stamp.IsEmpty()) *out = stamp;
  }
}

int CheckMessagesTimestamp(UpdateInfo* info, HWND bar, int force) {
  FetchUpdateInfo(info);
  const int own = OwnBuild();
  if (info->build >= 0 && info->build > own) {
    SendMessage(bar, WMU_TBTEXT, IDC_TB_CODE, reinterpret_cast<LPARAM>(info->marketing.Text()));
  }
  if (info->messageStamp.IsEmpty()) {
    Highlight(bar, IDC_TB_MESSAGE, kColourBad);
  } else {
    Str read;
    MessagesReadStamp(&read);
    if (std::strcmp(info->messageStamp.Text(), read.Text()) > 0)
      Highlight(bar, IDC_TB_MESSAGE, kColourReady);
    else
      ClearHighlight(bar, IDC_TB_MESSAGE);
  }

  if (info->build <= 0) {
    Highlight(bar, IDC_TB_CODE, kColourBad);
    return -1;
  }
  if (info->build <= own) {
    ClearHighlight(bar, IDC_TB_CODE);
    return 0;
  }
  if (!info->downloadPath.IsEmpty() && Exists(info->downloadPath.Text())) {
    Highlight(bar, IDC_TB_CODE, kColourReady);
    return 2;
  }
  if (info->downloadWindow) return 1;
  if (!force && info->triedCount > 4) return 1;
  if (info->triedPath.IsEmpty()) return 1;  // no marker known: nothing to count against
  FILE* marker = CreateRegularFile(info->triedPath.Text(), "ab");
  if (!marker) return 1;
  const bool counted = std::fputc('+', marker) != EOF && std::fflush(marker) == 0;
  std::fclose(marker);
  if (!counted) return 1;
  ++info->triedCount;
  if (!info->downloadHost.IsEmpty() && !info->downloadUrlPath.IsEmpty() && IsMakerHost(info->downloadHost.Text()) &&
      !info->downloadPath.IsEmpty()) {
    info->downloadWindow = bar;
    if (_beginthread(DownloadUpdateThread, 0, info, "the update's download") == 0) return 1;
    info->downloadWindow = nullptr;  // none runs: a later check may try again
  }
  Highlight(bar, IDC_TB_CODE, kColourBad);
  return -1;
}

void DownloadUpdateThread(void* data) {
  UpdateInfo* info = static_cast<UpdateInfo*>(data);
  HWND bar = info->downloadWindow;
  Highlight(bar, IDC_TB_CODE, kColourBusy);
  bool ok = false;
  // Only through curl: a plain-HTTP download would store whatever the
  // network answered.
  const MakerSites& sites = TheMakerSites();
  if (access(sites.curl, X_OK) == 0) {
    // A check on the main thread may refill the record meanwhile: what the
    // download needs is copied under its lock.
    std::string url, target;
    {
      std::lock_guard<std::recursive_mutex> hold(info->mutex);
      url = std::string("https://") + info->downloadHost.Text() + "/" + info->downloadUrlPath.Text();
      target = info->downloadPath.Text();
    }
    // -q first: no curlrc of the user's changes what follows. --globoff: the
    // address is taken as written, never as a pattern whose parts could
    // name the output file. Only https, redirections included, and never
    // more than any installer can be, for no longer than the deadline.
    const std::string seconds = std::to_string(sites.downloadSeconds);
    const std::string maxBytes = std::to_string(HttpClient::kDefaultMaxDownloadBytes);
    const char* args[] = {sites.curl, "-q", "--globoff", "-L", "-s", "-f", "--proto", "=https", "--proto-redir",
                          "=https", "--max-filesize", maxBytes.c_str(), "--max-time", seconds.c_str(), "-o",
                          target.c_str(), "--", url.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, sites.curl, nullptr, nullptr, const_cast<char* const*>(args), environ) == 0) {
      // A status that could not be had (SIGCHLD ignored answers ECHILD) is
      // no success.
      int status = 0;
      pid_t waited;
      while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
      }
      ok = waited == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    if (!ok) std::remove(target.c_str());
  }
  Highlight(bar, IDC_TB_CODE, ok ? kColourReady : kColourBad);
  info->downloadWindow = nullptr;
}

int InstallUpdated(UpdateInfo* info, int open) {
  // A check that fetched nothing usable (no answer, no complete document)
  // has nothing to install either, and says so: a menu command that shows
  // nothing leaves the user guessing whether it ran.
  const bool fetched = FetchUpdateInfo(info) != 0;
  Str text;
  const int own = OwnBuild();
  if (fetched && !info->downloadPath.IsEmpty() && Exists(info->downloadPath.Text())) {
    if (own < info->build) {
      if (!open) return 1;
      // No installer runs here: the downloaded file is shown in its folder.
      Str folder;
      folder.MakePath(nullptr, UserFolder ? UserFolder : "", "Downloads", nullptr);
      OpenHelpLinkOrSay(folder.Text(), 0);
      return 1;
    }
    text.Printf("You already have build %d, the download build is %d : No action taken", own, info->build);
  } else {
    text.Set("Nothing available to install");
  }
  MessageBox(nullptr, text.Text(), "QuillmereUpdate", MB_OK | MB_ICONEXCLAMATION);
  return 0;
}

void ReadMessages(UpdateInfo* info, HWND bar) {
  if (TheWFPStore) {
    if (WFPreset* p = TheWFPStore->FindByPath(kReadStampPreset)) {
      TheWFPStore->Begin(WFP_BEGIN_TAG);
      p->PutStr(kReadStampValue, info->messageStamp.Text(), nullptr);
      TheWFPStore->Accept("Update messages-read time");
    }
  }
  ClearHighlight(bar, IDC_TB_MESSAGE);
  if (bar) InvalidateRect(GetDlgItem(bar, IDC_TB_MESSAGE), nullptr, TRUE);
  OpenAddress(gAddresses[0]);
}

void SuggestFeatures(UpdateInfo*) { OpenAddress(gAddresses[1]); }

void OpenWebPage(UpdateInfo*, int which) {
  if (which == 2) OpenAddress(gAddresses[2]);
  else if (which == 4) OpenAddress(gAddresses[4]);
  else if (which == 5) OpenAddress(gAddresses[3]);
}
