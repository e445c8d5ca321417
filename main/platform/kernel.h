// Kernel objects on POSIX: files, find-file, critical sections, events,
// semaphores, threads, time and a few shell services. Handles are MacHandle
// records {object, next}; objects are reference counted MacObjects.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>

#include "core/base/utils.h"
#include "core/base/win32.h"

// The base of every handle object (kernel objects, GDI objects, cursors,
// DrawDib). Virtual operations in this slot order.
class MacObject {
public:
  virtual ~MacObject() = default;
  virtual int GetKind() const = 0;
  virtual int GetObjectInfo(int size, void* out) { return 0; }
  virtual DWORD Wait(DWORD timeoutMs) { return WAIT_FAILED; }
  virtual int Close() { return 0; }

  int refCount = 1;
};

struct MacHandle {
  MacObject* object;
  MacHandle* next;
};

// Kinds of kernel objects.
enum { kKindEvent = 10, kKindFile = 11, kKindFindFile = 12, kKindSema = 15 };

// The window layer's main thread keeps serving cross-thread sends while it
// waits on a kernel object, or a worker that sends to it deadlocks. The
// layer installs this when it is linked (message.cpp); without it, as in the
// camera-raw helpers, every wait simply blocks.
struct MainThreadWaitHook {
  bool (*isMainThread)() = nullptr;
  int (*serveSends)() = nullptr;
};
void InstallMainThreadWaitHook(const MainThreadWaitHook& hook);

// Wraps a new object (reference count 1) in a new handle record.
HANDLE MakeHandle(MacObject* object);
MacObject* HandleObject(HANDLE h);  // null for invalid handles

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

struct SYSTEMTIME {
  WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};

// The Win32 find-data layout as the program uses it (at least 328 bytes).
struct WIN32_FIND_DATA {
  DWORD dwFileAttributes;          // 0
  FILETIME ftCreationTime;         // 4
  FILETIME ftLastAccessTime;       // 12
  FILETIME ftLastWriteTime;        // 20
  DWORD nFileSizeHigh;             // 28
  DWORD nFileSizeLow;              // 32
  DWORD dwReserved0, dwReserved1;  // 36, 40
  char cFileName[260];             // 44
  char cAlternateFileName[24];     // 304
};
static_assert(sizeof(WIN32_FIND_DATA) >= 328, "find data keeps the Win32 size");

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_ATTRIBUTE_READONLY 0x1
#define FILE_ATTRIBUTE_DIRECTORY 0x10
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr uint64_t kFileTimeEpochOffset = 116444736000000000ull;
uint64_t FileTimeFromPosix(int64_t seconds, int64_t nanoseconds);

HANDLE CreateFile(const char* path, DWORD access, DWORD share, void* security,
                  DWORD disposition, DWORD flags, HANDLE templateFile);
BOOL CloseHandle(HANDLE h);
int FileDescriptorOf(HANDLE h);  // -1 when not a file handle
DWORD GetFileAttributes(const char* path);
BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);
LONG CompareFileTime(const FILETIME* a, const FILETIME* b);
// Refuses an existing destination that is a folder or read-only for its
// owner, or any existing one with failIfExists. The destination is replaced
// only by a complete copy: on failure it is left as it was.
BOOL CopyFile(const char* source, const char* destination, BOOL failIfExists);
HANDLE FindFirstFile(const char* pattern, WIN32_FIND_DATA* data);
BOOL FindNextFile(HANDLE h, WIN32_FIND_DATA* data);
// FindFirstFile for a caller that needs only the names and which entries
// are folders: on this handle the data's times and size stay zero, and an
// entry's type comes from the folder's listing, so only links and entries
// of unknown type cost a status read. The same entries as FindFirstFile.
HANDLE FindFirstFileNames(const char* pattern, WIN32_FIND_DATA* data);
BOOL FindClose(HANDLE h);
// Only the last "*" of the pattern is a wildcard; "?" and earlier stars are
// literal; ASCII letters compare ignoring case. Names longer than the find
// data's 259 characters are skipped.
bool MatchWildcard(const char* name, int nameLen, const char* pattern, int patternLen);

struct CRITICAL_SECTION {
  pthread_mutex_t* mutex;
};
void InitializeCriticalSection(CRITICAL_SECTION* cs);
void DeleteCriticalSection(CRITICAL_SECTION* cs);
void EnterCriticalSection(CRITICAL_SECTION* cs);
void LeaveCriticalSection(CRITICAL_SECTION* cs);
// InitRecursiveMutex is in core/base/utils.h: the error log below this layer
// uses it too.

// Automatic-reset events and counting semaphores. Waits with INFINITE block;
// a finite time-out in milliseconds answers WAIT_TIMEOUT when it runs out.
HANDLE CreateEvent(void* security, BOOL manualReset, BOOL initiallySignalled, const char* name);
BOOL SetEvent(HANDLE event);
HANDLE CreateSemaphore(void* security, LONG initialCount, LONG maximumCount, const char* name);
BOOL ReleaseSemaphore(HANDLE sema, LONG count, LONG* previousCount);
DWORD WaitForSingleObject(HANDLE h, DWORD timeoutMs);

// A block of `size` bytes aligned to `alignment` (a power of two of at
// least 8), or null for another alignment or when memory is short. The
// start of the underlying allocation sits in the 8 bytes below the block.
void* AlignedAlloc(size_t size, size_t alignment);
void AlignedFree(void* block);  // a block of AlignedAlloc; null ignored

typedef void (*ThreadStart)(void* arg);
// Starts start(arg) on a detached thread (StartThread: `what` names the work
// when it cannot start); 0, or -1 when no thread could be had and nothing
// runs.
uintptr_t _beginthread(ThreadStart start, unsigned stackSize, void* arg, const char* what = nullptr);

// The stack of a thread that asks for none (the system's default is the
// main thread's limit, 8 MiB here, for each of some sixty threads).
constexpr size_t kDefaultThreadStackBytes = 2u << 20;
// The address space one malloc arena reserves (glibc's heap on 64 bits).
constexpr uint64_t kMallocArenaBytes = uint64_t{64} << 20;
// The address space kept for the program besides its arenas' reserve
// under a limit: room for its threads' stacks, libraries and a 4K shot's
// frames (with a 4K shot open it held 1.1 GiB under 3 GiB, eight arenas
// among it, and 1.6 GiB under 4 GiB with sixteen).
constexpr uint64_t kAddressSpaceBesideArenas = uint64_t{2} << 30;
// The most malloc arenas under an address-space limit of `limitBytes` on
// `cores` cores: half the room the limit leaves beside kAddress-
// SpaceBesideArenas, at least one (eight under 3 GiB, sixteen under 4); 0
// (glibc's own choice, eight per core) when the limit leaves room for
// those. Threads beyond the arenas share them, which costs a threaded pass
// time (eight slowed the 15-thread tracking pass by a quarter).
int MallocArenasUnder(uint64_t limitBytes, int cores);
// Keeps the process's address space near what it uses under a limit
// (`ulimit -v`, read here once), so that the threads it and its libraries
// start can be had: at most MallocArenasUnder arenas, and stacks of
// kDefaultThreadStackBytes for threads that ask for none. Under no limit
// it leaves glibc's defaults. First thing in main, before any thread.
void KeepAddressSpaceNearUse();
pthread_t GetCurrentThreadId();
int IsSameThread(const pthread_t* a, const pthread_t* b);
int IsOtherThread(const pthread_t* a, const pthread_t* b);

void GetSystemTime(SYSTEMTIME* out);
BOOL PlaySound(const char* file, HINSTANCE module, DWORD flags);
void MessageBeep(UINT type);  // the display's beep, or the terminal bell
intptr_t ShellExecute(HWND hwnd, const char* verb, const char* file, const char* parameters,
                      const char* folder, int show);
int GetUserName(char* buffer, DWORD* size);
// Packed major | minor << 8 | patch << 16 of the operating system release.
uint32_t GetMacOSVersion();
// The packed version of the VERSION_ID line of an os-release text ("%u.%u.%u",
// quotes allowed, missing numbers 0); 10 when there is no such number.
uint32_t ParseOsReleaseVersion(const char* text);
// Replaces the path, in place, by the name the file manager shows for it
// (UTF-8, cut to fit size bytes); a path without one stays as it is.
void GetDisplayName(char* path, int size);
