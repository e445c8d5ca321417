// The one check before either program runs or believes what a file says
// (the assistant's rules files, world and identity, script folders and the
// scripts they hold, a start script, toolbars and script bars that name
// scripts, key maps): contents that another user could have put or changed
// there are refused, as a login's tools refuse such a configuration.
#pragma once

#include <sys/stat.h>

#include <string>

// Why the contents of the file or folder at `path` are not to be run or
// trusted; "" when they may be, and when nothing is there. The path is
// resolved (links followed); what it leads to, and every folder from the
// root down to it, must be owned by root or this process's user, and
// writable by no one else: not by its group (unless the group is the
// user's private one: named as the user, with no other member), not by
// others. A folder above that others may write is let pass when it is
// sticky (as /tmp is: no one else may rename or remove what is ours
// there). The folders are walked through descriptors that never follow a
// link, so one swapped in meanwhile is refused. The reason names the
// path and, for another user, who ("it is owned by nobody", "others may
// write the folder /srv/x above it"). With `itself`, whether the reason
// lies in the file or folder itself rather than in a folder above it.
std::string ContentDistrust(const char* path, bool* itself = nullptr);

// The same for an entry of a folder ContentDistrust let pass, told by its
// stat (not followed): a script of a scanned script folder.
std::string EntryDistrust(const struct stat& st);

// The name of the user `uid` ("user 1234" where the system knows none).
std::string OwnerName(uid_t uid);

// What a program says of a file it refused: "The WHAT PATH was not read:
// WHY." (`read` the verb: "read", "run").
std::string RefusedText(const char* what, const char* path, const std::string& why,
                        const char* verb = "read");

// Whether what is at `path` may be run or trusted (ContentDistrust finds
// nothing against it). Where not, RefusedText says so once a run for that
// path and reason (the error log and the status line; standard error in a
// process with no log); `what` names it ("script", "script folder").
bool TrustedOrSaid(const char* what, const char* path, const char* verb = "run");
// Says RefusedText once a run for the path and reason, as TrustedOrSaid
// does; for a caller that found `why` itself (EntryDistrust).
void SayRefusedOnce(const char* what, const char* path, const std::string& why,
                    const char* verb = "run");
