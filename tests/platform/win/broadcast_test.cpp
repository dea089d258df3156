/*
 * Tests HWND_BROADCAST for sent and posted messages. HearingProc records every window that gets
 * kHello or a registered message (0xC000 and above) in g_heard, under g_lock because windows on
 * two threads add to it. Heard drains and sorts that list. The fixture makes a shown and a hidden
 * popup, a child and a message-only window on the test thread, plus a popup on a worker thread
 * that pumps until kQuit. Both tests expect only the three top-level windows to be heard: child
 * and message-only windows get no broadcast.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win/atoms.h"
#include "platform/win/message_queue.h"

namespace broadcast_test {

namespace {

constexpr UINT kHello = WM_USER + 20;
constexpr UINT kQuit = WM_USER + 21;

std::mutex g_lock;
std::vector<HWND> g_heard;

LRESULT HearingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kHello || message >= MAXINTATOM) {
    std::lock_guard guard(g_lock);
    g_heard.push_back(window);
    // The message is handled here without default processing; the value returned is what the
    // broadcast sender sees.
    return 7;
  }
  // kQuit ends the worker's GetMessageW loop through PostQuitMessage, which lets TearDown's join
  // return.
  if (message == kQuit) PostQuitMessage(0);
  return DefWindowProcW(window, message, wParam, lParam);
}

std::vector<HWND> Heard() {
  std::lock_guard guard(g_lock);
  // The moved-from vector is left valid but unspecified, so the clear makes it empty for the next
  // round.
  auto heard = std::move(g_heard);
  g_heard.clear();
  // Sorting by handle makes the comparison with TopLevel independent of the order windows were
  // reached.
  std::sort(heard.begin(), heard.end());
  return heard;
}

class BroadcastTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = HearingProc;
    wc.lpszClassName = u"BroadcastTest";
    RegisterClassW(&wc);
  }
  void SetUp() override {
    // Two top-level windows (one hidden), a child and a message-only window here,
    // and a top-level window on another thread that pumps.
    shown_ = Make(WS_POPUP | WS_VISIBLE, 0);
    // The hidden popup is still top-level, so the tests expect broadcasts to reach it.
    hidden_ = Make(WS_POPUP, 0);
    Make(WS_CHILD | WS_VISIBLE, shown_);
    Make(0, HWND_MESSAGE);
    std::promise<HWND> made;
    other_ = std::thread([&made] {
      made.set_value(Make(WS_POPUP, 0));
      MSG msg;
      while (GetMessageW(&msg, 0, 0, 0) > 0) DispatchMessageW(&msg);
    });
    // Waiting on the future means remote_ is set before any test runs. It also means the worker's
    // last use of the promise ends before SetUp returns.
    remote_ = made.get_future().get();
  }
  void TearDown() override {
    // The worker window's procedure turns kQuit into PostQuitMessage on its own thread, so this
    // must come before the join or the join would wait forever.
    PostMessageW(remote_, kQuit, 0, 0);
    other_.join();
    // Destroying shown_ also destroys the child made under it.
    DestroyWindow(shown_);
    DestroyWindow(hidden_);
  }
  static HWND Make(DWORD style, HWND parent) {
    return CreateWindowExW(0, u"BroadcastTest", u"", style, 0, 0, 10, 10, parent, 0, 0, nullptr);
  }
  static void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  std::vector<HWND> TopLevel() const {
    std::vector<HWND> all{shown_, hidden_, remote_};
    std::sort(all.begin(), all.end());
    return all;
  }
  HWND shown_ = 0, hidden_ = 0, remote_ = 0;
  std::thread other_;
};

TEST_F(BroadcastTest, SendingReachesEveryTopLevelWindowBeforeItReturns) {
  // A sent broadcast returns only after every top-level window, including the one on the worker
  // thread, has handled it. That is why Heard can be read at once.
  SendMessageW(HWND_BROADCAST, kHello, 0, 0);
  EXPECT_EQ(Heard(), TopLevel());
  DWORD_PTR result = 99;
  // A registered message is recorded by HearingProc's second condition (0xC000 and above), and
  // SMTO_NORMAL with 2000 ms lets the send wait for the worker.
  EXPECT_TRUE(SendMessageTimeoutW(HWND_BROADCAST, RegisterWindowMessageW(u"BroadcastTestMessage"), 0, 0,
                                  SMTO_NORMAL, 2000, &result));
  EXPECT_EQ(Heard(), TopLevel());
}

TEST_F(BroadcastTest, PostingReachesEveryTopLevelWindowThroughItsQueue) {
  ASSERT_TRUE(PostMessageW(HWND_BROADCAST, kHello, 0, 0));
  // Pump dispatches only this thread's queued copies (shown_ and hidden_). The worker's copy is
  // handled whenever that thread reads its queue.
  Pump();
  // The other thread's window hears it when that thread reads its queue.
  std::vector<HWND> heard;
  // Each Heard empties the shared list, so results are gathered across calls. The loop gives up
  // after about 1000 waits of 2 ms if the third window never hears.
  for (int wait = 0; wait < 1000 && heard.size() < 3; ++wait) {
    auto more = Heard();
    heard.insert(heard.end(), more.begin(), more.end());
    if (heard.size() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::sort(heard.begin(), heard.end());
  EXPECT_EQ(heard, TopLevel());
}

}  // namespace

}  // namespace broadcast_test
