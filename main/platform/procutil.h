// Process-level utilities of the Win32 subset.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/base/win32.h"

class QilI;

QilI* GetScene();  // the process's scene object, null outside its life
void FreeHeld(void** slot);
// The executable's path; unless module is -1 it is cut after the first
// ".app" (the bundle). Returns the length; empty when it does not fit.
int32_t GetModuleFileName(HINSTANCE module, char* buffer, int32_t size);
// The host name up to its first "."; see ShortHostName.
int32_t GetComputerName(char* buffer, int32_t* size);
// The steps of the two calls above once the executable path or the host name
// is known. ModulePath cuts after the first ".app" that ends a path element.
// ShortHostName copies at most *size bytes, terminating at *size - 1, then
// stores the short name's length in *size and answers it as a byte.
int32_t ModulePath(const char* exePath, bool cutAtBundle, char* buffer, int32_t size);
int32_t ShortHostName(const char* host, char* buffer, int32_t* size);
// Buffers as the C library's: directory 260, name and extension 256, drive 3
// bytes. _makepath writes at most `size` bytes into `out` (the parts
// _splitpath gives join to over 770), cutting the path rather than overrun;
// the drive is not used.
void _makepath(char* out, size_t size, const char* drive, const char* dir, const char* name,
               const char* ext);
void _splitpath(const char* path, char* drive, char* dir, char* name, char* ext);
