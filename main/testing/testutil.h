// Helpers shared by the tests of every module.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "testing/scratch.h"

// Points QUILLMERE_USER_FOLDER at a fresh folder in the process's scratch
// folder (testing/scratch.h, once per process) and returns it.
const std::string& UsePrivateUserFolder();
// A user folder of the user nobody's own, in the scratch folder, for a
// child that saves as nobody: its copies of what it writes in place go there.
const std::string& NobodysUserFolder();
// A new empty folder under the private user folder.
std::string MakeTempDir(const char* tag);
void WriteTextFile(const std::string& path, const std::string& text);
std::string ReadTextFile(const std::string& path);
bool PathExists(const std::string& path);
// The names in a folder ("." and ".." left out), in the folder's order.
std::vector<std::string> FolderNames(const std::string& folder);
// How many descriptors this process holds open now.
int OpenDescriptors();
// Makes the file at path one that no one but its owner should trust: given
// to the user nobody when run as root, else made writable by others (a run
// as nobody owns it). The end of the reason the library trust check gives
// for it.
std::string MakeForeignFile(const std::string& path);
// A folder under the private user folder named for the running test, the
// same in a death test's child as in its parent. Created empty.
std::string TestFolder();
// Runs `fn` and ends the whole program (exit status 3, naming `what`) when
// it does not return within `seconds`: a stuck wait must fail the test, not
// hang it.
void Within(int seconds, const std::function<void()>& fn, const char* what);
// The bytes this process's address space maps now (/proc/self/statm); 0
// when unknown.
size_t MappedBytes();
// Holds this process (a forked child) to the address space it maps now plus
// `headroom` bytes: past that every allocation fails.
void HoldAddressSpace(size_t headroom);
// Runs `write` in a forked child that may grow no file past `limit` bytes (a
// full disk: SIGXFSZ ignored, so a write fails with EFBIG). 1 when `write`
// answered success, 0 when it answered failure, -1 when the child crashed
// or did not end within 60 s (then killed).
int WriteUnderFileSizeLimit(size_t limit, const std::function<bool()>& write);

// Waits for the forked child `pid` at most `seconds`: its exit status, 128
// plus the signal that ended it, or -1 when it had not ended (it is then
// killed and reaped).
int WaitForChild(int pid, int seconds);

// A forked child that holds the file at `path` locked (flock, as another
// program writing it would) until the object ends. Held() once it does.
class LockHolder {
public:
  explicit LockHolder(const std::string& path);
  ~LockHolder();
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  bool Held() const { return held; }

private:
  int pid = -1;
  int done = -1;  // the child ends when this pipe closes
  bool held = false;
};

// Runs `fn` in a forked child with mounts of its own, which go with the
// child whatever happens: what `fn` tells, or why there was none ("no ...").
std::string WithMountsOfItsOwn(const std::function<std::string()>& fn);
// Runs `fn` in such a child with `at` (made here) mounted through FUSE by
// `command` (a FUSE file system's program and its arguments, run in the
// foreground): "saved" where `fn` finds nothing wrong (answers ""), else
// what it found, or why there was no mount ("no ..."). Needs root.
std::string OnFuseMount(const std::string& at, const std::vector<std::string>& command,
                        const std::function<std::string()>& fn);
// The same with `at` a bindfs mount of `source` (made here) with `options`.
std::string OnBindfs(const std::string& source, const std::string& at, const std::vector<std::string>& options,
                     const std::function<std::string()>& fn);
