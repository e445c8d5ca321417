#include "assistant/engine/updates.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "assistant/engine/rcllog.h"
#include "assistant/engine/worldfiles.h"
#include "assistant/engine/worldxml.h"
#include "assistant/shell/connexus.h"
#include "assistant/shell/chatstream.h"
#include "assistant/shell/consoleprint.h"
#include "core/base/fileutil.h"
#include "core/base/folders.h"
#include "core/base/localefree.h"
#include "core/base/replacing.h"


namespace {

constexpr const char kNewRules[] =
    "New ground rules will be installed at the next Parlune startup.";
constexpr const char kLaterBuild[] =
    "A later Quillmere build is available, use the main toolbar's download button.";

void Tell(const char* text) {
  Str line(text);
  line.Append("\n");
  ConsolePrintText(line.Text());
  if (ChatStream* chat = TheChatList()) chat->SendLine(text, kChatSpeak);
}

double VersionOf(const Str& path) {
  int64_t g, s, u;
  return ReadRulesFileHeader(path.Text(), &g, &s, &u);
}

// The first "log*.xml" of the folder not in `seen`, or "".
std::string FirstLogFile(const Str& folder, const std::set<std::string>& seen) {
  std::string found;
  if (DIR* d = opendir(folder.Text())) {
    while (dirent* e = readdir(d)) {
      const size_t n = std::strlen(e->d_name);
      if (n > 7 && std::strncmp(e->d_name, "log", 3) == 0 &&
          std::strcmp(e->d_name + n - 4, ".xml") == 0 && !seen.count(e->d_name)) {
        found = e->d_name;
        break;
      }
    }
    closedir(d);
  }
  return found;
}

// The downloaded rules become the user's through the one write path, so
// the user's file keeps its mode, ACL, attributes and every name; the rules
// before stay beside it as the previous ones.
void InstallRules(const Str& download, const Str& user) {
  int64_t size = 0;
  char* bytes = ReadFileBytes(download.Text(), &size);
  const Str previous = ParluneFile(UserFolder, "parlune_ground_rules_previous", "xml");
  struct stat st;
  const bool kept = lstat(user.Text(), &st) != 0 || KeepBackup(user.Text(), previous.Text());
  const bool installed = bytes && kept && ReplaceFileWith(user.Text(), bytes, static_cast<size_t>(size));
  const int why = errno;
  std::free(bytes);
  std::remove(download.Text());
  if (installed) {
    Tell(kNewRules);
    return;
  }
  Str line;
  line.Printf("The new ground rules could not be saved as %s: %s.", user.Text(), SaveErrorText(why));
  Tell(line.Text());
}

}  // namespace

void CheckForNewGroundRules(const char* servicePath, Connexus* client) {
  if (!*ParluneServer() || !UserFolder) return;
  const char* host = ParluneServer();
  const Str shipped = ParluneFile(AppFolder, kGroundRulesName, "xml");
  const Str user = ParluneFile(UserFolder, kGroundRulesName, "xml");
  const Str download = ParluneFile(UserFolder, "parlune_ground_rules_download", "xml");
  const double a = VersionOf(shipped), u = VersionOf(user);
  const double current = u != 0 && u >= a ? u : a;
  char number[64];
  Str request(servicePath);
  request.Append("?build=");
  std::snprintf(number, sizeof number, "%d", RCLLog::kBuild);
  Connexus::URLEncode(number, request);
  request.Append("&version=");
  CFormat(number, sizeof number, "%lg", current);
  Connexus::URLEncode(number, request);
  if (client->HTTP_GET_FILE(request.Text(), download.Text(), host) &&
      GetFileSize(download.Text()) > 0 && IsRuleWorldFile(download.Text())) {
    InstallRules(download, user);
    return;
  }
  std::remove(download.Text());
  Str ask(servicePath);
  ask.Append("?getbuild=1");
  if (char* answer = client->HTTP_GET_DATA(ask.Text(), host)) {
    if (std::atoi(answer) > RCLLog::kBuild) Tell(kLaterBuild);
    std::free(answer);
  }
}

void UploadLogsThread(Connexus* client) {
  CheckForNewGroundRules("cgi-bin/groundrule.php", client);
  const Str folder = ParluneFile(UserFolder, "ParluneLogs", nullptr);
  // Each log is looked at once a run: one that cannot be read is kept and
  // said, one whose removal after its upload fails is not sent again.
  std::set<std::string> seen;
  for (std::string name; !!*ParluneServer() && !(name = FirstLogFile(folder, seen)).empty();) {
    seen.insert(name);
    const Str path = ParluneFile(folder.Text(), name.c_str(), nullptr);
    Str text;
    if (!ReadTextFile(path.Text(), text)) {
      // An empty log holds nothing to keep.
      struct stat st {};
      if (lstat(path.Text(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) {
        std::remove(path.Text());
        continue;
      }
      Str line;
      line.Printf("The log %s could not be read: it was kept and not sent.\n", path.Text());
      ConsolePrintText(line.Text());
      continue;
    }
    Str body("content=");
    Connexus::URLEncode(text.Text(), body);
    body.Append("&fname=");
    Connexus::URLEncode(name.c_str(), body);
    char* answer = client->HTTP_POST("cgi-bin/uploadlog.php", body.Text(), ParluneServer());
    const int accepted = answer ? std::atoi(answer) : 0;
    std::free(answer);
    if (!accepted) break;
    std::remove(path.Text());
  }
  delete client;
}
