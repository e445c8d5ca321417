/*
 * Exercises Win32-style calls on a POSIX system: handles and waits, threads, critical sections,
 * aligned memory, time, user name, sound and opening documents. Tests that need a second thread
 * pass it a probe on their own stack and use an event both to learn that it ran and to order the
 * data it wrote. The arena test runs a helper program in a child process, because the limit it
 * sets must not touch the test process. Tests that redirect standard error or change PATH alter
 * the whole process, so they put the old value back before the next test.
 */
#include "platform/kernel.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "testing/testutil.h"

namespace {

constexpr DWORD kLongWaitMs = 10000;  // bounds a wait that should pass at once

// Makes a handle from a small integer, for the Win32 pseudo-handle values that refer to no object:
// -1 is also INVALID_HANDLE_VALUE.
HANDLE InvalidHandle(intptr_t v) { return reinterpret_cast<HANDLE>(v); }

TEST(KernelHandles, CloseHandleRefusesNullAndPseudoHandles) {
  EXPECT_EQ(CloseHandle(nullptr), FALSE);
  EXPECT_EQ(CloseHandle(InvalidHandle(-1)), FALSE);
  EXPECT_EQ(CloseHandle(InvalidHandle(-2)), FALSE);
  EXPECT_EQ(HandleObject(nullptr), nullptr);
  EXPECT_EQ(HandleObject(INVALID_HANDLE_VALUE), nullptr);
}

TEST(KernelHandles, ObjectsHaveTheirKinds) {
  HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  HANDLE sema = CreateSemaphore(nullptr, 0, 10, nullptr);
  ASSERT_NE(HandleObject(event), nullptr);
  ASSERT_NE(HandleObject(sema), nullptr);
  EXPECT_EQ(HandleObject(event)->GetKind(), kKindEvent);
  EXPECT_EQ(HandleObject(sema)->GetKind(), kKindSema);
  EXPECT_EQ(HandleObject(event)->refCount, 1);
  // The default Close answers 0, and CloseHandle answers the close result.
  EXPECT_EQ(CloseHandle(event), 0);
  EXPECT_EQ(CloseHandle(sema), 0);
}

TEST(KernelHandles, WaitOnMissingObjectAnswersZero) {
  // INFINITE makes this strict: a wait that blocked on the null handle would hang the test instead
  // of failing it.
  EXPECT_EQ(WaitForSingleObject(nullptr, INFINITE), WAIT_OBJECT_0);
}

// An event here counts its signals, unlike a Win32 auto-reset event, where a second SetEvent
// before any wait is lost. Two signals pass exactly two waits, and the third wait, a poll with
// timeout 0, finds nothing left.
TEST(KernelEvents, SignalsMadeBeforeWaitsAreCounted) {
  HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  EXPECT_EQ(SetEvent(event), TRUE);
  EXPECT_EQ(SetEvent(event), TRUE);
  EXPECT_EQ(WaitForSingleObject(event, kLongWaitMs), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event, kLongWaitMs), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  CloseHandle(event);
}

TEST(KernelEvents, InitiallySignalledPassesOneWait) {
  // The third argument is the initial state; TRUE is worth one signal, so the first wait uses it
  // up and the second times out.
  HANDLE event = CreateEvent(nullptr, FALSE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(event, kLongWaitMs), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event, 20), WAIT_TIMEOUT);
  CloseHandle(event);
}

TEST(KernelEvents, SetEventRefusesOtherKinds) {
  HANDLE sema = CreateSemaphore(nullptr, 0, 1, nullptr);
  EXPECT_EQ(SetEvent(sema), FALSE);
  EXPECT_EQ(SetEvent(nullptr), FALSE);
  CloseHandle(sema);
}

// The count runs 1, 0 after the first wait, still 0 after the timeout, 2 after the release, then 1
// and 0 again. A wait that times out must therefore take nothing from the count.
TEST(KernelSemaphores, FiniteWaitTimesOutThenPasses) {
  HANDLE sema = CreateSemaphore(nullptr, 1, 4, nullptr);
  EXPECT_EQ(WaitForSingleObject(sema, kLongWaitMs), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(sema, 30), WAIT_TIMEOUT);
  // Starts at a value the call cannot report, so the 0 checked below must have been written by
  // ReleaseSemaphore.
  LONG previous = -1;
  EXPECT_EQ(ReleaseSemaphore(sema, 2, &previous), TRUE);
  EXPECT_EQ(previous, 0);
  EXPECT_EQ(WaitForSingleObject(sema, kLongWaitMs), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(sema, kLongWaitMs), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(sema, 0), WAIT_TIMEOUT);
  EXPECT_EQ(ReleaseSemaphore(sema, 0, nullptr), FALSE);
  CloseHandle(sema);
}

// Shared between a test and the thread it starts. The test owns it and the event, and reads the
// other fields only after waiting on that event.
struct ThreadProbe {
  HANDLE done;
  pthread_t thread;
  std::atomic<int> ran{0};
};

void ProbeThread(void* arg) {
  ThreadProbe* probe = static_cast<ThreadProbe*>(arg);
  // This is a plain field, so it has to be written before SetEvent; the test's wait on the event
  // is what makes reading it afterwards well ordered.
  probe->thread = GetCurrentThreadId();
  probe->ran = 1;
  SetEvent(probe->done);
}

TEST(KernelThreads, BeginThreadRunsTheRoutineOnAnotherThread) {
  ThreadProbe probe;
  probe.done = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  // Success is 0 here, whereas Microsoft's runtime answers a thread handle.
  EXPECT_EQ(_beginthread(ProbeThread, 0, &probe), 0u);
  ASSERT_EQ(WaitForSingleObject(probe.done, kLongWaitMs), WAIT_OBJECT_0);
  EXPECT_EQ(probe.ran.load(), 1);
  pthread_t self = GetCurrentThreadId();
  EXPECT_TRUE(IsSameThread(&self, &self));
  EXPECT_FALSE(IsOtherThread(&self, &self));
  EXPECT_TRUE(IsOtherThread(&self, &probe.thread));
  CloseHandle(probe.done);
}

TEST(KernelThreads, BeginThreadWithStackSize) {
  ThreadProbe probe;
  probe.done = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  // The second argument is the stack size in bytes: 1 << 20 is 1 MiB, where the test above passes
  // 0 and leaves the size to the default.
  EXPECT_EQ(_beginthread(ProbeThread, 1 << 20, &probe), 0u);
  ASSERT_EQ(WaitForSingleObject(probe.done, kLongWaitMs), WAIT_OBJECT_0);
  CloseHandle(probe.done);
}

// Borrows the section and the event from the test, which must keep both alive until the thread has
// left the section.
struct LockProbe {
  CRITICAL_SECTION* cs;
  HANDLE entered;
};

void EnterAndSignal(void* arg) {
  LockProbe* probe = static_cast<LockProbe*>(arg);
  EnterCriticalSection(probe->cs);
  // Signals while still inside the section, so seeing the event proves that the thread got in, not
  // that it has left.
  SetEvent(probe->entered);
  LeaveCriticalSection(probe->cs);
}

// Follows the owner's depth: two enters make it 2, the first leave makes it 1 and must still keep
// the other thread out, and the second makes it 0 and lets that thread in.
TEST(KernelCriticalSections, RecursiveAndExclusive) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  ASSERT_NE(cs.mutex, nullptr);
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);  // the owner enters again
  LockProbe probe{&cs, CreateEvent(nullptr, FALSE, FALSE, nullptr)};
  _beginthread(EnterAndSignal, 0, &probe);
  LeaveCriticalSection(&cs);
  // Still held once: the other thread cannot have entered.
  EXPECT_EQ(WaitForSingleObject(probe.entered, 50), WAIT_TIMEOUT);
  LeaveCriticalSection(&cs);
  EXPECT_EQ(WaitForSingleObject(probe.entered, kLongWaitMs), WAIT_OBJECT_0);
  // Lets the thread leave before the section goes.
  EnterCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  DeleteCriticalSection(&cs);
  // Deleting clears the pointer, and both calls below must also accept a null section and simply
  // return.
  EXPECT_EQ(cs.mutex, nullptr);
  InitializeCriticalSection(nullptr);
  DeleteCriticalSection(nullptr);
  CloseHandle(probe.entered);
}

TEST(KernelMemory, AlignedBlocksAreAlignedWritableAndRefuseBadAlignments) {
  // A size of 0 must still give a real block that can be freed, and the size need not be a
  // multiple of the alignment: 6006 is a multiple of none of these.
  for (size_t alignment : {8, 16, 512, 1024, 4096}) {
    for (size_t size : {0, 1, 6006, 100000}) {
      void* block = AlignedAlloc(size, alignment);
      ASSERT_NE(block, nullptr) << alignment << " " << size;
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u) << alignment;
      std::memset(block, 0x5A, size);  // the sanitizers see any overrun
      AlignedFree(block);
    }
  }
  // An alignment must be a power of two and at least 8. 1 and 4 are powers of two but too small;
  // 24 and 1000 are large enough but not powers of two. In the size check that follows, SIZE_MAX -
  // 100 + 512 would wrap to 411.
  for (size_t alignment : {0, 1, 4, 24, 1000})
    EXPECT_EQ(AlignedAlloc(64, alignment), nullptr) << alignment;
  // A size that would wrap with the alignment added is refused, not made small.
  EXPECT_EQ(AlignedAlloc(SIZE_MAX - 100, 512), nullptr);
  AlignedFree(nullptr);
}

// The malloc arenas of a process started as the program starts, under the
// address-space limits it meets: with none each thread keeps an arena of
// its own, as glibc gives (threads sharing eight slowed the threaded
// tracking pass by a quarter); under a limit they are capped, so the
// threads the program starts can still be had.
TEST(KernelAddressSpace, MallocArenasFollowTheLimit) {
  // glibc's own ceiling on a 64-bit system is eight arenas per online processor. With 4 processors
  // that is 32, so the unlimited case expects min(41, 32) = 32; with 8 processors it is 64, and
  // the 41 threads (40 and the main one) decide.
  const int glibcArenas = 8 * static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  constexpr int kProbeThreads = 40;  // arenaprobe.cpp's, each allocating
  struct Case {
    const char* name;
    rlim_t limit;
    int arenas;
  } const cases[] = {
      {"no limit", RLIM_INFINITY, std::min(kProbeThreads + 1, glibcArenas)},
      {"ulimit -v 64 GiB", rlim_t{64} << 30, std::min(kProbeThreads + 1, glibcArenas)},
      {"ulimit -v 4 GiB", rlim_t{4} << 30, std::min(16, glibcArenas)},
      {"ulimit -v 3 GiB", rlim_t{3} << 30, std::min(8, glibcArenas)},
      {"ulimit -v 2 GiB", rlim_t{2} << 30, 1},
  };
  for (const Case& c : cases) {
    // Empties the stdio buffers first, so the child does not start with a copy of pending output.
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Sets the soft and the hard limit alike, in the child only; the limit survives execl, so
      // the probe starts under it.
      const rlimit limit{c.limit, c.limit};
      // _exit leaves without running the test program's exit handlers in the child. 254 and 253
      // cannot be mistaken for a result, since no case expects more than 41.
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(254);
      execl(QM_ARENA_PROBE, QM_ARENA_PROBE, static_cast<char*>(nullptr));
      _exit(253);
    }
    // The probe reports its arena count as its exit status, which is why the answer is compared
    // with the count directly.
    EXPECT_EQ(WaitForChild(child, 60), c.arenas) << c.name;
  }
}

TEST(KernelTime, SystemTimeIsAPlausibleUtcDate) {
  SYSTEMTIME t;
  GetSystemTime(&t);
  EXPECT_GE(t.wYear, 2024);
  EXPECT_GE(t.wMonth, 1);
  EXPECT_LE(t.wMonth, 12);
  EXPECT_LE(t.wDayOfWeek, 6);
  EXPECT_GE(t.wDay, 1);
  EXPECT_LE(t.wDay, 31);
  EXPECT_LE(t.wHour, 23);
  EXPECT_LE(t.wMinute, 59);
  // 60 rather than 59 leaves room for a leap second.
  EXPECT_LE(t.wSecond, 60);
  EXPECT_LE(t.wMilliseconds, 999);
}

// The packed form holds the major number in the low byte, the minor in the next and the patch in
// the third: "14.5" gives 14 + 5 * 256 = 1294. A text with no usable VERSION_ID, or none at all,
// gives 10.
struct VersionCase {
  const char* text;
  uint32_t packed;
};

TEST(ShellVersion, ParsesVersionIdAndPacks) {
  static const VersionCase kCases[] = {
      {"NAME=\"X\"\nVERSION_ID=\"14.5\"\n", 14u | 5u << 8},
      {"VERSION_ID=12\n", 12u},
      {"VERSION_ID='1.2.3'\nID=x\n", 1u | 2u << 8 | 3u << 16},
      {"ID=x\nVERSION_ID=22.04\n", 22u | 4u << 8},
      {"ID=x\nPRETTY_VERSION_ID=3\n", 10u},  // not at the start of a line
      {"VERSION_ID=\"\"\n", 10u},
      {"", 10u},
      {nullptr, 10u},
  };
  for (const VersionCase& c : kCases)
    EXPECT_EQ(ParseOsReleaseVersion(c.text), c.packed) << (c.text ? c.text : "(null)");
  // The real answer depends on the machine, so only a non-zero value can be required.
  EXPECT_NE(GetMacOSVersion(), 0u);
}

// The result is the name's length without the terminator, and a call with null pointers only
// measures it. The tests below use that length to build a buffer that is exactly one byte short.
TEST(ShellUserName, BufferRules) {
  int len = GetUserName(nullptr, nullptr);
  ASSERT_GT(len, 0);
  char buf[256];
  DWORD size = sizeof buf;
  EXPECT_EQ(GetUserName(buf, &size), len);
  EXPECT_EQ(static_cast<int>(std::strlen(buf)), len);
  EXPECT_EQ(size, sizeof buf);  // the size is not changed
  // One byte short of the terminator: cleared and refused.
  char small[256];
  std::memset(small, 'x', sizeof small);
  // For a four-letter name this is 4 where 5 are needed: bytes 0 and 3 must come back cleared, and
  // byte 4, past the stated size, must keep its 'x'.
  DWORD smallSize = static_cast<DWORD>(len);
  EXPECT_EQ(GetUserName(small, &smallSize), 0);
  EXPECT_EQ(small[0], '\0');
  EXPECT_EQ(small[len - 1], '\0');
  EXPECT_EQ(small[len], 'x');
}

// One sound is remembered, by path. The order matters: the second play succeeds with its file
// deleted, the missing file then displaces the remembered sound, and so the first path fails when
// it is tried again.
TEST(ShellSound, SamePathPlaysFromTheCache) {
  std::string dir = MakeTempDir("sound");
  std::string path = dir + "/ping.wav";
  WriteTextFile(path, "RIFF");
  EXPECT_EQ(PlaySound(path.c_str(), nullptr, 0), TRUE);
  // Made once: the second play does not need the file any more.
  unlink(path.c_str());
  EXPECT_EQ(PlaySound(path.c_str(), nullptr, 0), TRUE);
  // Another path drops the cache; a missing file fails.
  EXPECT_EQ(PlaySound((dir + "/missing.wav").c_str(), nullptr, 0), FALSE);
  EXPECT_EQ(PlaySound(path.c_str(), nullptr, 0), FALSE);
  EXPECT_EQ(PlaySound(nullptr, nullptr, 0), TRUE);
}

// A short silent WAV file: 16-bit mono at 8 kHz.
void WriteSilentWav(const std::string& path) {
  // 800 samples of two bytes are 1600 bytes, a tenth of a second at 8000 samples a second.
  const uint32_t samples = 800, data = samples * 2;
  std::string b = "RIFF";
  // WAV numbers are little-endian, so the low byte goes first whatever the machine's own order.
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(v >> (8 * i))); };
  auto u16 = [&](uint16_t v) { b.push_back(static_cast<char>(v)); b.push_back(static_cast<char>(v >> 8)); };
  // The RIFF size leaves out the first eight bytes of the file: 36 header bytes and 1600 of data
  // give 1636 for a file of 1644.
  u32(36 + data);
  b += "WAVEfmt ";
  // In order: the format block's length, PCM, one channel, samples per second, bytes per second
  // (8000 * 2), bytes per frame, bits per sample.
  u32(16), u16(1), u16(1), u32(8000), u32(16000), u16(2), u16(16);
  b += "data";
  u32(data);
  b.append(data, '\0');
  WriteTextFile(path, b);
}

// Without a sound device (this machine, a server) the sound service fails
// and the display beeps; the sound library's complaints about the missing
// card ("ALSA lib ... Unknown PCM default") stay off standard error.
TEST(ShellSound, AFailedPlayFallsBackToTheBeepQuietly) {
  const std::string dir = MakeTempDir("quietsound");
  const std::string wav = dir + "/done.wav", err = dir + "/stderr.txt";
  WriteSilentWav(wav);
  std::fflush(stderr);
  // The redirection is made on the descriptor, not on the stdio stream, so that text a C library
  // writes by either way is caught.
  const int saved = dup(STDERR_FILENO);
  FILE* capture = std::fopen(err.c_str(), "w");
  ASSERT_NE(capture, nullptr);
  dup2(fileno(capture), STDERR_FILENO);
  const BOOL played = PlaySound(wav.c_str(), nullptr, 0);
  // Pushes buffered text into the capture file before the descriptor is switched back; the checks
  // come after that, with standard error restored.
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::fclose(capture);
  EXPECT_EQ(played, TRUE);
  const std::string said = ReadTextFile(err);
  EXPECT_EQ(said.find("ALSA lib"), std::string::npos) << said;
}

// Puts a recording xdg-open first on the search path.
class ShellExecuteTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = MakeTempDir("open");
    record = dir + "/opened.txt";
    std::string script = dir + "/xdg-open";
    // The script writes to a second name and then renames it, so the record appears only when
    // complete and Opened cannot read half of it. printf '%s' adds no newline, which keeps the
    // comparison exact.
    WriteTextFile(script, "#!/bin/sh\nprintf '%s' \"$1\" > \"" + record + ".part\"\nmv \"" +
                              record + ".part\" \"" + record + "\"\n");
    chmod(script.c_str(), 0755);
    const char* path = std::getenv("PATH");
    // Copied before setenv, which may invalidate the pointer getenv gave. The old path stays
    // behind the new directory because the script still needs mv.
    savedPath = path ? path : "";
    setenv("PATH", (dir + ":" + savedPath).c_str(), 1);
  }
  void TearDown() override { setenv("PATH", savedPath.c_str(), 1); }

  // The text the program was given, once it has run (bounded wait).
  std::string Opened() {
    // Up to 1000 sleeps of 10 ms, about ten seconds, since the program may still be running when
    // ShellExecute returns.
    for (int i = 0; i < 1000 && !PathExists(record); i++) usleep(10000);
    return PathExists(record) ? ReadTextFile(record) : std::string("(not run)");
  }

  std::string dir, record, savedPath;
};

TEST_F(ShellExecuteTest, MailAddressIsHandedOver) {
  EXPECT_EQ(ShellExecute(nullptr, "open", "mailto:a@b.c", nullptr, nullptr, 1), 1000);
  EXPECT_EQ(Opened(), "mailto:a@b.c");
}

TEST_F(ShellExecuteTest, PathIsOneArgumentNeverAShellCommand) {
  // A legal file name that a shell would split at the semicolon and expand at $(id). It must
  // arrive unchanged as one argument, and no file "pwned" may appear in the working directory.
  std::string file = dir + "/a; touch pwned $(id)";
  WriteTextFile(file, "x");
  EXPECT_EQ(ShellExecute(nullptr, "open", file.c_str(), nullptr, nullptr, 1), 1000);
  EXPECT_EQ(Opened(), file);
  EXPECT_FALSE(PathExists("pwned"));
}

TEST_F(ShellExecuteTest, MissingPathOrProgramFails) {
  EXPECT_EQ(ShellExecute(nullptr, "open", (dir + "/none").c_str(), nullptr, nullptr, 1), 0);
  EXPECT_EQ(ShellExecute(nullptr, "open", nullptr, nullptr, nullptr, 1), 0);
  // Points PATH at a directory that is never created, so no xdg-open can be found; the web address
  // rules out a missing file as the reason. TearDown restores PATH.
  setenv("PATH", (dir + "/empty").c_str(), 1);
  EXPECT_EQ(ShellExecute(nullptr, "open", "https://example.invalid/", nullptr, nullptr, 1), 0);
}

}  // namespace
