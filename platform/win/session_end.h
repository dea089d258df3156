// The end of the user's session. On this system it reaches a program as SIGTERM or
// SIGHUP (the session manager or the terminal going away). Once the program asks for
// it, either signal becomes WM_ENDSESSION (wParam TRUE) posted to each top-level window
// of the process, and to each one made later, so that the program writes what it must
// and ends itself; a process with no window to tell ends as the signal would have
// ended it, and a handler the process sets for the signal meanwhile gets it instead.
//
// The signals are held in every thread and taken by one thread of their own: a signal
// handler runs on whichever thread the kernel picks, and on a thread that waits in a
// call the signal does not end it may run only once that call returns, if ever.
#pragma once

#include "platform/base/types.h"

namespace platform::win {

// Holds the session signals in the calling thread, and so in every thread it starts
// from then on, and starts the thread that takes them (once per process). Until the
// program asks for the session's end, a signal ends the process as it would have.
// Called first in main, before any other thread starts: a thread started earlier may
// take a signal and end the process at once.
void HoldSessionSignals();

// From now on the signals become the message (holding them first when that was not
// done).
void EndSessionOnSignals();

namespace detail {

// Tells a top-level window just made of a session that has already ended.
void TellIfSessionEnded(HWND window);

}  // namespace detail

}  // namespace platform::win
