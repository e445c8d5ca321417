// The solve report: after a solve, one "SolveLens" usage-statistics record
// per reported lens track, each followed by one "SolveObj" record per object
// track of that lens track, saying which settings were in use, how long the
// solve took and how much of the shot ended up solved. All records of one
// call share one SolveID (a process-wide counter, 1 for the first solve).
#pragma once

#include <string>
#include <utility>
#include <vector>

struct Crank;
class Phase;

// The fields of one record, in order.
using SolveRecordFields = std::vector<std::pair<std::string, std::string>>;

// Where the records go: start-up installs the usage-statistics writer. While
// none is installed they are kept as text (SolveReportText).
using SolveRecordSinkFn = void (*)(const char* record, const SolveRecordFields& fields);
extern SolveRecordSinkFn SolveRecordSink;

void ReportSolve(Crank* crnk, Phase* phase);

// The records written without an installed sink, one line each:
// "Name: Key=Value, Key=Value"; ClearSolveReportText empties it.
const std::string& SolveReportText();
void ClearSolveReportText();
