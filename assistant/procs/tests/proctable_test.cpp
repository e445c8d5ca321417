/*
 * Pins the size and a few entries of the procedure and precondition tables, then checks that a new
 * world finds each listed name and that the stock procedure slots hold those same atoms.
 */
#include "assistant/procs/proctable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"

namespace {

TEST(ProcTable, NamesAreUniqueAndFortyTakeTheirCall) {
  int n = 0;
  const RCLProcEntry* procs = ProcTable(&n);
  // Fatal on a mismatch, because procs[643] below would read past the end of a shorter table.
  ASSERT_EQ(n, 644);
  std::set<std::string> names;
  int dollar = 0;
  for (int i = 0; i < n; ++i) {
    names.insert(procs[i].name);
    dollar += procs[i].name[0] == '$';
  }
  // The set drops repeats, so one duplicated name would leave 643.
  EXPECT_EQ(names.size(), 644u);
  EXPECT_EQ(dollar, 40);
  EXPECT_STREQ(procs[0].name, "$RLambig");
  EXPECT_STREQ(procs[643].name, "AVGattribs");
  const RCLPrecondEntry* pcs = PrecondTable(&n);
  ASSERT_EQ(n, 21);
  EXPECT_STREQ(pcs[0].name, "LLrulnamPC");
}

TEST(ProcTable, TheWorldRegistersEveryNameAndFillsTheProcedureSlots) {
  RCLWorld w;
  int n = 0;
  const RCLProcEntry* procs = ProcTable(&n);
  for (int i = 0; i < n; ++i) ASSERT_NE(w.FindProc(procs[i].name, 0), nullptr) << procs[i].name;
  const RCLPrecondEntry* pcs = PrecondTable(&n);
  for (int i = 0; i < n; ++i) {
    RCLAtom* a = w.FindPrecond(pcs[i].name, 0);
    ASSERT_NE(a, nullptr) << pcs[i].name;
    EXPECT_EQ(a->Kind(), Stock(kStockPrecond));
  }
  for (int i = kStockFirstProc; i < kStockCount; ++i) {
    // Compares pointers: an equal name on a different atom fails.
    EXPECT_EQ(Stock(i), w.FindProc(kStockTexts[i], 0)) << kStockTexts[i];
    EXPECT_GE(Stock(i)->Refs(), 1) << "held by its registration";
  }
}

}  // namespace
