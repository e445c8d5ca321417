// What a Solver Output paint reads of its text (the breaks rebuilt, the
// text copied, as Paint does), beside the same with the readers told of
// any change (the text compared with what they were last told), over an
// output of 2000 lines that does not change, as most paints find it; and
// the telling of one line added to it. Under a private display.
#include <benchmark/benchmark.h>

#include <string>

#include "panels/solview.h"
#include "platform/message.h"
#include "platform/view.h"
#include "platform/window.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"

namespace {

struct Fixture {
  QilI scene{1};
  HWND top = nullptr, view = nullptr;
  std::string text;
  Fixture() {
    NewScene(&scene);
    scene.mondoDepth++;
    for (int i = 0; i < 2000; ++i) text += "Tracker " + std::to_string(i) + " is 0.25 px off at frame 12\n";
    scene.SetString(text.c_str(), A_SCENE, ScnF::SolverOutput);
    WNDCLASS wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "SolBenchTop";
    RegisterClass(&wc);
    top = CreateWindowEx(0, "SolBenchTop", "", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr, nullptr,
                         nullptr);
    view = CreateWindowEx(0, "SolverOut", "", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, top, nullptr, nullptr, &scene);
    ShowWindow(top, SW_SHOW);
  }
};

Fixture& TheFixture() {
  static Fixture& f = *new Fixture();
  return f;
}

void PaintReads(SolView* v) {
  v->RebuildBreaks();
  Str text;
  v->ReadText(&text);
  benchmark::DoNotOptimize(text.Len());
}

void BM_PaintReads(benchmark::State& state) {
  Fixture& f = TheFixture();
  SolView* v = SolViewOf(f.view);
  for (auto _ : state) PaintReads(v);
}
BENCHMARK(BM_PaintReads);

void BM_PaintReadsAndTellsReaders(benchmark::State& state) {
  Fixture& f = TheFixture();
  SolView* v = SolViewOf(f.view);
  for (auto _ : state) {
    PaintReads(v);
    NoteAccessibleText(f.view);
  }
}
BENCHMARK(BM_PaintReadsAndTellsReaders);

// A line added and told, then taken away again (told as a new text).
void BM_TellALineAddedAndTakenAway(benchmark::State& state) {
  Fixture& f = TheFixture();
  const std::string grown = f.text + "Solve done\n";
  for (auto _ : state) {
    f.scene.SetString(grown.c_str(), A_SCENE, ScnF::SolverOutput);
    NoteAccessibleText(f.view);
    f.scene.SetString(f.text.c_str(), A_SCENE, ScnF::SolverOutput);
    NoteAccessibleText(f.view);
  }
}
BENCHMARK(BM_TellALineAddedAndTakenAway);

}  // namespace

int main(int argc, char** argv) {
  InitApplication(0);
  RegisterSolverOut();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
