// Blips from scripts: the list at the frame, one blip's fields and links,
// clamped sizes, the resets and the refusals.
#include <gtest/gtest.h>

#include <string>

#include "scene/blipread.h"
#include "script/tests/scenescript.h"

namespace {

// Runs small scripts against a scene whose shot 0 holds three blips on frame 5 and one each on
// frames 4 and 6, then compares the script's global r and the reported errors with expected text.
// Some tests also read the stored records back through ReadBlip() to see what a script really
// wrote. Scripts count shots and blips from 1, the C++ side from 0, so Shot[1].blip[3] at frame 5
// is ReadBlip(&scene, 0, 5, 2).
class BlipThingTest : public SceneScriptTest {
protected:
  void SetUp() override {
    SceneScriptTest::SetUp();
    scene.SetShotFrameCount(0, 20);
    ASSERT_GT(scene.GetSafeCount(A_BLIP), 0);
    // The sizes tell the blips apart: 3, 4 and 5 on frame 5, then 10 on frame 4 and 11 on frame 6.
    for (int i = 0; i < 3; ++i) scene.AddBlip(0, 5, Record(i));
    scene.AddBlip(0, 4, Record(7));
    scene.AddBlip(0, 6, Record(8));
  }
  static Blip Record(int i) {
    Blip b = kDefaultBlip;
    b.u = 0.25f * i;
    b.v = -0.5f;
    b.type = 1;
    b.size = static_cast<uint16_t>(3 + i);
    b.amplitude = 65535;
    b.obj = -1;
    return b;
  }
  // Reports are compared in full, so a script that should run quietly fails on any message. An r
  // without a value reads as "none".
  void Expect(const std::string& script, const std::string& value, const std::string& report = "") {
    auto run = Run(script);
    EXPECT_EQ(Reports(*run), report) << script;
    EXPECT_EQ(Text(*run, "r"), value) << script;
  }
};

// In the second row b keeps the frame it was taken on: after frame = 6, b.frame still answers 5.
// In the last row the unset obj and trk add no text, which leaves "11".
TEST_F(BlipThingTest, TheListAtTheFrame) {
  const struct {
    const char* script;
    const char* value;
  } cases[] = {
      {"frame = 5 r = #Shot[1].blip", "3"},
      {"frame = 5 b = Shot[1].blip[2] r = (b.number b.frame b.size b.uv) frame = 6 r = (r b.frame)", "254{0.25,-0.5}5"},
      {"frame = 9 r = #Shot[1].blip", "0"},
      {"frame = -3 r = #Shot[1].blip", "0"},
      {"frame = 5 r = (Shot[1].blip[1].amplitude Shot[1].blip[1].type Shot[1].blip[1].obj Shot[1].blip[1].trk)", "11"},
  };
  for (const auto& c : cases) Expect(c.script, c.value);
  // The failed read still assigns, so r loses its 1 and becomes none.
  Expect("r = 1 frame = 9 r = Shot[1].blip[1]", "none", "blip index out of range\n");
  Expect("r = 1 frame = -1 r = Shot[1].blip[1]", "none", "blip index out of range\n");
  // Reset() takes no arguments. The refused call stands alone as a statement, so r keeps its 1.
  Expect("r = 1 frame = 5 Shot[1].blip.Reset(1)", "1", "Call, but not a function, or no member functions\n");
}

// The fields are 16 bits wide: 70000 would wrap to 4464 and -4 to 65532, but they store 65535 and
// 0. Amplitude is scaled by 65535 and rounded, so 0.5 gives 32767.5 and stores 32768, while a size
// of 7.9 is cut to 7.
TEST_F(BlipThingTest, FieldsStoreClampedNotWrapped) {
  const struct {
    const char* name;
    const char* value;
    int amplitude, size;
  } cases[] = {
      {"amplitude", "0.5", 32768, 3}, {"amplitude", "2", 65535, 3},   {"amplitude", "-1", 0, 3},
      {"size", "70000", 65535, 65535}, {"size", "-4", 65535, 0},       {"size", "7.9", 65535, 7},
  };
  for (const auto& c : cases) {
    // Rewrites the slot before each case, so the field not under test is known to hold Record(0)'s
    // value.
    scene.Set(DT_BLIP, &kDefaultBlip, sizeof(Blip), A_BLIP, 0, 5, 0);
    const Blip fresh = Record(0);
    scene.Set(DT_BLIP, &fresh, sizeof fresh, A_BLIP, 0, 5, 0);
    Expect(std::string("frame = 5 Shot[1].blip[1].") + c.name + " = " + c.value + " r = 1", "1");
    const Blip b = ReadBlip(&scene, 0, 5, 0);
    EXPECT_EQ(b.amplitude, c.amplitude) << c.name << " " << c.value;
    EXPECT_EQ(b.size, c.size) << c.name << " " << c.value;
  }
  // Reading divides the stored integer by 65535 again, so the script gets 32768 back and not
  // 32767.5.
  Expect("frame = 5 Shot[1].blip[2].amplitude = 0.5 r = (Shot[1].blip[2].amplitude * 65535)", "32768");
}

TEST_F(BlipThingTest, LinksToTheNeighbouringFrames) {
  Expect("frame = 5 r = Shot[1].blip[1].previous", "none");
  Expect("frame = 4 p = Shot[1].blip[1] frame = 5 b = Shot[1].blip[3] b.previous = p r = (b.previous == p)", "1");
  // The link is stored as the zero-based index in the neighbouring frame's list, here the first
  // blip of frame 4.
  EXPECT_EQ(ReadBlip(&scene, 0, 5, 2).previous, 0);
  Expect("frame = 6 f = Shot[1].blip[1] frame = 5 Shot[1].blip[1].following = f r = Shot[1].blip[1].following.frame",
         "6");
  // A blip on frame 6 can't be the previous of one on frame 5. The refusal reports the reason
  // first, then the general message, and the script's r stays 1.
  Expect("frame = 6 f = Shot[1].blip[1] frame = 5 b = Shot[1].blip[1] r = 1 b.previous = f", "1",
         "blip is on a different frame\nCan't assign to this object\n");
  Expect("frame = 5 b = Shot[1].blip[1] r = 1 b.previous = Obj[1]", "1",
         "object not a blip\nCan't assign to this object\n");
  Expect("frame = 5 b = Shot[1].blip[1] r = 1 b.obj = 2", "1", "not an object\nCan't assign to this object\n");
  Expect("frame = 5 b = Shot[1].blip[1] b.obj = Obj[1] r = (b.obj == Obj[1])", "1");
  // Trk[1] needs a tracker to exist in the scene.
  const int t = scene.CreateTracker(0);
  Expect("frame = 5 b = Shot[1].blip[1] b.trk = Trk[1] r = (b.trk == Trk[1])", "1");
  EXPECT_GT(ReadBlip(&scene, 0, 5, 0).trk, 0);
  (void)t;
}

TEST_F(BlipThingTest, ANegativeTypeEmptiesTheSlot) {
  // The emptied slot still counts, so the list length stays 3 while size and uv give no text.
  // Writing another field to it is refused.
  Expect("frame = 5 b = Shot[1].blip[3] b.type = -1 r = (b.size b.uv #Shot[1].blip) b.size = 9", "3",
         "Can't assign to this object\n");
  // The refused write left the record's own size, 3 + 2, in place.
  EXPECT_EQ(ReadBlip(&scene, 0, 5, 2).size, 5);
  // The object names a slot: after a reset it reads what lies there now. An
  // index at the count reads the default element (nothing, no error); one
  // past it is out of range.
  Expect("frame = 5 b = Shot[1].blip[3] Shot[1].blip.Reset() s = Shot[1].blip n1 = new s n2 = new s "
         "r = (b.size #s n2.number)",
         "22");
  // Starts from the two new blips of the script above. The reset leaves a count of 0, and b's
  // index 1 lies past it.
  Expect("frame = 5 b = Shot[1].blip[2] Shot[1].blip.Reset() r = 1 r = b.size", "none",
         "object index out of range\n");
}

TEST_F(BlipThingTest, ResetsAndNewBlips) {
  // The new blip is appended as number 4 with type 0, amplitude 0 and no previous, which adds no
  // text.
  Expect("frame = 5 s = Shot[1].blip b = new s r = (#s b.number b.type b.amplitude b.previous)", "4400");
  // Reset() empties the current frame's list alone; ResetAll() below empties the other frames too.
  Expect("frame = 5 Shot[1].blip.Reset() r = #Shot[1].blip frame = 4 r = (r #Shot[1].blip)", "01");
  EXPECT_EQ(BlipCount(&scene, 0, 6), 1);
  Expect("Shot[1].blip.ResetAll() frame = 4 r = #Shot[1].blip frame = 6 r = (r #Shot[1].blip)", "00");
  Expect("r = 1 frame = -1 s = Shot[1].blip r = new s", "none", "frame outside the shot\n");
  Expect("r = 1 frame = 500 s = Shot[1].blip r = new s", "none", "frame outside the shot\n");
  // The refused blip at frame 500 must not have grown the shot's storage past its 20 frames.
  EXPECT_LE(scene.GetSafeCount(A_BLIP, 0), 20);
}

}  // namespace
