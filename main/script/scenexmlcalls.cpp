#include "script/scenexmlcalls.h"

#include <cstdio>
#include <cstring>

#include "core/base/errorlog.h"
#include "core/base/fileutil.h"
#include "core/base/globals.h"
#include "core/base/str.h"
#include "script/tamsel.h"
#include "script/tmsref.h"
#include "script/text/xmlnode.h"
#include "script/xmlnodething.h"

namespace {

// A node the object takes over: the object holds the only reference.
TmsRef* HoldNode(Tamsel* interp, int line, XmlNode* node) {
  TmsRef* thing = new QilXMLNodeThing(interp, line, node);
  node->Release();
  return thing;
}

void LogFailure(const char* format, const char* path) {
  if (!TheErrorLog) return;
  Str text;
  text.Printf(format, path);
  ErrorLog::Message(TheErrorLog, text.Text());
}

// The document, or nothing with the reason logged; a partly read node is
// dropped.
TmsRef* ReadDocument(Tamsel* interp, int line, const char* path) {
  FileOpenResult how;
  FILE* file = OpenRegularFile(path, &how);
  if (!file) {
    // What is there but is no regular file (a folder, a FIFO) is not read.
    LogFailure(how == FileOpenResult::kSkipped ? "ReadXMLFile: cannot read \"%s\"" : "ReadXMLFile: cannot open \"%s\"",
               path);
    return nullptr;
  }
  auto* node = new XmlNode;
  const int ok = node->ReadStream(file);
  // A folder opens but gives no bytes; the reader would take that for an
  // empty document.
  const bool unread = std::ferror(file) != 0;
  std::fclose(file);
  if (unread || !ok) {
    node->Release();
    LogFailure(unread ? "ReadXMLFile: cannot read \"%s\""
                      : "ReadXMLFile: \"%s\" is not a well-formed XML file",
               path);
    return nullptr;
  }
  return HoldNode(interp, line, node);
}

}  // namespace

bool SceneXmlCall(Tamsel* interp, const char* name, Tab<TmsRef*>& args, int at, TmsRef** result) {
  const int n = args.Count();
  if (std::strcmp(name, "EmptyXMLNode") == 0 && n == 0) {
    *result = HoldNode(interp, at, new XmlNode);
    return true;
  }
  TmsRef* a0 = n == 1 && args[0] ? args[0]->Evaluate() : nullptr;
  // Any value names the file by its text, as the scene's other text
  // arguments do.
  if (std::strcmp(name, "ReadXMLFile") == 0 && a0) {
    // A value without a text form has reported so and ended the run.
    const int errors = interp ? interp->errorCount : 0;
    Str path;
    a0->ToStr(path);
    *result =
        interp && interp->errorCount != errors ? nullptr : ReadDocument(interp, at, path.Text());
    return true;
  }
  return false;
}
