// Every reader of a file that loops over its reads, with a read failing at
// each call in turn (and every call after it, as a failing disk answers):
// the failure is said by the file's path and the system's reason, and
// nothing half-read is taken for the whole: an import brings nothing, a
// table read keeps what it held.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/ptimport.h"
#include "core/base/fileutil.h"
#include "core/base/folders.h"
#include "core/base/utils.h"
#include "image/ifl.h"
#include "legacy/layoutfile.h"
#include "legacy/layoutlist.h"
#include "lens/rectifygrid.h"
#include "mesh/dxfread.h"
#include "mesh/objread.h"
#include "ml/nnmodels.h"
#include "platform/tests/wintest.h"
#include "prep/config/configtab.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/types/fields.h"
#include "script/scripttoolbar.h"
#include "script/tamsel.h"
#include "testing/boxanswers.h"
#include "testing/loglines.h"
#include "testing/readfaults.h"
#include "testing/testutil.h"
#include "ui/analytics.h"
#include "ui/keymgr.h"
#include "ui/panels/translate.h"

namespace {

// What one run of a reader left: what it said (its answer, its boxes and
// the error log together) and the state it read into, as text.
struct Outcome {
  // May stay empty: the test joins it with the error log, so a reader that reports only there
  // needs nothing here.
  std::string said;
  // Plain text lets one loop compare readers whose results have nothing else in common. It must
  // hold whatever a partial read could change, or such a read would go unnoticed.
  std::string state;
};

class ReadFailTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    UsePrivateUserFolder();
    folder = MakeTempDir("readfail");
  }
  // All the readers' files lie below this folder, so finding its name in a message shows that the
  // message gives the file's path.
  std::string folder;
};

// Covers both imports in one text: the trackers in row order, a selected one marked with a star
// ("Gate post*;"), then the number of helpers. A lost selection changes the text as much as a lost
// tracker.
std::string TrackerNames(QilI* scene) {
  std::string out;
  Str name;
  for (int i = 0; i < scene->GetCount(A_TRACKER); ++i) {
    scene->GetString(&name, A_TRACKER, i, TrkF::Name);
    out += std::string(name.Text()) + (scene->GetSelected(i) ? "*" : "") + ";";
  }
  return out + "helpers " + std::to_string(scene->GetCount(A_HELPER));
}

// The bindings are listed in their stored order, so a reordering counts as a change too.
std::string BindingsText(const KeyMgr& km) {
  std::string out;
  for (int i = 0; i < km.bindings.Count(); ++i)
    out += std::to_string(km.bindings[i].key) + "=" + km.bindings[i].action + ";";
  return out;
}

// Walks the global table bucket by bucket, so the order is the table's own and not the file's.
// Only keys and numbers are written out, which is enough to tell one set of entries from another.
std::string ConfigText() {
  std::string out;
  for (int b = 0; b < ConfigTable::kBuckets; ++b)
    for (int i = 0; i < ConfigTable::Store().Bucket(b).Count(); ++i) {
      const ConfigEntry& e = ConfigTable::Store().Bucket(b)[i];
      out += std::to_string(e.key) + "=" + std::to_string(e.number) + ";";
    }
  return out;
}

// Each reader runs once without faults to count its reads, then once for each of those reads with
// the failure starting there. A reader that takes 3 reads is run with failures from read 1, 2 and
// 3, and all three must leave the same state.
TEST_F(ReadFailTest, AReadThatFailsAtAnyCallIsSaidAndTakesNothing) {
  QilI scene(1);
  NewScene(&scene);
  const std::string kLocations = "1 2 3 Corner\n4 5 6 Roof edge\n7 8 9 Gate post\n0.5 0.5 0.5 Well\n";
  // The file is written anew in each run, so no run depends on what an earlier one left on disk.
  const auto write = [this](const std::string& name, const std::string& text) {
    const std::string path = folder + "/" + name;
    WriteTextFile(path, text);
    return path;
  };
  // Each reader: its file, and a run that reads it and answers what it
  // said and what it holds after. A run begins from the same state each
  // time.
  const struct {
    const char* what;
    // Called many times over, so it must put back any scene or global state it changes, or set
    // that state afresh at its start. Otherwise the comparisons between runs mean nothing.
    std::function<Outcome()> run;
    // Null for the two plain file helpers at the end of the table: for them only the path and the
    // system's reason are looked for.
    const char* then;  // what the reader says it made of the failure
  } kReaders[] = {
      {"tracker locations",
       [&] {
         const std::string path = write("locs.txt", kLocations);
         scene.mondoDepth++;
         const std::string said = ImportTrackerLocations(&scene, path.c_str());
         scene.mondoDepth--;
         // The state is taken before the scene is renewed; the other way round, every run would
         // report an empty scene.
         const Outcome out{said, TrackerNames(&scene)};
         NewScene(&scene);
         return out;
       },
       "nothing was imported"},
      {"extra points",
       [&] {
         const std::string path = write("points.txt", "1 2 3\n4 5 6 left roof\n7 8 9\n0 0 0 Corner1\n");
         scene.mondoDepth++;
         const std::string said = ImportExtraPoints(&scene, path.c_str());
         scene.mondoDepth--;
         const Outcome out{said, TrackerNames(&scene)};
         NewScene(&scene);
         return out;
       },
       "nothing was imported"},
      {"OBJ mesh",
       [&] {
         const std::string path = write("tri.obj", "# a triangle\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1 2 3\n");
         int mesh = -1;
         // Takes the message boxes a failed read may raise, so it has to exist before the read
         // starts.
         AnsweredBoxes boxes;
         scene.mondoDepth++;
         const bool read = ReadOBJ(&scene, path.c_str(), &mesh, 1);
         scene.mondoDepth--;
         // Both the return value and the number of meshes are kept: a read that reports failure
         // but leaves a mesh behind would show in the second number.
         const Outcome out{"", std::to_string(read) + " " + std::to_string(scene.GetCount(A_MESH))};
         NewScene(&scene);
         return out;
       },
       "the mesh was not imported"},
      {"DXF mesh",
       [&] {
         std::string dxf = "0\nSECTION\n2\nENTITIES\n0\n3DFACE\n8\n0\n";
         // The four corners of a unit square. DXF gives corner n its x, y and z under the codes 10
         // + n, 20 + n and 30 + n.
         const char* corners[] = {"10\n0\n20\n0\n30\n0\n", "11\n1\n21\n0\n31\n0\n", "12\n1\n22\n1\n32\n0\n",
                                  "13\n0\n23\n1\n33\n0\n"};
         for (const char* c : corners) dxf += c;
         const std::string path = write("quad.dxf", dxf + "0\nENDSEC\n0\nEOF\n");
         int mesh = -1;
         AnsweredBoxes boxes;
         scene.mondoDepth++;
         const int read = ReadDXF(&scene, path.c_str(), &mesh);
         scene.mondoDepth--;
         const Outcome out{"", std::to_string(read) + " " + std::to_string(scene.GetCount(A_MESH))};
         NewScene(&scene);
         return out;
       },
       "the mesh was not imported"},
      {"lens grid points",
       [&] {
         RectifyGrid grid(nullptr, 0, nullptr);
         grid.SetSource(1920, 1080, 16.0 / 9.0);
         // The reader takes its file from the options and not as an argument, so this must be set
         // before the call.
         grid.opt.pointFile = write("points.txt", "1 0.1 0.2 0.3 0.4\n2 0.5 0.6 0.7 0.8\n3 0.2 0.2 0.4 0.4\n");
         return Outcome{"", std::to_string(grid.ReadPointFile())};
       },
       "no point of it was used"},
      {"image list",
       [&] {
         const std::string path = write("shot.ifl", "; PAD\nimg001.png\nimg002.png\nimg003.png\n");
         IFLReader list;
         const int read = ReadIFLFile(&list, path.c_str());
         // The pad mode is part of the state because its line comes first in the file: a read that
         // fails later must not leave it switched on.
         return Outcome{"", std::to_string(read) + " " + std::to_string(list.FileCount()) + " " +
                                std::to_string(list.PadMode())};
       },
       "its images were not taken"},
      {"frames' side-car metadata",
       [&] {
         // The returned path is not needed: the reader is given the path of a frame, take.dpx,
         // which is not written here, and finds the metadata file beside it. The rows with an
         // empty cell belong to the text on purpose, one at the end of a row and one at the start.
         write("take_meta.txt", "lens\tiso\n35mm\t800\n50mm\t\n\t1600\n");
         IFLReader frames;
         frames.ReadSideCarMeta((folder + "/take.dpx").c_str());
         return Outcome{"", std::to_string(frames.FrameMetaCount())};
       },
       "no frame's metadata was taken from it"},
      {"key map",
       [&] {
         const std::string path = folder + "/keybd14.ini";
         // With no file there, BuildKeyContexts starts from the factory map in every run, whatever
         // the last run left.
         std::remove(path.c_str());
         KeyMgr km;
         ScriptNames none;
         km.BuildKeyContexts(path.c_str(), none, none, none);  // the factory map, written
         // Replaces the factory file only after its bindings are in memory, so that a failed read
         // has a map in use to keep.
         write("keybd14.ini", "4 A Fill All\n2 F9 Solver Panel\n4 C NONE\n0 del Tracker Panel\n");
         AnsweredBoxes boxes;
         km.ReadKeyMapFile(path.c_str());
         std::string said;
         for (const std::string& box : boxes.Shown()) said += box;
         return Outcome{said, BindingsText(km)};
       },
       "the key map in use is kept"},
      {"motion configuration",
       [&] {
         const std::string dir = folder + "/config";
         mkdir(dir.c_str(), 0700);
         // Without a config.bin, Load has only the text to read. A binary from an earlier run
         // would stand in for the failed text and hide the failure.
         std::remove((dir + "/config.bin").c_str());
         WriteTextFile(dir + "/config.txt", "# motion\nalpha 1\nbeta 2\nconfig 'other'\ngamma 3\n");
         ConfigTable::Clear();
         // One known entry with the number 7, so that the state shows whether a load kept it or
         // replaced it.
         ConfigTable::Add(ConfigCode("def"), ConfigCode("kept"), 7, nullptr);
         ConfigTable::Load(dir.c_str());
         const Outcome out{"", ConfigText()};
         // The table is global, so it is emptied again for whatever runs next.
         ConfigTable::Clear();
         return out;
       },
       "no motion configuration was read"},
      {"neural net configuration",
       [&] {
         const std::string path = write("nnconfig.txt", "name \"Spots\"\nkernel_size 9\nbogus 1\ndecimation 2\n");
         NNModelInfo info;
         // A name set beforehand shows whether a failed read wrote into the caller's record.
         info.name = "before";
         NNUnknownLines unknown;
         const bool read = ReadNNModelConfig(path.c_str(), &info, &unknown);
         return Outcome{"", std::to_string(read) + " " + info.name + " " + std::to_string(info.kernelSize) + " " +
                                std::to_string(unknown.count)};
       },
       "its neural net is left out"},
      {"script toolbar",
       [&] {
         const std::string path = write("bar.tbi", "//TOOLBAR   My Bar\n\"Track\" \"Auto Track\"\n\"Solve\" \"Go\"\n");
         ScriptToolbar bar(nullptr);
         AnsweredBoxes boxes;
         const int usable = ScriptToolbar::ReadFile(&bar, path.c_str());
         std::string said;
         for (const std::string& box : boxes.Shown()) said += box;
         return Outcome{said, std::to_string(usable) + " " + bar.title.Text() + " " +
                                  std::to_string(bar.buttons.Count())};
       },
       "the toolbar was not opened"},
      {"viewport layouts",
       [&] {
         // LoadLayoutList takes no path, so the folder is handed over through the global
         // UserFolder and put back before returning. The pointer borrows the test's string, which
         // outlives the call.
         char* oldUser = UserFolder;
         UserFolder = const_cast<char*>(folder.c_str());
         write("layout14.ini", "1 Single\n    cam 0 0 1 1\n2 Two\n    cam 0 0 0.5 1\n    top 0.5 0 1 1\n");
         legacy::LayoutList().clear();
         // A list with one known layout makes the difference visible between keeping it and
         // replacing it.
         legacy::LayoutList().push_back(LayoutEntry{"Before", {}});
         const bool loaded = legacy::LoadLayoutList(false);
         std::string names;
         for (const LayoutEntry& e : legacy::LayoutList()) names += e.name + ";";
         UserFolder = oldUser;
         return Outcome{"", std::to_string(loaded) + " " + names};
       },
       "the viewport layouts in use are kept"},
      {"font character map",
       [&] {
         const std::string path = write("font_map.txt", "41 4142\n42 43\n43 444546\n");
         // The character map is global: it is cleared before the load so that the count is this
         // file's alone, and again afterwards.
         ClearFontCharMap();
         const int count = LoadFontCharMap(path.c_str());
         const Outcome out{"", std::to_string(count) + " " + std::to_string(FontCharMap.Count())};
         ClearFontCharMap();
         return out;
       },
       "its characters were not mapped"},
      {"tooltip translations",
       [&] {
         const std::string path = write("lang.csv", "1,2,\"one\"\n3,4,\"two\"\n5,6,\"three\"\n");
         TheTranslations.Clear();
         const int stored = TheTranslations.ReadFile(path.c_str());
         return Outcome{"", std::to_string(stored)};
       },
       "no tooltip translation was read from it"},
      {"script",
       [&] {
         const std::string path = write("sum.tms", "// a script\nx = 1\ny = 2\nz = x + y\n");
         AnsweredBoxes boxes;
         Tamsel interp(nullptr, 0);
         // Parsing is tried only when the script opened, so a failure in either gives 0. The
         // script is not run.
         const bool parsed = interp.OpenScript(path.c_str(), 0) && interp.Parse();
         std::string said;
         for (const std::string& box : boxes.Shown()) said += box;
         return Outcome{said, std::to_string(parsed)};
       },
       "the script was not run"},
      {"usage log's first record",
       [&] {
         const std::string path = write("usage.log", "Started: 2026-01-02T03:04:05\nRoom: Summary\n\n");
         return Outcome{"", std::to_string(Analytics::ReadFirstRecordTime(path.c_str()))};
       },
       "its first record's time is not known"},
      {"a file's start",
       [&] {
         const std::string path = write("start.txt", "a first line of some length\nand more\n");
         std::string start;
         // The text is 37 bytes long, so asking for 40 takes the reader up to the end of the file.
         const bool read = ReadFileStart(path.c_str(), 40, &start);
         return Outcome{"", std::to_string(read) + " " + start};
       },
       nullptr},
      {"a whole file",
       [&] {
         const std::string path = write("whole.txt", "a text read whole, of a few reads' length\n");
         // The caller owns the buffer, so it is copied into the outcome before it is freed. A null
         // answer becomes "(none)", and freeing null does nothing.
         char* text = ReadFileText(path.c_str());
         const Outcome out{"", text ? text : "(none)"};
         std::free(text);
         return out;
       },
       nullptr},
  };
  for (const auto& reader : kReaders) {
    // The clean read: how many reads it takes, and what it holds.
    int calls = 0;
    Outcome whole;
    {
      LogLines log;
      // Starting from 0 fails no read and only counts them.
      ReadFaults count(0);
      whole = reader.run();
      // The count is taken while the counter still exists, as it ends with this block.
      calls = count.Calls();
      EXPECT_EQ(log.Text().find("could not be read"), std::string::npos) << reader.what << "\n" << log.Text();
    }
    // With a single read there would be no failure that comes after some data has already arrived,
    // which is the case this test is for.
    ASSERT_GT(calls, 1) << reader.what;
    // What a reader that reads nothing holds: the file failing at once.
    for (int failFrom = 1; failFrom <= calls; ++failFrom) {
      LogLines log;
      Outcome failed;
      {
        // The faults last only for the run itself and have ended before the results are checked.
        ReadFaults faults(failFrom);
        failed = reader.run();
      }
      // Readers report in different places, so their answer, their boxes and the log are searched
      // as one text.
      const std::string said = failed.said + "\n" + log.Text();
      const std::string why = "could not be read (" + std::string(std::strerror(EIO)) + ")";
      EXPECT_NE(said.find(folder), std::string::npos) << reader.what << ", read " << failFrom << ": " << said;
      EXPECT_NE(said.find(why), std::string::npos) << reader.what << ", read " << failFrom << ": " << said;
      if (reader.then)
        EXPECT_NE(said.find(reader.then), std::string::npos) << reader.what << ", read " << failFrom << ": " << said;
      // A state equal to the clean read's would mean that the failure went unnoticed or that the
      // state text is too coarse to show it.
      EXPECT_NE(failed.state, whole.state) << reader.what << ", read " << failFrom;
      // The same as a read failing at the first call: nothing of the file.
      if (failFrom > 1) {
        // A failure at the first read delivers no data at all, so its state is the measure for the
        // later ones: whatever had been read before the failure must have been thrown away. For
        // read 1 this would compare the case with itself.
        Outcome first;
        {
          ReadFaults faults(1);
          first = reader.run();
        }
        EXPECT_EQ(failed.state, first.state) << reader.what << ", read " << failFrom;
      }
    }
  }
}

// A config.txt whose read fails is no new config.bin: the one there, made
// from the last whole read, gives the table, and the note says so.
TEST_F(ReadFailTest, TheMotionConfigurationComesFromTheLastWholeReadWhenItsTextFails) {
  // Load runs three times: with both files good, with the text failing, and with the text gone.
  // All three must give the table of the first.
  const std::string dir = folder + "/config";
  mkdir(dir.c_str(), 0700);
  WriteTextFile(dir + "/config.txt", "alpha 1\nbeta 2\n");
  ConfigTable::Clear();
  ConfigTable::Load(dir.c_str());  // whole: config.bin written from it
  const std::string whole = ConfigText();
  // The new text changes both numbers and adds a third entry, so even a partly read version would
  // differ from the first table.
  WriteTextFile(dir + "/config.txt", "alpha 5\nbeta 6\ngamma 7\n");
  ConfigTable::Clear();
  LogLines log;
  {
    // The third argument limits the fault to one read, so the reads of config.bin that follow
    // succeed. A fault that went on would fail the binary as well.
    ReadFaults faults(1, EIO, 1);  // the text's first read only
    ConfigTable::Load(dir.c_str());
  }
  EXPECT_EQ(ConfigText(), whole);
  EXPECT_NE(log.Text().find(dir + "/config.txt could not be read (" + std::strerror(EIO) +
                            "): the motion configuration comes from config.bin."),
            std::string::npos)
      << log.Text();
  // The binary is still the one of the whole read.
  ConfigTable::Clear();
  // With the text removed only the binary can fill the table. Had the failed read rewritten
  // config.bin, its content would show here.
  std::remove((dir + "/config.txt").c_str());
  ConfigTable::Load(dir.c_str());
  EXPECT_EQ(ConfigText(), whole);
  ConfigTable::Clear();
}

}  // namespace
