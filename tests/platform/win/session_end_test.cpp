#include "platform/win/session_end.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/test_env.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"

namespace session_end_test {

namespace {

// How a child ends when it did not end as expected.
constexpr int kUnknownMoment = 2;
constexpr int kNotTold = 3;
constexpr int kGuardFired = 4;
constexpr int kOwnHandler = 7;
// Bounds only a lost signal: a signal is taken long before.
constexpr UINT kGuardMs = 120000;

HWND MakeWindow() {
  static const bool registered = [] {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.lpszClassName = u"SessionEndTest";
    return RegisterClassW(&windowClass) != 0;
  }();
  return registered ? CreateWindowExW(0, u"SessionEndTest", u"", WS_POPUP, 0, 0, 0, 0, 0, 0, 0, nullptr) : 0;
}

// Pumps messages until the window (none when 0) is told of the session's end: 0 then.
int WaitUntilTold(HWND window) {
  SetTimer(0, 0, kGuardMs, nullptr);
  MSG message;
  while (GetMessageW(&message, 0, 0, 0) > 0) {
    if (window != 0 && message.hwnd == window && message.message == WM_ENDSESSION) return 0;
    if (message.hwnd == 0 && message.message == WM_TIMER) return kGuardFired;
    DispatchMessageW(&message);
  }
  return kGuardFired;
}

void HoldInThisThread() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

// A process on its own, as the program: the session's end arrives at one moment of its
// start.
int RunCase(const std::string& moment) {
  platform::win::HoldSessionSignals();
  if (moment == "before the program asks") {
    const HWND window = MakeWindow();
    kill(getpid(), SIGTERM);
    return WaitUntilTold(window);
  }
  platform::win::EndSessionOnSignals();
  if (moment == "with no window") {
    kill(getpid(), SIGTERM);
    return WaitUntilTold(0);
  }
  const HWND first = MakeWindow();
  if (moment == "while a handler of the process's own is set") {
    ::signal(SIGTERM, [](int) { _exit(kOwnHandler); });
    kill(getpid(), SIGTERM);
    return WaitUntilTold(first);
  }
  if (moment == "while the window's thread holds it") {
    // As while that thread starts another: the kernel gives the signal to any other.
    HoldInThisThread();
    kill(getpid(), SIGTERM);
    return WaitUntilTold(first);
  }
  if (moment != "before the window that ends the program is made") return kUnknownMoment;
  // Only an earlier window is there to be told.
  kill(getpid(), SIGTERM);
  if (const int told = WaitUntilTold(first); told != 0) return told;
  const HWND later = MakeWindow();
  MSG message;
  return PeekMessageW(&message, later, WM_ENDSESSION, WM_ENDSESSION, PM_REMOVE) ? 0 : kNotTold;
}

const bool kSessionEndRole = pellix_test::RegisterChildRole(
    "session-end", [](const std::vector<std::string>& args) { return RunCase(args.at(0)); });

// Before the program asks, and when no window is there to tell, the signal ends the
// process as it would have; once it asks, every top-level window hears of it, those
// made after it came included, whichever thread the kernel gives it to; a handler of
// the process's own gets it instead.
TEST(SessionEnd, TheSignalReachesTheProgramAtEveryMomentOfItsStart) {
  struct Case {
    const char* moment;
    int exitCode;
  };
  const Case cases[] = {
      {"before the program asks", 128 + SIGTERM},
      {"with no window", 128 + SIGTERM},
      {"while a handler of the process's own is set", kOwnHandler},
      {"while the window's thread holds it", 0},
      {"before the window that ends the program is made", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pellix_test::RunChild("session-end", {c.moment}), c.exitCode) << c.moment;
}

}  // namespace

}  // namespace session_end_test
