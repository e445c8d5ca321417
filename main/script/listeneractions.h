// The listener's action names: every menu command, view-menu command, panel
// button and keyboard action a client can name, with the command id its
// command message carries. Built once from the key manager's action table
// (the one list of the program's actions), so the two never disagree.
#pragma once

struct ListenerClient;

struct ActionNameEntry {
  const char* name;
  int id;
};

constexpr int kActionNameCount = 1109;

// The entries in byte order of their names (equal names by id); built on
// first use, never changed afterwards, so readers take no lock.
const ActionNameEntry* ActionsByName();
// The index in ActionsByName of the first entry of that exact name, or -1.
int FindActionByName(const char* name);
// A name with that command id (the first in byte order), or null.
const char* FindActionNameById(int id);

// FINDACTIONID1, FINDACTIONBYID1, NTHACTIONNAME1; false for other codes.
bool ListenerActionCommand(ListenerClient* c, int code);
