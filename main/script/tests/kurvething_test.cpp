// The colour curves of a shot's live settings through scripts.
#include <gtest/gtest.h>

#include "script/tests/shotscript.h"

namespace {

using KurveThingTest = ShotScriptTest;

// The identity curves: two points keyed at frame 0, the saturation curve
// starting at (0, 1) with corners; the same at any frame.
TEST_F(KurveThingTest, ResetGivesTheIdentityCurves) {
  Expect("k = Shot[1].live.kurve k[2].SetCP(2, Point(0.3, 0.4)) k[2].Reset() k[5].Reset() frame = 7 "
         "a = k[2].isAtDefaults() b = k[2].NCP() c = k[2].CP(1) d = k[2].CP(2) "
         "e = k[5].CP(1) f = k[5].CornerType(1) g = k[2].CornerType(1) h = #k",
         {"1", "2", "{0,0}", "{1,1}", "{0,1}", "1", "0", "5"});
  Expect("k = Shot[1].live.kurveMode b = k[5].NCP() a = k[6]", {"none", "2"},
         "kurve index out of range\n");
}

// A key at frame 10 is seen only there; the curve is no longer the
// identity; the key takes the type of the key before it.
TEST_F(KurveThingTest, SetCPKeysTheFrame) {
  Expect("k = Shot[1].live.kurve[2] k.Reset() frame = 10 k.SetCP(1, Point(0.2, 0.1)) "
         "a = k.isCPKeyed(1) b = k.isAtDefaults() c = k.CP(1) d = k.KeyType(1) frame = 5 e = k.isCPKeyed(1) "
         "f = k.KeyType(1) k.SetKeyType(1, 3) frame = 10 g = k.KeyType(1)",
         {"1", "0", "{0.2,0.1}", "1", "0", "0", "1"});
  // A rewritten key keeps its type; a new key takes the type of the one
  // before it.
  Expect("k = Shot[1].live.kurve[2] k.Reset() frame = 10 k.SetCP(1, Point(0.2, 0.1)) k.SetKeyType(1, 3) "
         "k.SetCP(1, Point(0.3, 0.1)) a = k.KeyType(1) frame = 12 k.SetCP(1, Point(0.4, 0.1)) b = k.KeyType(1) "
         "frame = 11 p = k.CP(1) c = (p.u > 0.3)",
         {"3", "3", "1"});
}

// CopyTo and CopyFrom count curves from 0 and cut toward zero; copying to
// itself changes nothing; InsertCP and DeleteCP keep the corners parallel.
TEST_F(KurveThingTest, CopiesAndControlPoints) {
  Expect("k = Shot[1].live.kurve k[1].Reset() k[1].InsertCP(2) k[1].SetCP(2, Point(0.5, 0.7)) "
         "k[1].CopyTo(2.9) k[1].CopyTo(0) a = k[3].NCP() b = k[3].CP(2) c = k[1].isKeyed() "
         "k[2].CopyFrom(0) d = k[2].NCP() k[2].DeleteCP(2) e = k[2].NCP() f = k[2].CP(2)",
         {"3", "{0.5,0.7}", "3", "3", "2", "{1,1}"});
}

// Mode 8 deletes every key; mode 4 those at and after the frame.
TEST_F(KurveThingTest, DeletingKeys) {
  Expect("k = Shot[1].live.kurve[2] k.Reset() frame = 5 k.SetCP(1, Point(0.1, 0.1)) frame = 8 "
         "k.SetCP(1, Point(0.3, 0.3)) frame = 5 k.DeleteCPKey(1, 4) frame = 0 a = k.isCPKeyed(1) "
         "frame = 5 b = k.isCPKeyed(1) frame = 8 c = k.isCPKeyed(1) k.DeleteCPKey(1, 8) frame = 0 "
         "d = k.isCPKeyed(1)",
         {"1", "0", "0", "0"});
}

// Calls that fit no form, and points the curve does not have, give nothing
// and report nothing.
TEST_F(KurveThingTest, CallsThatFitNoFormAreSilent) {
  Expect("k = Shot[1].live.kurve[2] k.Reset() a = k.CP(\"1\") b = k.Bogus() c = k.CP(3) d = k.CP(0) "
         "k.SetCornerType(9, 1) k.CopyTo(7) e = k.NCP() f = k.isAtDefaults()",
         {"none", "none", "none", "none", "2", "1"});
}

}  // namespace
