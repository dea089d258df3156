#include "platform/display/x11_display.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/scope_exit.h"
#include "platform/base/text.h"
#include "platform/display/x11_atom.h"
#include "platform/display/xserver.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/icons.h"
#include "platform/gdi/picture_compare.h"
#include "platform/gdi/system_metrics.h"
#include "platform/gdi/window_picture.h"
#include "platform/kernel/debug_output.h"
#include "platform/shell/notify_icon.h"
#include "platform/win/atoms.h"
#include "platform/win/clipboard.h"
#include "platform/win/display.h"
#include "platform/win/input.h"
#include "platform/win/input_driver.h"
#include "platform/win/keyboard.h"
#include "platform/win/menus.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"

namespace x11_display_test {

namespace {

using pellix_test::Eventually;
using pellix_test::XServer;
using pellix_test::XUser;

// The X server keeps 8 bits per colour channel and no alpha, as the pictures do once
// flattened over the desktop: an opaque window's picture comes back exactly; one step
// per channel allows for the rounding of partly transparent pixels.
constexpr int kPictureTolerance = 1;

struct Seen {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  HWND window;
};

std::mutex g_lock;
std::vector<Seen> g_seen;

constexpr UINT kTrayCallback = WM_APP + 7;

bool Logged(UINT message) {
  return message == kTrayCallback || message == WM_LBUTTONDOWN || message == WM_RBUTTONUP ||
         message == WM_CHAR || message == WM_KEYDOWN || message == WM_SIZE || message == WM_MOVE ||
         message == WM_ACTIVATE || message == WM_CLOSE || message == WM_MOUSELEAVE;
}

LRESULT TestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (Logged(message)) {
    std::lock_guard guard(g_lock);
    g_seen.push_back({message, wParam, lParam, window});
  }
  if (message == WM_CLOSE) return 0;  // the test destroys its windows itself
  if (message == WM_MOUSEMOVE) {
    TRACKMOUSEEVENT leave{sizeof(TRACKMOUSEEVENT), TME_LEAVE, window, 0};
    TrackMouseEvent(&leave);
  }
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255)), red = CreateSolidBrush(RGB(200, 30, 40));
    FillRect(dc, &client, white);
    RECT band{10, 10, client.right - 10, 40};
    FillRect(dc, &band, red);
    RECT text{10, 50, client.right - 10, client.bottom - 10};
    DrawTextW(dc, u"Pellix – Passwörter", -1, &text, DT_LEFT | DT_TOP);
    DeleteObject(white);
    DeleteObject(red);
    EndPaint(window, &paint);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

std::vector<Seen> SeenOf(UINT message) {
  std::lock_guard guard(g_lock);
  std::vector<Seen> result;
  for (const auto& seen : g_seen) {
    if (seen.message == message) result.push_back(seen);
  }
  return result;
}

std::u16string Typed() {
  std::u16string text;
  for (const auto& seen : SeenOf(WM_CHAR)) text += static_cast<char16_t>(seen.wParam);
  return text;
}

class X11Display : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XServer::Installed()) {
      GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb): the X11 display is not tested";
    }
    server_ = std::make_unique<XServer>();
    ASSERT_TRUE(server_->Running());
    ASSERT_TRUE(platform::display::StartX11(server_->Name()));
    user_ = std::make_unique<XUser>(*server_);
    static const bool registered = [] {
      WNDCLASSW cls{};
      cls.lpfnWndProc = TestWindowProc;
      cls.lpszClassName = u"PellixDisplayTest";
      return RegisterClassW(&cls) != 0;
    }();
    ASSERT_TRUE(registered);
    std::lock_guard guard(g_lock);
    g_seen.clear();
  }

  void TearDown() override {
    for (HWND window : windows_) DestroyWindow(window);
    platform::input_driver::RunPending();
    platform::display::StopX11();
    user_.reset();
    server_.reset();
  }

  HWND Show(DWORD style, DWORD exStyle, RECT rect, HWND owner = 0, const char16_t* title = u"Pellix") {
    HWND window = CreateWindowExW(exStyle, u"PellixDisplayTest", title, style, rect.left, rect.top,
                                  rect.right - rect.left, rect.bottom - rect.top, owner, 0, 0, nullptr);
    windows_.push_back(window);
    ShowWindow(window, SW_SHOW);
    // The X window is known as soon as it is made; its name and hints go to the server
    // before it is mapped, so a window the server shows has them all.
    EXPECT_TRUE(Eventually([&] {
      const xcb_window_t id = platform::display::X11WindowOf(window);
      return id != 0 && user_->Viewable(id);
    }));
    return window;
  }

  xcb_window_t XOf(HWND window) { return platform::display::X11WindowOf(window); }

  // Plays the window manager's part: lists its clients, bottom to top, and waits for the
  // server to hold the list, so that the program's connection reads it from now on.
  void ListClients(const std::vector<xcb_window_t>& clients) {
    user_->SetWindows(user_->Root(), "_NET_CLIENT_LIST_STACKING", clients);
    xcb_connection_t* c = user_->Connection();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  }

  // The program's frame standing for another program's window (a browser's) at the same
  // place: kept off the display, not shown yet.
  HWND StandInFrame(RECT rect, std::uint32_t process) {
    HWND frame = CreateWindowExW(0, u"PellixDisplayTest", u"", WS_OVERLAPPEDWINDOW, rect.left, rect.top,
                                 rect.right - rect.left, rect.bottom - rect.top, 0, 0, 0, nullptr);
    windows_.push_back(frame);
    platform::win::KeepOffDisplay(frame, process);
    return frame;
  }

  // The display's events come in order: once a work area told after them is known (each
  // time a new one), the program has seen them all.
  bool ProgramSawAll();

  RECT XGeometry(xcb_window_t id) {
    xcb_connection_t* c = user_->Connection();
    auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
    RECT rect{geometry->x, geometry->y, geometry->x + geometry->width, geometry->y + geometry->height};
    std::free(geometry);
    return rect;
  }

  std::unique_ptr<XServer> server_;
  std::unique_ptr<XUser> user_;
  std::vector<HWND> windows_;
  std::uint32_t workAreaBottom_ = 1024;
};

std::shared_ptr<platform::gdi::Bitmap> Flattened(const platform::gdi::Bitmap& picture) {
  auto result = platform::gdi::NewBitmap(picture.width(), picture.height());
  cairo_t* cr = cairo_create(result->surface);
  COLORREF desktop = GetSysColor(COLOR_BACKGROUND);
  cairo_set_source_rgb(cr, GetRValue(desktop) / 255.0, GetGValue(desktop) / 255.0,
                       GetBValue(desktop) / 255.0);
  cairo_paint(cr);
  cairo_set_source_surface(cr, picture.Surface(), 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  return result;
}

// The picture the X server holds is the headless one; a screenshot is kept where
// $PELLIX_SCREENSHOTS names a folder.
void ExpectSamePicture(HWND window, const char* screenshot) {
  std::string difference = "no picture";
  EXPECT_TRUE(Eventually([&] {
    auto shown = platform::display::X11ClientPicture(window);
    if (!shown) return false;
    difference = pellix_test::ComparePictures(*shown, *Flattened(*platform::gdi::WindowPicture(window)),
                                              kPictureTolerance);
    return difference.empty();
  })) << difference;
  if (const char* folder = std::getenv("PELLIX_SCREENSHOTS")) {
    platform::gdi::WritePng(*platform::display::X11ClientPicture(window),
                            std::string(folder) + "/" + screenshot);
  }
}

TEST(X11DisplayChoice, AServerThatDoesNotAnswerLeavesTheScreenHeadless) {
  EXPECT_FALSE(platform::display::StartX11(":4987"));
  EXPECT_FALSE(platform::display::X11Running());
  EXPECT_EQ(platform::display::X11WindowOf(GetDesktopWindow()), 0u);
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

RECT WorkArea() {
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  return work;
}

bool X11Display::ProgramSawAll() {
  const std::uint32_t bottom = --workAreaBottom_;
  user_->SetCardinals(user_->Root(), "_NET_WORKAREA", {0, 0, 1280, bottom});
  return Eventually([&] { return SameRect(WorkArea(), RECT{0, 0, 1280, static_cast<LONG>(bottom)}); });
}

// The screen's size, monitor and work area are the X server's, and follow the window
// manager's work area; the mouse reaches every part of the screen, and a menu opened
// near its corner stays on it; without the server the headless screen is back.
TEST(X11Screen, SizeMonitorAndWorkAreaAreTheServersAndFollowIt) {
  if (!XServer::Installed()) GTEST_SKIP() << "Xvfb is not installed: the X11 screen is not tested";
  static const bool registered = [] {
    WNDCLASSW cls{};
    cls.lpfnWndProc = TestWindowProc;
    cls.lpszClassName = u"PellixScreenTest";
    return RegisterClassW(&cls) != 0;
  }();
  ASSERT_TRUE(registered);
  for (const SIZE size : {SIZE{1600, 1000}, SIZE{1024, 768}}) {
    SCOPED_TRACE(std::to_string(size.cx) + "x" + std::to_string(size.cy));
    XServer server(size.cx, size.cy);
    ASSERT_TRUE(server.Running());
    ASSERT_TRUE(platform::display::StartX11(server.Name()));
    XUser user(server);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), size.cx);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), size.cy);
    const RECT whole{0, 0, size.cx, size.cy};
    EXPECT_TRUE(SameRect(WorkArea(), whole));
    // A panel of 30 pixels at the bottom, as a window manager tells it.
    const RECT work{0, 0, size.cx, size.cy - 30};
    user.SetCardinals(user.Root(), "_NET_WORKAREA",
                      {0, 0, static_cast<std::uint32_t>(size.cx), static_cast<std::uint32_t>(size.cy - 30)});
    EXPECT_TRUE(Eventually([&] { return SameRect(WorkArea(), work); }));
    MONITORINFO monitor{sizeof(MONITORINFO), {}, {}, 0};
    ASSERT_TRUE(
        GetMonitorInfoW(MonitorFromPoint(POINT{size.cx - 1, size.cy - 1}, MONITOR_DEFAULTTONULL), &monitor));
    EXPECT_TRUE(SameRect(monitor.rcMonitor, whole));
    EXPECT_TRUE(SameRect(monitor.rcWork, work));
    EXPECT_EQ(monitor.dwFlags, MONITORINFOF_PRIMARY);
    EXPECT_EQ(MonitorFromPoint(POINT{size.cx + 10, 0}, MONITOR_DEFAULTTONULL), 0u);

    HWND window = CreateWindowExW(0, u"PellixScreenTest", u"Pellix", WS_OVERLAPPEDWINDOW, size.cx - 250, 50,
                                  200, 150, 0, 0, 0, nullptr);
    ShowWindow(window, SW_SHOW);
    ASSERT_TRUE(Eventually([&] {
      const xcb_window_t id = platform::display::X11WindowOf(window);
      return id != 0 && user.Viewable(id);
    }));
    {
      std::lock_guard guard(g_lock);
      g_seen.clear();
    }
    user.Click(size.cx - 100, 100, 1);
    EXPECT_TRUE(Eventually([&] { return !SeenOf(WM_LBUTTONDOWN).empty(); }));
    if (!SeenOf(WM_LBUTTONDOWN).empty()) {
      EXPECT_EQ(SeenOf(WM_LBUTTONDOWN)[0].lParam, MAKELPARAM(150, 50));
    }

    // A menu opened at the screen's corner opens up and to the left of the point, on
    // the screen.
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 1, u"Bookmarks");
    AppendMenuW(menu, MF_STRING, 2, u"Exit");
    const POINT corner{size.cx - 5, size.cy - 5};
    RECT shown{};
    platform::menu_driver::Call([&] { GetWindowRect(FindWindowW(u"#32768", nullptr), &shown); });
    platform::menu_driver::Cancel();
    TrackPopupMenu(menu, TPM_RETURNCMD, corner.x, corner.y, 0, window, nullptr);
    EXPECT_EQ(shown.right, corner.x);
    EXPECT_EQ(shown.bottom, corner.y);
    EXPECT_GT(shown.left, 0);
    DestroyMenu(menu);
    DestroyWindow(window);
    platform::input_driver::RunPending();
    platform::display::StopX11();
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    EXPECT_TRUE(SameRect(WorkArea(), RECT{0, 0, 1280, 1024}));
  }
}

TEST_F(X11Display, AShownWindowHasItsHeadlessPictureOnTheServerAndFollowsRepaints) {
  HWND window = Show(WS_OVERLAPPEDWINDOW, 0, RECT{100, 80, 420, 260});
  ExpectSamePicture(window, "window.png");
  SetWindowPos(window, 0, 0, 0, 360, 200, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_TRUE(Eventually([&] {
    RECT x = XGeometry(XOf(window));
    return x.left == 100 && x.top == 80 && x.right == 460 && x.bottom == 280;
  }));
  ExpectSamePicture(window, "window-resized.png");
  xcb_window_t id = XOf(window);
  ShowWindow(window, SW_HIDE);
  EXPECT_TRUE(Eventually([&] { return !user_->Viewable(id); }));
  ShowWindow(window, SW_SHOW);
  EXPECT_TRUE(Eventually([&] { return user_->Viewable(id); }));
  DestroyWindow(window);
  EXPECT_EQ(XOf(window), 0u);
  EXPECT_TRUE(Eventually([&] { return !user_->Exists(id); }));
}

struct HintCase {
  const char* name;
  DWORD style;
  DWORD exStyle;
  bool owned;
  bool overrideRedirect;
  bool skipsTaskbar;
  bool above;
  bool framed;
};

TEST_F(X11Display, WindowManagerHintsFollowStylesAndOwner) {
  const HintCase cases[] = {
      {"plain", WS_OVERLAPPEDWINDOW, 0, false, false, false, false, true},
      {"owned dialog", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, true, false, true, false, true},
      {"owned app window", WS_POPUP | WS_CAPTION, WS_EX_APPWINDOW, true, false, false, false, true},
      {"tool window", WS_OVERLAPPED | WS_CAPTION, WS_EX_TOOLWINDOW, false, false, true, false, true},
      {"top-most", WS_OVERLAPPEDWINDOW, WS_EX_TOPMOST, false, false, false, true, true},
      {"hint popup", WS_POPUP | WS_BORDER, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, false, true, true, true, false},
      {"frameless popup", WS_POPUP, 0, false, false, false, false, false},
  };
  HWND owner = Show(WS_OVERLAPPEDWINDOW, 0, RECT{10, 10, 110, 110});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HWND window =
        Show(c.style, c.exStyle, RECT{200, 200, 300, 260}, c.owned ? owner : 0, u"Pellix – Passwörter");
    xcb_window_t id = XOf(window);
    EXPECT_EQ(user_->OverrideRedirect(id), c.overrideRedirect);
    EXPECT_EQ(user_->TextProperty(id, "_NET_WM_NAME"), "Pellix – Passwörter");
    // Latin-1, which has no dash.
    EXPECT_EQ(user_->TextProperty(id, "WM_NAME"), "Pellix ? Passw\xF6rter");
    EXPECT_EQ(user_->TextProperty(id, "WM_CLASS"), std::string("pellix\0PellixDisplayTest\0", 25));
    auto transient = user_->Property32(id, "WM_TRANSIENT_FOR");
    EXPECT_EQ(transient, c.owned ? std::vector<std::uint32_t>{XOf(owner)} : std::vector<std::uint32_t>{});
    auto state = user_->Property32(id, "_NET_WM_STATE");
    auto has = [&](const char* atom) {
      xcb_connection_t* conn = user_->Connection();
      auto* reply = xcb_intern_atom_reply(
          conn, xcb_intern_atom(conn, 1, static_cast<std::uint16_t>(std::strlen(atom)), atom), nullptr);
      bool found = reply && std::find(state.begin(), state.end(), reply->atom) != state.end();
      std::free(reply);
      return found;
    };
    EXPECT_EQ(has("_NET_WM_STATE_SKIP_TASKBAR"), c.skipsTaskbar);
    EXPECT_EQ(has("_NET_WM_STATE_ABOVE"), c.above);
    // A framed window has its title; sizing, minimising and maximising only where its
    // style has them, and a window that cannot be sized keeps its size in the hints.
    constexpr std::uint32_t kResize = 2, kMinimize = 8, kMaximize = 16, kTitle = 8, kMinSize = 16,
                            kMaxSize = 32;
    auto motif = user_->Property32(id, "_MOTIF_WM_HINTS");
    ASSERT_EQ(motif.size(), 5u);
    EXPECT_EQ((motif[2] & kTitle) != 0, c.framed);
    const bool sizable = (c.style & WS_THICKFRAME) != 0;
    if (c.framed) {
      EXPECT_EQ((motif[1] & kResize) != 0, sizable);
      EXPECT_EQ((motif[1] & kMinimize) != 0, (c.style & WS_MINIMIZEBOX) != 0);
      EXPECT_EQ((motif[1] & kMaximize) != 0, (c.style & WS_MAXIMIZEBOX) != 0);
    }
    auto normal = user_->Property32(id, "WM_NORMAL_HINTS");
    ASSERT_EQ(normal.size(), 18u);
    EXPECT_EQ((normal[0] & (kMinSize | kMaxSize)) != 0, !sizable);
    EXPECT_EQ(normal[5], 100u);
    EXPECT_EQ(normal[7], 100u);
  }
}

TEST_F(X11Display, ClicksAndTypedTextFromTheServerReachTheWindow) {
  HWND window = Show(WS_OVERLAPPEDWINDOW, 0, RECT{100, 100, 400, 300});
  user_->Focus(XOf(window));
  ASSERT_TRUE(Eventually([&] { return GetActiveWindow() == window; }));
  SetFocus(window);
  user_->Click(100 + 25, 100 + 15, 1);
  ASSERT_TRUE(Eventually([&] { return !SeenOf(WM_LBUTTONDOWN).empty(); }));
  EXPECT_EQ(SeenOf(WM_LBUTTONDOWN)[0].lParam, MAKELPARAM(25, 15));
  constexpr std::uint32_t kA = 0x61, kEacute = 0xE9, kCyrillicZhe = 0x6D6, kEuro = 0x20AC, kReturn = 0xFF0D;
  user_->Type(kA);
  user_->Type(kA, true);
  user_->Type(kEacute);
  user_->Type(kCyrillicZhe);
  user_->Type(kEuro);
  user_->Type(kReturn);
  EXPECT_TRUE(Eventually([&] { return Typed().size() >= 6; }));
  EXPECT_EQ(platform::WideToUtf8(Typed()), "aAéж€\r");
  auto keys = SeenOf(WM_KEYDOWN);
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys.front().wParam, static_cast<WPARAM>('A'));
}

TEST_F(X11Display, MovesSizesFocusAndCloseFromTheDisplayBecomeMessages) {
  HWND window = Show(WS_OVERLAPPEDWINDOW, 0, RECT{100, 100, 400, 300});
  user_->Configure(XOf(window), 300, 200, 250, 150);
  EXPECT_TRUE(Eventually([&] {
    RECT rect;
    GetWindowRect(window, &rect);
    return rect.left == 300 && rect.top == 200 && rect.right == 550 && rect.bottom == 350;
  }));
  ASSERT_FALSE(SeenOf(WM_SIZE).empty());
  EXPECT_EQ(SeenOf(WM_SIZE).back().lParam, MAKELPARAM(250, 150));
  ExpectSamePicture(window, "window-sized-by-user.png");
  // Made larger than it was made, it is painted over its whole new size.
  user_->Configure(XOf(window), 300, 200, 420, 330);
  EXPECT_TRUE(Eventually([&] {
    RECT rect;
    GetWindowRect(window, &rect);
    return rect.right == 720 && rect.bottom == 530;
  }));
  EXPECT_EQ(SeenOf(WM_SIZE).back().lParam, MAKELPARAM(420, 330));
  ExpectSamePicture(window, "window-grown-by-user.png");
  user_->Focus(XOf(window));
  EXPECT_TRUE(Eventually([&] { return GetActiveWindow() == window; }));
  user_->AskToClose(XOf(window));
  EXPECT_TRUE(Eventually([&] { return !SeenOf(WM_CLOSE).empty(); }));
}

// A modifier released while another window had the keyboard (Alt after an Alt+F4 the
// window manager took) does not stick: the next click's own state lets it go, and so
// does the keyboard coming back; the click and the arrow keys after it are plain ones.
TEST_F(X11Display, AModifierReleasedElsewhereDoesNotStick) {
  constexpr std::uint32_t kAltL = 0xFFE9, kDown = 0xFF54;
  HWND first = Show(WS_OVERLAPPEDWINDOW, 0, RECT{100, 100, 300, 250});
  HWND second = Show(WS_OVERLAPPEDWINDOW, 0, RECT{400, 100, 600, 250});
  auto altHeld = [] { return GetAsyncKeyState(VK_MENU) < 0; };
  for (bool byClick : {true, false}) {
    SCOPED_TRACE(byClick ? "a click" : "the keyboard coming back");
    user_->Focus(XOf(first));
    ASSERT_TRUE(Eventually([&] { return GetActiveWindow() == first; }));
    user_->Hold(kAltL, true);
    ASSERT_TRUE(Eventually(altHeld));
    user_->Focus(XCB_NONE);  // the keyboard's events go nowhere
    user_->Hold(kAltL, false);
    if (byClick) {
      user_->Click(450, 150, 1);
      EXPECT_TRUE(Eventually([&] { return !altHeld() && !SeenOf(WM_LBUTTONDOWN).empty(); }));
    } else {
      user_->Focus(XOf(second));
      EXPECT_TRUE(Eventually([&] { return !altHeld() && GetActiveWindow() == second; }));
    }
  }
  user_->Focus(XOf(second));
  ASSERT_TRUE(Eventually([&] { return GetActiveWindow() == second; }));
  SetFocus(second);
  {
    std::lock_guard guard(g_lock);
    g_seen.clear();
  }
  user_->Type(kDown);
  EXPECT_TRUE(Eventually([&] { return !SeenOf(WM_KEYDOWN).empty(); }));
  EXPECT_EQ(SeenOf(WM_KEYDOWN).front().wParam, static_cast<WPARAM>(VK_DOWN));
}

// Maximised by the window manager (its state and size, as the user here sets them), a
// window has the maximised style and hears of it in WM_SIZE with its new size, and the
// same when it gets its size back.
TEST_F(X11Display, AWindowTheWindowManagerMaximisesIsZoomedAndToldSo) {
  HWND window = Show(WS_OVERLAPPEDWINDOW, 0, RECT{100, 100, 400, 300});
  auto lastSize = [] {
    auto sizes = SeenOf(WM_SIZE);
    return sizes.empty() ? Seen{} : sizes.back();
  };
  user_->SetAtoms(XOf(window), "_NET_WM_STATE",
                  {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"});
  user_->Configure(XOf(window), 0, 0, 1280, 1024);
  EXPECT_TRUE(Eventually([&] {
    RECT rect;
    GetWindowRect(window, &rect);
    return IsZoomed(window) && rect.right - rect.left == 1280 && lastSize().wParam == SIZE_MAXIMIZED &&
           lastSize().lParam == MAKELPARAM(1280, 1024);
  }));
  user_->SetAtoms(XOf(window), "_NET_WM_STATE", {});
  user_->Configure(XOf(window), 100, 100, 300, 200);
  EXPECT_TRUE(Eventually([&] {
    RECT rect;
    GetWindowRect(window, &rect);
    return !IsZoomed(window) && rect.right - rect.left == 300 && lastSize().wParam == SIZE_RESTORED &&
           lastSize().lParam == MAKELPARAM(300, 200);
  }));
}

HICON RedIcon() {
  auto picture = platform::gdi::NewBitmap(16, 16);
  cairo_t* cr = cairo_create(picture->surface);
  cairo_set_source_rgb(cr, 0xCC / 255.0, 0x1A / 255.0, 0x1A / 255.0);
  cairo_paint(cr);
  cairo_destroy(cr);
  ICONINFO info{TRUE, 0, 0, 0, platform::gdi::AddBitmap(picture)};
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(info.hbmColor);
  return icon;
}

NOTIFYICONDATAW TrayRecord(HWND window, UINT id, HICON icon) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = window;
  data.uID = id;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = kTrayCallback;
  data.hIcon = icon;
  std::u16string tip = u"Pellix – Passwörter";
  std::copy(tip.begin(), tip.end(), data.szTip);
  return data;
}

TEST_F(X11Display, TheTrayIconDocksIntoTheTrayShowsItsPictureAndTellsItsWindowOfClicks) {
  if (access("/usr/bin/trayer", X_OK) != 0)
    GTEST_SKIP() << "trayer is not installed: the tray icon is not tested";
  pellix_test::XClient trayer(*server_, "/usr/bin/trayer",
                              "--edge top --align right --widthtype request --height 24");
  ASSERT_TRUE(Eventually([&] { return user_->SelectionOwner("_NET_SYSTEM_TRAY_S0") != 0; }));
  HWND window = CreateWindowExW(0, u"PellixDisplayTest", u"", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
  windows_.push_back(window);
  HICON icon = RedIcon();
  NOTIFYICONDATAW data = TrayRecord(window, 3, icon);
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
  xcb_window_t id = platform::display::X11TrayIconWindow(window, 3);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(Eventually([&] { return user_->Viewable(id) && user_->ParentOf(id) != user_->Root(); }));
  EXPECT_EQ(user_->TextProperty(id, "_NET_WM_NAME"), "Pellix – Passwörter");
  // The tray lays its icons out in steps: the centre is asked again until it shows the icon.
  POINT centre{};
  EXPECT_TRUE(Eventually([&] {
    centre = user_->CentreOf(id);
    return user_->PixelAt(centre) == 0xCC1A1Au;
  })) << std::hex
      << user_->PixelAt(centre);
  user_->Click(centre.x, centre.y, 3);
  EXPECT_TRUE(Eventually([&] { return SeenOf(kTrayCallback).size() >= 2; }));
  auto seen = SeenOf(kTrayCallback);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].wParam, 3u);
  EXPECT_EQ(seen[0].lParam, static_cast<LPARAM>(WM_RBUTTONDOWN));
  EXPECT_EQ(seen[1].lParam, static_cast<LPARAM>(WM_RBUTTONUP));
  POINT cursor;
  GetCursorPos(&cursor);
  EXPECT_EQ(cursor.x, centre.x);
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
  EXPECT_EQ(platform::display::X11TrayIconWindow(window, 3), 0u);
  EXPECT_TRUE(Eventually([&] { return !user_->Exists(id); }));
  DestroyIcon(icon);
}

TEST_F(X11Display, WithoutATrayTheIconsStayInTheRecordAndTheLogSaysSoOnce) {
  std::vector<std::string> lines;
  std::mutex linesLock;
  platform::SetDebugOutputSink([&](std::string_view text) {
    std::lock_guard guard(linesLock);
    lines.emplace_back(text);
  });
  HWND window = CreateWindowExW(0, u"PellixDisplayTest", u"", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
  windows_.push_back(window);
  HICON icon = RedIcon();
  for (UINT id : {1u, 2u}) {
    NOTIFYICONDATAW data = TrayRecord(window, id, icon);
    EXPECT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
    EXPECT_EQ(platform::display::X11TrayIconWindow(window, id), 0u);
    EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
  }
  platform::SetDebugOutputSink({});
  EXPECT_EQ(lines,
            std::vector<std::string>{"Tray: the display has no system tray; the tray icon is not shown"});
  DestroyIcon(icon);
}

// Opens a popup of three items at `at` for `owner`; `work` runs once the popup
// is shown on the server, with its window and the screen point in the middle of the
// second item.
UINT TrackOnServer(XUser& user, HWND owner, const std::function<void(HWND menu, POINT second)>& work,
                   POINT at = POINT{200, 150}) {
  HMENU popup = CreatePopupMenu();
  for (UINT id : {1u, 2u, 3u}) AppendMenuW(popup, MF_STRING, id, id == 2 ? u"Zwei – größer" : u"Eins");
  platform::menu_driver::Call([&] {
    HWND menu = FindWindowW(u"#32768", nullptr);
    ASSERT_TRUE(Eventually([&] {
      xcb_window_t id = platform::display::X11WindowOf(menu);
      return id != 0 && user.Viewable(id);
    }));
    // The menu's pointer and keyboard grabs follow its mapping: once the server has
    // carried out all the program asked, keys typed now reach the menu.
    platform::display::X11WaitForServer();
    RECT item{};
    ASSERT_TRUE(GetMenuItemRect(menu, popup, 1, &item));
    work(menu, POINT{(item.left + item.right) / 2, (item.top + item.bottom) / 2});
  });
  auto chosen = static_cast<UINT>(TrackPopupMenu(popup, TPM_RETURNCMD, at.x, at.y, 0, owner, nullptr));
  DestroyMenu(popup);
  return chosen;
}

TEST_F(X11Display, APopupMenuIsShownAboveEverythingAndWorkedWithTheMouseAndKeys) {
  HWND owner = Show(WS_OVERLAPPEDWINDOW, 0, RECT{100, 100, 400, 300});
  UINT chosen = TrackOnServer(*user_, owner, [&](HWND menu, POINT second) {
    EXPECT_TRUE(user_->OverrideRedirect(XOf(menu)));
    ExpectSamePicture(menu, "popup-menu.png");
    user_->Click(second.x, second.y, 1);
  });
  EXPECT_EQ(chosen, 2u);
  EXPECT_EQ(FindWindowW(u"#32768", nullptr), 0);
  constexpr std::uint32_t kDown = 0xFF54, kReturn = 0xFF0D;
  // The pointer away from the menu, which it would otherwise point into, and into the
  // owner, so that the program hears of the move: a menu that opens before the program
  // has seen the pointer go hot-tracks the item under the pointer's old place.
  const POINT away{120, 280};
  user_->MoveTo(away.x, away.y);
  ASSERT_TRUE(Eventually([&] {
    POINT seen{};
    return GetCursorPos(&seen) && seen.x == away.x && seen.y == away.y;
  }));
  EXPECT_EQ(TrackOnServer(*user_, owner,
                          [&](HWND, POINT) {
                            for (std::uint32_t key : {kDown, kDown, kDown, kReturn}) user_->Type(key);
                          }),
            3u);
  // A click outside the program's windows reaches the menu, through its grab, and closes it.
  EXPECT_EQ(TrackOnServer(*user_, owner, [&](HWND, POINT) { user_->Click(1000, 900, 1); }), 0u);
}

// What clients ask of the window manager (messages of one type, the window's state by
// default), as a client watching the root window sees it: the first two numbers of
// each, for the state (action, state) pairs, action 1 to add and 0 to remove.
class StateRequests {
 public:
  explicit StateRequests(const XServer& server, const char* type = "_NET_WM_STATE")
      : connection_(xcb_connect(server.Name().c_str(), nullptr)) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    const std::uint32_t events[] = {XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
    xcb_change_window_attributes(connection_, screen->root, XCB_CW_EVENT_MASK, events);
    type_ = platform::display::InternAtom(connection_, type);
  }
  ~StateRequests() { xcb_disconnect(connection_); }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> Of(xcb_window_t window) {
    // A round trip: every request sent to the server before has reached this connection.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
      auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
      if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE && message->type == type_) {
        seen_.push_back({message->window, {message->data.data32[0], message->data.data32[1]}});
      }
      std::free(event);
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> result;
    for (const auto& [id, request] : seen_)
      if (id == window) result.push_back(request);
    return result;
  }

 private:
  xcb_connection_t* connection_;
  xcb_atom_t type_ = 0;
  std::vector<std::pair<xcb_window_t, std::pair<std::uint32_t, std::uint32_t>>> seen_;
};

TEST_F(X11Display, TopMostAndTaskbarChangesAfterShowAreAskedOfTheWindowManager) {
  StateRequests requests(*server_);
  HWND window = Show(WS_OVERLAPPEDWINDOW, 0, RECT{100, 100, 400, 300});
  const std::uint32_t above = platform::display::InternAtom(user_->Connection(), "_NET_WM_STATE_ABOVE");
  const std::uint32_t skip = platform::display::InternAtom(user_->Connection(), "_NET_WM_STATE_SKIP_TASKBAR");
  const std::uint32_t pager = platform::display::InternAtom(user_->Connection(), "_NET_WM_STATE_SKIP_PAGER");
  using Asked = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  auto askedBecomes = [&](const Asked& expected) {
    Asked seen;
    EXPECT_TRUE(Eventually([&] { return (seen = requests.Of(XOf(window))) == expected; })) << seen.size();
  };
  SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  askedBecomes({{1, above}});
  SetWindowLongW(window, GWL_EXSTYLE, GetWindowLongW(window, GWL_EXSTYLE) | WS_EX_TOOLWINDOW);
  askedBecomes({{1, above}, {1, skip}, {1, pager}});
  SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  askedBecomes({{1, above}, {1, skip}, {1, pager}, {0, above}});
}

// A window the program activated as it showed it (one the person opened) asks the
// window manager for the keyboard; one shown without activation asks not to be given it.
TEST_F(X11Display, AWindowActivatedAsItIsShownAsksForTheKeyboardAndOthersDoNot) {
  StateRequests asked(*server_, "_NET_ACTIVE_WINDOW");
  auto shown = [&](int command) {
    HWND window = CreateWindowExW(0, u"PellixDisplayTest", u"Pellix", WS_OVERLAPPEDWINDOW, 100, 100, 300, 200,
                                  0, 0, 0, nullptr);
    windows_.push_back(window);
    ShowWindow(window, command);
    if (command == SW_SHOW) SetActiveWindow(window);
    EXPECT_TRUE(Eventually([&] { return XOf(window) != 0 && user_->Viewable(XOf(window)); }));
    return window;
  };
  HWND opened = shown(SW_SHOW);
  constexpr std::uint32_t kFromApplication = 1;
  ASSERT_TRUE(Eventually([&] { return asked.Of(XOf(opened)).size() == 1; }));
  EXPECT_EQ(asked.Of(XOf(opened))[0].first, kFromApplication);
  EXPECT_TRUE(user_->Property32(XOf(opened), "_NET_WM_USER_TIME").empty());

  HWND notice = shown(SW_SHOWNOACTIVATE);
  EXPECT_EQ(user_->Property32(XOf(notice), "_NET_WM_USER_TIME"), std::vector<std::uint32_t>{0});
  platform::display::X11WaitForServer();
  EXPECT_TRUE(asked.Of(XOf(notice)).empty());
}

// A window already shown that the program brings forward again (the person chose it
// once more) is raised over the window the person last worked in and takes the
// keyboard, through the window manager.
TEST_F(X11Display, AWindowBroughtForwardAgainIsRaisedAndTakesTheKeyboard) {
  if (!pellix_test::XWindowManager::Installed()) GTEST_SKIP() << "openbox is not installed";
  pellix_test::XWindowManager windowManager(*server_);
  ASSERT_TRUE(windowManager.Ready(*user_));
  auto keyboard = [&] { return user_->KeyboardFocus(); };
  // A loaded machine may take a while.
  auto settles = [](const std::function<bool()>& done) {
    for (int tries = 0; tries < 6; ++tries) {
      if (Eventually(done)) return true;
    }
    return false;
  };
  auto opened = [&](RECT rect) {
    HWND window = CreateWindowExW(0, u"PellixDisplayTest", u"Pellix", WS_OVERLAPPEDWINDOW, rect.left,
                                  rect.top, rect.right - rect.left, rect.bottom - rect.top, 0, 0, 0, nullptr);
    windows_.push_back(window);
    ShowWindow(window, SW_SHOW);
    EXPECT_TRUE(settles([&] { return XOf(window) != 0 && user_->Viewable(XOf(window)); }));
    return window;
  };
  HWND first = opened(RECT{100, 100, 500, 400});
  HWND second = opened(RECT{150, 150, 550, 450});
  ASSERT_TRUE(settles([&] { return user_->Above(XOf(second), XOf(first)); }));
  // The person clicks into the second window; the program answers by bringing the
  // first forward once the click has reached it (the second window is active already:
  // an answer sent before the program read the click would come before the person's
  // last act, and the window manager rightly refuses it the keyboard).
  {
    std::lock_guard guard(g_lock);
    g_seen.clear();
  }
  const POINT inside = user_->CentreOf(XOf(second));
  user_->Click(inside.x, inside.y, 1);
  ASSERT_TRUE(settles([&] {
    const std::vector<Seen> clicks = SeenOf(WM_LBUTTONDOWN);
    return !clicks.empty() && clicks[0].window == second && keyboard() == XOf(second) &&
           GetActiveWindow() == second;
  }));
  SetForegroundWindow(first);
  EXPECT_TRUE(settles([&] { return keyboard() == XOf(first) && user_->Above(XOf(first), XOf(second)); }));
}

// A click goes to the window the person sees under the pointer, whatever order the
// program made its windows in: one that stays on top is above a window made after it
// (a question, then a window opened from the tray), and the window manager raises a
// window the person clicks into.
TEST_F(X11Display, AClickGoesToTheWindowShownUnderThePointer) {
  if (!pellix_test::XWindowManager::Installed()) GTEST_SKIP() << "openbox is not installed";
  pellix_test::XWindowManager windowManager(*server_);
  ASSERT_TRUE(windowManager.Ready(*user_));
  auto settles = [](const std::function<bool()>& done) {
    for (int tries = 0; tries < 6; ++tries) {
      if (Eventually(done)) return true;
    }
    return false;
  };
  auto clickedWindow = [&](POINT at) -> HWND {
    {
      std::lock_guard guard(g_lock);
      g_seen.clear();
    }
    user_->Click(at.x, at.y, 1);
    if (!settles([] { return !SeenOf(WM_LBUTTONDOWN).empty(); })) return 0;
    return SeenOf(WM_LBUTTONDOWN)[0].window;
  };
  const POINT overlap{300, 300};
  HWND onTop = Show(WS_OVERLAPPEDWINDOW, WS_EX_TOPMOST, RECT{100, 100, 500, 400});
  HWND later = Show(WS_OVERLAPPEDWINDOW, 0, RECT{150, 150, 550, 450});
  ASSERT_TRUE(settles([&] { return user_->Above(XOf(onTop), XOf(later)); }));
  EXPECT_EQ(clickedWindow(overlap), onTop);

  HWND first = Show(WS_OVERLAPPEDWINDOW, 0, RECT{600, 100, 1000, 400});
  HWND second = Show(WS_OVERLAPPEDWINDOW, 0, RECT{650, 150, 1050, 450});
  ASSERT_TRUE(settles([&] { return user_->Above(XOf(second), XOf(first)); }));
  // Into the part of the first window the second leaves free: the window manager raises it.
  EXPECT_EQ(clickedWindow(POINT{620, 300}), first);
  ASSERT_TRUE(settles([&] { return user_->Above(XOf(first), XOf(second)); }));
  EXPECT_EQ(clickedWindow(POINT{800, 300}), first);
}

// The display stops while another thread works on its window (pumping, painting a
// window that keeps changing): the stop waits for the work in progress, and nothing of
// the display is used after it went.
TEST_F(X11Display, StopsWhileAnotherThreadPumps) {
  // A plain window, painted by the window system's default.
  static const bool registered = [] {
    WNDCLASSW cls{};
    cls.lpfnWndProc = DefWindowProcW;
    cls.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    cls.lpszClassName = u"PellixPumpedWindow";
    return RegisterClassW(&cls) != 0;
  }();
  ASSERT_TRUE(registered);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    if (round > 0) {
      ASSERT_TRUE(platform::display::StartX11(server_->Name()));
    }
    std::atomic<bool> stop{false};
    std::atomic<HWND> shown{0};
    std::thread worker([&] {
      HWND window = CreateWindowExW(0, u"PellixPumpedWindow", u"", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200,
                                    0, 0, 0, nullptr);
      shown = window;
      while (!stop) {
        InvalidateRect(window, nullptr, FALSE);
        MSG msg;
        while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      }
      DestroyWindow(window);
    });
    EXPECT_TRUE(Eventually([&] { return shown != 0 && XOf(shown) != 0; }));
    platform::display::StopX11();
    stop = true;
    worker.join();
  }
}

// Plays the window manager's part: gives a window the keyboard and says so on the root.
void GiveKeyboard(XUser& user, xcb_window_t window) {
  user.Focus(window);
  user.SetWindows(user.Root(), "_NET_ACTIVE_WINDOW", {window});
}

// A shown window of another program on the user's connection, on top of the others;
// of the process given, where one is.
xcb_window_t OtherProgramsWindow(XUser& user, RECT rect, std::uint32_t process = 0) {
  xcb_connection_t* c = user.Connection();
  const xcb_window_t id = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, id, user.Root(), static_cast<std::int16_t>(rect.left),
                    static_cast<std::int16_t>(rect.top), static_cast<std::uint16_t>(rect.right - rect.left),
                    static_cast<std::uint16_t>(rect.bottom - rect.top), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  if (process != 0) user.SetCardinals(id, "_NET_WM_PID", {process});
  xcb_map_window(c, id);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  return id;
}

// The program's modal window (a question, the first-run wizard) asks for the keyboard
// back each time the browser the program started takes it while the person stays;
// where another program took it, or the person went to the browser, it stays there.
TEST_F(X11Display, AModalWindowAsksForTheKeyboardBackFromAnotherProgramButNotFromThePerson) {
  StateRequests asked(*server_, "_NET_ACTIVE_WINDOW");
  constexpr std::uint32_t kBrowserProcess = 4343;
  HWND question = Show(WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, RECT{200, 200, 500, 400});
  platform::win::SetModalLoop(question, true);
  const xcb_window_t mine = XOf(question);
  const POINT over = user_->CentreOf(mine);
  user_->MoveTo(over.x, over.y);
  auto keyboardToQuestion = [&] {
    GiveKeyboard(*user_, mine);
    return Eventually([&] { return GetActiveWindow() == question; });
  };
  const RECT browserRect{700, 100, 1000, 300};
  const xcb_window_t browser = OtherProgramsWindow(*user_, browserRect, kBrowserProcess);
  ListClients({browser});
  platform::display::X11WaitForServer();
  const std::size_t before = asked.Of(mine).size();
  // The browser takes the keyboard as its window comes, before the program has a frame
  // standing for it (the program sees it go first), and once more after the question
  // had it back.
  ASSERT_TRUE(keyboardToQuestion());
  GiveKeyboard(*user_, browser);
  ASSERT_TRUE(ProgramSawAll());
  StandInFrame(browserRect, kBrowserProcess);
  EXPECT_TRUE(Eventually([&] { return asked.Of(mine).size() == before + 1; }));
  ASSERT_TRUE(Eventually([&] { return GetActiveWindow() != question; }));
  ASSERT_TRUE(keyboardToQuestion());
  GiveKeyboard(*user_, browser);
  EXPECT_TRUE(Eventually([&] { return asked.Of(mine).size() == before + 2; }));
  ASSERT_TRUE(Eventually([&] { return GetActiveWindow() != question; }));
  // A program the question did not start (a help window, say) takes it; then the person
  // clicks into the browser's window.
  ASSERT_TRUE(keyboardToQuestion());
  GiveKeyboard(*user_, OtherProgramsWindow(*user_, RECT{700, 400, 1000, 600}, kBrowserProcess + 1));
  // The question must have seen the keyboard go before it is given back: otherwise it
  // may take it back only after the person's move below, and mark the pointer there.
  ASSERT_TRUE(ProgramSawAll());
  ASSERT_TRUE(Eventually([&] { return GetActiveWindow() != question; }));
  ASSERT_TRUE(keyboardToQuestion());
  const POINT inBrowser = user_->CentreOf(browser);
  user_->Click(inBrowser.x, inBrowser.y, 1);
  GiveKeyboard(*user_, browser);
  ASSERT_TRUE(ProgramSawAll());
  platform::display::X11WaitForServer();
  EXPECT_EQ(asked.Of(mine).size(), before + 2);
}

// The browser the program started settles once a quiet time has passed since its window
// last became the active one (as it comes, maybe twice); another program's window
// becoming active does not count. The clock stands still but where the test moves it.
TEST_F(X11Display, TheStartedBrowserSettlesAQuietTimeAfterItsWindowLastBecameActive) {
  platform::test_clock::Freeze(1000000, 45000.0);
  const platform::ScopeExit thaw([] { platform::test_clock::Release(); });
  constexpr std::uint32_t kBrowserProcess = 4343;
  const RECT browserRect{700, 100, 1000, 300};
  const xcb_window_t browser = OtherProgramsWindow(*user_, browserRect, kBrowserProcess);
  const xcb_window_t other = OtherProgramsWindow(*user_, RECT{700, 400, 1000, 600}, kBrowserProcess + 1);
  ListClients({browser, other});
  StandInFrame(browserRect, kBrowserProcess);
  platform::win::StartedProgramComing();
  GiveKeyboard(*user_, other);
  ASSERT_TRUE(ProgramSawAll());
  platform::test_clock::Advance(platform::win::kStartedProgramQuiet);
  EXPECT_FALSE(platform::win::StartedProgramsSettled());
  for (int activation = 1; activation <= 2; ++activation) {
    GiveKeyboard(*user_, browser);
    ASSERT_TRUE(ProgramSawAll());
    platform::test_clock::Advance(platform::win::kStartedProgramQuiet - 1);
    EXPECT_FALSE(platform::win::StartedProgramsSettled()) << activation;
    GiveKeyboard(*user_, other);
    ASSERT_TRUE(ProgramSawAll());
  }
  platform::test_clock::Advance(1);
  EXPECT_TRUE(platform::win::StartedProgramsSettled());
}

// The pointer going from the program's window to another program's, even one lying
// over it, leaves the program's windows: a window tracking the mouse hears of it, the
// cursor is where the pointer went, and no window of the program is found there.
TEST_F(X11Display, APointerGoneToAnotherProgramsWindowLeavesTheProgramsWindows) {
  HWND window = Show(WS_POPUP, 0, RECT{100, 100, 500, 400});
  OtherProgramsWindow(*user_, RECT{300, 150, 600, 350});
  auto tracked = [&] {
    TRACKMOUSEEVENT query{sizeof(TRACKMOUSEEVENT), TME_QUERY, 0, 0};
    return TrackMouseEvent(&query) && query.hwndTrack == window;
  };
  const POINT away[] = {{400, 250}, {900, 700}};  // over the other window; outside both
  for (std::size_t left = 1; left <= 2; ++left) {
    const POINT to = away[left - 1];
    user_->MoveTo(200, 200);
    ASSERT_TRUE(Eventually(tracked)) << left;
    EXPECT_EQ(WindowFromPoint(POINT{200, 200}), window);
    user_->MoveTo(to.x, to.y);
    EXPECT_TRUE(Eventually([&] { return SeenOf(WM_MOUSELEAVE).size() == left; })) << left;
    POINT cursor{};
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, to.x);
    EXPECT_EQ(cursor.y, to.y);
    EXPECT_EQ(WindowFromPoint(cursor), HWND{0});
    EXPECT_FALSE(tracked());
  }
}

// The person moved on over another program's window (the browser's page) and acted
// there: the program's windows last saw the pointer where it left them, and the
// program, told of the act, reads its place again from the display.
TEST_F(X11Display, ThePointerIsFollowedFromTheDisplayOverAnotherProgramsWindow) {
  Show(WS_POPUP, 0, RECT{100, 100, 500, 400});
  OtherProgramsWindow(*user_, RECT{300, 150, 900, 650});
  const auto cursorAt = [](POINT at) {
    POINT cursor{};
    GetCursorPos(&cursor);
    return cursor.x == at.x && cursor.y == at.y;
  };
  user_->MoveTo(200, 200);
  ASSERT_TRUE(Eventually([&] { return cursorAt({200, 200}); }));
  user_->MoveTo(600, 450);
  ASSERT_TRUE(Eventually([&] { return SeenOf(WM_MOUSELEAVE).size() == 1; }));
  user_->MoveTo(800, 600);
  platform::display::X11WaitForServer();
  EXPECT_FALSE(cursorAt({800, 600}));
  platform::win::FollowPointerFromDisplay();
  EXPECT_TRUE(cursorAt({800, 600}));
}

// A window that waits on its question (disabled under it) and is given the keyboard (a
// click on it, or a request for it that reached the window manager after the
// question's) passes it on to the question, where keys are answered; enabled again, it
// keeps what it is given.
TEST_F(X11Display, AWindowGivenTheKeyboardUnderItsQuestionPassesItOnToTheQuestion) {
  StateRequests asked(*server_, "_NET_ACTIVE_WINDOW");
  constexpr DWORD kDialog = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  HWND wizard = Show(kDialog, 0, RECT{100, 100, 600, 500});
  HWND question = Show(kDialog, 0, RECT{200, 200, 500, 400}, wizard);
  EnableWindow(wizard, FALSE);
  platform::win::SetModalLoop(question, true);
  const std::size_t before = asked.Of(XOf(question)).size();
  GiveKeyboard(*user_, XOf(wizard));
  EXPECT_TRUE(Eventually([&] { return asked.Of(XOf(question)).size() == before + 1; }));
  EXPECT_NE(GetActiveWindow(), wizard);
  GiveKeyboard(*user_, XOf(question));
  EXPECT_TRUE(Eventually([&] { return GetActiveWindow() == question; }));

  platform::win::SetModalLoop(question, false);
  EnableWindow(wizard, TRUE);
  GiveKeyboard(*user_, XOf(wizard));
  EXPECT_TRUE(Eventually([&] { return GetActiveWindow() == wizard; }));
  EXPECT_EQ(asked.Of(XOf(question)).size(), before + 1);
}

// The person's click or key in a window of the program marks the window with its time,
// which the window manager weighs another program's later request for the keyboard
// against (a browser's window asking for it as it comes up).
TEST_F(X11Display, APressInAWindowMarksItWithThePersonsInputTime) {
  struct Case {
    const char* what;
    std::function<void(xcb_window_t)> press;
  };
  const Case cases[] = {{"click",
                         [&](xcb_window_t id) {
                           const POINT centre = user_->CentreOf(id);
                           user_->Click(centre.x, centre.y, 1);
                         }},
                        {"key", [&](xcb_window_t id) {
                           GiveKeyboard(*user_, id);
                           user_->Type('a');
                         }}};
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    const xcb_window_t id = XOf(Show(WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, RECT{200, 200, 500, 400}));
    auto userTime = [&] {
      const std::vector<std::uint32_t> time = user_->Property32(id, "_NET_WM_USER_TIME");
      return time.empty() ? 0u : time.front();
    };
    const std::uint32_t before = userTime();
    each.press(id);
    EXPECT_TRUE(Eventually([&] { return userTime() > before; }));
  }
}

// A question the program opens from a popup menu's entry chosen with the mouse (a
// password prompt from the menu of the button over the browser) takes the keyboard and
// keeps it under a window manager that lets go of the keyboard on a click on the bare
// desktop: the choosing click goes to the menu, through its grab, also where the entry
// lies over the desktop, and the question transient for the browser's window is given
// the keyboard.
TEST_F(X11Display, AQuestionOpenedFromAMenuEntryChosenWithTheMouseHoldsTheKeyboard) {
  if (!pellix_test::XWindowManager::Installed()) GTEST_SKIP() << "openbox is not installed";
  pellix_test::XWindowManager windowManager(*server_);
  ASSERT_TRUE(windowManager.Ready(*user_));
  constexpr std::uint32_t kBrowserProcess = 4545;
  const RECT browserRect{100, 100, 900, 700};
  const xcb_window_t browser = OtherProgramsWindow(*user_, browserRect, kBrowserProcess);
  ASSERT_TRUE(Eventually([&] { return user_->ParentOf(browser) != user_->Root(); }));
  HWND frame = StandInFrame(browserRect, kBrowserProcess);
  ShowWindow(frame, SW_SHOW);
  // The menu's owner shows nothing, as the program's menus own a hidden window.
  HWND owner = CreateWindowExW(0, u"PellixDisplayTest", u"", WS_POPUP, 0, 0, 1, 1, 0, 0, 0, nullptr);
  windows_.push_back(owner);
  auto activeWindow = [&] {
    const std::vector<std::uint32_t> active = user_->Property32(user_->Root(), "_NET_ACTIVE_WINDOW");
    return active.empty() ? 0u : active.front();
  };
  // A loaded machine may take a while.
  auto settles = [](const std::function<bool()>& done) {
    for (int tries = 0; tries < 6; ++tries) {
      if (Eventually(done)) return true;
    }
    return false;
  };
  struct Case {
    const char* where;
    POINT menu;
  };
  const Case cases[] = {{"over the browser", {600, 150}}, {"over the bare desktop", {950, 150}}};
  for (const Case& each : cases) {
    SCOPED_TRACE(each.where);
    {
      std::lock_guard guard(g_lock);
      g_seen.clear();
    }
    EXPECT_EQ(TrackOnServer(
                  *user_, owner, [&](HWND, POINT second) { user_->Click(second.x, second.y, 1); }, each.menu),
              2u);
    HWND question =
        CreateWindowExW(0, u"PellixDisplayTest", u"Pellix - Enter Password",
                        WS_POPUP | WS_CAPTION | WS_SYSMENU, 400, 300, 300, 200, frame, 0, 0, nullptr);
    platform::win::SetModalLoop(question, true);
    ShowWindow(question, SW_SHOW);
    SetFocus(question);
    EXPECT_TRUE(settles([&] {
      return XOf(question) != 0 && user_->KeyboardFocus() == XOf(question) && activeWindow() == XOf(question);
    }));
    user_->Type('a');
    EXPECT_TRUE(settles([&] { return Typed() == u"a"; }));
    EXPECT_EQ(user_->KeyboardFocus(), XOf(question));
    platform::win::SetModalLoop(question, false);
    DestroyWindow(question);
  }
}

// Windows owned by a window that another program shows (a browser's frame) are
// transient for that program's window, found among the window manager's clients by the
// process and the place; a question whose owner shows nothing has a taskbar button.
TEST_F(X11Display, OwnedWindowsGoWithTheWindowTheirOwnerStandsFor) {
  xcb_connection_t* c = user_->Connection();
  constexpr std::uint32_t kBrowserProcess = 4242;
  // Two windows of the browser, the one elsewhere on top, as the window manager lists them.
  const RECT browserRect{300, 200, 800, 600};
  const xcb_window_t browser = OtherProgramsWindow(*user_, browserRect, kBrowserProcess);
  const xcb_window_t other = OtherProgramsWindow(*user_, RECT{0, 0, 200, 100}, kBrowserProcess);
  ListClients({browser, other});
  HWND frame = StandInFrame(browserRect, kBrowserProcess);
  ShowWindow(frame, SW_SHOW);
  HWND hidden =
      CreateWindowExW(0, u"PellixDisplayTest", u"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, 0, 0, 0, nullptr);
  windows_.push_back(hidden);

  auto skipsTaskbar = [&](HWND window) {
    auto state = user_->Property32(XOf(window), "_NET_WM_STATE");
    return std::find(state.begin(), state.end(),
                     platform::display::InternAtom(c, "_NET_WM_STATE_SKIP_TASKBAR")) != state.end();
  };
  constexpr DWORD kDialog = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  HWND question = Show(kDialog, 0, RECT{400, 300, 600, 400}, frame);
  EXPECT_EQ(user_->Property32(XOf(question), "WM_TRANSIENT_FOR"), std::vector<std::uint32_t>{browser});
  EXPECT_TRUE(skipsTaskbar(question));
  HWND unowned = Show(kDialog, 0, RECT{400, 300, 600, 400}, hidden);
  EXPECT_TRUE(user_->Property32(XOf(unowned), "WM_TRANSIENT_FOR").empty());
  EXPECT_FALSE(skipsTaskbar(unowned));
  HWND button = Show(WS_POPUP, 0, RECT{400, 300, 480, 328}, hidden);
  EXPECT_TRUE(skipsTaskbar(button));
}

// The person's input in the browser the program watches (its window tells when): a
// window the program opens in answer carries that time, and asks the window manager
// for the keyboard with it; the browser's frame brought forward (a question about its
// page answered) asks the window manager to give the browser's window the keyboard,
// for the person.
TEST_F(X11Display, TheBrowsersInputTimesTheWindowsOpenedForItAndItsFrameBroughtForwardTakesTheKeyboard) {
  StateRequests asked(*server_, "_NET_ACTIVE_WINDOW");
  constexpr std::uint32_t kBrowserProcess = 4545;
  const RECT browserRect{300, 200, 800, 600};
  const xcb_window_t browser = OtherProgramsWindow(*user_, browserRect, kBrowserProcess);
  ListClients({browser});
  xcb_connection_t* c = user_->Connection();
  HWND frame = StandInFrame(browserRect, kBrowserProcess);
  ShowWindow(frame, SW_SHOW);
  // The program watches the browser's window once it has found it.
  ASSERT_TRUE(Eventually([&] {
    auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, browser), nullptr);
    const bool watched =
        attributes != nullptr && (attributes->all_event_masks & XCB_EVENT_MASK_PROPERTY_CHANGE);
    std::free(attributes);
    return watched;
  }));
  constexpr std::uint32_t kClickInPage = 4711;
  user_->SetCardinals(browser, "_NET_WM_USER_TIME", {kClickInPage});
  // The display's events come in order: once the work area told after it is known, the
  // browser's time was seen.
  user_->SetCardinals(user_->Root(), "_NET_WORKAREA", {0, 0, 1280, 1000});
  ASSERT_TRUE(Eventually([] { return SameRect(WorkArea(), RECT{0, 0, 1280, 1000}); }));

  HWND question = CreateWindowExW(0, u"PellixDisplayTest", u"Pellix", WS_POPUP | WS_CAPTION | WS_SYSMENU, 400,
                                  300, 300, 200, frame, 0, 0, nullptr);
  windows_.push_back(question);
  ShowWindow(question, SW_SHOW);
  SetActiveWindow(question);
  ASSERT_TRUE(Eventually([&] { return XOf(question) != 0 && user_->Viewable(XOf(question)); }));
  constexpr std::uint32_t kFromApplication = 1, kForThePerson = 2;
  EXPECT_EQ(user_->Property32(XOf(question), "_NET_WM_USER_TIME"), std::vector<std::uint32_t>{kClickInPage});
  EXPECT_TRUE(Eventually([&] { return !asked.Of(XOf(question)).empty(); }));
  EXPECT_EQ(asked.Of(XOf(question)).front(), std::make_pair(kFromApplication, kClickInPage));

  SetForegroundWindow(frame);
  EXPECT_TRUE(Eventually([&] { return !asked.Of(browser).empty(); }));
  EXPECT_EQ(asked.Of(browser).front(), std::make_pair(kForThePerson, kClickInPage));
}

TEST_F(X11Display, AWindowKeptOffTheDisplayIsNotShownThere) {
  HWND kept =
      CreateWindowExW(0, u"PellixDisplayTest", u"", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, 0, 0, 0, nullptr);
  windows_.push_back(kept);
  platform::win::KeepOffDisplay(kept);
  ShowWindow(kept, SW_SHOW);
  HWND shown = Show(WS_OVERLAPPEDWINDOW, 0, RECT{100, 100, 400, 300});
  EXPECT_NE(XOf(shown), 0u);
  EXPECT_EQ(XOf(kept), 0u);
}

TEST_F(X11Display, ALayeredWindowKeepsItsAlphaWhereACompositorRunsAndIsFlattenedElsewhere) {
  auto picture = platform::gdi::NewBitmap(60, 40);
  cairo_t* cr = cairo_create(picture->surface);
  cairo_set_source_rgba(cr, 0.8, 0.1, 0.1, 0.5);
  cairo_paint(cr);
  cairo_destroy(cr);
  HBITMAP bitmap = platform::gdi::AddBitmap(picture);
  HDC source = CreateCompatibleDC(0);
  SelectObject(source, bitmap);
  xcb_connection_t* c = user_->Connection();
  xcb_window_t compositor = xcb_generate_id(c);
  xcb_create_window(c, 0, compositor, user_->Root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  for (bool composited : {false, true}) {
    if (composited) {
      // A compositor owns the manager selection of the screen.
      xcb_set_selection_owner(c, compositor, platform::display::InternAtom(c, "_NET_WM_CM_S0"),
                              XCB_CURRENT_TIME);
      ASSERT_TRUE(Eventually([&] { return user_->SelectionOwner("_NET_WM_CM_S0") == compositor; }));
    }
    HWND window = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW, u"PellixDisplayTest", u"", WS_POPUP, 300,
                                  200, 60, 40, 0, 0, 0, nullptr);
    windows_.push_back(window);
    POINT from{0, 0};
    SIZE size{60, 40};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ASSERT_TRUE(UpdateLayeredWindow(window, 0, nullptr, &size, source, &from, 0, &blend, ULW_ALPHA));
    ShowWindow(window, SW_SHOWNOACTIVATE);
    ASSERT_TRUE(Eventually([&] { return XOf(window) != 0 && user_->Viewable(XOf(window)); }));
    auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, XOf(window)), nullptr);
    EXPECT_EQ(geometry->depth, composited ? 32 : 24);
    std::free(geometry);
    auto own = platform::gdi::WindowPicture(window);
    std::string difference = "no picture";
    EXPECT_TRUE(Eventually([&] {
      auto shown = platform::display::X11ClientPicture(window);
      if (!shown) return false;
      difference =
          pellix_test::ComparePictures(*shown, composited ? *own : *Flattened(*own), kPictureTolerance);
      return difference.empty();
    })) << difference
        << (composited ? " (composited)" : "");
  }
  xcb_destroy_window(c, compositor);
  xcb_flush(c);
  DeleteDC(source);
  DeleteObject(bitmap);
}

// A registered format's bytes, zeros inside, as the tree control puts them there.
const std::string kTreeBytes("\x01\x00\x02\xFFtree", 8);

void PutOnClipboard(const std::u16string& text) {
  ASSERT_TRUE(OpenClipboard(0));
  EmptyClipboard();
  SetClipboardData(CF_UNICODETEXT, platform::win::NewTextBlock(text));
  HGLOBAL tree = GlobalAlloc(GMEM_MOVEABLE, kTreeBytes.size());
  std::memcpy(GlobalLock(tree), kTreeBytes.data(), kTreeBytes.size());
  GlobalUnlock(tree);
  SetClipboardData(RegisterClipboardFormatA("View Tree Data"), tree);
  CloseClipboard();
}

TEST_F(X11Display, TextAndRegisteredFormatsTheProgramCopiesReachOtherPrograms) {
  pellix_test::XClipboardPeer peer(*server_);
  PutOnClipboard(u"Grüße – ж €");
  EXPECT_FALSE(peer.Owns());
  auto targets = peer.Ask("TARGETS");
  ASSERT_TRUE(targets);
  auto names = peer.Names(*targets);
  for (const char* name : {"TARGETS", "UTF8_STRING", "TEXT", "STRING", "View Tree Data"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
  EXPECT_EQ(peer.Ask("UTF8_STRING"), "Grüße – ж €");
  EXPECT_EQ(peer.Ask("STRING"),
            "Gr\xFC\xDF"
            "e ? ? ?");
  EXPECT_EQ(peer.Ask("View Tree Data"), kTreeBytes);
  EXPECT_EQ(peer.Ask("image/png"), std::nullopt);
}

TEST_F(X11Display, WhatAnotherProgramCopiesIsWhatTheProgramPastes) {
  pellix_test::XClipboardPeer peer(*server_);
  PutOnClipboard(u"mine");
  peer.Offer({{"UTF8_STRING", "Pässwort € ж"}, {"View Tree Data", kTreeBytes}});
  ASSERT_TRUE(peer.Owns());
  ASSERT_TRUE(OpenClipboard(0));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_FALSE(IsClipboardFormatAvailable(RegisterClipboardFormatA("View Tree Reference")));
  EXPECT_EQ(platform::win::WideTextOfBlock(GetClipboardData(CF_UNICODETEXT)), u"Pässwort € ж");
  EXPECT_EQ(platform::win::AnsiTextOfBlock(GetClipboardData(CF_TEXT)), "P\xE4sswort \x80 ?");
  HGLOBAL tree = GetClipboardData(RegisterClipboardFormatA("View Tree Data"));
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(tree)), GlobalSize(tree)), kTreeBytes);
  GlobalUnlock(tree);
  CloseClipboard();
  // Copying again takes the clipboard back (the server may hear the other program's
  // question before the program's claim, which came first).
  PutOnClipboard(u"again");
  EXPECT_TRUE(Eventually([&] { return !peer.Owns(); }));
  EXPECT_EQ(peer.Ask("UTF8_STRING"), "again");
}

// A text larger than one X request (16 MB on most servers), with a pattern that shows
// a piece lost, doubled or out of order.
std::string LargeText() {
  std::string text(20u << 20, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + (i / 7 + i % 13) % 26);
  return text;
}

TEST_F(X11Display, TextLargerThanOneRequestTravelsBothWaysInIncrements) {
  pellix_test::XClipboardPeer peer(*server_);
  const std::string large = LargeText();
  PutOnClipboard(platform::Utf8ToWide(large));
  auto handed = peer.Ask("UTF8_STRING");
  ASSERT_TRUE(handed);
  EXPECT_EQ(handed->size(), large.size());
  EXPECT_TRUE(*handed == large);

  std::string theirs = large;
  theirs.front() = 'Z';
  peer.Offer({{"UTF8_STRING", theirs}});
  ASSERT_TRUE(peer.Owns());
  ASSERT_TRUE(OpenClipboard(0));
  const std::u16string read = platform::win::WideTextOfBlock(GetClipboardData(CF_UNICODETEXT));
  CloseClipboard();
  EXPECT_EQ(read.size(), theirs.size());
  EXPECT_TRUE(platform::WideToUtf8(read) == theirs);
}

TEST_F(X11Display, FormatsOfferedToRenderAreRenderedByTheirThreadWhenAnotherProgramAsks) {
  pellix_test::XClipboardPeer peer(*server_);
  const DWORD me = platform::win::ThisThreadId();
  std::atomic<DWORD> renderedOn = 0;
  ASSERT_TRUE(OpenClipboard(0));
  EmptyClipboard();
  platform::win::ClipboardRenderer renderer;
  renderer.formats = {CF_UNICODETEXT};
  renderer.render = [&](UINT) {
    renderedOn = platform::win::ThisThreadId();
    return platform::win::NewTextBlock(std::u16string(u"rendered when asked"));
  };
  ASSERT_TRUE(platform::win::OfferClipboardFormats(std::move(renderer)));
  CloseClipboard();
  auto names = peer.Names(peer.Ask("TARGETS").value_or(""));
  EXPECT_NE(std::find(names.begin(), names.end(), "UTF8_STRING"), names.end());
  EXPECT_EQ(renderedOn.load(), 0u);
  // The peer waits on a thread of its own while this thread runs its messages.
  auto asked = std::async(std::launch::async, [&] { return peer.Ask("UTF8_STRING"); });
  ASSERT_TRUE(
      Eventually([&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_EQ(asked.get(), "rendered when asked");
  EXPECT_EQ(renderedOn.load(), me);
}

}  // namespace

}  // namespace x11_display_test
