// Vectors, points and transforms: their atom texts, the procedures' answers
// and, for products and inverses, NumPy's.
#include "assistant/procs/vectors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "assistant/engine/tests/builders.h"
#include "assistant/procs/tests/pyoracle.h"
#include "assistant/procs/transforms.h"

namespace {

// Calls procedures directly on argument lists built by hand, without parsing a sentence. Atoms
// given out by the helpers are kept for the whole test, so they can be passed on to later calls
// and compared by pointer.
class Geometry : public testing::Test {
 protected:
  // Children in order: numbers, words, or atoms made beforehand.
  struct Arg {
    // The constructors are implicit so that a table can mix atoms, words and numbers in one list.
    // Write numbers as doubles: a bare 0 would match the pointer constructors too.
    Arg(double v) : number(v), isNumber(true) {}
    Arg(const char* w) : word(w) {}
    Arg(RCLAtom* a) : atom(a) {}
    double number = 0;
    bool isNumber = false;
    const char* word = nullptr;
    RCLAtom* atom = nullptr;
  };
  // The caller releases the list. An atom passed in must not be null, because a null one falls
  // through to the word branch with no word.
  RCLXTree* Args(std::vector<Arg> args) {
    RCLXTree* list = Node(kXList, nullptr);
    for (const Arg& a : args)
      list->Append(Leaf(a.atom       ? a.atom
                        : a.isNumber ? world.NewNumber(a.number)
                                     : world.NewWord(a.word)));
    return list;
  }
  // The answer's atom text, "error ..." or "(none)"; the atom is kept.
  std::string Run(RCLProc proc, std::vector<Arg> args) {
    // Value must run before last is read, since it sets last on each call. An answer that has no
    // atom and is no error gives an empty text.
    RCLAtom* a = Value(proc, args);
    return a ? a->Text() : last;
  }
  RCLAtom* Value(RCLProc proc, std::vector<Arg> args) {
    RCLXTree* list = Args(args);
    RCLXTree* v = proc(nullptr, list, nullptr, &world);
    RCLXTree::Release(list);
    RCLAtom* a = v && v->Type() != kXError ? v->Atom() : nullptr;
    last = !v ? "(none)" : v->Type() == kXError ? std::string("error ") + v->Text() : "";
    // The atom is kept before its node is released, as the node may hold the last reference. The
    // error text above is copied into last for the same reason.
    if (a) keep(a);
    RCLXTree::Release(v);
    return a;
  }
  RCLAtom* Vec(double x, double y, double z) { return keep(world.NewVector({x, y, z})); }
  RCLAtom* Xf(const Transform& t) { return keep(world.NewTransform(t)); }
  Vector V(RCLAtom* a) { return AtomVector(a); }

  RCLWorld world;
  // Declared after world, so it is destroyed first, while the world its atoms came from still
  // exists.
  Keeper keep;
  std::string last;
};

TEST_F(Geometry, VectorTextsAndArithmetic) {
  // Words among the arguments are skipped and the first three numbers taken, so the 4 is ignored.
  // Numbers not given count as 0.
  EXPECT_EQ(Run(VECnew, {1.0, "and", 2.0, 3.0, 4.0}),
            "[1.0000000000000000e+00,2.0000000000000000e+00,3.0000000000000000e+00]");
  EXPECT_EQ(Run(VECnew, {"nothing"}),
            "[0.0000000000000000e+00,0.0000000000000000e+00,0.0000000000000000e+00]");
  // The digits pin the method: 3 times the reciprocal 0.2 gives 0.60000000000000009, whereas 3 / 5
  // would print 5.9999999999999998e-01.
  EXPECT_EQ(Run(VECnorm, {"the", Vec(3, 0, 4)}),
            "[6.0000000000000009e-01,0.0000000000000000e+00,8.0000000000000004e-01]");
  EXPECT_EQ(Run(VECnorm, {"the", Vec(0, 0, 0)}), Vec(0, 0, 0)->Text());
  EXPECT_EQ(Run(PNTnew, {5.0, 6.0, 7.0}), "[5.0000000000000000e+00,6.0000000000000000e+00]");
  RCLAtom* v = Vec(1, 2, 3);
  // VECmul wants one vector and one number in either order. Two numbers give the zero vector, and
  // two vectors give the second one unchanged. VECrepl with a letter that names no component
  // returns the vector as it was.
  const struct {
    RCLProc proc;
    std::vector<Arg> args;
    Vector want;
  } kCases[] = {
      {VECadd, {v, "plus", Vec(10, 20, 30)}, {11, 22, 33}},
      {VECsub, {v, "minus", Vec(10, 20, 30)}, {-9, -18, -27}},
      {VECcross, {Vec(1, 0, 0), "cross", Vec(0, 1, 0)}, {0, 0, 1}},
      {VECmul, {v, "times", 2.0}, {2, 4, 6}},
      {VECmul, {2.0, "times", v}, {2, 4, 6}},
      {VECmul, {2.0, "times", 3.0}, {0, 0, 0}},
      {VECmul, {v, "times", Vec(7, 8, 9)}, {7, 8, 9}},
      {VECdiv, {v, "over", 4.0}, {0.25, 0.5, 0.75}},
      {VECrepl, {v, "with", "q", "as", 9.0}, {1, 2, 3}},
      {VECrepl, {v, "with", "z", "as", 9.0}, {1, 2, 9}},
      {VECneg, {"minus", v}, {-1, -2, -3}},
  };
  // The comparison is exact because all these values, 0.25 and 0.75 included, are representable as
  // doubles.
  for (const auto& c : kCases) {
    const Vector got = V(Value(c.proc, c.args));
    EXPECT_EQ(got.x, c.want.x);
    EXPECT_EQ(got.y, c.want.y);
    EXPECT_EQ(got.z, c.want.z);
  }
  // The number first or last gives the very same atom.
  EXPECT_EQ(Value(VECmul, {v, "times", 2.5}), Value(VECmul, {2.5, "times", v}));
  EXPECT_EQ(Run(VECdot, {v, "dot", Vec(4, 5, 6)}), "3.2000000000000000e+01");
  EXPECT_EQ(Run(VECdiv, {v, "over", 0.0}), "error divide by zero");
  // A divisor that is not a number ends in the same error as 0.
  EXPECT_EQ(Run(VECdiv, {v, "over", "word"}), "error divide by zero");
  EXPECT_EQ(Run(PNTdiv, {keep(world.NewAtom("[1,2]", world.NewNameSpace("point"))), "over", 0.0}),
            "error divide by zero");
  // A zero negates to a negative zero, another text and another atom.
  RCLAtom* zero = Vec(0, 0, 0);
  EXPECT_EQ(Run(VECneg, {"minus", zero}),
            "[-0.0000000000000000e+00,-0.0000000000000000e+00,-0.0000000000000000e+00]");
  // Equality is that of the atoms, not of the numbers: 0 and -0 compare equal as doubles, yet the
  // answer is "no".
  EXPECT_EQ(Run(VECcmp, {zero, "is", Value(VECneg, {"minus", zero})}), "no");
  EXPECT_EQ(Run(VECcmp, {Value(VECnew, {1.0, 2.0, 3.0}), "is", v}), "yes");
  // What is not a vector text reads as far as it goes.
  const Vector partial = AtomVector(keep(world.NewWord("[5")));
  EXPECT_EQ(partial.x, 5);
  EXPECT_EQ(partial.y, 0);
}

TEST_F(Geometry, ComponentsByLetter) {
  RCLAtom* v = Vec(3, 4, 12);
  RCLAtom* p = keep(world.NewAtom("[3.0,4.0]", world.NewNameSpace("point")));
  // The first letter decides, so "xyz" reads as x and "length" as l: the root of 9 + 16 + 144 is
  // 13. An unknown letter is an error when reading a component but leaves the point's values alone
  // when replacing one. The point is then still written anew, from "[3.0,4.0]" to the long form.
  const struct {
    RCLProc proc;
    std::vector<Arg> args;
    const char* want;
  } kCases[] = {
      {VECcomp, {"the", "length", "of", v}, "1.3000000000000000e+01"},
      {VECcomp, {"the", "xyz", "of", v}, "3.0000000000000000e+00"},
      {VECcomp, {v, "s", "'", "z"}, "1.2000000000000000e+01"},
      {VECcomp, {"the", "w", "of", v}, "error unknown vector component"},
      {PNTcomp, {"the", "u", "of", p}, "3.0000000000000000e+00"},
      {PNTcomp, {"the", "v", "of", p}, "4.0000000000000000e+00"},
      {PNTcomp, {p, "s", "'", "l"}, "5.0000000000000000e+00"},
      {PNTcomp, {"the", "w", "of", p}, "error unknown point component"},
      {PNTrepl, {p, "with", "v", "as", 9.0}, "[3.0000000000000000e+00,9.0000000000000000e+00]"},
      {PNTrepl, {p, "with", "w", "as", 9.0}, "[3.0000000000000000e+00,4.0000000000000000e+00]"},
  };
  for (const auto& c : kCases) EXPECT_EQ(Run(c.proc, c.args), c.want);
}

TEST_F(Geometry, SayingShowsAndSpeaksOnlyWithSpeech) {
  // The flag governs sayList alone; showList is filled either way.
  world.speechOn = 0;
  EXPECT_EQ(Run(VECsay, {"say", Vec(1, 2.5, -3)}), "(none)");
  ASSERT_EQ(world.showList.Count(), 1);
  EXPECT_STREQ(world.showList.Text(0), "the vector 1, 2.5, -3");
  EXPECT_EQ(world.sayList.Count(), 0);
  // Cleared so that the count and the indexes below refer to the transform alone.
  world.showList.Clear();
  EXPECT_EQ(Run(XFsay, {"say", Xf({{1, 0, 0, 0, 1, 0, 0, 0, 1, 4, 5, 6}})}), "(none)");
  // One line comes before the three rows, which puts the first row at 1 and the position at 4.
  // Speech gets the whole transform as a single line instead.
  ASSERT_EQ(world.showList.Count(), 5);
  EXPECT_STREQ(world.showList.Text(1), "[1, 0, 0],");
  EXPECT_STREQ(world.showList.Text(4), "[4, 5, 6] (position)");
  EXPECT_EQ(world.sayList.Count(), 0);
  world.speechOn = 1;
  EXPECT_EQ(Run(XFsay, {"say", Xf({{1, 0, 0, 0, 1, 0, 0, 0, 1, 4, 5, 6}})}), "(none)");
  ASSERT_EQ(world.sayList.Count(), 1);
  EXPECT_STREQ(world.sayList.Text(0), "the transform [1 0 0], [0 1 0], [0 0 1], position [4 5 6]");
}

TEST_F(Geometry, RotationsAnglesAndPositions) {
  RCLAtom* rz = Value(XFrotation, {"rotate", "by", 90.0, "about", "z"});
  // Vectors are rows multiplied from the left, so mapping (1, 0, 0) reads out the first row of the
  // rotation: cosine, sine, 0.
  const Vector mapped = V(Value(XFmultvec, {Vec(1, 0, 0), "by", rz}));
  EXPECT_EQ(mapped.x, std::cos(90 * 0.017453292519943295));  // 6.1e-17, not 0
  EXPECT_EQ(mapped.y, 1);
  EXPECT_EQ(Run(XFrotation, {"rotate", "by", 90.0, "about", "w"}), "error unknown rotation axis");

  // First A then B: the position of the first is turned by the second.
  RCLAtom* move = Xf({{1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0}});
  // Elements 9 to 11 of m hold the position. Turning first leaves the move's (1, 0, 0) untouched,
  // while moving first has it turned to about (0, 1, 0).
  const Transform ab = AtomTransform(Value(XFmult, {rz, "then", move}));
  EXPECT_EQ(ab.m[9], 1);
  EXPECT_EQ(ab.m[10], 0);
  const Transform ba = AtomTransform(Value(XFmult, {move, "then", rz}));
  EXPECT_NEAR(ba.m[9], 6.1e-17, 1e-18);
  EXPECT_EQ(ba.m[10], 1);

  // "rotated by 30 about y" takes the angle after "by".
  RCLAtom* id = Value(XFidentity, {});
  // Comparing atoms by pointer demands the same text, hence the same digits and signs of zero,
  // which is stricter than comparing with a tolerance.
  EXPECT_EQ(Value(XFrotated, {id, "rotated", "by", 30.0, "y"}),
            Value(XFrotated, {id, "rotated", 30.0, "y"}));
  EXPECT_EQ(Value(XFrotated, {id, "rotated", 30.0, "y"}),
            Value(XFrotation, {"rotate", "by", 30.0, "about", "y"}));

  // The text fixes the signs of the zeros and the rounding of the last digit, so rearranging the
  // angle arithmetic can break this line even when the result is equally accurate.
  EXPECT_EQ(Run(XFrotvec, {Value(XFrotation, {"r", "by", 30.0, "about", "y"})}),
            "[-0.0000000000000000e+00,0.0000000000000000e+00,2.9999999999999996e+01]");
  auto rot = [&](double deg, const char* axis) {
    return AtomTransform(Value(XFrotation, {"r", "by", deg, "a", axis}));
  };
  // The angles come back as (about z, about x, about y), the reverse of the order of composition:
  // turns of 10 about y, 20 about x and 30 about z read as (30, 20, 10).
  const Transform built = Compose(Compose(rot(10, "y"), rot(20, "x")), rot(30, "z"));
  const Vector angles = V(Value(XFrotvec, {Xf(built)}));
  EXPECT_NEAR(angles.x, 30, 1e-12);
  EXPECT_NEAR(angles.y, 20, 1e-12);
  EXPECT_NEAR(angles.z, 10, 1e-12);
  // With the x turn at 90 degrees, the y and z turns act about the same axis and cannot be told
  // apart. Their sum, 25 + 10 = 35, is reported in x and z is set to exactly 0.
  const Transform pole = Compose(Compose(rot(25, "y"), rot(90, "x")), rot(10, "z"));
  const Vector poleAngles = V(Value(XFrotvec, {Xf(pole)}));
  EXPECT_NEAR(poleAngles.x, 35, 1e-9);
  EXPECT_NEAR(poleAngles.y, 90, 1e-9);
  EXPECT_EQ(poleAngles.z, 0);
  EXPECT_EQ(Run(XFrotang, {Xf(built), "s", "'", "tilt"}),
            Value(XFrotang, {Xf(built), "s", "'", "t"})->Text());
  EXPECT_EQ(Run(XFrotang, {Xf(built), "s", "'", "w"}), "error unknown rotation angle");

  RCLAtom* placed = Xf({{1, 0, 0, 0, 1, 0, 0, 0, 1, 4, 5, 6}});
  EXPECT_EQ(Run(XFcoord, {placed, "s", "'", "y"}), "5.0000000000000000e+00");
  EXPECT_EQ(Run(XFcoord, {placed, "s", "'", "w"}), "error unknown vector component");
  EXPECT_EQ(Value(XFposvec, {placed}), Vec(4, 5, 6));
  EXPECT_EQ(Value(XFoffset, {placed, "by", Vec(1, 1, 1)}),
            Xf({{1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7}}));
  EXPECT_EQ(Value(XFsuboffset, {placed, "by", Vec(1, 1, 1)}),
            Xf({{1, 0, 0, 0, 1, 0, 0, 0, 1, 3, 4, 5}}));
  // Moving the position back to the origin must give the identity atom itself, so no negative zero
  // may appear on the way.
  EXPECT_EQ(Value(XFsettrans, {placed, "to", Vec(0, 0, 0)}), id);
  EXPECT_EQ(Value(XFbuild, {"rows", "x", Vec(1, 0, 0), "y", Vec(0, 1, 0), "z", Vec(0, 0, 1), "at",
                            Vec(4, 5, 6)}),
            placed);
  // Blanks after the row commas read the same.
  RCLAtom* spaced = keep(world.NewWord("[[1,0,0], [0,1,0], [0,0,1], [4,5,6]]"));
  // The spaced text is an atom of its own; reading it and writing it again gives the standard
  // text, and with it the same atom as placed.
  EXPECT_EQ(world.NewTransform(AtomTransform(spaced)), placed);
}

TEST_F(Geometry, InversesOfIdentityAndSingularRotations) {
  RCLAtom* id = Value(XFidentity, {});
  const std::string inverse = Run(XFinverse, {"invert", id});
  EXPECT_NE(inverse, id->Text());
  // The last 74 characters are the position row: three numbers of 23 characters, two commas, one
  // opening and two closing brackets. The zeros come out negated, so this inverse differs in text
  // from the identity.
  EXPECT_EQ(inverse.substr(inverse.size() - 74),
            "[-0.0000000000000000e+00,-0.0000000000000000e+00,-0.0000000000000000e+00]]");
  // The second row is twice the first, so the determinant is 0. The answer is then zero
  // throughout, the position included, rather than infinities.
  const Transform zero =
      AtomTransform(Value(XFinverse, {"invert", Xf({{1, 2, 3, 2, 4, 6, 1, 1, 1, 7, 8, 9}})}));
  for (double x : zero.m) EXPECT_EQ(x, 0);
}

TEST_F(Geometry, ProductsAndInversesAgreeWithNumpy) {
  if (!PythonHas("numpy")) GTEST_SKIP() << "python3-numpy is missing";
  // The fixed seed gives the same cases on each run, so a reported case number can be reproduced.
  std::mt19937 random(5);
  std::uniform_real_distribution<double> u(-3, 3);
  std::vector<Transform> a(40), b(40);
  std::string input;
  // Writes a tag and then twelve numbers per transform. At 17 digits the oracle reads back exactly
  // the doubles used here.
  auto line = [](const char* tag, std::initializer_list<const Transform*> ts) {
    std::ostringstream s;
    s.precision(17);
    s << tag;
    for (const Transform* t : ts)
      for (double x : t->m) s << ' ' << x;
    return s.str() + "\n";
  };
  for (int i = 0; i < 40; ++i) {
    for (double& x : a[i].m) x = u(random);
    for (double& x : b[i].m) x = u(random);
    // The oracle's answers are read in this order, product before inverse for each case, so the
    // loop below must keep to it.
    input += line("M", {&a[i], &b[i]}) + line("I", {&a[i]});
  }
  std::istringstream want(RunPythonOracle(QM_XFORM_ORACLE, input));
  for (int i = 0; i < 40; ++i) {
    const Transform product = AtomTransform(Value(XFmult, {Xf(a[i]), "then", Xf(b[i])}));
    const Transform inverse = AtomTransform(Value(XFinverse, {"invert", Xf(a[i])}));
    for (const Transform* got : {&product, &inverse})
      for (double x : got->m) {
        double expected = NAN;
        ASSERT_TRUE(want >> expected) << "the oracle answered too little";
        // The tolerance is absolute near zero and relative for large values: 1e-9 when 0 is
        // expected, about 1e-6 when 1000 is. Inverses of nearly singular matrices can have such
        // large elements.
        EXPECT_NEAR(x, expected, 1e-9 * (1 + std::fabs(expected))) << "case " << i;
      }
  }
}

}  // namespace
