// What a process inherits from whoever started it (a launcher, a shell
// script, nohup), settled first thing in each program's main, before any
// thread or child starts: the threads and children inherit it in turn.
#pragma once

// Opens each closed one of descriptors 0, 1 and 2 on /dev/null, so that no
// file, socket or display connection lands there and takes what is written
// to standard error (a library's warning written into the X stream hung
// the program); resets SIGCHLD to its default, so that a child's status
// can be waited for (ignored, waitpid fails with ECHILD and system answers
// -1); unblocks the end signals (platform/signallist.h), so that SIGTERM
// and the rest reach the program. The ignores the end signals' catcher
// keeps (HUP, INT, QUIT) are left as they came. Marks every descriptor
// above 2 that the starter left open (a launcher's or an IDE's socket, pipe
// or file) close-on-exec, so that no child of the program is handed one.
// A windowed program also ignores SIGTTOU and SIGTTIN when they came at
// their default: started in the background of a terminal set `stty
// tostop`, its first line to the terminal would otherwise stop it, window
// and command connection frozen until `fg`; a read from the terminal fails
// with EIO instead of stopping it.
enum class Started { kHelper, kWindowed };
void SettleInheritedState(Started how);
