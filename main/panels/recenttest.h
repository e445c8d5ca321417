// The start window's recent-file presence tests: four detached threads test
// the recent scene files one by one (slow volumes never block the window)
// and record which are missing; the window reads the answers when it
// paints. The record is shared by reference count, so the threads may
// outlive the window.
#pragma once

#include <mutex>
#include <string>
#include <vector>

struct RecentFileTesters {
  std::vector<std::string> names;  // the paths, in list order
  std::vector<int> status;         // 1 present or not tested yet, 0 missing
  std::recursive_mutex lock;       // guards next, status and references
  int next = 0;                    // the next name to test
  int references = 5;              // the window and the four threads
};

constexpr int kRecentFileTesterThreads = 4;

// Starts the tests of the given paths; the caller holds one reference.
RecentFileTesters* StartRecentFileTesters(const std::vector<std::string>& names);
// The same over the recent scene files list.
RecentFileTesters* StartRecentSceneFileTesters();
// Whether name i is present, as far as known (1 until its test says not).
int RecentFilePresent(RecentFileTesters* testers, int i);
// Drops one reference; the last one frees the record.
void ReleaseRecentFileTesters(RecentFileTesters* testers);
// Present: a regular file (never a FIFO or a device, which could block)
// of more than 0 bytes.
int RecentFileExists(const char* path);
