#include "platform/win/session_end.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/win/message_queue.h"
#include "platform/win/window.h"

namespace platform::win {
namespace {

constexpr int kSessionSignals[] = {SIGTERM, SIGHUP};

sigset_t SessionSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal : kSessionSignals) sigaddset(&signals, signal);
  return signals;
}

// Set once the program has asked for the message.
std::atomic<bool> programAsked = false;
// Set before the windows are told: a window made after that is told when it is made.
std::atomic<bool> sessionEnded = false;

// Whether the process has set a handler of its own for the signal meanwhile (as while
// a password is read with the echo off): that handler decides then.
bool HandlerSet(int number) {
  struct sigaction current {};
  return ::sigaction(number, nullptr, &current) == 0 && current.sa_handler != SIG_DFL &&
         current.sa_handler != SIG_IGN;
}

// Lets the signal through on this thread once, to what the process has set for it: by
// default the process ends, as it would have had the signal not been held.
void LetThrough(int number) {
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, number);
  ::raise(number);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  pthread_sigmask(SIG_BLOCK, &only, nullptr);
}

bool TellWindows() {
  sessionEnded = true;
  bool told = false;
  for (HWND window : detail::TopLevelWindows()) told = PostMessageW(window, WM_ENDSESSION, TRUE, 0) || told;
  return told;
}

void TakeSessionSignals() {
  const sigset_t signals = SessionSignals();
  for (;;) {
    int number = 0;
    if (sigwait(&signals, &number) != 0) continue;
    if (programAsked && !HandlerSet(number) && TellWindows()) continue;
    LetThrough(number);
  }
}

}  // namespace

void HoldSessionSignals() {
  static std::once_flag held;
  std::call_once(held, [] {
    const sigset_t signals = SessionSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    try {
      // The thread lives as long as the process.
      std::thread(TakeSessionSignals).detach();
    } catch (const std::system_error&) {
      // No thread takes them: they keep their default action.
      pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    }
  });
}

void EndSessionOnSignals() {
  HoldSessionSignals();
  // A signal the process was started to ignore (as under nohup) is taken from now on,
  // as the program asked.
  for (int signal : kSessionSignals) ::signal(signal, SIG_DFL);
  programAsked = true;
}

void detail::TellIfSessionEnded(HWND window) {
  if (sessionEnded) PostMessageW(window, WM_ENDSESSION, TRUE, 0);
}

}  // namespace platform::win
