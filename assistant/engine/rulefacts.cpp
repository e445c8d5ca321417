/*
 * Looks facts up by building an unfiled probe rule and asking the store for the newest match. The
 * remaining helpers read a rule's auxiliary atom, fill in the values of shared atoms and spell the
 * body of an attribute's reading rule.
 */
#include "assistant/engine/rulefacts.h"

#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/shell/consoleprint.h"

RCLRule* NewestFact(RCLWorld* world, RCLAtom* head, const RAtomList& body, RCLAtom* outcome,
                    int* count) {
  // The probe form takes no time stamp, so a lookup does not use one up.
  const RCLRule probe(RCLRule::Probe{}, head, body, outcome);
  return world->rules->FindByExample(&probe, count);
}

RCLRule* NewestFact(RCLWorld* world, RCLAtom* head, std::initializer_list<RCLAtom*> body,
                    RCLAtom* outcome, int* count) {
  RAtomList list;
  for (RCLAtom* a : body) list.Add(a);
  return NewestFact(world, head, list, outcome, count);
}

RCLAtom* AuxAtom(const RCLRule* rule) {
  return rule && rule->auxiliary ? rule->auxiliary->Atom() : nullptr;
}

void GiveAtomValues(RCLAtom* atom, const double* number, const int64_t* integer) {
  if (!atom) return;
  const bool same = (!number || atom->number == *number) && (!integer || atom->integer == *integer);
  if (same) return;
  // Both fields at zero count as not yet given, so even a held atom can be filled once. A held
  // atom with number 1 that is offered 2 keeps 1.
  if (atom->Refs() > 0 && (atom->number != 0 || atom->integer != 0)) {
    rclprintf("atom %s keeps its values\n", atom->Text());
    return;
  }
  if (number) atom->number = *number;
  if (integer) atom->integer = *integer;
}

void AttributeReaderBody(RCLWorld* world, RCLAtom* type, const RCLRule* attribute, RAtomList& out) {
  out.Add(Stock(kStockThe));
  out.Add(world->NewWord("value"));
  out.Add(Stock(kStockOf));
  out.Add(type);
  out.Add(Stock(kStockApostrophe));
  out.Add(Stock(kStockS));
  for (int k = 0; attribute && k < attribute->body.Count(); ++k) out.Add(attribute->body[k]);
}
