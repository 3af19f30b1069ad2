// kvotpoll: the live polls of KVOT2.DAT and their results, read-only.  One reading pass
// (KVOT.CFG, then KVOT2.DAT, each under the door's lock for its reading only), then the
// view the command line asks for: the list or one poll, as text or JSON, or the list as a web
// page.  Nothing is written but that page.
#pragma once

#include <ostream>

#include "platform/env.h"
#include "poll_viewer/poll_options.h"
#include "poll_viewer/poll_text.h"

namespace kvot {

// Runs `request` on the files, the clock and the sleeper of `env`: the view goes to `out` (or to
// the page's file), a failure is one line on `err` ("kvotpoll: " and the line that names the file
// and the reason).  Returns the exit code: 0; 1, 3 and 6 as ztk for no configuration, a lock
// timeout and KVOT2.DAT not found; 10 for `show` of a position without a live question; 11 for a
// page's file that is one that kvotpoll reads (KVOT.CFG, KVOT1.DAT or KVOT2.DAT, by any name) or
// not a regular file (checked before anything is written); 201 for more than 30 questions; a DOS
// error number when a file cannot be read or the page (or standard output) cannot be written.
int RunPollViewer(Env& env, const PollRequest& request, const TextStyle& style, std::ostream& out,
                  std::ostream& err);

}  // namespace kvot
