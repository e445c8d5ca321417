// The program's assertion report: the question, the crash-recovery save and
// the anonymised copy of the scene (see assertreport.cpp).
#pragma once

// Makes it the report of AssertFail and the alert of the out-of-memory end.
void InstallAssertionReport();
