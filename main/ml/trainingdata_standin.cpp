/*
 * Uploads a folder's training-data files on a detached thread and deletes those that were
 * acknowledged or are too old. StartTrainingDataUpload checks the folder, the consent and the host
 * in turn, then claims the running flag and hands copies of folder and host to Upload. Upload
 * lists the names, checks each file's first bytes and passes the fresh ones to SendFile, whose
 * result decides about deletion. The settings are shared under a lock and copied at the start, so
 * a change reaches the next upload and not the running one.
 */
#include "ml/trainingdata_standin.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/encode.h"
#include "core/fileutil.h"
#include "core/http.h"
#include "prefs/wfprefs.h"
#include "script/trainingdata.h"

namespace {

constexpr int kPrefUploadConsent = 499;
constexpr const char kUploadPath[] = "training-data-upload.php";
constexpr const char kBoundary[] = "QuillmereTrainingData7f3a";
constexpr time_t kMaxAgeSeconds = 30 * 24 * 3600;
constexpr int kTimeoutMs = 30000;

std::atomic<bool> gRunning{false};
std::mutex gSettingsLock;
TrainingUploadSettings gSettings;

// Without preferences the answer is -1, which the caller treats as no consent because it accepts
// only 1.
int PreferenceConsent() { return TheWFPrefs ? PrefInt(kPrefUploadConsent) : -1; }

bool IsFolder(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// "ann" ... ".ann", the names the training-data writer gives.
bool HasTrainingName(const std::string& name) {
  // The two fixed parts take 7 characters, so at least one must stand between them: "ann.ann" is
  // refused.
  return name.size() > 7 && name.compare(0, 3, "ann") == 0 && name.compare(name.size() - 4, 4, ".ann") == 0;
}

std::string FormPart(const char* field, const std::string& value) {
  return std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + field + "\"\r\n\r\n" + value +
         "\r\n";
}

// Sends one file; true when the server acknowledged it with its CRC.
bool SendFile(const std::string& host, const std::string& name, const std::vector<unsigned char>& bytes) {
  const uLong crc = crc32(0L, bytes.data(), static_cast<uInt>(bytes.size()));
  std::string content(Base64EncodedSize(static_cast<int>(bytes.size())), '\0');
  content.resize(Base64Encode(bytes.data(), static_cast<int>(bytes.size()), content.data()));
  const std::string body = FormPart("crc", std::to_string(crc)) + FormPart("fname", name) +
                           FormPart("content", content) + "--" + kBoundary + "--\r\n";
  HttpClient client;
  client.connectTimeout = kTimeoutMs;
  client.ioTimeout = kTimeoutMs;
  const std::string type = std::string("multipart/form-data; boundary=") + kBoundary;
  char* answer = client.Post(kUploadPath, body.c_str(), host.c_str(), type.c_str());
  if (!answer) return false;
  char* end = nullptr;
  const unsigned long long acknowledged = std::strtoull(answer, &end, 10);
  // An answer without digits parses as 0 and would match a file whose CRC is 0; end still at the
  // start of the answer rules that out.
  const bool ok = end != answer && acknowledged == crc;
  std::free(answer);
  return ok;
}

void Upload(const std::string& folder, const std::string& host) {
  DIR* dir = opendir(folder.c_str());
  std::vector<std::string> names;
  // A folder that cannot be opened gives an empty list. All names are gathered before the first
  // unlink, so the folder is not changed while it is being read.
  while (dir) {
    dirent* e = readdir(dir);
    if (!e) break;
    if (HasTrainingName(e->d_name)) names.push_back(e->d_name);
  }
  if (dir) closedir(dir);
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    struct stat st;
    if (!StatRegularFile(path.c_str(), &st)) continue;
    int64_t size = 0;
    char* raw = ReadFileBytes(path.c_str(), &size);
    if (!raw) continue;
    std::vector<unsigned char> bytes(raw, raw + size);
    std::free(raw);
    // sizeof counts the terminating zero, which is not in the file.
    const size_t magic = sizeof kTrainingDataMagic - 1;
    if (bytes.size() < magic || std::memcmp(bytes.data(), kTrainingDataMagic, magic) != 0) continue;
    // The age test must come first: the || then skips SendFile for a stale file, which is deleted
    // without being sent.
    if (time(nullptr) - st.st_mtime > kMaxAgeSeconds || SendFile(host, name, bytes)) unlink(path.c_str());
  }
}

int StartUploadHook(const char* folder) { return StartTrainingDataUpload(folder); }

}  // namespace

void SetTrainingUploadSettings(const TrainingUploadSettings& settings) {
  std::lock_guard<std::mutex> hold(gSettingsLock);
  gSettings = settings;
}

int StartTrainingDataUpload(const char* folder) {
  if (!folder || !IsFolder(folder)) return 0;
  TrainingUploadSettings s;
  {
    std::lock_guard<std::mutex> hold(gSettingsLock);
    s = gSettings;
  }
  if ((s.consent ? s.consent() : PreferenceConsent()) != 1) return 0;
  if (s.host.empty()) {
    const char* env = std::getenv("QUILLMERE_TRAINING_SERVER");
    if (env) s.host = env;
  }
  if (s.host.empty()) return 0;
  bool idle = false;
  // Tests and sets the flag in one step, so of two simultaneous starts one wins. The refusals
  // above come before it and therefore leave the flag alone.
  if (!gRunning.compare_exchange_strong(idle, true)) return 0;
  std::thread([dir = std::string(folder), host = s.host] {
    Upload(dir, host);
    // Cleared after Upload returns, so once TrainingUploadRunning gives false the deletions are
    // done.
    gRunning = false;
  }).detach();
  return 1;
}

bool TrainingUploadRunning() { return gRunning; }

void InstallTrainingDataStandIn() {
  TrainingDataHooks hooks;
  hooks.startUpload = StartUploadHook;
  InstallTrainingDataHooks(hooks);
}
