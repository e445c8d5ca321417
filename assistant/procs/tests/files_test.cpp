// Path names, numbered files, and the file and folder procedures in a
// temporary folder with the platform's folder search installed.
#include "assistant/procs/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "assistant/engine/tests/builders.h"
#include "assistant/procs/paths.h"
#include "assistant/procs/tests/fakeclock.h"
#include "assistant/shell/foldersearch_platform.h"

namespace {

// Each test gets its own world and its own temporary folder. Args builds a procedure's children by
// position, Run calls the procedure and flattens whatever comes back into one string, and One does
// both for a single text. When mkdtemp fails, folder stays empty and the destructor removes
// nothing.
class FileProcs : public testing::Test {
 protected:
  FileProcs() {
    InstallPlatformFolderSearch();
    // mkdtemp overwrites the X's in place, so pattern holds the real folder name only once the
    // call has returned; that is why the next line copies pattern and not the template.
    std::string pattern = testing::TempDir() + "fileprocs.XXXXXX";
    folder = mkdtemp(pattern.data()) ? pattern : "";
  }
  ~FileProcs() override {
    // The quotes keep a temporary path with spaces as one shell word.
    std::string command = "rm -rf '" + folder + "'";
    if (!folder.empty()) (void)std::system(command.c_str());
  }
  // Children: words at the given positions, filler words elsewhere.
  RCLXTree* Args(int size, std::vector<std::pair<int, std::string>> at) {
    RCLXTree* list = Node(kXList, nullptr);
    for (int i = 0; i < size; ++i) {
      // Filler children are word atoms and the given texts are string atoms, a difference that
      // FOPftim acts on. A position at or past size is ignored, and of two texts for one position
      // the last wins.
      RCLAtom* a = world.NewWord("of");
      for (auto& [k, text] : at)
        if (k == i) a = world.NewString(text.c_str());
      list->Append(Leaf(a));
    }
    return list;
  }
  // The atom text, a list of texts in brackets (sorted), "error ..." or
  // "(none)".
  std::string Run(RCLProc proc, RCLXTree* args) {
    // The rule and stuff arguments are null, so a procedure run here can use only its children and
    // the world. Run releases args, so a caller must not touch the tree afterwards; the result is
    // read after that release and must not depend on the caller's tree.
    RCLXTree* v = proc(nullptr, args, nullptr, &world);
    RCLXTree::Release(args);
    std::string t;
    if (!v) {
      t = "(none)";
    } else if (v->Type() == kXError) {
      t = std::string("error ") + v->Text();
    } else if (v->Type() == kXList) {
      std::vector<std::string> items;
      for (int i = 0; i < v->Count(); ++i) items.push_back(v->Child(i)->Atom()->Text());
      // Sorting makes the text independent of the order in which the folder was read. The order is
      // by byte, so "img?1.png" comes before "shot", and "shot" before "shot01.dpx".
      std::sort(items.begin(), items.end());
      t = "[";
      // A size above 1 means something already follows the bracket, so the first item gets no
      // leading space and an empty list reads "[]".
      for (const std::string& s : items) t += (t.size() > 1 ? " " : "") + s;
      t += "]";
    } else {
      t = v->Atom()->Text();
    }
    RCLXTree::Release(v);
    return t;
  }
  std::string One(RCLProc proc, int size, int at, const std::string& text) {
    return Run(proc, Args(size, {{at, text}}));
  }
  void Write(const std::string& name, size_t bytes) {
    // The temporary stream closes at the end of the statement, so the full size is on disk when
    // Write returns; 0 bytes still creates the file.
    std::ofstream(folder + "/" + name) << std::string(bytes, 'x');
  }

  RCLWorld world;
  std::string folder;
};

TEST_F(FileProcs, NamesTakenApartAndPutTogether) {
  // The numbers in args are child positions and size is the child count, as each procedure expects
  // them: FOPaddextn finds the name at 0 and the extension at 2. A suffix of digits is part of the
  // name, so "img.0001" with "png" becomes "img.0001.png", while "clip.mov" with "mp4" loses its
  // "mov".
  const struct {
    RCLProc proc;
    std::vector<std::pair<int, std::string>> args;
    int size;
    const char* want;
  } kCases[] = {
      {FOPaddextn, {{0, "clip.mov"}, {2, "mp4"}}, 3, "clip.mp4"},
      {FOPaddextn, {{0, "clip"}, {2, ".jpg"}}, 3, "clip.jpg"},
      {FOPaddextn, {{0, "img.0001"}, {2, "png"}}, 3, "img.0001.png"},
      {FOPaddextn, {{0, "dir/clip.mov"}, {2, ""}}, 3, "dir/clip"},
      {FOPaddextn, {{0, "C:x.txt"}, {2, "doc"}}, 3, "x.doc"},
      {FOPindir, {{0, "a/b/c.txt"}, {2, "/tmp"}}, 3, "/tmp/c.txt"},
      {FOPindir, {{0, "c.txt"}, {2, "/tmp/"}}, 3, "/tmp/c.txt"},
      {FOPindir, {{0, "c.txt"}, {2, ""}}, 3, "c.txt"},
      {FOPindir, {{0, "c.txt"}, {2, "d\\"}}, 3, "d/c.txt"},
      {FOPdir, {{3, "a/b/c.txt"}}, 4, "a/b/"},
      {FOPdir, {{3, "c.txt"}}, 4, ""},
      {FOPdir, {{3, "C:/x/y.txt"}}, 4, "/x/"},
      {FOPfbase, {{3, "a/b/c.txt"}}, 4, "c"},
      {FOPfbase, {{3, "a/img.0012"}}, 4, "img.0012"},
      {FOPfbase, {{3, "C:x.txt"}}, 4, "x"},
      {FOPfbase, {{3, "name."}}, 4, "name."},
      {FOPfbase, {{3, ".profile"}}, 4, ""},
      {FOPextn, {{3, "x.tar.gz"}}, 4, "gz"},
      {FOPextn, {{3, "img.0012"}}, 4, ""},
      {FOPextn, {{3, "name."}}, 4, ""},
      {FOPextn, {{3, ".profile"}}, 4, "profile"},
      {FOPdbase, {{3, "a/b/c/"}}, 4, "c"},
      {FOPparent, {{3, "a/b/c/"}}, 4, "a/b"},
      {FOPparent, {{3, "/usr"}}, 4, ""},
      {FOPparent, {{3, "/"}}, 4, ""},
      {FOPparent, {{3, "c"}}, 4, "c"},
      {FOPsubdir, {{0, "x"}, {2, "/a/b/"}}, 3, "/a/b/x"},
      {FOPsubdir, {{0, "x"}, {2, "/a/b"}}, 3, "/a/b/x"},
      {FOPsubdir, {{0, "x"}, {2, ""}}, 3, "/x"},
      {FOPsubdir, {{0, "/a"}, {4, "x"}}, 5, "/a/x"},
      {FOP2str, {{0, "a.txt"}}, 2, "a.txt"},
      {FOP2str, {{3, "b.txt"}}, 4, "b.txt"},
      {FOPchkfil, {{0, "sub/x.txt"}}, 1, "sub/x.txt"},
      {FOPchkfil, {{0, "/x.txt"}}, 1, "/x.txt"},
      {FOPchkfil, {{0, ""}}, 1, ""},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(Run(c.proc, Args(c.size, c.args)), c.want) << c.args[0].second;
  // FOPcombine wants a list as its first child and joins the texts without a separator; the number
  // 1 joins in its 16-decimal exponent form. A plain string in the list's place gives empty text,
  // not an error.
  RCLXTree* list =
      Node(kXList, nullptr,
           {Leaf(world.NewString("a")), Leaf(world.NewString("b")), Leaf(world.NewNumber(1))});
  RCLXTree* args = Node(kXList, nullptr, {list});
  EXPECT_EQ(Run(FOPcombine, args), "ab1.0000000000000000e+00");
  EXPECT_EQ(One(FOPcombine, 1, 0, "single"), "");
}

TEST_F(FileProcs, NumberedNamesCountAsText) {
  // The digits that count are those just before the last dot, or at the end when there is no dot:
  // "take.0012" has none there and gains a 1, and in "cut2.1/shot" the 2 moves. Width is kept
  // going down (10 to 09) and grows only on a carry out of the top digit (99999999999 to
  // 100000000000). Zero and a name without digits have no predecessor and come back unchanged. The
  // "f1000..." row is too large for a 64-bit integer.
  const struct {
    const char *name, *next, *previous;
  } kCases[] = {
      {"take.0012", "take1.0012", "take.0012"},
      {"shot_0009.dpx", "shot_0010.dpx", "shot_0008.dpx"},
      {"shot9.dpx", "shot10.dpx", "shot8.dpx"},
      {"img099", "img100", "img098"},
      {"shot.dpx", "shot1.dpx", "shot.dpx"},
      {"shot10.dpx", "shot11.dpx", "shot09.dpx"},
      {"shot1.dpx", "shot2.dpx", "shot0.dpx"},
      {"shot_0000.dpx", "shot_0001.dpx", "shot_0000.dpx"},
      {"cut2.1/shot", "cut3.1/shot", "cut1.1/shot"},
      {"img99999999999", "img100000000000", "img99999999998"},
      {"f10000000000000000000000.exr", "f10000000000000000000001.exr",
       "f09999999999999999999999.exr"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(One(FOPnextfile, 2, 1, c.name), c.next);
    EXPECT_EQ(One(FOPprevfile, 2, 1, c.name), c.previous);
  }
  // No length limit: a name far past any format buffer still counts on.
  const std::string longName = std::string(10000, 'a') + std::string(5000, '9') + ".png";
  // The carry runs through all 5000 nines and adds one digit. The name is the only child here but
  // the second of two in the table above, so both shapes are covered.
  EXPECT_EQ(One(FOPnextfile, 1, 0, longName),
            std::string(10000, 'a') + "1" + std::string(5000, '0') + ".png");
}

TEST_F(FileProcs, WorkingDirectoryCompletesBareNames) {
  ASSERT_FALSE(folder.empty());
  // The working directory belongs to the whole process, so it is put back at the end; otherwise
  // later tests would run inside a folder that this one's destructor deletes.
  RString before;
  WorkingDirectory(before);
  EXPECT_EQ(One(FOPchdir, 1, 0, folder), "(none)");
  // The current directory is reported with symbolic links resolved, so the expected path is
  // resolved too. Given a null buffer, realpath allocates the result, which has to be freed.
  char* real = realpath(folder.c_str(), nullptr);
  const std::string here = real;
  free(real);
  EXPECT_EQ(Run(FOPcurdir, Args(0, {})), here);
  EXPECT_EQ(One(FOPchkfil, 1, 0, "x.txt"), here + "/x.txt");
  EXPECT_EQ(One(FOPchkdir, 1, 0, "sub"), here + "/sub");
  EXPECT_EQ(One(FOPchdir, 1, 0, folder + "/missing"), "error couldn't change directory");
  EXPECT_EQ(One(FOPchdir, 1, 0, before.Text()), "(none)");
}

TEST_F(FileProcs, SizesTimesAndExistenceNeverWaitOnAFifo) {
  ASSERT_FALSE(folder.empty());
  Write("big", 1234);
  Write("empty", 0);
  // Opening a FIFO for reading blocks until someone opens it for writing, and nobody does here.
  ASSERT_EQ(mkfifo((folder + "/fifo").c_str(), 0600), 0);
  // In a child, so that an open that waits for a writer fails the test
  // after a time-out instead of hanging it.
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string answers;
    for (const char* name : {"missing", "big", "empty", "fifo"})
      answers += One(FOPflen, 4, 3, folder + "/" + name) + " ";
    answers += One(FOPfexist, 1, 0, folder + "/fifo") + " ";
    // Only whether a time came back is reported, since the FIFO's own time differs from run to
    // run.
    answers +=
        Run(FOPftim, Args(7, {{3, folder + "/fifo"}})) != "error couldn't determine file time"
            ? "timed"
            : "none";
    (void)!write(out[1], answers.data(), answers.size());
    // _exit skips destructors and the test framework's shutdown, so the child does not delete the
    // folder that the parent still uses.
    _exit(0);
  }
  // With the parent's write end closed, a child that dies early shows up as end of file: poll
  // returns at once and got ends up empty, instead of the full ten seconds passing.
  close(out[1]);
  pollfd p{out[0], POLLIN, 0};
  const bool answered = poll(&p, 1, 10000) == 1;
  std::string got(512, 0);
  const ssize_t n = answered ? read(out[0], got.data(), got.size()) : 0;
  got.resize(n > 0 ? static_cast<size_t>(n) : 0);
  close(out[0]);
  // A blocked child has to be killed before waitpid, which would otherwise wait for it forever.
  if (!answered) kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  ASSERT_TRUE(answered) << "a FIFO blocked the file procedures";
  // The sizes come in the order missing, big, empty, fifo. A missing file gives 0 just as an empty
  // one does, so FOPflen alone can't tell them apart.
  EXPECT_EQ(got,
            "0.0000000000000000e+00 1.2340000000000000e+03 0.0000000000000000e+00 "
            "0.0000000000000000e+00 yes timed");
  EXPECT_EQ(One(FOPfexist, 1, 0, folder + "/big"), "yes");
  EXPECT_EQ(One(FOPfexist, 1, 0, folder + "/missing"), "no");
  EXPECT_EQ(One(FOPdexist, 1, 0, folder), "yes");
  EXPECT_EQ(One(FOPdexist, 1, 0, folder + "/"), "yes");
  EXPECT_EQ(One(FOPdexist, 1, 0, folder + "/big"), "no");
}

TEST_F(FileProcs, FileTimesStayUtc) {
  FakeClock zone;  // five hours behind UTC in March
  Write("dated", 1);
  const std::string path = folder + "/dated";
  // The two entries are access and modification time. Local time in the test zone would read
  // 15:15, so an answer of 20:15 shows that no zone was applied.
  const timespec times[2] = {{1709669700, 0}, {1709669700, 0}};  // 2024-03-05 20:15 UTC
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  // Any other atom, a string of the same text too, asks for the status
  // change, which is now.
  EXPECT_NE(Run(FOPftim, Args(7, {{3, path}, {6, "modification"}})), "2024-03-05 20:15");
  // Args can place only strings, so the filler at position 6 is deleted and a word atom appended,
  // which lands at 6 again.
  RCLXTree* args = Args(7, {{3, path}});
  args->Delete(6);
  args->Append(Leaf(world.NewWord("modification")));
  EXPECT_EQ(Run(FOPftim, args), "2024-03-05 20:15");
  EXPECT_EQ(Run(FOPftim, Args(7, {{3, folder + "/missing"}})),
            "error couldn't determine file time");
}

TEST_F(FileProcs, ListingsAndPatternMatches) {
  ASSERT_FALSE(folder.empty());
  // The names cover letter case, a near miss in the extension, a leading dot, and a literal
  // question mark.
  for (const char* name :
       {"a.JPG", "b.jpg", "c.jpeg", ".hidden.jpg", "shot01.dpx", "shot", "img?1.png"})
    Write(name, 1);
  ASSERT_EQ(mkdir((folder + "/sub").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((folder + "/shots").c_str(), 0700), 0);
  const std::string f = folder + "/";
  // The folder is child 3 and the pattern child 5; the plain listings get an empty text there.
  auto list = [&](RCLProc proc, const std::string& where, const char* pattern) {
    return Run(proc, Args(6, {{3, where}, {5, pattern}}));
  };
  EXPECT_EQ(list(FOPflist, folder, ""), "[" + f + "a.JPG " + f + "b.jpg " + f + "c.jpeg " + f +
                                            "img?1.png " + f + "shot " + f + "shot01.dpx]");
  EXPECT_EQ(list(FOPflist, f, ""), list(FOPflist, folder, ""));
  EXPECT_EQ(list(FOPdlist, folder, ""), "[" + f + "shots " + f + "sub]");
  // Matching ignores case, so "a.JPG" is found; "c.jpeg" and the dot file are not.
  EXPECT_EQ(list(FOPfmatch, folder, "*.jpg"), "[" + f + "a.JPG " + f + "b.jpg]");
  EXPECT_EQ(list(FOPfmatch, folder, "shot*"), "[" + f + "shot " + f + "shot01.dpx]");
  EXPECT_EQ(list(FOPdmatch, folder, "shot*"), "[" + f + "shots]");
  EXPECT_EQ(list(FOPfmatch, folder, "A.jpg"), "[" + f + "a.JPG]");
  EXPECT_EQ(list(FOPfmatch, folder, "img??.png"), "error folder did not exist");
  EXPECT_EQ(list(FOPfmatch, folder, "img?1.png"), "[" + f + "img?1.png]");
  EXPECT_EQ(list(FOPfmatch, folder, "*.xyz"), "error folder did not exist");
  EXPECT_EQ(list(FOPflist, folder + "/missing", ""), "error folder did not exist");
  // Only folders match: the file list is empty, not an error.
  EXPECT_EQ(list(FOPfmatch, folder, "sub"), "[]");
}

TEST_F(FileProcs, NewFoldersOnceAndRefusedDeletes) {
  ASSERT_FALSE(folder.empty());
  auto make = [&](const std::string& parent) {
    // The new folder's name is child 4 and its parent child 5.
    return Run(FOPnewdir, Args(6, {{4, "new"}, {5, parent}}));
  };
  EXPECT_EQ(make(folder + "/"), "(none)");
  struct stat st;
  EXPECT_EQ(stat((folder + "/new").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // An existing folder is an error, and so is a missing parent, which is not created along the
  // way.
  EXPECT_EQ(make(folder + "/"), "error couldn't create the directory");
  EXPECT_EQ(make(folder + "/missing"), "error couldn't create the directory");
  world.speechOn = 1;
  // The refusal is not an error value: the procedure returns nothing, and the message goes to the
  // shown and spoken lists.
  EXPECT_EQ(Run(FOPfdel, Args(0, {})), "(none)");
  EXPECT_STREQ(world.showList.Text(0), "deleting a file is not currently permitted");
  EXPECT_STREQ(world.sayList.Text(0), "deleting a file is not currently permitted");
}

TEST_F(FileProcs, NamingToTheUser) {
  world.speechOn = 1;
  EXPECT_EQ(One(FOPfsay, 2, 1, "a/b/shot.0012"), "(none)");
  EXPECT_EQ(One(FOPdsay, 2, 1, "/data/plates/"), "(none)");
  ASSERT_EQ(world.showList.Count(), 2);
  // The screen gets the whole path without its trailing slash, while speech gets only the last
  // part, split into one entry per word with the name set between "quote" and "unquote".
  EXPECT_STREQ(world.showList.Text(0), "file `a/b/shot.0012`");
  EXPECT_STREQ(world.showList.Text(1), "folder `/data/plates`");
  std::vector<std::string> said;
  for (int i = 0; i < world.sayList.Count(); ++i) said.push_back(world.sayList.Text(i));
  EXPECT_EQ(said, (std::vector<std::string>{"the", "file", "quote", "shot.0012", "unquote", "the",
                                            "folder", "quote", "plates", "unquote"}));
}

}  // namespace
