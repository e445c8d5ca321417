// The Reader contract's base behaviour, the readers without a file, the
// side-car metadata, the reader choice for a path and the reader pool.
#include "image/reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <string>

#include "image/ifl.h"
#include "image/imgbuffer.h"
#include "image/placeholder.h"
#include "image/readerchoice.h"
#include "image/readerpool.h"
#include "image/tests/imagetool.h"
#include "image/tests/readerfixture.h"
#include "prefs/prefids.h"
#include "testing/localetest.h"

namespace {

using readertest::BufPtr;
using readertest::WriteBMP;

std::string Dir() { return TestFolder(); }

// A reader that opens any path; stands for the kinds not built yet so the
// choice can be watched.
class FakeReader : public NullReader {
 public:
  explicit FakeReader(int code) : code(code) {}
  // Only the type code differs from the base, so size, path, client data and pooling still come
  // from the NullReader code.
  int TypeCode() override { return code; }
  int code;
};
Reader* MakeFakeDNG() { return new FakeReader('n'); }
Reader* MakeFakeBAFF() { return new FakeReader('b'); }
Reader* MakeFakeMovie() { return new FakeReader('q'); }
// The raw maker passes its kind through as the type code, so a test can see which kind the choice
// asked for: 'A' for .mxf, 'B' for .braw, 'R' for .R3D.
Reader* MakeFakeRaw(char kind, const char*) { return new FakeReader(kind); }

// Swaps the global table of makers for the lifetime of the object. The destructor also runs when a
// failed ASSERT leaves the test early, so later tests get the real makers back.
struct FakeMakers {
  FakeMakers() {
    saved = TheReaderMakers;
    TheReaderMakers = {MakeFakeDNG, MakeFakeBAFF, MakeFakeMovie, MakeFakeRaw};
  }
  ~FakeMakers() { TheReaderMakers = saved; }
  ReaderMakers saved;
};

// Goes past the pool, so the reader is this function's to delete. It relies on OpenReaderForFile
// giving a reader even when nothing can open the path; that case shows as '0'.
int ChosenCode(const std::string& path) {
  Str p(path.c_str());
  Reader* r = OpenReaderForFile(&p);
  int code = r->TypeCode();
  delete r;
  return code;
}

TEST(Reader, EmptyPathGivesADefaultNullReader) {
  // The null reader takes its frame rate from this preference, so it is set for the check below to
  // hold.
  readertest::SetPref(kPrefDefaultFPS, 24);
  Str empty;
  Reader* r = ReaderPool::Open(&empty);
  EXPECT_EQ(r->TypeCode(), '0');
  EXPECT_EQ(r->Width(), 1920);
  EXPECT_EQ(r->Height(), 1080);
  EXPECT_EQ(r->FrameCount(), 10);
  EXPECT_EQ(r->FrameRate(), 24);
  EXPECT_DOUBLE_EQ(r->ImageAspect(), 1920.0 / 1080.0);
  // An empty path gets no pool tag, unlike the missing file in the next test.
  EXPECT_EQ(r->GetClientData(), nullptr);
  EXPECT_EQ(r->AllowsParallelReads(), 1);
  // Frame 12345 lies far past the count of 10 and still gives a picture. The caller owns it, and
  // BufPtr deletes it.
  BufPtr f(r->ReadFrame(12345, nullptr));
  EXPECT_EQ(f->Wid(), 1920);
  delete r;
}

TEST(Reader, MissingFileIsATaggedNullReaderThatIsNotPoolable) {
  Str p((Dir() + "/nothing.dpx").c_str());
  Reader* r = ReaderPool::Open(&p);
  EXPECT_EQ(r->TypeCode(), '0');
  // The reader keeps the pool's tag and the path although the file doesn't exist; it is IsPoolable
  // that keeps it out of the pool.
  EXPECT_EQ(r->GetClientData(), ReaderPool::Tag());
  Str back;
  EXPECT_EQ(r->GetPath(&back), p.Len());
  EXPECT_STREQ(back, p);
  EXPECT_EQ(r->IsPoolable(), 0);
  int before = ReaderPool::Count();
  // The pool takes the reader over here, so r must not be used after this call.
  ReaderPool::Release(r);  // deleted, not pooled
  EXPECT_EQ(ReaderPool::Count(), before);
}

TEST(Reader, EmptyShotNames) {
  readertest::SetPref(kPrefDefaultFPS, 24);
  // The fields of a name are width, height, aspect, frame count and rate. A negative aspect is
  // multiplied by width over height: -1.333333 at 1440 x 1080 gives about 1.7778. Names with
  // missing fields or an impossible size fall back to the default null reader, 1920 x 1080 with 10
  // frames at the preferred rate.
  struct Case {
    const char* name;
    int code, w, h, frames;
    double aspect, rate;
  } cases[] = {
      {"empty_shot_1920_1080_1.77778_100_24", 'e', 1920, 1080, 100, 1.77778, 24},
      {"empty_shot_1440_1080_-1.333333_50_25", 'e', 1440, 1080, 50, 1440.0 / 1080 * 1.333333, 25},
      {"empty_shot_1920_1080", '0', 1920, 1080, 10, 1920.0 / 1080, 24},
      {"empty_shot_0_1080_1_10_24", '0', 1920, 1080, 10, 1920.0 / 1080, 24},      // no such buffer
      {"empty_shot_99999999_2_1_10_24", '0', 1920, 1080, 10, 1920.0 / 1080, 24},  // past the cap
  };
  for (const Case& c : cases) {
    Str p(c.name);
    Reader* r = OpenReaderForFile(&p);
    EXPECT_EQ(r->TypeCode(), c.code) << c.name;
    EXPECT_EQ(r->Width(), c.w) << c.name;
    EXPECT_EQ(r->Height(), c.h) << c.name;
    EXPECT_EQ(r->FrameCount(), c.frames) << c.name;
    EXPECT_DOUBLE_EQ(r->ImageAspect(), c.aspect) << c.name;
    EXPECT_EQ(r->FrameRate(), c.rate) << c.name;
    delete r;
  }
  // An empty-shot name is poolable without any file.
  Str p("empty_shot_64_32_2_5_24");
  Reader* r = ReaderPool::Open(&p);
  EXPECT_EQ(r->IsPoolable(), 1);
  BufPtr f(r->ReadFrame(3, nullptr));
  EXPECT_EQ(f->Wid(), 64);
  EXPECT_EQ(f->Hei(), 32);
  // r was opened and never released, so the pool doesn't hold it; the flush leaves it alone and
  // the delete after it is the only one.
  ReaderPool::Flush();
  delete r;
}

TEST(Reader, ChoiceByExtension) {
  FakeMakers fakes;
  readertest::SetPref(kPrefWriteIFL, 0);
  std::string d = Dir();
  for (const char* f : {"clip.MOV", "clip.mp4", "clip.ifl", "img.0001", "a.dng", "a.baff", "c.mxf",
                        "c.braw", "c.R3D", "still.bmp", "x.m2ts"})
    WriteTextFile(d + "/" + f, "x");
  // This one is a real picture, so the list reader can open it although its name has no image
  // extension. The files above hold just "x", which is why img.0001 and still.bmp end as '0'.
  WriteBMP(d + "/real.0001", 2, 2);
  WriteTextFile(d + "/list.ifl", d + "/real.0001\n");
  // With the fake makers a code shows which maker was asked, not whether the content is good.
  // missing.mov gives '0' although the fake movie maker takes any path, so a file has to exist
  // before its maker counts.
  struct Case {
    const char* name;
    int cinemaDNG;
    int code;
  } cases[] = {
      {"clip.MOV", 1, 'q'},  {"clip.mp4", 1, 'q'},  {"x.m2ts", 1, 'q'},      {"a.dng", 1, 'n'},
      {"a.dng", 0, '0'},  // to the list reader, which cannot read "x"
      {"a.baff", 1, 'b'},    {"c.mxf", 1, 'A'},     {"c.braw", 1, 'B'},      {"c.R3D", 1, 'R'},
      {"real.0001", 1, 'i'}, {"list.ifl", 1, 'i'},  {"clip.ifl", 1, '0'},  // an ".ifl" never goes
                                                                           // to movies
      {"img.0001", 1, '0'},  {"still.bmp", 1, '0'}, {"missing.mov", 1, '0'},
  };
  for (const Case& c : cases) {
    readertest::SetPref(kPrefCinemaDNGRules, c.cinemaDNG);
    EXPECT_EQ(ChosenCode(d + "/" + c.name), c.code) << c.name << " dng rules " << c.cinemaDNG;
  }
  // The preference store outlives the test, so the value is put back for the tests that follow.
  readertest::SetPref(kPrefCinemaDNGRules, 1);
}

// There is no FakeMakers here, so the choice runs with the makers installed by default.
TEST(Reader, KindsNotBuiltYetFallThrough) {
  std::string d = Dir();
  WriteBMP(d + "/f.dng", 3, 2);  // the name decides: a BMP called .dng is read as DNG
  WriteTextFile(d + "/m.mov", "x");
  EXPECT_EQ(ChosenCode(d + "/m.mov"), '0');  // the movie reader refuses: no list reader for movies
  EXPECT_EQ(ChosenCode(d + "/f.dng"), '0');  // DNG reader refuses, list reader's DNG still refuses
}

TEST(Reader, MovieListMatchesIgnoringCase) {
  // The list itself contains .ifl, though ChoiceByExtension above shows that such a file doesn't
  // go to the movie reader. A change to the list must keep both in mind.
  for (const char* e : {".mov", ".MOV", ".Mp4", ".3gp2", ".divx", ".baff", ".ifl"})
    EXPECT_EQ(IsMovieExtension(e), 1) << e;
  // The whole extension has to match: neither the shorter .mo nor the longer .movx counts.
  for (const char* e : {".dpx", ".mo", "", ".movx", ".MooV"})
    EXPECT_EQ(IsMovieExtension(e), 0) << e;
}

// A sequence's extension in any letter case opens in every locale: a
// Turkish one folds "I" to a dotless i, which once made ".TIF" no ".tif".
TEST(Reader, SequencesOpenWhateverTheExtensionsCaseInEveryLocale) {
  ASSERT_FALSE(imagetool::Convert().empty()) << "ImageMagick's convert (tools/install-deps.sh)";
  const std::string d = Dir();
  const struct {
    const char* ext;
    const char* format;
  } kinds[] = {{".tif", "tiff"}, {".TIF", "tiff"}, {".TIFF", "tiff"}, {".Tiff", "tiff"},
               {".png", "png"},  {".PNG", "png"},  {".JPG", "jpeg"},  {".JPEG", "jpeg"}};
  for (const auto& k : kinds) {
    for (int frame = 1; frame <= 2; ++frame) {
      // k.ext + 1 skips the dot, so each spelling gets a folder of its own, such as "tif" and
      // "TIF". The sequences stay apart, and each must count exactly 2 frames.
      const std::string name = d + "/" + (k.ext + 1) + "/shot_000" + std::to_string(frame) + k.ext;
      // The call for the second frame finds the folder there already; its result is ignored, and a
      // real failure shows in the next line.
      mkdir((d + "/" + (k.ext + 1)).c_str(), 0755);
      // The format is named outright, so ImageMagick doesn't have to work it out from the odd
      // spellings of the extension.
      ASSERT_TRUE(imagetool::Run("-size 6x4 xc:red " + std::string(k.format) + ":'" + name + "'")) << name;
    }
  }
  // The pictures were made before any locale was set, so what runs under the locale is the opening
  // and reading.
  for (const char* locale : {"C", "de_DE.UTF-8", "tr_TR.UTF-8"}) {
    ProcessLocale in(locale);
    for (const auto& k : kinds) {
      Str p((d + "/" + (k.ext + 1) + "/shot_0001" + k.ext).c_str());
      Reader* r = OpenReaderForFile(&p);
      EXPECT_EQ(r->TypeCode(), 'i') << locale << ": " << k.ext;
      // Opening frame 1 by name has to find shot_0002 as well.
      EXPECT_EQ(r->FrameCount(), 2) << locale << ": " << k.ext;
      EXPECT_EQ(r->Width(), 6) << locale << ": " << k.ext;
      BufPtr f(r->ReadFrame(1, nullptr));
      EXPECT_TRUE(f && f->Wid() == 6 && f->Hei() == 4) << locale << ": " << k.ext;
      delete r;
    }
  }
}

// ---------------------------------------------------------------------------
// The pool

Reader* PoolableReader(const std::string& path) {
  // Gives a fake what the pool looks for: a file on disk, a path, a type code other than the null
  // reader's and the pool's tag.
  WriteTextFile(path, "x");
  Reader* r = new FakeReader(kReaderImageList);
  r->SetPath(Str(path.c_str()));
  r->SetClientData(ReaderPool::Tag());
  return r;
}

TEST(ReaderPool, KeepsTheNewestThreeAndOnePerPath) {
  // The pool is shared by the whole process, so readers left over from other tests would upset the
  // counts.
  ReaderPool::Flush();
  std::string d = Dir();
  Reader* r[4];
  for (int i = 0; i < 4; ++i) r[i] = PoolableReader(d + "/p" + std::to_string(i));
  // Released in the order p0 to p3. Index 0 is the newest, so p3, p2 and p1 remain and p0 falls
  // out; r[0] must not be touched any more.
  for (Reader* x : r) ReaderPool::Release(x);
  ASSERT_EQ(ReaderPool::Count(), 3);
  EXPECT_EQ(ReaderPool::At(0), r[3]);
  EXPECT_EQ(ReaderPool::At(1), r[2]);
  EXPECT_EQ(ReaderPool::At(2), r[1]);
  // A second reader of a pooled path replaces the older entry.
  Reader* again = PoolableReader(d + "/p2");
  // Releasing a second reader for p2 drops r[2] and puts the new one in front, giving p2, p3, p1.
  // The count stays 3, and r[1] isn't pushed out.
  ReaderPool::Release(again);
  ASSERT_EQ(ReaderPool::Count(), 3);
  EXPECT_EQ(ReaderPool::At(0), again);
  EXPECT_EQ(ReaderPool::At(1), r[3]);
  EXPECT_EQ(ReaderPool::At(2), r[1]);
  // Open hands the pooled reader itself back.
  Str p((d + "/p3").c_str());
  // Open takes the entry out of the pool, so the count falls to 2 and the caller has to delete the
  // reader.
  EXPECT_EQ(ReaderPool::Open(&p), r[3]);
  EXPECT_EQ(ReaderPool::Count(), 2);
  delete r[3];
  ReaderPool::Flush();
  EXPECT_EQ(ReaderPool::Count(), 0);
}

TEST(ReaderPool, RewrittenFileIsOpenedAfresh) {
  ReaderPool::Flush();
  std::string path = Dir() + "/changing";
  Reader* r = PoolableReader(path);
  ReaderPool::Release(r);
  struct utimbuf later = {1000000000, 1000000000};
  // The file time changes after the reader was released, so the pooled entry no longer matches the
  // file on disk.
  ASSERT_EQ(utime(path.c_str(), &later), 0);
  Str p(path.c_str());
  Reader* fresh = ReaderPool::Open(&p);
  // The stale entry was deleted (its memory may serve the new reader, so
  // the pointer tells nothing): the new one carries the new time.
  EXPECT_EQ(fresh->FileTime(), 1000000000ull * 10000000ull + 116444736000000000ull);
  // The stale entry is gone, and the fresh reader is with the caller, not in the pool.
  EXPECT_EQ(ReaderPool::Count(), 0);
  EXPECT_EQ(fresh->GetClientData(), ReaderPool::Tag());
  delete fresh;
}

// A camera-raw clip whose helper refuses it while `Refused` holds, and
// that no movie reader opens.
bool Refused = true;
Reader* MakeNoMovie() { return nullptr; }
// A maker refuses by returning null. The flag is read at each call, so changing it changes the
// answer without touching the table.
Reader* MakeRefusableRaw(char kind, const char*) { return Refused ? nullptr : new FakeReader(kind); }

TEST(ReaderPool, FileNothingOpenedIsTriedAgainAtTheNextOpen) {
  ReaderPool::Flush();
  const ReaderMakers saved = TheReaderMakers;
  // The movie maker refuses as well, so no other reader can step in for the raw clip.
  TheReaderMakers = {MakeFakeDNG, MakeFakeBAFF, MakeNoMovie, MakeRefusableRaw};
  const std::string path = Dir() + "/refused.r3d";
  WriteTextFile(path, "x");
  Str p(path.c_str());
  Refused = true;
  Reader* refused = ReaderPool::Open(&p);
  EXPECT_EQ(refused->TypeCode(), kReaderNull);
  ReaderPool::Release(refused);
  // Had the null reader been kept, the next Open of the unchanged file would find it in the pool
  // and never ask the maker again.
  EXPECT_EQ(ReaderPool::Count(), 0);
  // Mended (the maker's library, the helper): the same unchanged file opens.
  Refused = false;
  Reader* opened = ReaderPool::Open(&p);
  EXPECT_EQ(opened->TypeCode(), 'R');
  ReaderPool::Release(opened);
  EXPECT_EQ(ReaderPool::Count(), 1);
  ReaderPool::Flush();
  // Restored by hand. The checks above are EXPECTs, so a failed one doesn't skip this line.
  TheReaderMakers = saved;
}

TEST(Reader, FileTimeIsInWin32Units) {
  std::string path = Dir() + "/timed";
  WriteTextFile(path, "x");
  struct utimbuf t = {1000000000, 1000000000};
  ASSERT_EQ(utime(path.c_str(), &t), 0);
  NullReader r;
  r.SetPath(Str(path.c_str()));
  // Win32 counts units of 100 nanoseconds from 1601: the seconds times 10,000,000, plus the
  // distance from 1601 to 1970. One billion seconds give 126444736000000000.
  EXPECT_EQ(r.FileTime(), 1000000000ull * 10000000ull + 116444736000000000ull);
  r.SetPath(Str((path + ".none").c_str()));
  // A file that can't be found has time 0.
  EXPECT_EQ(r.FileTime(), 0u);
}

// ---------------------------------------------------------------------------
// Side-car metadata

struct SideCarCase {
  const char* name;
  const char* text;
  // frame -> expected "k=v;k=v" of its list
  std::vector<std::string> frames;
};

// Joins the pairs in list order and shows empty values too, so "k2=;" (key present, no value)
// differs from a missing k2.
std::string Describe(const ImgMetadata* m) {
  std::string s;
  for (int i = 0; i < m->Count(); ++i) s += std::string(m->Key(i)) + "=" + m->Value(i) + ";";
  return s;
}

TEST(Reader, SideCarFiles) {
  // The first line holds the keys, and every later line is one frame. An empty value takes the one
  // from the line before: in "basic", the second line leaves k1 empty and gets a, and the blank
  // third line repeats both. Before any value exists it stays empty, as k2 does in frame 0. A
  // column without a key is dropped with its values, and so are values beyond the last key.
  const SideCarCase cases[] = {
      {"basic", "k1\tk2\na\t\n\tb\n\n", {"k1=a;k2=;", "k1=a;k2=b;", "k1=a;k2=b;"}},
      {"emptyfirstkey", "\tk2\nx\ty\n", {"k2=y;"}},
      {"trailingtab", "k1\t\nv\tw\n", {"k1=v;"}},
      {"crlf", "k\r\n1\r\n2\r\n", {"k=1;", "k=2;"}},
      {"extrafields", "k\n1\t2\t3\n", {"k=1;"}},
      {"control", "k\n\x01 b\x7f\n", {"k=\x01 b\x7f;"}},
      {"headeronly", "k\n", {}},
  };
  std::string d = Dir();
  for (const SideCarCase& c : cases) {
    WriteTextFile(d + "/" + c.name + "_meta.txt", c.text);
    NullReader r;
    // The .dpx itself is never written; its path serves just to derive the name of the side-car
    // file.
    r.ReadSideCarMeta((d + "/" + c.name + ".dpx").c_str());
    ASSERT_EQ(r.FrameMetaCount(), static_cast<int>(c.frames.size())) << c.name;
    for (size_t i = 0; i < c.frames.size(); ++i)
      EXPECT_EQ(Describe(r.FrameMeta(i)), c.frames[i]) << c.name;
  }
}

// img.0001.dpx looks for img.0001_meta.txt, so the frame number stays in the name.
TEST(Reader, SideCarPathDropsOnlyTheExtension) {
  std::string d = Dir();
  WriteTextFile(d + "/img.0001_meta.txt", "k\nseq\n");
  WriteTextFile(d + "/shot_meta.txt", "k\nmov\n");
  NullReader a, b, c;
  a.ReadSideCarMeta((d + "/img.0001.dpx").c_str());
  b.ReadSideCarMeta((d + "/shot.mov").c_str());
  c.ReadSideCarMeta((d + "/none.mov").c_str());
  ASSERT_EQ(a.FrameMetaCount(), 1);
  EXPECT_STREQ(a.FrameMeta(0)->Value(0), "seq");
  ASSERT_EQ(b.FrameMetaCount(), 1);
  EXPECT_STREQ(b.FrameMeta(0)->Value(0), "mov");
  // A missing side-car file isn't an error; it leaves no lists.
  EXPECT_EQ(c.FrameMetaCount(), 0);
}

TEST(Reader, SideCarValuesOverrideTheFilesOwnAndLastLineRepeats) {
  std::string d = Dir();
  WriteTextFile(d + "/ov_meta.txt", "timecode\tk2\n01\ta\n02\tb\n03\t\n");
  NullReader r;
  r.ReadSideCarMeta((d + "/ov.mov").c_str());
  struct Case {
    int frame;
    const char* timecode;
    const char* k2;
  } cases[] = {{0, "01", "a"}, {2, "03", "b"}, {7, "03", "b"}, {-1, "file", ""}};
  for (const Case& c : cases) {
    BufPtr b(NewEmptyImgBuffer(2, 2));
    // The buffer has its own timecode before the list is attached, so the test shows the side-car
    // value winning over it.
    b->MetaSet("timecode", "file");
    r.AttachFrameMeta(b.get(), c.frame);
    EXPECT_STREQ(b->MetaFind("timecode"), c.timecode) << c.frame;
    EXPECT_STREQ(b->MetaFind("k2"), c.k2) << c.frame;
  }
  r.AttachFrameMeta(nullptr, 0);  // nothing to do
}

TEST(Reader, LongSideCarLinesContinueAsTheNextLine) {
  std::string d = Dir();
  // A line is taken in pieces of at most 19999 characters. Of these 20004, the last five are left
  // for a second piece, which counts as a frame of its own.
  std::string longValue(19999 + 5, 'v');
  WriteTextFile(d + "/long_meta.txt", "k\n" + longValue + "\n");
  NullReader r;
  r.ReadSideCarMeta((d + "/long.mov").c_str());
  ASSERT_EQ(r.FrameMetaCount(), 2);
  EXPECT_EQ(std::string(r.FrameMeta(0)->Value(0)).size(), 19999u);
  EXPECT_STREQ(r.FrameMeta(1)->Value(0), "vvvvv");
}

// A small file of many keys and blank lines would make one whole list per
// line: past the kept-bytes bound the rest of the file is left out, and
// what was kept is whole.
TEST(Reader, SideCarOfManyKeysAndLinesStaysBounded) {
  std::string d = Dir();
  std::string header;
  for (int k = 0; k < 1000; ++k) header += "key" + std::to_string(k) + (k < 999 ? "\t" : "\n");
  // Each blank line inherits 1000 keys, so keeping them all would mean five million entries from a
  // file of a few kilobytes.
  WriteTextFile(d + "/many_meta.txt", header + std::string(5000, '\n'));
  NullReader r;
  r.ReadSideCarMeta((d + "/many.mov").c_str());
  ASSERT_GT(r.FrameMetaCount(), 0);
  EXPECT_LT(r.FrameMetaCount(), 5000);
  const ImgMetadata* last = r.FrameMeta(r.FrameMetaCount() - 1);
  ASSERT_NE(last, nullptr);
  // key999 is the last key of the header; finding it in the last kept list shows that the bound
  // cuts between lists and not inside one.
  EXPECT_NE(last->Find("key999"), nullptr);
}

}  // namespace
