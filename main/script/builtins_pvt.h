// The built-in function classes, shared by builtins.cpp (the registry and
// the text functions), scriptfiles.cpp (the file functions) and
// utf8things.cpp. Each is a
// function object whose Call is the function's body; `param` is the one
// setting a few of them carry ("rindex" against "index", "atoi" against
// "atof").
#pragma once

#include <cstdio>
#include <string>

#include "core/base/localefree.h"
#include "script/tmsref.h"

// An argument as text (empty for null), its bytes kept whole.
inline std::string TmsArgText(TmsRef* v) {
  Str s;
  if (v) v->ToStr(s);
  return std::string(s.Text(), static_cast<size_t>(s.Len()));
}
// Exactly `count` arguments, none of them null.
inline bool TmsArgsThere(Tab<TmsRef*>& args, int count) {
  if (args.Count() != count) return false;
  for (int i = 0; i < count; ++i)
    if (!args[i]) return false;
  return true;
}

// A built-in function class whose Describe writes the snprintf format and
// arguments that follow `NodeArgs` into the 256-byte buffer.
#define TMS_BUILTIN_DESCRIBED(Class, Name, NodeArgs, ...)                                   \
  class Class : public TmsRef {                                                            \
  public:                                                                                  \
    Class(Tamsel* interp, int line, int param = 0) : TmsRef(interp, line), param(param) {} \
    TmsRef* Clone() override { return new Class(interp, 0, param); }                       \
    TmsRef* Evaluate() override { return this; }                                           \
    int Kind() override { return kTmsFunction; }                                           \
    const char* TypeName() override { return Name; }                                       \
    void Describe(char* buf) override { CFormat(buf, 256, __VA_ARGS__); }                  \
    TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;                 \
    int TakesNodeArgs() override { return NodeArgs; }                                      \
    int param;                                                                             \
  };
// Describe gives the type name, or `reversed` when `param` is set.
#define TMS_BUILTIN_NAMED(Class, Name, Reversed, NodeArgs) \
  TMS_BUILTIN_DESCRIBED(Class, Name, NodeArgs, "%s", param ? Reversed : Name)
// Describe gives the type name and the parameter ("Message 1").
#define TMS_BUILTIN_NUMBERED(Class, Name, NodeArgs) TMS_BUILTIN_DESCRIBED(Class, Name, NodeArgs, "%s %d", Name, param)
#define TMS_BUILTIN(Class, Name, NodeArgs) TMS_BUILTIN_NAMED(Class, Name, Name, NodeArgs)

TMS_BUILTIN(PrintfThing, "Printf", 0)
TMS_BUILTIN(SubStrThing, "SubStr", 0)
TMS_BUILTIN(TranslateThing, "Translate", 0)
TMS_BUILTIN_NAMED(IndexStrThing, "IndexStr", "RIndexStr", 0)
TMS_BUILTIN(ExplodeThing, "Explode", 0)
TMS_BUILTIN(StrLenThing, "StrLen", 0)
TMS_BUILTIN(StrReplaceThing, "StrReplace", 0)
TMS_BUILTIN(AtoFThing, "AtoF", 0)
TMS_BUILTIN(TypeOfThing, "TypeOf", 0)
TMS_BUILTIN(IsNullThing, "IsNull", 0)
TMS_BUILTIN(MatchTemplateWithVarsThing, "MatchTemplateWithVars", 0)
TMS_BUILTIN(OpenOutThing, "OpenOut", 0)
TMS_BUILTIN(CloseOutThing, "CloseOut", 0)
TMS_BUILTIN(DeleteFileThing, "DeleteFile", 0)
TMS_BUILTIN(CopyFileThing, "CopyFile", 0)
TMS_BUILTIN(OpenInpThing, "OpenInp", 0)
TMS_BUILTIN(BinaryInpThing, "BinaryInp", 0)
TMS_BUILTIN(CloseInpThing, "CloseInp", 0)
TMS_BUILTIN(GetLineThing, "GetLine", 0)
TMS_BUILTIN(ScanfThing, "Scanf", 1)
TMS_BUILTIN(SScanfThing, "SScanf", 1)


// "Output": writes binary numbers to the current output file and gives
// their bytes as hexadecimal text.
class QilOutputThing : public TmsRef {
public:
  QilOutputThing(Tamsel* interp, int line) : TmsRef(interp, line) {}
  TmsRef* Clone() override;
  TmsRef* Evaluate() override { return this; }
  int Kind() override { return kTmsObject; }
  // Never equal, not even to itself.
  double Compare(TmsRef*) override { return 1; }
  const char* TypeName() override { return "QilOutput"; }
  TmsRef* GetAttr(const char* name, int line) override;
  int SetAttr(const char* name, TmsRef* value, TmsRef* target) override;
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;
  int bigEndian = 0;
};
