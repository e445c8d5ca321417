// The preset upgrade engine's report: one line per problem of an upgrade
// run in the error log.
#pragma once

class UpgradeRules;
class WFPreset;

// "Updater step %d (%s): %s\n" with the step's 1-based position among its
// parent's children (0 when not found there) and its name; without a step
// "Updater: %s\n". Goes to the error log entry that leaves the status line
// alone; nothing while there is no error log.
void UpdaterLog(UpgradeRules* rules, WFPreset* step, const char* text);
