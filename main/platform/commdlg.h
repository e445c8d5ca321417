// The common dialogs on GTK's standard dialogs (file chooser for open, save
// and folder choice, colour chooser) and the text clipboard. All are modal
// and main-thread only; texts are UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/base/win32.h"

#define OFN_ALLOWMULTISELECT 0x00000200
#define CF_TEXT 1

// Win32 layout; only the fields named in the comments are read or written.
struct OPENFILENAME {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCSTR lpstrFilter;  // read: description / pattern-list pairs, ended by ""
  LPSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPSTR lpstrFile;  // read: initial folder and name; written: the chosen path(s)
  DWORD nMaxFile;   // read: size of lpstrFile in bytes
  LPSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCSTR lpstrInitialDir;  // read
  LPCSTR lpstrTitle;       // read
  DWORD Flags;             // read: OFN_ALLOWMULTISELECT only
  WORD nFileOffset;
  WORD nFileExtension;  // written
  LPCSTR lpstrDefExt;
  LPARAM lCustData;
  void* lpfnHook;
  LPCSTR lpTemplateName;
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
};
static_assert(sizeof(OPENFILENAME) == 152, "OPENFILENAME keeps its Win32 layout");

struct BROWSEINFO {
  HWND hwndOwner;
  const void* pidlRoot;
  LPSTR pszDisplayName;
  LPCSTR lpszTitle;  // the only field read
  UINT ulFlags;
  void* lpfn;
  LPARAM lParam;
  int iImage;
};
static_assert(sizeof(BROWSEINFO) == 64, "BROWSEINFO keeps its Win32 layout");

struct CHOOSECOLOR {
  DWORD lStructSize;
  HWND hwndOwner;
  HWND hInstance;
  COLORREF rgbResult;  // read and written
  COLORREF* lpCustColors;
  DWORD Flags;
  LPARAM lCustData;
  void* lpfnHook;
  LPCSTR lpTemplateName;
};
static_assert(sizeof(CHOOSECOLOR) == 72, "CHOOSECOLOR keeps its Win32 layout");

// The shell allocator: what SHBrowseForFolder answers is freed through it.
class IMalloc {
public:
  virtual unsigned long AddRef() = 0;
  virtual unsigned long Release() = 0;
  virtual void* Alloc(size_t size) = 0;
  virtual void* Realloc(void* block, size_t size) = 0;
  virtual void Free(void* block) = 0;
  virtual size_t GetSize(void* block) = 0;
  virtual int DidAlloc(void* block) = 0;
  virtual void HeapMinimize() = 0;

protected:
  ~IMalloc() = default;
};
class ShMallocImp final : public IMalloc {
public:
  unsigned long AddRef() override { return 0; }
  unsigned long Release() override { return 0; }
  void* Alloc(size_t size) override;
  void* Realloc(void* block, size_t size) override;
  void Free(void* block) override;
  size_t GetSize(void* block) override;
  int DidAlloc(void*) override { return 1; }
  void HeapMinimize() override {}
};
// The one shell allocator; 0 (S_OK).
long SHGetMalloc(IMalloc** malloc);

// 1 when a file was chosen and written into lpstrFile, 0 when cancelled, for
// a null record or buffer, or when the choice does not fit in nMaxFile bytes
// (a path is never cut short).
BOOL GetOpenFileName(OPENFILENAME* ofn);
BOOL GetSaveFileName(OPENFILENAME* ofn);
// A folder chooser titled lpszTitle; the chosen folder's path in a new
// buffer that the caller frees through the shell allocator, null when
// cancelled or for a null record.
char* SHBrowseForFolder(BROWSEINFO* info);
// The colour chooser set to rgbResult; 1 and the chosen colour in rgbResult,
// 0 when cancelled.
BOOL ChooseColor(CHOOSECOLOR* info);

// The clipboard holds text only; the format arguments are ignored.
BOOL OpenClipboard(HWND hwnd);
BOOL CloseClipboard();
BOOL EmptyClipboard();
// The layer takes the malloc'ed buffer (the caller must not free it) and
// frees the one it kept before; answers the text.
HANDLE SetClipboardData(UINT format, HANDLE text);
// A new malloc'ed copy of the clipboard's text, kept by the layer and valid
// until the next get or set; null when the clipboard holds no text.
HANDLE GetClipboardData(UINT format);

// ---- the parts of the file dialogs that do not need a display ----

// The extension a filter pattern allows ("*.exr" -> "exr"); empty when it
// allows none. *allFiles is set for a pattern beginning with "*.*".
void FilterPatternExtension(const char* pattern, char* out, size_t size, bool* allFiles);
// Initial folder and name from the path buffer and lpstrInitialDir, as
// both file dialogs start.
void FileDialogStart(const char* path, const char* initialDir, char* folder, size_t folderSize,
                     char* name, size_t nameSize);
// The offset of the character after the path's last "." when that "." lies
// after its last "/", else the length of the path.
WORD FileExtensionOffset(const char* path);
// Writes the chosen paths as the dialogs do: one path and its terminator, or
// (multiple) each path with its terminator and one more terminator. 0 when
// they do not fit in `size` bytes, or for no path.
BOOL WriteChosenPaths(OPENFILENAME* ofn, const char* const* paths, int count, bool multiple);

// ---- driving the dialogs without a person (tests, automation) ----

// The template ids the common dialogs report to the dialog drive hook; its
// dialog handle is null. A driver ends the dialog with one of the calls
// below; they answer FALSE when no common dialog is open.
constexpr int kOpenFileDialogId = -2, kSaveFileDialogId = -3, kFolderDialogId = -4,
              kColorDialogId = -5;
// OK with these chosen paths (files, or one folder).
BOOL AcceptFileDialog(const char* const* paths, int count);
// OK with the colour set in the colour chooser.
BOOL AcceptColorDialog(COLORREF color);
BOOL CancelCommonDialog();
// What the open file dialog shows: its title, starting folder and name (empty
// when none), and the extension of the save dialog's selected format (empty
// when it has no format list). Null when no file dialog is open.
struct FileDialogState {
  const char* title;
  const char* folder;
  const char* name;
  const char* allowed;  // the allowed extensions, ";"-separated; "*" for all files
  const char* format;
  int formatIndex;      // -1 without a format list
};
const FileDialogState* OpenFileDialogState();
// Selects entry `index` of the save dialog's format list as a click does.
BOOL SelectSaveFormat(int index);
