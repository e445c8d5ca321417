/*
 * Boils the answers of MetaGET for one attribute down to a single value. Both procedures take the
 * same path: each answer goes through Samples::Add, which spreads it over x, y and z and notes its
 * shape, then Summary applies the method the call names. A failed or canceled reading ends the run
 * with an error tree and no partial result. The list walked is handed to the resolver only after
 * the last reading has succeeded, and before the method word is looked at.
 */
#include "assistant/procs/averages.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "assistant/engine/resolver.h"
#include "assistant/engine/rulefacts.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/link/qilface.h"
#include "assistant/procs/contract.h"
#include "assistant/procs/procargs.h"
#include "assistant/procs/procedures_pvt.h"
#include "assistant/procs/ruleargs.h"
#include "assistant/procs/vectors.h"

namespace {

RCLXTree* Fail(const char* text) { return new RCLXTree(text); }

// Whether the kind is the name space of the name ("@" + name), tested
// without making it.
bool IsSpace(const RCLAtom* kind, const char* name) {
  return kind && kind->Text()[0] == '@' && std::strcmp(kind->Text() + 1, name) == 0;
}

struct Sample {
  double x = 0, y = 0, z = 0;
};

// Bits, so that one run can record both; a plain number sets neither.
enum : int { kSawPoint = 1, kSawVector = 2 };

// The samples read so far and the widest shape among them.
struct Samples {
  std::vector<Sample> values;
  int shape = 0;

  // The attribute's answer as one more sample; an error otherwise (the
  // answer is the caller's to release).
  RCLXTree* Add(const RCLXTree* answer) {
    if (!answer) return Fail("no result from attribute");
    // Copied, because the caller releases the answer right after this call.
    if (answer->Type() == kXError) return RCLXTree::intClone(answer);
    if (answer->Type() != kXTerminal || !answer->Atom())
      return Fail("something other than a single value from attribute");
    const RCLAtom* a = answer->Atom();
    Sample s;
    if (a->Kind() == Stock(kStockNumber)) {
      s.x = a->number;
    } else if (IsSpace(a->Kind(), "point")) {
      const Point p = AtomPoint(a);
      s = {p.x, p.y, 0};
      shape |= kSawPoint;
    } else if (IsSpace(a->Kind(), "vector")) {
      const Vector v = AtomVector(a);
      s = {v.x, v.y, v.z};
      shape |= kSawVector;
    } else {
      return Fail("attribute isn't a number, point, or vector");
    }
    values.push_back(s);
    return nullptr;
  }
};

// A component's median: the value at n/2 of its own order, the upper of the
// two middle ones for an even count. NaN sorts last, so the order is a
// strict weak one whatever the values.
double Median(const std::vector<Sample>& samples, double Sample::*component) {
  // Needs at least one sample; Summary answers an empty set before it gets here. Each component is
  // ordered by itself, so the result need not be one of the samples: (1, 9), (2, 5), (3, 7) give
  // (2, 7).
  std::vector<double> v;
  for (const Sample& s : samples) v.push_back(s.*component);
  std::stable_sort(v.begin(), v.end(), [](double a, double b) { return !std::isnan(a) && (std::isnan(b) || a < b); });
  return v[v.size() / 2];
}

// The bounds start at -1e10 and 1e10, as the rule files expect.
double Bound(const std::vector<Sample>& samples, double Sample::*component, bool least) {
  double best = least ? 1e10 : -1e10;
  for (const Sample& s : samples) {
    const double c = s.*component;
    // NaN is passed over; a component that is NaN in every sample keeps its starting bound.
    if (std::isnan(c)) continue;
    if (least ? c < best : c > best) best = c;
  }
  return best;
}

RCLXTree* Summary(RCLWorld* world, const Samples& samples, const RCLXTree* methodArg) {
  // No samples give the number 0 whatever the method, even an unknown one. This also keeps the
  // division and the median below from meeting an empty set.
  if (samples.values.empty()) return new RCLXTree(kXTerminal, world->NewNumber(0));
  const RCLAtom* method = methodArg ? methodArg->Atom() : nullptr;
  auto is = [&](const char* word) { return IsWordAtom(method, word); };
  Sample r;
  double Sample::*parts[3] = {&Sample::x, &Sample::y, &Sample::z};
  if (is("average")) {
    const double scale = 1.0 / static_cast<double>(samples.values.size());
    for (const Sample& s : samples.values) {
      r.x += s.x;
      r.y += s.y;
      r.z += s.z;
    }
    r = {r.x * scale, r.y * scale, r.z * scale};
  } else if (is("median")) {
    // One vector among the samples calls for all three components, points without vectors for x
    // and y, numbers alone for x. The components left out stay 0.
    const int components = samples.shape & kSawVector ? 3 : samples.shape ? 2 : 1;
    for (int c = 0; c < components; ++c) r.*parts[c] = Median(samples.values, parts[c]);
  } else if (is("minimum") || is("maximum")) {
    for (double Sample::*part : parts) r.*part = Bound(samples.values, part, is("minimum"));
  } else {
    return Fail("unknown averaging method");
  }
  // The vector is tested first, so points and vectors mixed give a vector. A number counts as x
  // alone: the average of the number 4 and the point (2, 6) is the point (3, 3).
  if (samples.shape & kSawVector) return VectorValue(world, {r.x, r.y, r.z});
  if (samples.shape & kSawPoint) return PointValue(world, {r.x, r.y});
  return new RCLXTree(kXTerminal, world->NewNumber(r.x));
}

}  // namespace

RCLXTree* AVGofmobs(RCLRule* rule, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  RCLAtom* type = rule && rule->body.Count() > 3 ? rule->body[3] : nullptr;
  // A rule written for the general type leaves the real one to the call, so the nonterminal of
  // argument 3 takes its place.
  if (type == Stock(kStockNtMetaObjects)) {
    const RCLXTree* arg = ProcArg(call, 3);
    type = arg ? arg->NonTerm() : nullptr;
  }
  RCLAtom* singular = type ? world->MetaSingularOf(type) : nullptr;
  if (!singular) return Fail("no singular version of this type");
  RCLAtom* plural = world->MetaPluralOf(singular);
  const RCLXTree* objects = LastArg(call);
  RCLAtom* attribute = ArgAtom(call, 1);
  Samples samples;
  // Anything but a list yields no samples, and Summary then answers 0.
  for (int k = 0; objects && objects->Type() == kXList && k < objects->Count(); ++k) {
    if (const char* canceled = LoopCanceled(world)) return Fail(canceled);
    const RCLXTree* o = objects->Child(k);
    if (!o || o->Type() != kXTerminal || !o->Atom()) return Fail("something isn't a plain object to take the attribute of");
    RCLXTree* answer = world->MetaGET(o->Atom(), attribute);
    RCLXTree* failure = samples.Add(answer);
    // The samples hold plain numbers and a failure is a tree of its own, so the answer can go
    // before the failure is looked at.
    RCLXTree::Release(answer);
    if (failure) return failure;
  }
  if (plural && objects) {
    const RuleStore& r = *world->rules;
    // 1 when a trivial rule ties the plural to either of the two general nonterminals, otherwise
    // 0.
    const int meta = r.FindTrivialRule(Stock(kStockNtMetaObject), plural, Stock(kStockLLarg1)) ||
                     r.FindTrivialRule(Stock(kStockNtMetaObjects), plural, Stock(kStockLLarg1));
    // The objects still belong to the call, so the resolver gets a copy.
    world->resolver->AddInterp(plural, RCLXTree::intClone(objects), 0, meta);
  }
  return Summary(world, samples, ProcArg(call, 0));
}

RCLXTree* AVGattribs(RCLRule*, RCLXTree* call, RCLStuff* stuff, RCLWorld* world) {
  if (!world->face || !world->face->IsOpen()) return Fail("No Quillmere instance available");
  // Owned here in both cases, made new or copied from the call: a failure releases the list,
  // success passes it to the resolver.
  RCLXTree* frames =
      call->Count() < 6 ? world->AllWhatevers("frames", stuff) : RCLXTree::intClone(LastArg(call));
  RCLAtom* object = ArgAtom(call, 0);
  RCLAtom* attribute = ArgAtom(call, 4);
  Samples samples;
  const int count = frames && frames->Type() == kXList ? frames->Count() : 0;
  for (int k = 0; k < count; ++k) {
    RCLXTree* failure = nullptr;
    if (const char* canceled = LoopCanceled(world)) {
      failure = Fail(canceled);
    } else {
      const RCLXTree* f = frames->Child(k);
      int32_t frame = 0;
      CheckedInt(f && f->Atom() ? f->Atom()->number : 0, &frame);
      // The pushed frame covers this one reading. A return between push and pop would leave it in
      // force, which is why the failure is only noted here and acted on further down.
      world->face->PushFrame(frame);
      RCLXTree* answer = world->MetaGET(object, attribute);
      world->face->PopFrame();
      failure = samples.Add(answer);
      RCLXTree::Release(answer);
    }
    if (failure) {
      RCLXTree::Release(frames);
      return failure;
    }
  }
  world->resolver->AddInterp(world->NewNonTerm("frames"), frames, 0, 0);
  return Summary(world, samples, ProcArg(call, 3));
}
