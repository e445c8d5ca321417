// Viewport notes from scripts: lookup by name, numbering, colour bytes, the
// attribute table and deletion marks.
#include <gtest/gtest.h>

#include <string>

#include "scene/notes.h"
#include "script/tests/scenescript.h"

namespace {

// Runs short scripts on a scene's notes and compares the global r and the reported errors with
// what is expected. The scene lasts for the whole test, so a note changed by one script is seen by
// the next. Scripts count notes from 1, while the direct scene calls count rows from 0.
class NoteThingTest : public SceneScriptTest {
protected:
  void Expect(const std::string& script, const std::string& value, const std::string& report = "") {
    auto run = Run(script);
    EXPECT_EQ(Reports(*run), report) << script;
    EXPECT_EQ(Text(*run, "r"), value) << script;
  }
};

TEST_F(NoteThingTest, ANoteIsFoundByItsNumberWhateverItsRow) {
  const int numbers[] = {5, 3, 1};
  for (int n : numbers) scene.SetInt(n, A_NOTE, NewNote(&scene), NoteF::Number);
  // Number 3 sits in the second row and 1 in the third, so the parts are "1", "Note1" and "1".
  Expect("r = ((Note[\"Note3\"] == Note[2]) Note[\"Note1\"].nm Note[3].number)", "1Note11");
  // Setting r to 1 first shows that the failed lookup really assigned none.
  Expect("r = 1 r = Note[\"Note4\"]", "none");
  Expect("r = 1 r = Note[\"note3\"]", "none");
  Expect("r = 1 r = Note[4]", "none", "object index out of range\n");
  Expect("Note[1].number = 7 r = Note[1].nm", "Note7");
}

TEST_F(NoteThingTest, NewNotesTakeTheNextNumbers) {
  auto run = Run("a = new Note b = new Note r = ((b.number - a.number) \" \" b.text)");
  EXPECT_EQ(Reports(*run), "");
  EXPECT_EQ(Text(*run, "r"), "1 Double-click to enter text");
}

TEST_F(NoteThingTest, ColourBytes) {
  NewNote(&scene);
  scene.SetInt(0x818283, A_NOTE, 0, NoteF::Color);
  // Red is the low byte: 0x83 is 131.
  Expect("r = (Note[1].red * 255)", "131");
  Expect("Note[1].green = 0.5 r = Note[1].color", std::to_string(0x818083));
  // Values are held to 0 through 1, NaN gives 0, and 0.999 * 255 = 254.7 rounds to 0xFF.
  const struct {
    const char* value;
    int colour;
  } cases[] = {{"2", 0x8180FF}, {"-1", 0x818000}, {"(0/0)", 0x818000}, {"0.999", 0x8180FF}};
  for (const auto& c : cases) {
    Run(std::string("Note[1].red = ") + c.value);
    EXPECT_EQ(scene.GetInt(A_NOTE, 0, NoteF::Color), c.colour) << c.value;
  }
  // The top byte is cleared by a byte write.
  scene.SetInt(0x7F000000 | 0x818283, A_NOTE, 0, NoteF::Color);
  Run("Note[1].blue = 0");
  EXPECT_EQ(scene.GetInt(A_NOTE, 0, NoteF::Color), 0x008283);
}

TEST_F(NoteThingTest, TheTableAndUserAttributes) {
  NewNote(&scene);
  Expect("Note[1].text = \"hi\" Note[1].location = Point(0.5, -0.5) r = (Note[1].text Note[1].location)", "hi{0.5,-0.5}");
  Expect("r = 1 Note[1].uniqueID = 4", "1", "Can't assign to this object\n");
  Expect("Note.AddAttr(\"owner\", \"me\") r = Note[1].owner Note[1].owner = \"you\" r = (r Note[1].owner)", "meyou");
  Expect("r = 1 Note[1].Show()", "1", "Call, but not a function, or no member functions\n");
  Expect("r = 1 Note.Sort()", "1", "Call, but not a function, or no member functions\n");
  // Deletion only marks the note, so it still counts: "1" and "1".
  Expect("n = Note[1] delete n r = (n.willDelete #Note)", "11");
}

}  // namespace
