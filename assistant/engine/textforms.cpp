// The text forms of rules and trees: the rule description, the bracketed,
// plain and word renderings of a tree, articles of nonterminals and the
// node-per-line dump.
#include "assistant/engine/rule.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/shell/chatstream.h"
#include "assistant/shell/consoleprint.h"

namespace {

// The stock article entry of a nonterminal's plain name.
int ArticleOf(RCLWorld* world, RCLAtom* atom, const RString& plain) {
  // A type for which the rules state a singular is itself a plural, so it takes "some". Otherwise
  // the first letter decides, lower case only, and an empty name gets "a".
  if (world->MetaSingularOf(atom)) return kStockSome;
  const char c = plain.Text() ? plain.Text()[0] : 0;
  return (c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u') ? kStockAn : kStockA;
}

// A leaf as the user reads it: a number's name is its full-precision form,
// the user reads "2" and "axis mode 2"; a colour's name is blue first, the
// user reads it red first. A string stays bare here.
void AppendShown(const RCLAtom* a, RString& out) {
  // A null atom takes the other branch and adds nothing.
  if (a && a->Kind() != Stock(kStockString)) {
    RString shown;
    a->DisplayString(shown);
    out.Append(shown.Text());
  } else {
    out.Append(a ? a->Text() : "");
  }
}

}  // namespace

void RCLWorld::NonTerminalWords(RCLAtom* atom, RString& out) {
  RString plain;
  PlainName(atom, plain);
  out.Append(Stock(ArticleOf(this, atom, plain))->Text());
  out.AppendChar(' ');
  out.AppendStr(plain);
}

// The same words as atoms: the article is the stock atom and the whole plain name becomes one word
// atom.
void RCLWorld::NonTerminalWords(RCLAtom* atom, RAtomList& out) {
  RString plain;
  PlainName(atom, plain);
  out.Add(Stock(ArticleOf(this, atom, plain)));
  out.Add(NewWord(plain.Text() ? plain.Text() : ""));
}

// Brackets show the nesting and change with depth: ( [ { < and then ( again. A caller starting at
// depth -1 gets the top level without brackets and with a line end. A list of a and a list of b
// and c prints as "a (b c)" from -1 and as "(a [b c])" from 0.
void RCLWorld::SimplePrintXTree(const RCLXTree* tree, RString& out, int depth) {
  // Lists and rule calls with a single child are peeled off, so they add no brackets of their own.
  // One with no children ends as null and prints as "unknown type".
  while (tree && (tree->Type() == kXList || tree->Type() == kXRuleCall) && tree->Count() <= 1)
    tree = tree->Count() == 1 ? tree->Child(0) : nullptr;
  if (!tree || tree->Type() > kXRuleCall) {
    out.Append("unknown type");
    return;
  }
  if (tree->Type() == kXTerminal) {
    AppendShown(tree->Atom(), out);
    return;
  }
  static const char kOpen[] = "([{<", kClose[] = ")]}>";
  // The test for a negative depth also guards the index, as -1 % 4 is -1 in C++.
  if (depth >= 0) out.AppendChar(kOpen[depth % 4]);
  for (int k = 0; k < tree->Count(); ++k) {
    if (k) out.AppendChar(' ');
    SimplePrintXTree(tree->Child(k), out, depth + 1);
  }
  if (depth >= 0) out.AppendChar(kClose[depth % 4]);
  else out.AppendChar('\n');
}

// Flattens the tree into a row of atoms, left to right, with no trace of the nesting. PrRulImp
// hands the row to ReconstructText to make a sentence of it.
void RCLWorld::MinimalPrintXTree(const RCLXTree* tree, RAtomList& out) {
  if (!tree || tree->Type() > kXProcCall) {
    out.Add(NewWord("ERROR:unknown_type"));
    return;
  }
  if (tree->Type() == kXTerminal) {
    RCLAtom* a = tree->Atom();
    // A nonterminal becomes two entries, its article and its name; other atoms go in as they are.
    if (a && a->Kind() == Stock(kStockNonTerminal)) NonTerminalWords(a, out);
    else out.Add(a);
    return;
  }
  // A node without children adds nothing here, while SimplePrintXTree would print "unknown type"
  // for an empty list.
  for (int k = 0; k < tree->Count(); ++k) MinimalPrintXTree(tree->Child(k), out);
}

// Prints the leaves with single spaces between them and no brackets. Rule calls, returns and jumps
// are not spelled out and read as "unknown type".
void RCLWorld::PrintContext(const RCLXTree* tree, RString& out) {
  if (!tree) {
    out.Append("unknown type");
    return;
  }
  switch (tree->Type()) {
    case kXTerminal:
      AppendShown(tree->Atom(), out);
      return;
    case kXList:
    case kXProcCall:
      // Only the arguments of a procedure call are printed, not its name.
      for (int k = 0; k < tree->Count(); ++k) {
        if (k) out.AppendChar(' ');
        PrintContext(tree->Child(k), out);
      }
      // A person is a bare creator number: say whether it is this user.
      if (tree->Type() == kXProcCall && tree->Atom() == FindProc("eCTXme", 0) &&
          tree->Count() > 1 && tree->Child(1) && tree->Child(1)->Atom())
        out.Append(tree->Child(1)->Atom()->integer == static_cast<int64_t>(CreatorID())
                       ? " (you)"
                       : " (someone else)");
      return;
    case kXError:
      out.Append("error: ");
      out.Append(tree->Text());
      return;
    default:
      out.Append("unknown type");
  }
}

// Dumps one node per line, parents before children. Null children are passed over without a line,
// so the dump does not show an empty slot. A nonzero hide puts "ruleXXX" in place of a called
// rule's name at every level.
void RCLWorld::PrintXTreeInt(const RCLXTree* tree, int depth, int hide) {
  if (!tree) return;
  RString label;
  if (tree->Atom()) tree->Atom()->DisplayString(label);
  else label = "(no display name?)";
  // The width pads an empty string: depth 2 indents by six spaces, depth 0 by none.
  rclprintf("%*s", depth * 3, "");
  const RCLAtom* nt = tree->NonTerm();
  switch (tree->Type()) {
    case kXTerminal:
      rclprintf("%s", label.Text());
      break;
    case kXList:
      rclprintf("List of leaves:");
      break;
    case kXRuleCall: {
      // The outcome and head come from the rule filed under that name now, the nonterminal from
      // the node itself. The two can differ, and then the rule's head is printed as well.
      const RCLRule* r = rules->FindRule(tree->Atom());
      const char* outcome = r ? (r->outcome ? r->outcome->Text() : "") : "(missing rule)";
      rclprintf("%s (%s)   %s =>", hide ? "ruleXXX" : label.Text(), outcome, nt ? nt->Text() : "(no nonterminal?)");
      if (nt && r && r->head && nt != r->head) rclprintf("      ruleNT: %s", r->head->Text());
      break;
    }
    case kXProcCall:
      rclprintf("Call to %s nonterm %s", label.Text(), nt ? nt->Text() : "(no nonterminal?)");
      break;
    case kXError:
      rclprintf("Error exception: ");
      rclprintf("%s\n", tree->Text() ? tree->Text() : "");
      break;
    case kXReturn:
      rclprintf("RETURN");
      break;
    case kXJump:
      rclprintf("GOTO ");
      rclprintf("%s", label.Text());
      break;
    case 7:
      rclprintf("BREAK");
      break;
    case 8:
      rclprintf("CONTINUE");
      break;
    // A type not listed still gets its indent and line end, and its children are still walked.
    default:
      break;
  }
  rclprintf("\n");
  for (int k = 0; k < tree->Count(); ++k) PrintXTreeInt(tree->Child(k), depth + 1, hide);
}

// Describes a rule in one message: name, head, body, outcome and precondition, then the optional
// parts the rule has. A name with no rule is shown followed by a question mark.
void RCLWorld::PrRulImp(RCLAtom* name) {
  const RCLRule* r = rules->FindRule(name);
  RString line;
  line.Append(name->Text());
  if (!r) {
    line.Append("?");
    ShowMessage(line.Text());
    return;
  }
  line.Append(" <");
  if (r->head) NonTerminalWords(r->head, line);
  line.Append("> :: ");
  RAtomList words;
  ReconstructRHS(r, words, 1);
  ReconstructText(words, line, 1);
  line.Append("   (");
  line.Append(r->outcome ? r->outcome->Text() : "");
  if (r->precondition) {
    line.Append(", ");
    line.Append(r->precondition->Text());
  }
  line.Append(")");
  // %lg keeps six significant digits: 12.5 prints as "prec 12.5 arithmetic", while a select value
  // of one third prints as 0.333333.
  if (r->precedence) line.AppendPrintf(" prec %lg %s", r->precedence->value, r->precedence->category->Text());
  if (r->selectOver) line.AppendPrintf(" select %lg %s", r->selectOver->value, r->selectOver->category->Text());
  if (r->marks.Count() > 0) {
    line.Append(" marks ");
    for (int k = 0; k < r->marks.Count(); ++k) {
      line.Append(" ");
      line.Append(r->marks[k]->Text());
    }
  }
  if (r->context) {
    // As "describe" says it: a person context says whether it is you.
    line.Append("   Context: ");
    PrintContext(r->context, line);
  }
  if (r->auxiliary) {
    line.Append("   => ");
    // For this outcome each child of the auxiliary is a step with a message of its own. The line
    // gathered so far must go out first, to stand above the steps; three steps make five messages
    // in all.
    if (r->outcome == Stock(kStockCTLblock)) {
      ShowMessage(line.Text());
      for (int k = 0; k < r->auxiliary->Count(); ++k) {
        RString step;
        step.Printf("step %d: ", k + 1);
        RAtomList stepWords;
        MinimalPrintXTree(r->auxiliary->Child(k), stepWords);
        ReconstructText(stepWords, step, 1);
        step.Append(".");
        ShowMessage(step.Text());
      }
      // Replaces the text already shown, so the final ShowMessage closes the steps instead of
      // repeating the description.
      line = "done.";
    } else {
      RAtomList aux;
      MinimalPrintXTree(r->auxiliary, aux);
      ReconstructText(aux, line, 1);
      line.Append(".");
    }
  }
  ShowMessage(line.Text());
}
