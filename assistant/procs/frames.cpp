/*
 * Makes frame values from numbers, drives the main program's current frame and playback over the
 * link, and evaluates expressions at chosen frames. Procedures that need the main program test
 * Open first; those that change something then call LetGoOfLock, send their operators, call Sync
 * and pass the answer through AfterExchange, which puts an error in its place if the link broke on
 * the way. Evaluation at a frame finds the number, then runs in AtFrame, which keeps it on the
 * session's frame stack meanwhile.
 */
#include "assistant/procs/frames.h"

#include <cstdio>

#include "assistant/engine/resolver.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/link/qilface.h"
#include "assistant/link/qltalker.h"
#include "assistant/procs/procargs.h"
#include "assistant/procs/procedures_pvt.h"
#include "core/base/localefree.h"

namespace {

constexpr const char* kNotFrames = "Frame numbers must be non-negative integers";
constexpr const char* kNoMain = "No Quillmere instance available";
// A range is a list in memory: beyond this it is refused.
constexpr int64_t kMostFramesInRange = 1000000;

RCLXTree* Fail(const char* text) { return new RCLXTree(text); }
RCLXTree* FrameValue(RCLWorld* world, int n) { return new RCLXTree(kXTerminal, world->NewFrame(n)); }
const RCLXTree* ChildAt(const RCLXTree* call, int i) { return i < call->Count() ? call->Child(i) : nullptr; }

bool Open(RCLWorld* world) { return world->face && world->face->IsOpen(); }
// A connection that broke during the exchange leaves a reply of nothing:
// its answer is not the main program's.
RCLXTree* AfterExchange(RCLWorld* world, RCLXTree* result) {
  if (Open(world)) return result;
  RCLXTree::Release(result);
  return Fail(kNoMain);
}
// The main program keeps its current frame within the shot: a frame past
// either end stops at that end, which the user is told ("went there");
// nothing when the frame was reached or the main program does not answer.
RCLXTree* WhereTheFrameStopped(RCLWorld* world, int32_t asked) {
  QilFace* face = world->face;
  if (!face->IsOpen()) return nullptr;
  face->SendIdent("FRAME");
  const int kind = face->PeekType();
  // The type is looked at before the reply is read, so an answer that is no number gives no note.
  if (kind != REPLY_INT && kind != REPLY_DOUBLE) return nullptr;
  const int reached = face->NextI();
  if (reached == asked) return nullptr;
  char text[96];
  // Asked for 500 and stopped at 240: "the shot ends at frame 240; went there". Asked for 0 and
  // stopped at 1, it "starts" there.
  std::snprintf(text, sizeof text, "the shot %s at frame %d; went there", reached < asked ? "ends" : "starts", reached);
  return new RCLXTree(kXTerminal, world->NewString(text));
}

// The change before a change of frame or playback accepted (the lock stays
// to the line's end: QilFace::EndStep); false when the link went with it.
bool LetGoOfLock(QilFace* face) {
  face->EndStep();
  return face->IsOpen();
}

// A copy of the current resolver for what the procedure evaluates.
class ResolverCopy {
 public:
  explicit ResolverCopy(RCLWorld* w) : world(w) {
    // Without a current resolver an empty one is pushed, so the destructor has one to pop in
    // either case.
    PushResolver(world, world->resolver ? new RCLResolver(*world->resolver, 0) : new RCLResolver(world));
  }
  ~ResolverCopy() { PopResolver(world); }
  ResolverCopy(const ResolverCopy&) = delete;
  ResolverCopy& operator=(const ResolverCopy&) = delete;

 private:
  RCLWorld* world;
};

// The frame an expression names, rounded (halves to even); an error, or
// the frame-number error for nothing, a node without an atom or a number
// past 32 bits, in *failure.
bool FrameOf(const RCLXTree* expression, RCLStuff* stuff, RCLWorld* world, bool ownResolver, int32_t* frame,
             RCLXTree** failure) {
  // With ownResolver, what the evaluation files goes to a copy that is popped before the value is
  // examined; otherwise it stays in the current resolver.
  RCLXTree* v;
  if (ownResolver) {
    const ResolverCopy copy(world);
    v = RCLXTree::Eval(expression, stuff, world);
  } else {
    v = RCLXTree::Eval(expression, stuff, world);
  }
  // The error node passes to the caller through *failure, so it is not released here.
  if (v && v->Type() == kXError) {
    *failure = v;
    return false;
  }
  // Size is tested, not sign or fraction: 2.5 gives 2 and -3 stays -3, where FrameNumber refuses
  // both.
  const bool ok = v && v->Atom() && CheckedInt(v->Atom()->number, frame);
  RCLXTree::Release(v);
  if (!ok) *failure = Fail(kNotFrames);
  return ok;
}

// The evaluation of a child with the frame pushed, and with "frame" filed
// for it first when asked.
RCLXTree* AtFrame(const RCLXTree* child, int32_t frame, RCLAtom* filed, int fileFlags, RCLStuff* stuff,
                  RCLWorld* world) {
  // No return may come between push and pop, or later reads would be answered for this frame.
  // Callers have tested Open, so face is set.
  world->face->PushFrame(frame);
  if (filed) world->resolver->AddInterp(world->NewNonTerm("frame"), new RCLXTree(kXTerminal, filed), fileFlags, 0);
  RCLXTree* v = RCLXTree::Eval(child, stuff, world);
  world->face->PopFrame();
  return v;
}

// The reason to end the loop, or null to go on; exit is tested before a halt.
const char* FramesLoopCanceled(RCLWorld* world) {
  if (!world->running.load()) return "frames loop canceled due to exit";
  return world->HonourHalt("frames loop canceled by request");
}

}  // namespace

bool FrameNumber(double value, int32_t* out) {
  int32_t n = 0;
  // The negated test refuses NaN along with negatives. CheckedInt rounds, so comparing back
  // catches fractions: 2.5 becomes 2, which differs.
  if (!(value >= 0) || !CheckedInt(value, &n) || static_cast<double>(n) != value) return false;
  *out = n;
  return true;
}

RCLXTree* FRMnum(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  int32_t n = 0;
  return FrameNumber(ArgNumber(ChildAt(call, 1)), &n) ? FrameValue(world, n) : Fail(kNotFrames);
}

// A missing or empty list gives an empty list. A single refused element turns the whole result
// into an error, and the frames collected so far are released.
RCLXTree* FRMnumlis(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  const RCLXTree* list = ChildAt(call, 1);
  auto* out = new RCLXTree(kXList);
  int failed = 0;
  const int count = list ? list->Count() : 0;
  for (int k = 0; k < count; ++k) {
    const RCLXTree* e = list->Child(k);
    int32_t n = 0;
    if (e && e->Atom() && FrameNumber(e->Atom()->number, &n))
      out->Append(FrameValue(world, n));
    else
      ++failed;
  }
  if (!failed) return out;
  RCLXTree::Release(out);
  return Fail(failed == count ? kNotFrames : "Some negative or non-integer frame numbers were ignored");
}

RCLXTree* FRMfrmrng(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  int32_t first = -1, last = -1;
  // The -1 marks a number CheckedInt refused, so one sign test covers both cases. Ends are
  // rounded: 2.6 to 5 gives 3, 4, 5.
  if (!CheckedInt(ArgNumber(ChildAt(call, 0)), &first)) first = -1;
  if (!CheckedInt(ArgNumber(ChildAt(call, 2)), &last)) last = -1;
  if (first < 0 || last < 0) return Fail(kNotFrames);
  // Counted in 64 bits, since 0 to 2147483647 is one frame more than an int32_t holds. A reversed
  // range, 5 to 3, counts -1 and gives an empty list.
  if (static_cast<int64_t>(last) - first + 1 > kMostFramesInRange) return Fail("too many frames in range");
  auto* out = new RCLXTree(kXList);
  for (int64_t n = first; n <= last; ++n) out->Append(FrameValue(world, static_cast<int>(n)));
  return out;
}

RCLXTree* FRMtonum(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  return new RCLXTree(kXTerminal, world->NewNumber(ArgNumber(ChildAt(call, 0))));
}

RCLXTree* FRMsay(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  char text[64];
  CFormat(text, sizeof text, "frame %g", ArgNumber(ChildAt(call, 1)));
  world->ShowAndSay(text);
  return nullptr;
}

RCLXTree* FRMcur(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  if (!Open(world)) return Fail(kNoMain);
  // The frame is read as an argument, before AfterExchange tests the link, so a break during the
  // read is noticed.
  return AfterExchange(world, FrameValue(world, world->face->CurrentFrame()));
}

RCLXTree* FRMgoto(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  int32_t n = 0;
  if (!FrameNumber(ArgNumber(ChildAt(call, 2)), &n)) return Fail(kNotFrames);
  if (!Open(world)) return Fail(kNoMain);
  QilFace* face = world->face;
  // If the link goes with the lock, nothing is sent and AfterExchange reports it.
  if (LetGoOfLock(face)) {
    face->EmitI(n);
    face->SendIdent("SETFRAME1");
    face->SendIdent("REDRAW");
  }
  face->Sync();
  return AfterExchange(world, WhereTheFrameStopped(world, n));
}

RCLXTree* FRMstartplay(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  // A missing or other letter leaves the direction at 0, which keeps the rate as it is.
  const char letter = call->Count() >= 3 ? ArgLetter(call->Child(2)) : 0;
  const int direction = letter == 'f' ? 1 : letter == 'b' ? -1 : 0;
  if (!Open(world)) return Fail(kNoMain);
  QilFace* face = world->face;
  if (!LetGoOfLock(face)) return Fail(kNoMain);
  if (direction) {
    face->SendIdent("PBRATE");
    const double rate = face->NextD();
    // The sign is flipped when it opposes the direction: 24 with 'b' becomes -24, while -24 with
    // 'b', or a rate of 0, is left alone.
    if ((direction < 0 && rate > 0) || (direction > 0 && rate < 0)) {
      face->EmitD(-rate);
      face->SendIdent("SETPBRATE1");
      face->SendIdent("REDRAW");
    }
  }
  face->SendIdent("PLAY");
  face->SendIdent("REDRAW");
  face->Sync();
  return AfterExchange(world, nullptr);
}

RCLXTree* FRMstopplay(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  if (!Open(world) || !LetGoOfLock(world->face)) return Fail(kNoMain);
  world->face->SendIdent("STOP");
  world->face->SendIdent("REDRAW");
  world->face->Sync();
  return AfterExchange(world, nullptr);
}

namespace {

// The main program's playing state: 0 stopped, 1 playing, 2 a stop pending;
// -1 without a main program.
int PlayState(RCLWorld* world) {
  if (!Open(world)) return -1;
  world->face->SendIdent("ISPLAYING");
  const int n = world->face->NextI();
  // Tested again after the read, so that a reply cut off by a broken link does not pass for a
  // state.
  return Open(world) ? n : -1;
}

}  // namespace

RCLXTree* FRMplaying(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  const int state = PlayState(world);
  // While a stop is pending (2), both this and FRMstopped answer no.
  return state < 0 ? Fail(kNoMain) : YesNoValue(state == 1);
}

RCLXTree* FRMstopped(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  const int state = PlayState(world);
  return state < 0 ? Fail(kNoMain) : YesNoValue(state == 0);
}

RCLXTree* FRMplayrate(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  if (!Open(world)) return Fail(kNoMain);
  world->face->SendIdent("PBRATE");
  const double rate = world->face->NextD();
  return AfterExchange(world, new RCLXTree(kXTerminal, world->NewNumber(rate)));
}

RCLXTree* FRMsetplayrate(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  if (!Open(world) || !LetGoOfLock(world->face)) return Fail(kNoMain);
  world->face->EmitD(ArgNumber(LastArg(call)));
  world->face->SendIdent("SETPBRATE1");
  world->face->Sync();
  return AfterExchange(world, nullptr);
}

RCLXTree* FRMget(RCLRule*, RCLXTree* call, RCLStuff* stuff, RCLWorld* world) {
  if (!Open(world)) return Fail(kNoMain);
  int32_t n = 0;
  RCLXTree* failure = nullptr;
  if (!FrameOf(ChildAt(call, 2), stuff, world, true, &n, &failure)) return failure;
  RCLXTree* v = AtFrame(ChildAt(call, 0), n, nullptr, 0, stuff, world);
  // Filed after the evaluation, so child 0 does not see this "frame"; what later uses the resolver
  // does.
  world->resolver->AddInterp(world->NewNonTerm("frame"), FrameValue(world, n), 0, 0);
  return v;
}

// With four children the frame is child 1 and the sentence child 3; otherwise the sentence is
// child 0 and the frame child 2. "frame" is filed before the sentence runs, so the sentence can
// refer to it.
RCLXTree* FRMsent1(RCLRule*, RCLXTree* call, RCLStuff* stuff, RCLWorld* world) {
  const bool four = call->Count() == 4;
  if (!Open(world)) return Fail(kNoMain);
  int32_t n = 0;
  RCLXTree* failure = nullptr;
  if (!FrameOf(ChildAt(call, four ? 1 : 2), stuff, world, true, &n, &failure)) return failure;
  return AtFrame(ChildAt(call, four ? 3 : 0), n, world->NewFrame(n), 0, stuff, world);
}

// Unlike FRMsent1, this evaluates the frame's expression in the current resolver and files no
// "frame".
RCLXTree* FRMadj1(RCLRule*, RCLXTree* call, RCLStuff* stuff, RCLWorld* world) {
  const bool four = call->Count() == 4;
  if (!Open(world)) return Fail(kNoMain);
  int32_t n = 0;
  RCLXTree* failure = nullptr;
  if (!FrameOf(ChildAt(call, four ? 3 : 2), stuff, world, false, &n, &failure)) return failure;
  return AtFrame(ChildAt(call, four ? 1 : 0), n, nullptr, 0, stuff, world);
}

// Evaluates the list once, then the sentence for each element in order, dropping the values. The
// first error or cancellation ends the loop and becomes the result.
RCLXTree* FRMsent2(RCLRule*, RCLXTree* call, RCLStuff* stuff, RCLWorld* world) {
  const bool four = call->Count() == 4;
  if (!Open(world)) return Fail(kNoMain);
  RCLXTree* frames;
  {
    const ResolverCopy copy(world);
    frames = RCLXTree::Eval(ChildAt(call, four ? 1 : 2), stuff, world);
  }
  if (frames && frames->Type() == kXError) return frames;
  if (!frames) return Fail(kNotFrames);
  const RCLXTree* sentence = ChildAt(call, four ? 3 : 0);
  for (int k = 0; k < frames->Count(); ++k) {
    RCLXTree* failure = nullptr;
    const RCLXTree* element = frames->Child(k);
    int32_t n = 0;
    if (const char* why = FramesLoopCanceled(world))
      failure = Fail(why);
    else if (!element || !element->Atom() || !CheckedInt(element->Atom()->number, &n))
      failure = Fail(kNotFrames);
    // Each element gets its own resolver copy, so what one run files, its "frame" included, does
    // not reach the next.
    if (!failure) {
      const ResolverCopy copy(world);
      RCLXTree* r = AtFrame(sentence, n, element->Atom(), 1, stuff, world);
      if (r && r->Type() == kXError)
        failure = r;
      else
        RCLXTree::Release(r);
    }
    if (failure) {
      RCLXTree::Release(frames);
      return failure;
    }
  }
  // The list is handed to the resolver, so this way out does not release it.
  world->resolver->AddInterp(world->NewNonTerm("frames"), frames, 0, 0);
  return nullptr;
}
