/*
 * Checks the script's point, vector and transform values: their arithmetic, attributes, text
 * forms, and conversion between the script's axis convention and the internal one. Most tests are
 * tables of scripts that ExpectOutputs runs one by one, comparing the printed text and the single
 * report expected. Where printed text is too coarse, Components reads a global's doubles, or the
 * values are made and queried directly on an interpreter. One test covers the capped free list of
 * memory blocks by itself.
 */
#include "script/geomthings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "script/freeblocks.h"
#include "script/tests/scriptrun.h"
#include "script/values.h"

namespace {

// `output` must match the whole printed text, while `report` need only occur somewhere in the
// message.
struct Case {
  const char* script;
  const char* output;
  const char* report;  // the one run-time error expected, or null
};

// A failed ASSERT returns from this helper only: the remaining cases of the table are skipped, but
// the calling test carries on.
void ExpectOutputs(const Case* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    ScriptRun run;
    // Output is compared for failing scripts too, since what was printed before the error must
    // still be there, such as the "a" ahead of the failing sprintf.
    EXPECT_EQ(run.Output(cases[i].script), cases[i].output) << cases[i].script;
    if (!cases[i].report) {
      EXPECT_TRUE(run.reports.boxes.empty()) << cases[i].script << ": " << run.reports.boxes[0];
      continue;
    }
    ASSERT_EQ(run.reports.boxes.size(), 1u) << cases[i].script;
    EXPECT_NE(run.reports.boxes[0].find(cases[i].report), std::string::npos) << run.reports.boxes[0];
  }
}

// Also the answer to an operator the operands do not support, such as Point * Vector, and to a
// member called with the wrong arguments.
const char kNoMember[] = "Call, but not a function, or no member functions";
// Given for reading an unknown attribute; assigning to one says "Can't assign to this object"
// instead.
const char kNoAttribute[] = "Not an object with attributes, or unknown attribute";

TEST(GeometryValuesTest, PointsAndVectors) {
  // Point(3, 4) has length 5, so its norm is {0.6,0.8}; a zero-length value has a zero norm rather
  // than a division by zero. % multiplies component by component. Conform moves an angle by whole
  // turns towards the reference: 350 against 0 becomes -10.
  const Case cases[] = {
      {"p = Point(3, 4) p.u \" \" p.v \" \" p.length \" \" p.norm \" \" z = Point(0, 0) z.norm", "3 4 5 {0.6,0.8} {0,0}"},
      {"p = Point(1, 2) (p + Point(1, 1)) (p - Point(1, 1)) (p * 2) (p / 2) \" \" p.Dot(Point(3, 4))",
       "{2,3}{0,1}{2,4}{0.5,1} 11"},
      {"v = Vector(3, 4, 12) n = v.Norm() o = Vector(0, 0, 0) v.length \" \" v.x v.y v.z \" \" o.norm \" \" round(n.z * 13)",
       "13 3412 {0,0,0} 12"},
      {"a = Vector(1, 0, 0) b = Vector(1, 2, 3) a.Cross(Vector(0, 1, 0)) \" \" b.Dot(Vector(4, 5, 6)) \" \" "
       "(Vector(1, 2, 3) % Vector(2, 2, 2)) (Vector(1, 2, 3) - Vector(1, 1, 1)) (Vector(1, 2, 3) / 2)",
       "{0,0,1} 32 {2,4,6}{0,1,2}{0.5,1,1.5}"},
      {"(-Vector(1, 2, 3)) (-Point(1, 2))", "{-1,-2,-3}{-1,-2}"},
      // Setting a component gives the variable a new value; other holders
      // keep the old one.
      {"v = Vector(1, 2, 3) w = v v.x = 5 v \" \" w \" \" p = Point(1, 2) p.v = 7 p", "{5,2,3} {1,2,3} {1,7}"},
      {"l = [Vector(1, 2, 3)] l[1].z = 9 l[1]", "{1,2,9}"},
      // Angles made continuous with a reference, in the rotation order.
      {"a = Vector(0, 0, 350) a.Conform(Vector(0, 0, 0))", "{0,0,-10}"},
      {"Point(1, 2) * Vector(1, 2, 3)", "", kNoMember},
      {"a = Vector(1, 2, 3) a.Cross(3)", "", kNoMember},
      {"a = Vector(1, 2, 3) a.Norm(1)", "", kNoMember},
      {"a = Point(1, 2) a.Cross(Point(1, 2))", "", kNoMember},
      {"p = Point(1, 2) p.w", "", kNoAttribute},
      {"v = Vector(1, 2, 3) v.w = 1", "", "Can't assign to this object"},
  };
  ExpectOutputs(cases, std::size(cases));
}

// Components read where a number is wanted (operators, comparisons, loop
// sums, arguments) give the number itself; what is not a plain number still
// answers as an attribute read, errors included.
TEST(GeometryValuesTest, ComponentsReadAsNumbers) {
  // The values have no separators unless the script prints one, so "46" is 3 + 1 followed by 6 +
  // 0. v.$n reads the attribute named by the string in n. v.norm is a vector, not a number, so
  // {0.6,0,0.8} * 5 must still give {3,0,4}.
  const Case cases[] = {
      {"v = Vector(3, 4, 12) (v.x + v.y * v.z) \" \" (v.length - 1) \" \" (v.z / v.x)", "51 12 4"},
      {"p = Point(3, 4) (p.u * 10 + p.v) \" \" (p.length + 0) \" \" (p.v - p.u)", "34 5 1"},
      {"l = [Vector(1, 2, 3), Point(5, 6)] (l[1].z + 1) (l[2].v + 0)", "46"},
      {"v = Vector(1, 2, 3) s = 0 for (i = 1; i <= 4; i++) s = s + v.y end s", "8"},
      {"v = Vector(1, 2, 3) (v.x < v.z) (v.y == 2) (v.z > 5)", "110"},
      {"v = Vector(2, 0, 0) n = \"x\" (v.$n * 3) \" \" abs(-v.x)", "6 2"},
      {"v = Vector(3, 0, 4) (v.norm * 5) \" \" (v.norm.z + 0)", "{3,0,4} 0.8"},
      // An unknown attribute reports and reads as nothing, which counts 0.
      {"v = Vector(1, 2, 3) (v.w + 1)", "1", kNoAttribute},
      {"p = Point(1, 2) (p.x * 2)", "0", kNoAttribute},
      {"v = Vector(1, 2, 3) n = \"q\" (v.$n - 1)", "-1", kNoAttribute},
  };
  ExpectOutputs(cases, std::size(cases));
}

// Freed blocks come back last in, first out, up to the cap; past it they
// are given back, and a block taken from an empty list is new memory.
TEST(GeometryValuesTest, FreedBlocksAreReusedUpToTheirCap) {
  // The template argument is the cap: at most two given blocks are kept for reuse.
  TmsFreeBlocks<2> blocks;
  void* a = blocks.Take(32);
  void* b = blocks.Take(32);
  void* c = blocks.Take(32);
  EXPECT_TRUE(a != b && b != c && a != c);
  blocks.Give(a);
  blocks.Give(b);
  blocks.Give(c);  // past the cap: freed
  // b was the last block kept, so it comes back before a.
  EXPECT_EQ(blocks.Take(32), b);
  EXPECT_EQ(blocks.Take(32), a);
  void* d = blocks.Take(32);
  // The list is empty here while a and b are still in use, so d must differ from both. It is not
  // compared with c, whose freed address the allocator may hand out again.
  EXPECT_TRUE(d != a && d != b);
  blocks.Give(a);
  blocks.Give(b);
  blocks.Give(d);
}

TEST(GeometryValuesTest, Transforms) {
  // Rows {1,2,3} and {2,4,6} are parallel, so the determinant is 0 and the inverse reads as all
  // zeros. flip transposes the three rows and keeps the position; rot clears the position. A turn
  // about Z shows up as the first component of orient, and abs drops any sign on the zero angles.
  const Case cases[] = {
      {"t = Offset(Vector(1, 2, 3)) (Vector(1, 1, 1) * t) \" \" t.inv.vec \" \" t.det \" \" t.x t.y t.z",
       "{2,3,4} {-1,-2,-3} 1 123"},
      {"t = Transform(Vector(1, 2, 3), Vector(2, 4, 6), Vector(0, 0, 1), Vector(1, 1, 1)) t.det \" \" t.inv.rowA "
       "t.inv.rowP",
       "0 {0,0,0}{0,0,0}"},
      {"t = Transform(Vector(1, 2, 3), Vector(4, 5, 6), Vector(7, 8, 10), Vector(1, 2, 3)) t.flip.rowA t.flip.rowP "
       "t.rot.rowP",
       "{1,4,7}{1,2,3}{0,0,0}"},
      {"t = Offset(Vector(0, 0, 0)) t.px = 4 t.cz = 2 t.rowB = Vector(0, 3, 0) t.rowP \" \" t.rowC \" \" t.rowB",
       "{4,0,0} {0,0,2} {0,3,0}"},
      {"t = Transform(2) t.rowA = 5 t.rowA", "", "Can't assign to this object"},
      {"t = RotZ(90) o = t.orient o.x \" \" abs(o.y) abs(o.z) \" \" typeof(t.trans) \" \" t.inv.inv.det",
       "90 00 Transform 1"},
      {"t = Transform(1) t.bogus", "", kNoAttribute},
      {"Transform(1) * 2", "", kNoMember},
      {"\"a\" sprintf(\"%s\", Transform(1))", "a", "can not convert to string"},
  };
  ExpectOutputs(cases, std::size(cases));
}

// The components of the global `t` after the script.
std::vector<double> Components(ScriptRun& run, const char* name = "t") {
  TmsRef* t = run.interp.GetGlobal(name)->Evaluate();
  std::vector<double> out;
  if (!t) return out;
  // The null call only asks for the count; the second one fills the buffer.
  out.resize(static_cast<size_t>(t->GetComponents(nullptr)));
  t->GetComponents(out.data());
  return out;
}

TEST(GeometryValuesTest, OrientRoundTripsAndProductsChain) {
  ScriptRun run;
  // t starts with a position so that setting orient can be seen to leave it alone. p and q move
  // the same point through a and b, once with the product formed first and once step by step.
  run.Output("t = Offset(Vector(1, 2, 3)) t.orient = Vector(10, 20, 30) o = t.orient "
             "a = RotX(30) * Offset(Vector(1, 0, 0)) b = RotZ(45) p = (Vector(1, 2, 3) * (a * b)) "
             "q = ((Vector(1, 2, 3) * a) * b)");
  EXPECT_TRUE(run.reports.boxes.empty()) << run.reports.boxes[0];
  const std::vector<double> o = Components(run, "o");
  ASSERT_EQ(o.size(), 3u);
  EXPECT_NEAR(o[0], 10, 1e-12);
  EXPECT_NEAR(o[1], 20, 1e-12);
  EXPECT_NEAR(o[2], 30, 1e-12);
  const std::vector<double> t = Components(run);
  // Elements 9 to 11 are the position, compared exactly because setting the angles must not touch
  // it.
  EXPECT_EQ(std::vector<double>(t.begin() + 9, t.end()), std::vector<double>({1, 2, 3}));
  const std::vector<double> p = Components(run, "p"), q = Components(run, "q");
  ASSERT_EQ(p.size(), 3u);
  // Points are rows, so in a * b the left transform acts first and both groupings must land on the
  // same point.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], q[i], 1e-12);
}

TEST(GeometryValuesTest, TextForms) {
  Tamsel interp(nullptr, 1);
  const double xyz[3] = {1, 2, 3}, uv[2] = {0.5, -1};
  TmsHold v(NewVectorThing(&interp, xyz, 1)), p(NewPointThing(&interp, uv, 1));
  // Without a buffer ToCString allocates the text, and the caller releases it with free.
  char* text = v->ToCString(nullptr, 0);
  EXPECT_STREQ(text, "{1,2,3}");
  std::free(text);
  char small[5];
  // Five bytes hold four characters and the terminator, so the full "{0.5,-1}" is cut after
  // "{0.5".
  EXPECT_STREQ(p->ToCString(small, sizeof small), "{0.5");
  char described[256];
  // Describe is given no size, so the buffer has to be ample for the text.
  v->Describe(described);
  EXPECT_STREQ(described, "Vector 1 2 3");
}

// The script's axis convention: vectors and transforms shown in it and
// taken back from it. An axisMode outside -1..2 reached the conversion's
// assertion; it is Z up with a run-time error.
TEST(GeometryValuesTest, ScriptAxisConventions) {
  // `shown` is what the internal {1,2,3} looks like to the script. Mode 1 shows {x, z, -y}, which
  // gives {1,3,-2}; mode 2 swaps y and z.
  const struct {
    int mode;
    std::vector<double> shown;
    const char* report;
  } cases[] = {
      {0, {1, 2, 3}, nullptr}, {1, {1, 3, -2}, nullptr}, {2, {1, 3, 2}, nullptr},
      {-1, {1, 2, 3}, nullptr},  // no scene: Z up
      {3, {1, 2, 3}, "Axis mode 3 in axisMode is not 0, 1 or 2; Z up is used."},
      {-7, {1, 2, 3}, "Axis mode -7 in axisMode is not 0, 1 or 2; Z up is used."},
  };
  for (const auto& c : cases) {
    ScriptReports reports;
    Tamsel interp(nullptr, 1);
    // Sets the interpreter's axis mode variable, the one the conversions below go by.
    interp.axisModeVar->Assign(NewDoubleThing(&interp, 0, c.mode));
    const double internal[3] = {1, 2, 3};
    TmsHold shown(interp.GetVectorAttr(internal, "vec", 2, nullptr));
    std::vector<double> got(3);
    shown->GetComponents(got.data());
    EXPECT_EQ(got, c.shown) << c.mode;
    // Converts in place, undoing the step above: in mode 1, {1,3,-2} becomes {1,2,3} again.
    interp.VectorFromScript(got.data(), 0);
    EXPECT_EQ(got, std::vector<double>({1, 2, 3})) << c.mode;
    // The last argument is a prefix taken off the name before it is looked up, so "sy" reads y in
    // the script's convention, 3 in mode 1.
    TmsHold y(interp.GetVectorAttr(internal, "sy", 2, "s"));
    EXPECT_EQ(y->ToDouble(), c.shown[1]);
    if (c.report) {
      // Several conversions read the mode in each case, so a bad one may be reported more than
      // once; the first report is checked.
      ASSERT_FALSE(reports.boxes.empty()) << c.mode;
      EXPECT_NE(reports.boxes[0].find(c.report), std::string::npos) << reports.boxes[0];
    } else {
      EXPECT_TRUE(reports.boxes.empty()) << c.mode << ": " << reports.boxes[0];
    }
  }
  // A pose shown Y up and taken back is the same pose.
  Tamsel interp(nullptr, 1);
  interp.axisModeVar->Assign(NewDoubleThing(&interp, 0, 1));
  // Three rows of rotation, then the position in elements 9 to 11.
  double pose[12];
  const double angles[3] = {10, 20, 30};
  RotationFromOrient(angles, pose);
  pose[9] = 1, pose[10] = 2, pose[11] = 3;
  TmsHold shown(interp.GetTransformAttr(pose, "trans", 2, nullptr));
  TmsHold position(interp.GetTransformAttr(pose, "rowP", 2, nullptr));
  std::vector<double> p(3), back(12);
  position->GetComponents(p.data());
  // The position {1,2,3} reads as {1,3,-2} with Y up.
  EXPECT_NEAR(p[0], 1, 1e-12);
  EXPECT_NEAR(p[1], 3, 1e-12);
  EXPECT_NEAR(p[2], -2, 1e-12);
  shown->GetComponents(back.data());
  interp.TransformFromScript(back.data(), 0);
  // All twelve elements are compared, so the rotation has to survive the round trip as well as the
  // position.
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(back[i], pose[i], 1e-12) << i;
  EXPECT_EQ(interp.GetTransformAttr(pose, "bogus", 0, nullptr), nullptr);
  // A known attribute name without the requested prefix is refused like an unknown one, with null.
  EXPECT_EQ(interp.GetTransformAttr(pose, "x", 0, "pre"), nullptr);
}

}  // namespace
