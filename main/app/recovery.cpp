#include "app/recovery.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/base/fileutil.h"
#include "core/base/folders.h"
#include "core/base/globals.h"
#include "core/base/replacing.h"
#include "platform/dialog.h"
#include "platform/message.h"
#include "script/text/shownname.h"
#include "ui/filedlg.h"

void OfferCrashRecovery(Str* startFile, Str* extension) {
  startFile->Empty();
  extension->Empty();
  Str notePath;
  notePath.MakePath(nullptr, UserFolder ? UserFolder : "", "last_crash_file.txt", nullptr);
  if (GetFileSize(notePath.Text()) == 0) return;  // missing, unreadable or empty (kept)
  FILE* f = OpenRegularFile(notePath.Text());
  if (!f) return;

  char buf[4096] = {};
  std::fseek(f, 0, SEEK_END);
  long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  Str name;
  if (size > 0 && size <= 4095 && std::fread(buf, 1, static_cast<size_t>(size), f) ==
                                      static_cast<size_t>(size)) {
    startFile->Set(buf);
    startFile->CutAtFirst('\r');
    startFile->CutAtFirst('\n');
    Str drive, folder;
    startFile->SplitPath(&drive, &folder, &name, extension);
    if (extension->CompareNoCase(".qmf") != 0 || GetFileSize(startFile->Text()) == 0) {
      startFile->Empty();
      extension->Empty();
    }
  }
  if (!startFile->IsEmpty()) {
    Str title, text;
    title.Printf("Quillmere Crash Recovery of %s",
                 ShownName((std::string(name.Text()) + ".qmf").c_str()).c_str());
    text.Printf("Sorry, it looks like you're restarting from a crash. See the 'Quillmere "
                "Crashed' topic in the %s Help Center's Quillmere section. \r\rOpen the crash "
                "recovery file? (Save it to a new filename if you keep it.)",
                kHelpCentreDomain);
    if (MessageBox(MainWindow, text.Text(), title.Text(), MB_YESNO | MB_ICONEXCLAMATION) !=
        IDYES) {
      startFile->Empty();
      extension->Empty();
    }
  }
  std::fclose(f);
  // A question the session's end dismissed was never answered: the next
  // start asks it again.
  if (!SessionEnding()) std::remove(notePath.Text());
}

void RemoveKilledSavesTemporaries() {
  std::vector<std::string> folders;
  auto add = [&](const char* folder) {
    if (folder && *folder) folders.emplace_back(folder);
  };
  // Only the program's own folders, which the start reads anyway: a recent
  // scene's may be on a mount that no longer answers (a network share, a
  // stick pulled out), and a read there would hold the start for ever. A
  // scene's folder is swept when the scene is opened.
  for (const char* f : {UserFolder, LogsFolder, CachesFolder, SupportFolder}) add(f);
  Str scripts;
  FolderForKind(kScriptsFolderKind, &scripts);
  add(scripts.Text());
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  for (const std::string& folder : folders) RemoveStaleTempsIn(folder.c_str());
}
