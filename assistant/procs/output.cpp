#include "assistant/procs/output.h"

#include <cstdio>
#include <string>

#include "assistant/engine/rule.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/procs/procargs.h"
#include "assistant/shell/chatstream.h"
#include "core/base/folders.h"
#include "core/base/localefree.h"

namespace {

// The chat window's messages: write a list to a file, open the console.
constexpr UINT kWriteListMessage = 1070;
constexpr UINT kOpenConsoleMessage = 1071;

RCLXTree* StringValue(RCLWorld* world, const std::string& text) {
  return new RCLXTree(kXTerminal, world->NewString(text.c_str()));
}
const RCLXTree* ArgAt(const RCLXTree* call, int i) { return i < call->Count() ? call->Child(i) : nullptr; }

// The first character upper-cased as the C locale does it.
std::string Capitalized(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

// A phrase's words as one text with the spacing of answers.
std::string PhraseText(RCLWorld* world, const RCLXTree* phrase) {
  RString text;
  world->ReconstructText(phrase, text);
  return text.Text();
}

}  // namespace

RCLXTree* LLquowd(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  return new RCLXTree(kXTerminal, world->NewWord(ArgText(ArgAt(call, 0))));
}

RCLXTree* LLcapitalize(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  return StringValue(world, Capitalized(ArgText(LastArg(call))));
}

RCLXTree* LLnamify(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  const RCLXTree* parts = ArgAt(call, 0);
  std::string name;
  if (parts && parts->Type() == kXList) {
    for (int k = 0; k < parts->Count(); ++k) {
      const RCLAtom* a = parts->Child(k) ? parts->Child(k)->Atom() : nullptr;
      if (!a) continue;
      if (a->Kind() == Stock(kStockNumber)) {
        char number[40];
        CFormat(number, sizeof number, "%g", a->number);
        name += number;
      } else {
        name += a->Text();
      }
    }
  } else {
    name = ArgText(parts);
  }
  return StringValue(world, Capitalized(name));
}

RCLXTree* LLphrs0(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld*) { return new RCLXTree(kXList); }

RCLXTree* LLphrs1(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld*) {
  auto* phrase = new RCLXTree(kXList);
  phrase->Append(RCLXTree::intClone(ArgAt(call, 0)));
  return phrase;
}

// The phrase so far is taken from the arguments, not copied: a phrase
// built a word a level would otherwise copy itself once a word.
RCLXTree* LLphrs2(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld*) {
  const RCLXTree* phrase = ArgAt(call, 0);
  RCLXTree* word = RCLXTree::intClone(LastArg(call));
  RCLXTree* out = phrase && phrase->Type() == kXList ? call->TakeChild(0) : new RCLXTree(kXList);
  out->Append(word);
  return out;
}

RCLXTree* LLsay(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  world->ShowAndSay(PhraseText(world, ArgAt(call, 1)).c_str());
  return nullptr;
}

RCLXTree* LLdisplay(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  world->showList.Add(PhraseText(world, ArgAt(call, 1)).c_str(), 0);
  return nullptr;
}

RCLXTree* BLprint(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  world->ShowAndSay(ArgText(ArgAt(call, 1)));
  return nullptr;
}

RCLXTree* LLwarning(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  world->pendingLines.Add(ArgText(ArgAt(call, 1)), 0);
  return nullptr;
}

RCLXTree* LLerror(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld*) { return new RCLXTree(ArgText(ArgAt(call, 1))); }

// The conversation, or with "console" as the rule's second word the
// console's lines, written to the named file or to "pludump.txt" in the
// log folder (a private one: not a fixed name in the shared temporary
// folder, which anyone could have made a link).
RCLXTree* LLwcopy(RCLRule* rule, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  const int n = call->Count();
  const bool console =
      n >= 2 && rule && rule->body.Count() > 1 && IsWordAtom(rule->body[1], "console");
  std::string path;
  if (n == 3 || (n == 2 && !console))
    path = ArgText(LastArg(call));
  else
    path = std::string(LogsFolder ? LogsFolder : ".") + "/pludump.txt";
  if (SendChatWindow(kWriteListMessage, console ? 1 : 0, reinterpret_cast<LPARAM>(path.c_str())) != 1) {
    std::string text = "couldn't write " + path;
    return new RCLXTree(text.c_str());
  }
  return nullptr;
}

RCLXTree* LLconsole(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld*) {
  SendChatWindow(kOpenConsoleMessage, 0, 0);
  return nullptr;
}
