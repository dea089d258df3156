#include "platform/win/display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/clock.h"

namespace display_test {

namespace {

using platform::win::kStartedProgramBound;
using platform::win::kStartedProgramQuiet;

class SilentDisplay : public platform::win::DisplayBackend {
 public:
  void WindowChanged(HWND) override {}
  void WindowGone(HWND) override {}
  void Pump() override {}
};

// What happens at a time (ms after the clock was frozen): a program is started, a
// window of it becomes active, its page starts to load or has loaded, or the program
// asks whether it has settled.
struct Step {
  enum Kind { kStarted, kActivated, kLoading, kLoaded, kAsked } kind;
  ULONGLONG at;
  bool settled = false;
};

struct SettleCase {
  std::string name;
  bool onDisplay;
  std::vector<Step> steps;
};

// The browser's window comes some hundred milliseconds after it started and may be
// activated a second time within a second, and again as its start page comes in: the
// first questions wait for the last activation (or the page's load, once it loads)
// and a quiet time after it, but never past the bound.
TEST(StartedProgram, SettlesAfterItsLastActivationAndAQuietTimeOrAtTheBound) {
  constexpr ULONGLONG kFirst = 300, kSecond = 900, kLoad = 3500;
  const std::vector<SettleCase> cases{
      {"headless, nothing shows its windows", false, {{Step::kStarted, 0}, {Step::kAsked, 0, true}}},
      {"never activated: waits until the bound",
       true,
       {{Step::kStarted, 0},
        {Step::kAsked, 0, false},
        {Step::kAsked, kStartedProgramBound - 1, false},
        {Step::kAsked, kStartedProgramBound, true}}},
      {"activated once",
       true,
       {{Step::kStarted, 0},
        {Step::kActivated, kFirst},
        {Step::kAsked, kFirst + kStartedProgramQuiet - 1, false},
        {Step::kAsked, kFirst + kStartedProgramQuiet, true}}},
      {"activated again before the quiet time ran out",
       true,
       {{Step::kStarted, 0},
        {Step::kActivated, kFirst},
        {Step::kActivated, kSecond},
        {Step::kAsked, kFirst + kStartedProgramQuiet, false},
        {Step::kAsked, kSecond + kStartedProgramQuiet, true}}},
      {"activations go on: the bound ends the wait",
       true,
       {{Step::kStarted, 0},
        {Step::kActivated, kStartedProgramBound - 1},
        {Step::kAsked, kStartedProgramBound, true}}},
      {"its page loading holds it past the quiet time until a quiet time after the load",
       true,
       {{Step::kStarted, 0},
        {Step::kActivated, kFirst},
        {Step::kLoading, kSecond},
        {Step::kAsked, kSecond + kStartedProgramQuiet, false},
        {Step::kLoaded, kLoad},
        {Step::kAsked, kLoad + kStartedProgramQuiet - 1, false},
        {Step::kAsked, kLoad + kStartedProgramQuiet, true}}},
      {"a page that never loads: the bound ends the wait",
       true,
       {{Step::kStarted, 0},
        {Step::kActivated, kFirst},
        {Step::kLoading, kSecond},
        {Step::kAsked, kStartedProgramBound - 1, false},
        {Step::kAsked, kStartedProgramBound, true}}},
      {"a page loading before the start does not count",
       true,
       {{Step::kLoading, 0},
        {Step::kStarted, kFirst},
        {Step::kActivated, kSecond},
        {Step::kAsked, kSecond + kStartedProgramQuiet, true}}},
      {"an activation before the start does not count",
       true,
       {{Step::kActivated, 0},
        {Step::kStarted, kFirst},
        {Step::kAsked, kFirst + kStartedProgramQuiet, false}}},
  };
  SilentDisplay display;
  for (const SettleCase& test : cases) {
    SCOPED_TRACE(test.name);
    platform::test_clock::Freeze(100000, 45000.0);
    platform::win::SetDisplayBackend(test.onDisplay ? &display : nullptr);
    ULONGLONG now = 0;
    for (const Step& step : test.steps) {
      platform::test_clock::Advance(step.at - now);
      now = step.at;
      switch (step.kind) {
        case Step::kStarted:
          platform::win::StartedProgramComing();
          break;
        case Step::kActivated:
          platform::win::StartedProgramActivated();
          break;
        case Step::kLoading:
        case Step::kLoaded:
          platform::win::StartedProgramPageLoading(step.kind == Step::kLoading);
          break;
        case Step::kAsked:
          EXPECT_EQ(platform::win::StartedProgramsSettled(), step.settled) << "at " << now << " ms";
          break;
      }
    }
    platform::win::SetDisplayBackend(nullptr);
    platform::test_clock::Release();
  }
}

}  // namespace

}  // namespace display_test
