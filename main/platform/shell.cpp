// Shell services: sounds, opening documents and addresses, the user name and
// the system version.
#include "platform/kernel.h"

#include <alsa/asoundlib.h>
#include <canberra.h>
#include <gdk/gdk.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "core/base/utils.h"

namespace {

// Sounds play through the desktop's sound service (libcanberra), which
// keeps a played file's sample, so a repeat does not read the file again;
// the cache keeps the path of the last sound made. Where the service cannot
// play it (no sound server, an unreadable sample) the display beeps.
std::mutex soundLock;
std::string cachedSoundPath;
bool soundCached = false;
ca_context* soundContext = nullptr;
bool soundContextTried = false;

void Beep() {
  // GDK belongs to the main thread, which owns the default main context; any
  // other thread, or a process without a display, rings the terminal.
  GdkDisplay* display = nullptr;
  if (g_main_context_is_owner(g_main_context_default())) display = gdk_display_get_default();
  if (display) {
    gdk_display_beep(display);
    return;
  }
  if (isatty(STDERR_FILENO)) {
    ssize_t ignored = write(STDERR_FILENO, "\a", 1);
    (void)ignored;
  }
}

// The sound library writes every step of a failed device open to standard
// error (eight "ALSA lib ..." lines for a machine without a sound card at
// each play); the failure itself already falls back to the beep.
void QuietSoundLibrary(const char*, int, const char*, int, const char*, ...) {}

// Under soundLock. Null when the service cannot be had.
ca_context* SoundContext() {
  if (soundContextTried) return soundContext;
  soundContextTried = true;
  snd_lib_error_set_handler(QuietSoundLibrary);
  if (ca_context_create(&soundContext) != CA_SUCCESS) {
    soundContext = nullptr;
    return nullptr;
  }
  ca_context_change_props(soundContext, CA_PROP_APPLICATION_NAME, "Quillmere", nullptr);
  if (ca_context_open(soundContext) != CA_SUCCESS) {
    ca_context_destroy(soundContext);
    soundContext = nullptr;
  }
  return soundContext;
}

// Plays the file asynchronously; the beep when the service refuses.
void PlayFile(const std::string& path) {
  ca_context* ctx = SoundContext();
  const std::string id = "quillmere:" + path;
  if (!ctx || ca_context_play(ctx, 0, CA_PROP_EVENT_ID, id.c_str(), CA_PROP_MEDIA_FILENAME, path.c_str(),
                              CA_PROP_CANBERRA_CACHE_CONTROL, "permanent", nullptr) != CA_SUCCESS)
    Beep();
}

bool IsPlayableFile(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, R_OK) == 0;
}

bool IsAddress(const char* text) {
  static const char* const kSchemes[] = {"file:", "http:", "https:", "mailto:"};
  for (const char* scheme : kSchemes)
    if (std::strncmp(text, scheme, std::strlen(scheme)) == 0) return true;
  return false;
}

}  // namespace

BOOL PlaySound(const char* file, HINSTANCE, DWORD) {
  std::lock_guard<std::mutex> hold(soundLock);
  if (soundCached) {
    if (file && cachedSoundPath == file) {
      PlayFile(cachedSoundPath);
      return TRUE;
    }
    soundCached = false;
    cachedSoundPath.clear();
  }
  if (!file) return TRUE;
  if (!IsPlayableFile(file)) return FALSE;
  cachedSoundPath = file;
  soundCached = true;
  PlayFile(cachedSoundPath);
  return TRUE;
}

void MessageBeep(UINT) { Beep(); }

// xdg-open gets the text as its one argument, never through a shell, so no
// character of a path or address can run a command.
intptr_t ShellExecute(HWND, const char*, const char* file, const char*, const char*, int) {
  if (!file || !*file) return 0;
  std::string target = file;
  if (!IsAddress(file)) {
    struct stat st;
    if (stat(file, &st) != 0) return 0;
    // A path that starts with "-" would read as an option.
    if (target[0] == '-') target = "./" + target;
  }
  char program[] = "xdg-open";
  char* argv[] = {program, target.data(), nullptr};
  GError* error = nullptr;
  // Without DO_NOT_REAP the child is detached and reaped for us; failure to
  // start the program is still reported.
  gboolean started = g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                                   nullptr, &error);
  if (error) g_error_free(error);
  return started ? 1000 : 0;
}

int GetUserName(char* buffer, DWORD* size) {
  std::string name = UserName();
  if (buffer) {
    DWORD capacity = size ? *size : 0;
    std::memset(buffer, 0, capacity);
    if (capacity < name.size() + 1) return 0;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
  }
  return static_cast<int8_t>(name.size());
}

uint32_t ParseOsReleaseVersion(const char* text) {
  constexpr uint32_t kFallback = 10;
  static const char kKey[] = "VERSION_ID=";
  if (!text) return kFallback;
  const char* line = text;
  while (line && std::strncmp(line, kKey, sizeof kKey - 1) != 0) {
    line = std::strchr(line, '\n');
    if (line) line++;
  }
  if (!line) return kFallback;
  const char* value = line + sizeof kKey - 1;
  if (*value == '"' || *value == '\'') value++;
  unsigned major = 0, minor = 0, patch = 0;
  if (std::sscanf(value, "%u.%u.%u", &major, &minor, &patch) < 1) return kFallback;
  return major | minor << 8 | patch << 16;
}

uint32_t GetMacOSVersion() {
  std::FILE* f = std::fopen("/etc/os-release", "re");
  if (!f) return ParseOsReleaseVersion(nullptr);
  std::string text;
  char block[4096];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) text.append(block, n);
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  return ParseOsReleaseVersion(failed ? nullptr : text.c_str());
}

void GetDisplayName(char* path, int size) {
  if (!path || size <= 0 || !*path) return;
  GFile* file = g_file_new_for_path(path);
  // The name the file manager shows; a path it cannot examine (a missing
  // file, say) has none and stays as it is.
  GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME, G_FILE_QUERY_INFO_NONE,
                                      nullptr, nullptr);
  const char* name = info ? g_file_info_get_display_name(info) : nullptr;
  if (name && *name) {
    // Cut, when it must be, before a character rather than inside one.
    size_t n = std::strlen(name);
    if (n >= static_cast<size_t>(size)) {
      n = static_cast<size_t>(size) - 1;
      while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(path, name, n);
    path[n] = 0;
  }
  if (info) g_object_unref(info);
  g_object_unref(file);
}
