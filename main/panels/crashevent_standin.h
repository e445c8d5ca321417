// Stand-in for the crash reporter's captured events until the reporter can
// send them: the event is kept as an error breadcrumb, and the last one is
// remembered for tests.
#pragma once

// Captures an event carrying an exception of `type` with the text `value`.
void CaptureReporterEvent(const char* type, const char* value);
// "type: value" of the last captured event, empty before the first.
const char* LastCrashEvent();
