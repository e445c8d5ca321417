// The rule world's files: the ground rules shipped in the application
// folder and installed in the user folder, the saved world, the house
// rules and the user's own rule texts.
#pragma once

#include <string>

#include "core/base/str.h"

constexpr const char kGroundRulesName[] = "parlune_ground_rules";
constexpr const char kWorldName[] = "parlune";
constexpr const char kHouseRulesName[] = "parlune_house_rules";
constexpr const char kMyRulesName[] = "parlune_my_rules";
constexpr const char kSecretRulesName[] = "parlune_secret_rules";
constexpr const char kTweaksName[] = "parlune_my_tweaks";
constexpr const char kIdentityName[] = "parlune_identity";  // ".bin"

// folder/name.ext; empty while the folder is not known (no file is read
// or written then).
Str ParluneFile(const char* folder, const char* name, const char* ext);
// The same path with "_backup" after the name.
Str BackupName(const Str& path);
// What is at path when the user folder's readers cannot read it there ("a
// FIFO", "a socket", "a device", "a folder", "a symbolic link that loops",
// "a symbolic link to nothing", or why it does not open); empty for a
// regular file and for nothing by that name. Told by the open descriptor,
// from an open that never waits.
std::string NotReadableAs(const char* path);
// Whether the path is one of the rules files start-up reads when it builds
// the world: the house rules, the secret rules, the user's own, the tweaks.
bool IsStartupRulesFile(const char* path);
// Whether the path is the user's own rules file (of the user folder).
bool IsOwnRulesFile(const char* path);

// Called after each step of the rules file's save that changes the folder
// (null: nothing); tests stop the save there.
extern void (*TheRulesSaveStepHook)(const char* step);
