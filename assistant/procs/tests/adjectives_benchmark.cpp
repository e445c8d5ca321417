// The adjective picks over 10^2 to 10^5 trackers of the fixture world
// beside SQLite's in-memory queries over the same table, in one run:
// "red trackers", "the 3 largest trackers by error" and "trackers
// starting with left". Items per second are objects per second, so the
// two sides compare per object; the goals are linear growth in the count
// and at most ten times SQLite's time per object. Each run of ours also
// gives x_sqlite, its time over SQLite's measured in turn with it. Both
// sides end with the same answer text, the objects' ids.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "assistant/procs/tests/adjworld.h"

namespace {

// The fixture world outside a test.
class BenchWorld : public AdjWorld {
 public:
  explicit BenchWorld(int n) {
    trackers.clear();
    static const char* const kColours[] = {"red", "green", "blue", "yellow"};
    static const char* const kNames[] = {"leftEye", "rightEye", "LeftEar", "chin", "nose"};
    for (int k = 0; k < n; ++k)
      trackers.push_back({"t" + std::to_string(k), std::string(kNames[k % 5]) + std::to_string(k),
                          static_cast<double>((k * 7919) % 1000) / 10.0, kColours[k % 4], ""});
  }
  void TestBody() override {}
  const std::vector<Tracker>& Rows() const { return trackers; }

  std::string Red() {
    return Run("$MetaAdj2", Node(kXList, nullptr, {P("$AJmval", {Word("red")}), Word("trackers")}));
  }
  std::string Largest() {
    RCLXTree* spec =
        Node(kXList, nullptr, {Word("sorted"), Word("by"), Number(1), Attribute("error")});
    return Run("$AJsort", Node(kXList, nullptr, {Word("the"), Number(3), Word("trackers"), spec}),
               nullptr, sortRule);
  }
  std::string StartingWithLeft() {
    return Run(
        "AJstarting",
        Node(kXList, nullptr, {Word("trackers"), Word("starting"), Word("with"), Word("left")}));
  }

  RCLRule* sortRule = Rule("the _cardinal _metaobjectsname _sortspec");
};

class SqlTable {
 public:
  explicit SqlTable(const std::vector<Tracker>& rows) {
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, "CREATE TABLE trackers(id TEXT, name TEXT, error REAL, colour TEXT)", nullptr,
                 nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO trackers VALUES(?, ?, ?, ?)", -1, &insert, nullptr);
    for (const Tracker& t : rows) {
      sqlite3_bind_text(insert, 1, t.id.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(insert, 2, t.name.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_double(insert, 3, t.error);
      sqlite3_bind_text(insert, 4, t.colour.c_str(), -1, SQLITE_STATIC);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  ~SqlTable() { sqlite3_close(db); }
  // The ids the query gives as the procedures' result prints them: both
  // sides end with the answer's text.
  std::string Ids(const char* sql) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    std::string out = "(";
    for (int k = 0; sqlite3_step(s) == SQLITE_ROW; ++k) {
      if (k) out += ' ';
      out += "tracker ";
      out.append(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                 static_cast<size_t>(sqlite3_column_bytes(s, 0)));
    }
    sqlite3_finalize(s);
    return out + ")";
  }

 private:
  sqlite3* db = nullptr;
};

enum Pick { kRed, kLargest, kStarting };

// Both sides in table order: equal errors keep it (as the sort keeps the
// set's order), and LIKE ignores ASCII case as the name picks do.
const char* Query(Pick pick) {
  return pick == kRed       ? "SELECT id FROM trackers WHERE colour = 'red'"
         : pick == kLargest ? "SELECT id FROM trackers ORDER BY error DESC, rowid LIMIT 3"
                            : "SELECT id FROM trackers WHERE name LIKE 'left%'";
}

std::string Picked(BenchWorld& world, Pick pick) {
  return pick == kRed ? world.Red() : pick == kLargest ? world.Largest() : world.StartingWithLeft();
}

// Each side checks first that it gives the other's objects.
bool SameAsPeer(benchmark::State& state, BenchWorld& world, Pick pick) {
  SqlTable table(world.Rows());
  if (Picked(world, pick) == table.Ids(Query(pick))) return true;
  state.SkipWithError("the procedures and SQLite pick different trackers");
  return false;
}

template <class F>
double Seconds(F f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Our pick's time over SQLite's for the same objects (the goal is at most
// 10), the two timed in turn so both run under the same load: the median
// of five rounds, each one pick of ours against as many queries as take
// as long.
double TimesSqlite(BenchWorld& world, Pick pick) {
  SqlTable table(world.Rows());
  const char* sql = Query(pick);
  std::vector<double> ratios;
  for (int round = 0; round < 5; ++round) {
    const double ours = Seconds([&] {
      std::string v = Picked(world, pick);
      benchmark::DoNotOptimize(v);
    });
    int queries = 0;
    const double peer = Seconds([&] {
      const auto start = std::chrono::steady_clock::now();
      do {
        std::string v = table.Ids(sql);
        benchmark::DoNotOptimize(v);
        ++queries;
      } while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < ours);
    });
    ratios.push_back(ours / (peer / queries));
  }
  std::sort(ratios.begin(), ratios.end());
  return ratios[ratios.size() / 2];
}

void Ours(benchmark::State& state, Pick pick) {
  BenchWorld world(static_cast<int>(state.range(0)));
  if (!SameAsPeer(state, world, pick)) return;
  for (auto _ : state) {
    std::string v = Picked(world, pick);
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["x_sqlite"] = TimesSqlite(world, pick);
}

void Sqlite(benchmark::State& state, Pick pick) {
  BenchWorld world(static_cast<int>(state.range(0)));
  if (!SameAsPeer(state, world, pick)) return;
  SqlTable table(world.Rows());
  const char* sql = Query(pick);
  for (auto _ : state) {
    std::string v = table.Ids(sql);
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK_CAPTURE(Ours, RedTrackers, kRed)
    ->RangeMultiplier(10)
    ->Range(100, 100000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Sqlite, RedTrackers, kRed)
    ->RangeMultiplier(10)
    ->Range(100, 100000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Ours, ThreeLargestByError, kLargest)
    ->RangeMultiplier(10)
    ->Range(100, 100000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Sqlite, ThreeLargestByError, kLargest)
    ->RangeMultiplier(10)
    ->Range(100, 100000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Ours, StartingWithLeft, kStarting)
    ->RangeMultiplier(10)
    ->Range(100, 100000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Sqlite, StartingWithLeft, kStarting)
    ->RangeMultiplier(10)
    ->Range(100, 100000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
