// The update check and the technical messages: with the user's consent a
// small JSON document on the maker's download server names the newest
// build, the stamp of the newest messages and fresh help addresses. The
// support bar's messages and update buttons show what it says, a newer
// build is downloaded in the background (at most five automatic attempts
// per build), and the Help menu opens the pages it names.
#pragma once

#include <atomic>
#include <mutex>

#include "core/base/str.h"
#include "core/base/win32.h"
#include "prefs/prefids.h"

// One for the whole process.
struct UpdateInfo {
  // The bar to tell while a download runs; none otherwise. The download
  // thread clears it when done, while the main thread looks at it.
  std::atomic<HWND> downloadWindow{nullptr};
  std::recursive_mutex mutex;     // held for the whole of FetchUpdateInfo
  Str messageStamp;               // newest technical messages; empty when none given
  Str downloadPath;               // "Downloads" of the user folder + the download's name
  Str triedPath;                  // the attempt marker, "triedB%d.txt" of the build
  Str downloadHost;
  Str downloadUrlPath;            // after the host's "/"
  Str marketing;                  // the update button's label
  int version = 0;
  int build = 0;
  int triedCount = 0;             // automatic attempts: the marker's size in bytes
  // The consent question was put this run: a Cancel leaves the preference
  // unanswered for the next start, not for every later New, Open or Merge.
  bool consentAsked = false;
};
extern UpdateInfo TheUpdateInfo;

// The maker's servers and pages: settings of this program, not of the
// document. Tests point the download server at 127.0.0.1.
struct MakerSites {
  const char* domain = "kestrune.com";
  const char* downloadServer = "download.kestrune.com";
  const char* documentPath = "kestrune/quillmere/quillmereinfo.json";
  const char* curl = "/usr/bin/curl";
  // Longest time for one installer download through curl, in seconds.
  int downloadSeconds = 1800;
  // Longest time for fetching the update document, in seconds.
  int documentSeconds = 10;
  int ownBuild = 0;  // 0: this program's build
};
MakerSites& TheMakerSites();

// Help addresses by role (0 messages, 1 suggestions, 2 support, 3
// tutorials, 4 web site); the document may replace 0 to 3.
const char* HelpAddress(int role);
void ResetHelpAddresses();

// The address rule: "https://" (exact case) and a host, up to the first
// "/", "?" or "#", of letters, digits, dots and hyphens whose last labels
// are the maker's domain (exact case) with at least one label before them;
// the rest of the address is printable ASCII without blanks or backslashes.
bool IsMakerUrl(const char* text);
bool IsMakerHost(const char* host);

// Checks the update-check consent preference (-1 not asked yet, 0 no, 1 from
// older settings becomes 2, 2 yes); -1 asks, at most once per run.
void AskUpdateConsent();
// Thread body of the start-up check: `bar` is the support bar.
void UpdateCheckThread(void* bar);
// 0 no newer build, 1 a newer build (download started, running or not
// started this time), 2 a newer build downloaded and ready, -1 unknown.
int CheckMessagesTimestamp(UpdateInfo* info, HWND bar, int force);
// 1 when the document gave complete download information.
int FetchUpdateInfo(UpdateInfo* info);
void DownloadUpdateThread(void* info);
// 1 when a newer downloaded build is present (with open 1 also shown);
// otherwise 0, after a box that says why nothing is installed (nothing
// fetched or downloaded, or the build is not newer).
int InstallUpdated(UpdateInfo* info, int open);
void ReadMessages(UpdateInfo* info, HWND bar);
void SuggestFeatures(UpdateInfo* info);
// 2 support, 4 web site, 5 tutorials.
void OpenWebPage(UpdateInfo* info, int which);
// The messages-read stamp ("2000-01-01 00:00:00" when none was stored).
void MessagesReadStamp(Str* out);
