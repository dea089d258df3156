// Pellix: the password manager and form filler. The first argument is the switch.
#include <string>
#include <vector>

#include "app/start/start_up.h"
#include "app/window_base/dialog_launcher.h"
#include "platform/display/x11_display.h"
#include "platform/win/session_end.h"

int main(int argc, char** argv) {
  // Before any thread starts: every thread then holds the session's end for the one
  // that takes it.
  platform::win::HoldSessionSignals();
  // The windows go to the X display when one answers; otherwise they stay headless.
  platform::display::ChooseDisplay();
  TDialogLauncher launcher;
  int exitCode = StartApplication(std::vector<std::string>(argv + 1, argv + argc), launcher);
  platform::display::StopX11();
  return exitCode;
}
