// Opening documents, folders and web pages with the system's default
// handler, and the installation's manuals.
#pragma once

#include "core/base/str.h"

// Opens `text` as an address (isAddress 1) or as a local file ("file:" +
// the text), with the window that owns dialogs disabled meanwhile. 1 when
// the opener accepted it.
int OpenHelpLink(const char* text, int isAddress);
// The same for what the user asked to see (the Help menu, folders): when
// nothing opens it, a warning names what could not be opened, so the choice
// is never silent. The answer of OpenHelpLink.
int OpenHelpLinkOrSay(const char* text, int isAddress);

// The manual of index 1 to 10 ("Documentation/TamselManual.pdf", ...);
// every other index is the user manual "Documentation/QuillmereUM.pdf".
const char* HelpDocumentName(int index);
// The installation's resources folder + "/" + that document.
void HelpDocumentPath(int index, Str* out);
// Opens that path, saying so when it cannot (OpenHelpLinkOrSay).
void OpenHelpDocument(int index);
// The warning OpenHelpLinkOrSay shows for what did not open.
void SayNotOpened(const char* text);

// What the links are opened with; tests install a recorder. The target is
// an address or "file:" followed by a plain path. Returns 1 when it was
// handed over. The standard opener is GIO's default handler.
using DocumentOpener = int (*)(const char* target);
void InstallDocumentOpener(DocumentOpener opener);
int StandardDocumentOpener(const char* target);
