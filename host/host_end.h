// The end of a host process, once its application's run loop has ended: what it still owes is
// finished (the Dart side's answers, the engine's shutdown) and every thread it started is ended
// (dispatch/process_end.h), within kCloseDeadline. A host that cannot end them in time logs which
// still run, removes its socket files and ends at once with kCloseDeadlineExitStatus: exiting with
// threads of its own still running is not safe.
#pragma once

namespace host {

// Answers `status`, the application's, for the process to exit with; does not return past the
// deadline.
int endHost(int status);

}  // namespace host
