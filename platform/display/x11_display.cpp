#include "platform/display/x11_display.h"

#include <cairo-xcb.h>
#include <unistd.h>
#include <xcb/randr.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>
// The XKB protocol header names a field "explicit", a C++ keyword.
#define explicit explicit_field
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/text.h"
#include "platform/base/thread_annotations.h"
#include "platform/display/x11_clipboard.h"
#include "platform/display/x11_cursors.h"
#include "platform/display/x11_keys.h"
#include "platform/display/x11_tray.h"
#include "platform/display/xcb_reply.h"
#include "platform/gdi/window_picture.h"
#include "platform/kernel/debug_output.h"
#include "platform/shell/notify_icon.h"
#include "platform/win/cursors.h"
#include "platform/win/display.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"

namespace {

using platform::display::Owned;
using platform::gdi::Bitmap;
using platform::win::detail::InputEvent;

enum Atom {
  kWmProtocols,
  kWmDeleteWindow,
  kWmTransientFor,
  kWmNormalHints,
  kNetWmName,
  kUtf8String,
  kNetWmPid,
  kNetWmWindowType,
  kTypeNormal,
  kTypeDialog,
  kTypeUtility,
  kTypeTooltip,
  kTypePopupMenu,
  kNetWmState,
  kStateAbove,
  kStateSkipTaskbar,
  kStateSkipPager,
  kMotifWmHints,
  kCompositor,
  kStop,
  kKeepKeyboard,
  kClientListStacking,
  kActiveWindow,
  kUserTime,
  kWorkArea,
  kCurrentDesktop,
  kStateMaximizedVert,
  kStateMaximizedHorz,
  kClientList,
  kAtomCount
};

constexpr std::array<const char*, kAtomCount> kAtomNames{"WM_PROTOCOLS",
                                                         "WM_DELETE_WINDOW",
                                                         "WM_TRANSIENT_FOR",
                                                         "WM_NORMAL_HINTS",
                                                         "_NET_WM_NAME",
                                                         "UTF8_STRING",
                                                         "_NET_WM_PID",
                                                         "_NET_WM_WINDOW_TYPE",
                                                         "_NET_WM_WINDOW_TYPE_NORMAL",
                                                         "_NET_WM_WINDOW_TYPE_DIALOG",
                                                         "_NET_WM_WINDOW_TYPE_UTILITY",
                                                         "_NET_WM_WINDOW_TYPE_TOOLTIP",
                                                         "_NET_WM_WINDOW_TYPE_POPUP_MENU",
                                                         "_NET_WM_STATE",
                                                         "_NET_WM_STATE_ABOVE",
                                                         "_NET_WM_STATE_SKIP_TASKBAR",
                                                         "_NET_WM_STATE_SKIP_PAGER",
                                                         "_MOTIF_WM_HINTS",
                                                         "_NET_WM_CM_S0",
                                                         "_PELLIX_STOP",
                                                         "_PELLIX_KEEP_KEYBOARD",
                                                         "_NET_CLIENT_LIST_STACKING",
                                                         "_NET_ACTIVE_WINDOW",
                                                         "_NET_WM_USER_TIME",
                                                         "_NET_WORKAREA",
                                                         "_NET_CURRENT_DESKTOP",
                                                         "_NET_WM_STATE_MAXIMIZED_VERT",
                                                         "_NET_WM_STATE_MAXIMIZED_HORZ",
                                                         "_NET_CLIENT_LIST"};

// Who asks the window manager for a change to a window: the program for itself, or the
// program for the person, as a pager does.
enum ActivationSource : std::uint32_t { kFromApplication = 1, kForThePerson = 2 };

// What decides how the window manager treats a window.
struct Hints {
  DWORD style = 0;
  DWORD exStyle = 0;
  xcb_window_t transientFor = 0;
  bool operator==(const Hints&) const = default;
};

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool OverrideRedirect(DWORD style, DWORD exStyle) {
  return (style & WS_POPUP) && (style & WS_CAPTION) != WS_CAPTION &&
         (exStyle & (WS_EX_TOOLWINDOW | WS_EX_TOPMOST));
}

// A taskbar button is for unowned windows that are no tool windows, or app windows.
// A window with a caption whose owner shows nothing on the screen (a hidden window, a
// browser whose window is not found) has a button too, so that a question cannot be
// lost behind other windows.
bool SkipsTaskbar(const Hints& hints, HWND owner) {
  if (hints.exStyle & WS_EX_APPWINDOW) return false;
  if (hints.exStyle & WS_EX_TOOLWINDOW) return true;
  return owner != 0 && (hints.transientFor != 0 || (hints.style & WS_CAPTION) != WS_CAPTION);
}

// What the window manager gives a window: flags (functions and decorations given), the
// functions, the decorations, input mode, status. A window with a caption has its
// title, menu and border, the sizing frame and the minimise and maximise buttons only
// where its style has them, and is moved and closed; one without has no decorations.
std::array<std::uint32_t, 5> MotifHints(DWORD style) {
  constexpr std::uint32_t kFunctions = 1, kDecorations = 2;
  constexpr std::uint32_t kResize = 2, kMove = 4, kMinimize = 8, kMaximize = 16, kClose = 32;
  constexpr std::uint32_t kBorder = 2, kResizeHandles = 4, kTitle = 8, kMenu = 16, kMinimizeButton = 32,
                          kMaximizeButton = 64;
  if ((style & WS_CAPTION) != WS_CAPTION) return {kDecorations, 0, 0, 0, 0};
  std::uint32_t functions = kMove | kClose, decorations = kBorder | kTitle | kMenu;
  if (style & WS_THICKFRAME) {
    functions |= kResize;
    decorations |= kResizeHandles;
  }
  if (style & WS_MINIMIZEBOX) {
    functions |= kMinimize;
    decorations |= kMinimizeButton;
  }
  if (style & WS_MAXIMIZEBOX) {
    functions |= kMaximize;
    decorations |= kMaximizeButton;
  }
  return {kFunctions | kDecorations, functions, decorations, 0, 0};
}

// Whether a process is one whose windows the program stands in for: the browser it
// started.
bool ShowsForTheProgram(int process) {
  const auto windows = platform::win::detail::TopLevelWindows();
  return process > 0 && std::any_of(windows.begin(), windows.end(), [process](HWND window) {
           return platform::win::ProcessShowing(window) == process;
         });
}

void FlattenedOver(cairo_t* cr, const Bitmap& picture, double x, double y) {
  COLORREF desktop = GetSysColor(COLOR_BACKGROUND);
  cairo_set_source_rgb(cr, GetRValue(desktop) / 255.0, GetGValue(desktop) / 255.0,
                       GetBValue(desktop) / 255.0);
  cairo_paint(cr);
  cairo_set_source_surface(cr, picture.Surface(), x, y);
  cairo_paint(cr);
}

class X11Backend final : public platform::win::DisplayBackend {
 public:
  ~X11Backend() override;

  // A backend on a fresh connection; nullptr when the server does not answer.
  static std::unique_ptr<X11Backend> Connect(const std::string& name);
  void StartEvents();

  void WindowChanged(HWND window) override;
  void WindowGone(HWND window) override EXCLUDES(lock_);
  void Pump() override EXCLUDES(lock_);
  void Bell() override {
    xcb_bell(connection_, 0);
    xcb_flush(connection_);
  }
  bool Embed(HWND host, HWND standIn, const RECT& area) override EXCLUDES(lock_);
  void WindowBroughtForward(HWND window) override EXCLUDES(lock_);
  void CursorChanged(HCURSOR cursor) override;
  std::optional<POINT> PointerPosition() override { return PointerNow(); }

  xcb_window_t WindowOf(HWND window) EXCLUDES(lock_);
  // The X window an owner shows: its own, or the window of the program that shows a
  // window kept off the display; 0 when there is none.
  xcb_window_t OwnerWindowOf(HWND owner) EXCLUDES(lock_);
  std::shared_ptr<Bitmap> ClientPicture(HWND window) EXCLUDES(lock_);
  void WaitForServer() {
    // The answer, not its content, tells that the server has handled all asked before.
    Owned(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  }
  platform::display::X11Tray& Tray() { return *tray_; }
  platform::display::X11Clipboard& Clipboard() { return *clipboard_; }

 private:
  // The X side of one top-level window. Who may touch which field:
  // - id, thread, overrideRedirect, menu, argb: set before the window is filed in
  //   windows_, then only read, by any thread that found it there;
  // - surface, rect, hints, state, title, shape: the window's own thread (Sync,
  //   WindowGone and the tasks handed to it), so they need no lock;
  // - asked and mapped: also read by the event thread (Configured) and by other
  //   windows' threads (GrabForMenus), so they change and are read under lock_.
  struct XWindow {
    xcb_window_t id = 0;
    cairo_surface_t* surface = nullptr;
    DWORD thread = 0;
    RECT rect{};  // where the window system has the window, as last told to the server
    // Places asked of the server that it has not reported yet.
    std::deque<RECT> asked GUARDED_BY(X11Backend::lock_);
    bool mapped GUARDED_BY(X11Backend::lock_) = false;
    bool overrideRedirect = false;
    bool menu = false;  // an open popup menu: it takes the mouse and keyboard while shown
    bool argb = false;  // a layered window with an alpha channel, for a compositor to blend
    Hints hints;
    std::vector<xcb_atom_t> state;  // the _NET_WM_STATE asked for, as last told
    std::u16string title;
    std::optional<std::vector<RECT>> shape;  // the window's region as last told
  };

  X11Backend(xcb_connection_t* connection, xcb_screen_t* screen);

  void InternAtoms();
  bool CompositorRunning();
  void SetUpKeyboard();
  void LoadKeymap();
  void SetUpScreen();
  void ReadScreen();
  std::vector<RECT> Monitors(bool& primaryFirst);
  std::optional<RECT> WorkArea();

  // Window work, on the window's thread.
  void Sync(HWND root) EXCLUDES(lock_);
  XWindow* Create(HWND root) EXCLUDES(lock_);
  // Gives the X window the window's region (SetWindowRgn) as its shape, where the
  // server has the SHAPE extension; elsewhere the window shows whole.
  void Shape(HWND root, XWindow& x);
  void Destroy(XWindow& x);
  void PlaceAndName(HWND root, XWindow& x) EXCLUDES(lock_);
  void SetHints(HWND root, XWindow& x, const Hints& hints, const RECT& rect);
  void AskState(const XWindow& x, const std::vector<xcb_atom_t>& state) EXCLUDES(lock_);
  void ShowOrHide(HWND root, XWindow& x, bool visible) EXCLUDES(lock_);
  void AskToActivate(xcb_window_t id, ActivationSource source);
  xcb_window_t FindClientWindow(int process, const RECT& rect);
  void WatchShownWindow(HWND standIn) EXCLUDES(lock_);
  void GrabForMenus() EXCLUDES(lock_);
  void Paint(HWND root, XWindow& x);

  // Event work, on the event thread.
  void ReadEvents();
  bool HandleEvent(const xcb_generic_event_t* event);
  HWND WindowFor(xcb_window_t id) EXCLUDES(lock_);
  void Hand(HWND window, std::function<void()> task) EXCLUDES(lock_);
  void HandToThread(DWORD thread, std::function<void()> task) EXCLUDES(lock_);
  void MarkDirty(HWND root) EXCLUDES(lock_);
  void Configured(const xcb_configure_notify_event_t* event) EXCLUDES(lock_);
  void StateChanged(xcb_window_t id);
  void ClientsChanged() EXCLUDES(lock_);
  void ShownWindowChanged(xcb_window_t id, bool gone) EXCLUDES(lock_);
  void ShownWindowsCameOrWent() EXCLUDES(lock_);
  void Key(const xcb_key_press_event_t* event, bool press);
  void ReleaseKeysNotHeld();
  void ReleaseModifiersNotIn(std::uint16_t state);
  void ReleaseKey(std::uint8_t keycode);
  void Mouse(InputEvent::Kind kind, int key, int wheel, int x, int y, xcb_window_t over = 0);
  void PointerOver(xcb_window_t window);
  void PointerLeft(const xcb_leave_notify_event_t* leave);
  void PersonHere(std::int16_t x, std::int16_t y);
  std::optional<POINT> PointerNow();
  int ProcessOf(xcb_window_t window);
  void InputInOtherWindow(xcb_window_t window);
  void KeyboardTaken(xcb_window_t window);
  void PersonPressed(xcb_window_t window, xcb_timestamp_t time) EXCLUDES(lock_);
  void Activated(HWND window) EXCLUDES(lock_);
  xcb_window_t ActiveWindow();
  void ActiveWindowChanged() EXCLUDES(lock_);
  void KeepKeyboard(bool startedProgramActive) EXCLUDES(lock_);
  void SendToEvents(Atom what);

  void Property(xcb_window_t window, Atom name, xcb_atom_t type, int format, std::uint32_t count,
                const void* data);

  // Who owns what: the fields up to events_ are set by the constructor and then only
  // read (the connection itself is safe for every thread; the tray, clipboard and
  // cursors lock for themselves; pointerWindow_ and lastInput_ are atomic); the
  // keyboard's state below is the event thread's once it runs; the windows' state is
  // under lock_.
  xcb_connection_t* connection_;
  xcb_screen_t* screen_;
  xcb_visualtype_t* visual_ = nullptr;
  xcb_visualtype_t* argbVisual_ = nullptr;  // depth 32, when the server has one
  xcb_colormap_t argbColormap_ = 0;
  std::array<xcb_atom_t, kAtomCount> atoms_{};
  xcb_window_t helper_ = 0;  // receives the event thread's stop
  std::unique_ptr<platform::display::X11Tray> tray_;
  std::unique_ptr<platform::display::X11Clipboard> clipboard_;
  std::unique_ptr<platform::display::X11Cursors> cursors_;
  // The program's window the pointer was last seen over, whose cursor SetCursor sets.
  std::atomic<xcb_window_t> pointerWindow_{0};
  // Cairo's state for the connection, finished before the connection goes: cairo finds
  // it by the connection's address, which a later connection may have again.
  cairo_device_t* cairoDevice_ = nullptr;
  std::thread events_;

  std::uint8_t randrEvent_ = 0;  // the first event of RandR 1.5, 0 without it
  std::uint8_t xkbEvent_ = 0;
  std::int32_t keyboard_ = -1;
  // The event thread's (LoadKeymap and Key run there after the constructor).
  xkb_context* xkbContext_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* keyState_ = nullptr;
  std::unordered_map<std::uint8_t, int> pressed_;  // keycode -> virtual key sent down

  // The windows' shared state. One backend runs at a time (StartX11), so the lock is
  // the class's own, which lets the fields of XWindow name it.
  static inline platform::Mutex lock_;
  std::unordered_map<HWND, XWindow> windows_ GUARDED_BY(lock_);
  std::unordered_map<xcb_window_t, HWND> byId_ GUARDED_BY(lock_);
  std::set<HWND> dirty_ GUARDED_BY(lock_);
  std::set<HWND> forward_ GUARDED_BY(lock_);  // brought forward since their last sync
  std::unordered_map<DWORD, std::vector<std::function<void()>>> tasks_ GUARDED_BY(lock_);
  // The windows of other programs found for windows kept off the display, by the
  // stand-in: where the stand-in was when it was looked for, and when.
  struct Foreign {
    xcb_window_t id = 0;
    RECT rect{};
    DWORD lookedAt = 0;
  };
  std::unordered_map<HWND, Foreign> foreign_ GUARDED_BY(lock_);
  // The windows of other programs whose changes the backend hears of.
  std::set<xcb_window_t> watched_ GUARDED_BY(lock_);
  // The program's window that had the keyboard last (0: none, or it went).
  std::atomic<xcb_window_t> keyboardWindow_{0};
  // The event thread's: whether that window still asks for the keyboard back when
  // another program takes it, where the program last saw the pointer, and whether the
  // person has gone to work elsewhere since (moved the pointer out, or the keyboard
  // went to another program's grab).
  bool keyboardGuarded_ = false;
  std::optional<POINT> pointerSeen_;
  bool personElsewhere_ = false;
  // The windows of other programs shown inside a window of the program, by stand-in.
  struct Embedded {
    xcb_window_t id = 0;
    HWND host = 0;
  };
  std::unordered_map<HWND, Embedded> embedded_ GUARDED_BY(lock_);
  // The time of the person's last key or click on the program's windows or the
  // browser's, for the window manager's choice of the window that takes the keyboard.
  std::atomic<xcb_timestamp_t> lastInput_{XCB_CURRENT_TIME};
};

X11Backend::X11Backend(xcb_connection_t* connection, xcb_screen_t* screen)
    : connection_(connection), screen_(screen) {
  for (auto depths = xcb_screen_allowed_depths_iterator(screen_); depths.rem && !visual_;
       xcb_depth_next(&depths)) {
    for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals)) {
      if (visuals.data->visual_id == screen_->root_visual) {
        visual_ = visuals.data;
        break;
      }
    }
  }
  for (auto depths = xcb_screen_allowed_depths_iterator(screen_); depths.rem && !argbVisual_;
       xcb_depth_next(&depths)) {
    if (depths.data->depth != 32) continue;
    for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals)) {
      if (visuals.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) {
        argbVisual_ = visuals.data;
        break;
      }
    }
  }
  if (argbVisual_ != nullptr) {
    argbColormap_ = xcb_generate_id(connection_);
    xcb_create_colormap(connection_, XCB_COLORMAP_ALLOC_NONE, argbColormap_, screen_->root,
                        argbVisual_->visual_id);
  }
  cairo_surface_t* probe = cairo_xcb_surface_create(connection_, screen_->root, visual_, 1, 1);
  cairoDevice_ = cairo_device_reference(cairo_surface_get_device(probe));
  cairo_surface_destroy(probe);
  InternAtoms();
  SetUpKeyboard();
  SetUpScreen();
  tray_ = std::make_unique<platform::display::X11Tray>(connection_, screen_, visual_);
  clipboard_ = std::make_unique<platform::display::X11Clipboard>(
      connection_, screen_,
      [this](DWORD thread, std::function<void()> task) { HandToThread(thread, std::move(task)); });
  cursors_ = std::make_unique<platform::display::X11Cursors>(connection_, screen_);
  // The window manager's client list tells when a window of another program appears,
  // its work area when panels come or go; the root's size when the screen changes.
  const std::uint32_t rootEvents[] = {XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  xcb_change_window_attributes(connection_, screen_->root, XCB_CW_EVENT_MASK, rootEvents);
  helper_ = xcb_generate_id(connection_);
  xcb_create_window(connection_, 0, helper_, screen_->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  xcb_flush(connection_);
}

// A word to the event thread, through the server so that it comes in order.
void X11Backend::SendToEvents(Atom what) {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = helper_;
  message.type = atoms_[what];
  xcb_send_event(connection_, 0, helper_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
}

// The window system calls no more (replacing the backend waited for the calls on
// their way): the event thread ends, then the windows go.
X11Backend::~X11Backend() {
  if (events_.joinable()) {
    SendToEvents(kStop);
    xcb_flush(connection_);
    events_.join();
  }
  tray_.reset();
  clipboard_.reset();
  {
    platform::MutexLock guard(lock_);
    for (auto& [handle, x] : windows_) Destroy(x);
    windows_.clear();
    byId_.clear();
    tasks_.clear();
  }
  cursors_.reset();
  xkb_state_unref(keyState_);
  xkb_keymap_unref(keymap_);
  xkb_context_unref(xkbContext_);
  if (argbColormap_ != 0) xcb_free_colormap(connection_, argbColormap_);
  cairo_device_finish(cairoDevice_);
  cairo_device_destroy(cairoDevice_);
  xcb_disconnect(connection_);
}

std::unique_ptr<X11Backend> X11Backend::Connect(const std::string& name) {
  xcb_connection_t* connection = xcb_connect(name.empty() ? nullptr : name.c_str(), nullptr);
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return nullptr;
  }
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  return std::unique_ptr<X11Backend>(new X11Backend(connection, screen));
}

void X11Backend::StartEvents() {
  events_ = std::thread([this] { ReadEvents(); });
}

void X11Backend::InternAtoms() {
  std::array<xcb_intern_atom_cookie_t, kAtomCount> cookies;
  for (int i = 0; i < kAtomCount; ++i) {
    cookies[i] = xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(kAtomNames[i])),
                                 kAtomNames[i]);
  }
  for (int i = 0; i < kAtomCount; ++i) {
    if (const auto reply = Owned(xcb_intern_atom_reply(connection_, cookies[i], nullptr)))
      atoms_[i] = reply->atom;
  }
}

bool X11Backend::CompositorRunning() {
  const auto reply = Owned(xcb_get_selection_owner_reply(
      connection_, xcb_get_selection_owner(connection_, atoms_[kCompositor]), nullptr));
  bool running = reply != nullptr && reply->owner != XCB_NONE;
  return running;
}

void X11Backend::SetUpKeyboard() {
  xkbContext_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (!xkb_x11_setup_xkb_extension(connection_, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                   XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &xkbEvent_,
                                   nullptr)) {
    return;
  }
  keyboard_ = xkb_x11_get_core_keyboard_device_id(connection_);
  // A new layout, or keys given other symbols, reach the keymap at once.
  constexpr std::uint16_t kMapChanges =
      XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
  xcb_xkb_select_events(connection_, static_cast<xcb_xkb_device_spec_t>(keyboard_), kMapChanges, 0,
                        kMapChanges, 0xFF, 0xFF, nullptr);
  LoadKeymap();
}

void X11Backend::LoadKeymap() {
  if (keyboard_ < 0) return;
  xkb_keymap* keymap =
      xkb_x11_keymap_new_from_device(xkbContext_, connection_, keyboard_, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (keymap == nullptr) return;
  xkb_state_unref(keyState_);
  xkb_keymap_unref(keymap_);
  keymap_ = keymap;
  keyState_ = xkb_x11_state_new_from_device(keymap_, connection_, keyboard_);
}

// --- the screen --------------------------------------------------------------------

void X11Backend::SetUpScreen() {
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection_, &xcb_randr_id);
  if (randr != nullptr && randr->present) {
    const auto version = Owned(
        xcb_randr_query_version_reply(connection_, xcb_randr_query_version(connection_, 1, 5), nullptr));
    // Monitors came with RandR 1.5; an older server has the root's size alone.
    if (version != nullptr && (version->major_version > 1 || version->minor_version >= 5)) {
      randrEvent_ = randr->first_event;
      xcb_randr_select_input(connection_, screen_->root,
                             XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                 XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
    }
  }
  ReadScreen();
}

// The active monitors, the primary one first when the server names one; empty when
// the server does not tell.
std::vector<RECT> X11Backend::Monitors(bool& primaryFirst) {
  primaryFirst = false;
  std::vector<RECT> monitors;
  if (randrEvent_ == 0) return monitors;
  const auto reply = Owned(xcb_randr_get_monitors_reply(
      connection_, xcb_randr_get_monitors(connection_, screen_->root, 1), nullptr));
  if (reply == nullptr) return monitors;
  for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
       xcb_randr_monitor_info_next(&it)) {
    const RECT area{it.data->x, it.data->y, it.data->x + it.data->width, it.data->y + it.data->height};
    if (it.data->width == 0 || it.data->height == 0) continue;
    if (it.data->primary && !primaryFirst) {
      monitors.insert(monitors.begin(), area);
      primaryFirst = true;
    } else {
      monitors.push_back(area);
    }
  }
  return monitors;
}

// The work area of the current desktop as the window manager gives it; none when it
// gives none.
std::optional<RECT> X11Backend::WorkArea() {
  auto read = [&](Atom name, xcb_atom_t type) {
    std::vector<std::uint32_t> values;
    const auto reply = Owned(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, screen_->root, atoms_[name], type, 0, 1024), nullptr));
    if (reply != nullptr && reply->format == 32) {
      auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
      values.assign(data, data + xcb_get_property_value_length(reply.get()) / 4);
    }
    return values;
  };
  const std::vector<std::uint32_t> areas = read(kWorkArea, XCB_ATOM_CARDINAL);
  const std::vector<std::uint32_t> current = read(kCurrentDesktop, XCB_ATOM_CARDINAL);
  std::size_t desktop = current.empty() ? 0 : current.front();
  if (areas.size() < 4) return std::nullopt;
  if ((desktop + 1) * 4 > areas.size()) desktop = 0;
  const auto at = [&](std::size_t i) {
    return static_cast<LONG>(static_cast<std::int32_t>(areas[desktop * 4 + i]));
  };
  return RECT{at(0), at(1), at(0) + at(2), at(1) + at(3)};
}

// The screen's size, monitors and work areas go to the window system: each monitor's
// work area is the part of it within the desktop's work area.
void X11Backend::ReadScreen() {
  const auto root =
      Owned(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, screen_->root), nullptr));
  if (root == nullptr) return;
  const SIZE size{root->width, root->height};
  bool primaryFirst = false;
  std::vector<RECT> monitors = Monitors(primaryFirst);
  if (monitors.empty()) monitors.push_back(RECT{0, 0, size.cx, size.cy});
  const std::optional<RECT> work = WorkArea();
  platform::win::ScreenLayout layout{size, {}};
  for (const RECT& area : monitors) {
    RECT usable = area;
    if (work) {
      const RECT within{std::max(area.left, work->left), std::max(area.top, work->top),
                        std::min(area.right, work->right), std::min(area.bottom, work->bottom)};
      if (within.right > within.left && within.bottom > within.top) usable = within;
    }
    layout.monitors.push_back(platform::win::ScreenMonitor{area, usable});
  }
  platform::win::SetScreen(std::move(layout));
}

// --- window work ------------------------------------------------------------------

void X11Backend::WindowChanged(HWND window) {
  HWND root = GetAncestor(window, GA_ROOT);
  if (root != 0) MarkDirty(root);
}

void X11Backend::MarkDirty(HWND root) {
  {
    platform::MutexLock guard(lock_);
    dirty_.insert(root);
  }
  platform::win::detail::WakeThread(platform::win::detail::WindowThread(root));
}

void X11Backend::WindowBroughtForward(HWND window) {
  {
    platform::MutexLock guard(lock_);
    forward_.insert(window);
  }
  MarkDirty(window);
}

void X11Backend::PointerOver(xcb_window_t window) {
  // The pointer keeps its shape as it crosses into another of the program's windows
  // (a window that came up under it, say) until the program sets another.
  if (pointerWindow_.exchange(window) == window) return;
  cursors_->Show(window, GetCursor());
  xcb_flush(connection_);
}

// The pointer went from the program's window to another program's (one lying over it
// too, or inside it): the program's windows have the mouse no more, and hear of it as
// a mouse leaving them. A window that came up under a still pointer left it where it
// was; one that moved out went with the person.
void X11Backend::PointerLeft(const xcb_leave_notify_event_t* leave) {
  const POINT at{leave->root_x, leave->root_y};
  if (!pointerSeen_ || pointerSeen_->x != at.x || pointerSeen_->y != at.y) personElsewhere_ = true;
  pointerSeen_ = at;
  xcb_window_t left = leave->event;
  pointerWindow_.compare_exchange_strong(left, 0);
  Mouse(InputEvent::kLeave, 0, 0, at.x, at.y);
}

// The person's input reached the program's windows, with the pointer there.
void X11Backend::PersonHere(std::int16_t x, std::int16_t y) {
  pointerSeen_ = POINT{x, y};
  personElsewhere_ = false;
}

// The person's input reached another program's window the program watches (its
// browser's), which says when: a window the program shows in answer to it carries that
// time.
void X11Backend::InputInOtherWindow(xcb_window_t window) {
  const auto reply = Owned(xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, window, atoms_[kUserTime], XCB_ATOM_CARDINAL, 0, 1),
      nullptr));
  if (reply == nullptr || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4) return;
  const xcb_timestamp_t time = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  if (time != XCB_CURRENT_TIME) lastInput_ = time;
}

// A key or button pressed in a window of the program: the window carries the time of
// the person's last input there, as the window manager expects of it, so that a
// request for the keyboard made before (another program's window asking for it as it
// comes up) does not take it from the person.
void X11Backend::PersonPressed(xcb_window_t window, xcb_timestamp_t time) {
  if (time == XCB_CURRENT_TIME || WindowFor(window) == 0) return;
  Property(window, kUserTime, XCB_ATOM_CARDINAL, 32, 1, &time);
  xcb_flush(connection_);
}

// The process that shows a window, as the window says; 0 when it does not.
int X11Backend::ProcessOf(xcb_window_t window) {
  const auto reply = Owned(xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, window, atoms_[kNetWmPid], XCB_ATOM_CARDINAL, 0, 1),
      nullptr));
  if (reply == nullptr || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4) return 0;
  return static_cast<int>(*static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get())));
}

std::optional<POINT> X11Backend::PointerNow() {
  const auto reply =
      Owned(xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, screen_->root), nullptr));
  if (reply == nullptr || !reply->same_screen) return std::nullopt;
  return POINT{reply->root_x, reply->root_y};
}

// A window of the program took the keyboard: from now on it asks for it back when
// another program takes it unasked. The pointer's place is the mark: where the person
// moves it from there, the program sees it unless it goes elsewhere.
void X11Backend::KeyboardTaken(xcb_window_t window) {
  keyboardWindow_ = window;
  keyboardGuarded_ = true;
  pointerSeen_ = PointerNow();
  personElsewhere_ = false;
}

// The window the window manager made the active one; 0 when none.
xcb_window_t X11Backend::ActiveWindow() {
  const auto reply = Owned(xcb_get_property_reply(
      connection_,
      xcb_get_property(connection_, 0, screen_->root, atoms_[kActiveWindow], XCB_GET_PROPERTY_TYPE_ANY, 0, 1),
      nullptr));
  if (reply == nullptr || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4) return 0;
  return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

// The window manager made another window the active one (or the program learnt whose
// window it is). The browser the program started is told of as it settles.
void X11Backend::ActiveWindowChanged() {
  const xcb_window_t active = ActiveWindow();
  if (active == 0 || WindowFor(active) != 0) return;
  // Another program's: the browser's window may not be known yet.
  const bool startedProgramActive = ShowsForTheProgram(ProcessOf(active));
  if (startedProgramActive) platform::win::StartedProgramActivated();
  KeepKeyboard(startedProgramActive);
}

// The window manager gave the keyboard to another program's window. The program's
// modal window (a question, the first-run wizard) that had it asks for it back when
// the browser the program started took it unasked (as its window comes, maybe twice):
// the person did not move the pointer from where the program last saw it, and no grab
// took the keyboard. Whatever the person chose keeps it.
void X11Backend::KeepKeyboard(bool startedProgramActive) {
  const xcb_window_t mine = keyboardWindow_.load();
  if (!keyboardGuarded_ || mine == 0) return;
  const std::optional<POINT> now = PointerNow();
  const HWND window = WindowFor(mine);
  if (personElsewhere_ || !now || !pointerSeen_ || now->x != pointerSeen_->x || now->y != pointerSeen_->y ||
      window == 0 || !platform::win::InModalLoop(window)) {
    keyboardGuarded_ = false;
    return;
  }
  if (!startedProgramActive) return;
  keyboardGuarded_ = false;
  std::optional<XWindow> shown;
  {
    platform::MutexLock guard(lock_);
    auto found = windows_.find(window);
    if (found != windows_.end() && found->second.mapped && !found->second.overrideRedirect)
      shown = found->second;
  }
  if (!shown) return;
  AskToActivate(shown->id, kFromApplication);
  xcb_flush(connection_);
}

namespace {

// The shown, enabled window waited on in a modal loop (a question) that `window` owns,
// itself or through the windows it owns; the topmost when several; 0 when none.
HWND ModalQuestionOf(HWND window) {
  for (HWND top : platform::win::detail::TopLevelWindows()) {
    if (top == window || !IsWindowVisible(top) || !IsWindowEnabled(top) || !platform::win::InModalLoop(top))
      continue;
    for (HWND owner = GetWindow(top, GW_OWNER); owner != 0; owner = GetWindow(owner, GW_OWNER)) {
      if (owner == window) return top;
    }
  }
  return 0;
}

}  // namespace

// The window manager gave a window of the program the keyboard, on the window's thread.
// One that waits on its question (disabled under it) passes it on to the question, as
// a click on a window behind its question does: keys typed meanwhile would reach
// nothing. A request for the window sent before the question showed (its keyboard
// asked back from the browser) may come to the window manager after the question's.
void X11Backend::Activated(HWND window) {
  const HWND question = IsWindowEnabled(window) ? 0 : ModalQuestionOf(window);
  if (question == 0) {
    SetActiveWindow(window);
    return;
  }
  AskToActivate(WindowOf(question), kFromApplication);
  xcb_flush(connection_);
}

void X11Backend::CursorChanged(HCURSOR cursor) {
  const xcb_window_t window = pointerWindow_.load();
  if (window == 0) return;
  cursors_->Show(window, cursor);
  xcb_flush(connection_);
}

void X11Backend::WindowGone(HWND window) {
  XWindow gone;
  std::vector<xcb_window_t> released;
  {
    platform::MutexLock guard(lock_);
    dirty_.erase(window);
    forward_.erase(window);
    foreign_.erase(window);
    embedded_.erase(window);
    auto found = windows_.find(window);
    if (found == windows_.end()) {
      // A child went: the pictures of this thread's windows may show it still.
      DWORD me = platform::win::ThisThreadId();
      for (auto& [handle, x] : windows_) {
        if (x.thread == me) dirty_.insert(handle);
      }
      return;
    }
    gone = found->second;
    byId_.erase(gone.id);
    windows_.erase(found);
    std::erase_if(embedded_, [&](const auto& each) {
      if (each.second.host == window) released.push_back(each.second.id);
      return each.second.host == window;
    });
  }
  // The other program's window goes back to the screen (unmapped) rather than down
  // with the host's.
  for (xcb_window_t id : released) {
    xcb_unmap_window(connection_, id);
    xcb_reparent_window(connection_, id, screen_->root, 0, 0);
  }
  Destroy(gone);
  if (gone.menu) GrabForMenus();
  xcb_flush(connection_);
}

void X11Backend::Destroy(XWindow& x) {
  xcb_window_t under = x.id;
  pointerWindow_.compare_exchange_strong(under, 0);
  xcb_window_t focused = x.id;
  keyboardWindow_.compare_exchange_strong(focused, 0);
  cursors_->Forget(x.id);
  if (x.surface) cairo_surface_destroy(x.surface);
  x.surface = nullptr;
  xcb_destroy_window(connection_, x.id);
}

void X11Backend::Pump() {
  DWORD me = platform::win::ThisThreadId();
  std::vector<std::function<void()>> tasks;
  std::vector<HWND> dirty;
  {
    platform::MutexLock guard(lock_);
    if (auto found = tasks_.find(me); found != tasks_.end()) {
      tasks.swap(found->second);
      tasks_.erase(found);
    }
    for (auto it = dirty_.begin(); it != dirty_.end();) {
      if (platform::win::detail::WindowThread(*it) == me) {
        dirty.push_back(*it);
        it = dirty_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& task : tasks) task();
  for (HWND root : dirty) Sync(root);
  if (!tasks.empty() || !dirty.empty()) xcb_flush(connection_);
}

void X11Backend::Sync(HWND root) {
  bool visible = IsWindowVisible(root) != FALSE;
  XWindow* x = nullptr;
  bool forward = false, wasMapped = false;
  {
    platform::MutexLock guard(lock_);
    if (auto found = windows_.find(root); found != windows_.end()) x = &found->second;
    forward = forward_.erase(root) != 0;
    wasMapped = x != nullptr && x->mapped;
  }
  if (x == nullptr) {
    if (platform::win::KeptOffDisplay(root)) {
      WatchShownWindow(root);
      // The person is sent back to the other program's window the stand-in stands for
      // (a question about its page answered): it takes the keyboard.
      if (forward && visible) AskToActivate(OwnerWindowOf(root), kForThePerson);
      return;
    }
    auto top = platform::win::detail::TopLevelWindows();
    if (!visible || std::find(top.begin(), top.end(), root) == top.end()) return;
    x = Create(root);
  }
  PlaceAndName(root, *x);
  Shape(root, *x);
  ShowOrHide(root, *x, visible);
  // A window mapped now asked for the keyboard as it was mapped.
  if (visible && forward && wasMapped && !x->overrideRedirect) {
    const std::uint32_t above[] = {XCB_STACK_MODE_ABOVE};
    xcb_configure_window(connection_, x->id, XCB_CONFIG_WINDOW_STACK_MODE, above);
    AskToActivate(x->id, kFromApplication);
  }
  if (visible) Paint(root, *x);
}

X11Backend::XWindow* X11Backend::Create(HWND root) {
  XWindow x;
  x.id = xcb_generate_id(connection_);
  x.thread = platform::win::detail::WindowThread(root);
  GetWindowRect(root, &x.rect);
  auto style = static_cast<DWORD>(GetWindowLongW(root, GWL_STYLE));
  auto exStyle = static_cast<DWORD>(GetWindowLongW(root, GWL_EXSTYLE));
  x.overrideRedirect = OverrideRedirect(style, exStyle);
  // A layered window keeps its translucency where a compositor blends windows;
  // elsewhere it is flattened over the desktop colour.
  x.argb = (exStyle & WS_EX_LAYERED) && argbVisual_ != nullptr && CompositorRunning();
  constexpr std::uint32_t kEvents =
      XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_KEY_PRESS |
      XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
      XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW |
      XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_PROPERTY_CHANGE;
  int width = std::max<int>(x.rect.right - x.rect.left, 1),
      height = std::max<int>(x.rect.bottom - x.rect.top, 1);
  xcb_visualtype_t* visual = x.argb ? argbVisual_ : visual_;
  std::vector<std::uint32_t> values;
  std::uint32_t mask = XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK;
  if (x.argb) {
    // Another depth than the root's needs its own colormap and border.
    mask |= XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_COLORMAP;
    values = {0, 0, x.overrideRedirect ? 1u : 0u, kEvents, argbColormap_};
  } else {
    values = {x.overrideRedirect ? 1u : 0u, kEvents};
  }
  xcb_create_window(connection_, x.argb ? 32 : XCB_COPY_FROM_PARENT, x.id, screen_->root,
                    static_cast<std::int16_t>(x.rect.left), static_cast<std::int16_t>(x.rect.top),
                    static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, visual->visual_id, mask, values.data());
  x.surface = cairo_xcb_surface_create(connection_, x.id, visual, width, height);

  char16_t className[256] = {};
  GetClassNameW(root, className, 256);
  x.menu = std::u16string_view(className) == u"#32768";
  std::string wmClass = "pellix";
  wmClass += '\0';
  wmClass += platform::WideToUtf8(className);
  wmClass += '\0';
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, x.id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                      static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
  xcb_atom_t protocols[] = {atoms_[kWmDeleteWindow]};
  Property(x.id, kWmProtocols, XCB_ATOM_ATOM, 32, 1, protocols);
  auto pid = static_cast<std::uint32_t>(getpid());
  Property(x.id, kNetWmPid, XCB_ATOM_CARDINAL, 32, 1, &pid);

  platform::MutexLock guard(lock_);
  byId_[x.id] = root;
  return &windows_.emplace(root, x).first->second;
}

void X11Backend::Shape(HWND root, XWindow& x) {
  std::optional<std::vector<RECT>> shape = GetWindowShape(root);
  auto same = [](const std::optional<std::vector<RECT>>& a, const std::optional<std::vector<RECT>>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || std::equal(a->begin(), a->end(), b->begin(), b->end(), SameRect);
  };
  if (same(shape, x.shape)) return;
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection_, &xcb_shape_id);
  if (extension == nullptr || !extension->present) return;
  x.shape = std::move(shape);
  if (!x.shape) {
    xcb_shape_mask(connection_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, x.id, 0, 0, XCB_NONE);
    return;
  }
  std::vector<xcb_rectangle_t> rectangles;
  rectangles.reserve(x.shape->size());
  for (const RECT& r : *x.shape) {
    rectangles.push_back(xcb_rectangle_t{static_cast<std::int16_t>(r.left), static_cast<std::int16_t>(r.top),
                                         static_cast<std::uint16_t>(r.right - r.left),
                                         static_cast<std::uint16_t>(r.bottom - r.top)});
  }
  xcb_shape_rectangles(connection_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, x.id,
                       0, 0, static_cast<std::uint32_t>(rectangles.size()), rectangles.data());
}

void X11Backend::Property(xcb_window_t window, Atom name, xcb_atom_t type, int format, std::uint32_t count,
                          const void* data) {
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atoms_[name], type,
                      static_cast<std::uint8_t>(format), count, data);
}

void X11Backend::PlaceAndName(HWND root, XWindow& x) {
  RECT rect;
  GetWindowRect(root, &rect);
  bool move;
  {
    platform::MutexLock guard(lock_);
    move = !SameRect(rect, x.rect);
    x.rect = rect;
    if (move) {
      // A window manager may place it elsewhere: only a few asks are remembered.
      constexpr std::size_t kRemembered = 8;
      x.asked.push_back(rect);
      if (x.asked.size() > kRemembered) x.asked.pop_front();
    }
  }
  int width = std::max<int>(rect.right - rect.left, 1), height = std::max<int>(rect.bottom - rect.top, 1);
  if (move) {
    const std::uint32_t values[] = {static_cast<std::uint32_t>(rect.left),
                                    static_cast<std::uint32_t>(rect.top), static_cast<std::uint32_t>(width),
                                    static_cast<std::uint32_t>(height)};
    xcb_configure_window(
        connection_, x.id,
        XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
        values);
    cairo_xcb_surface_set_size(x.surface, width, height);
  }
  Hints hints{static_cast<DWORD>(GetWindowLongW(root, GWL_STYLE)),
              static_cast<DWORD>(GetWindowLongW(root, GWL_EXSTYLE)),
              OwnerWindowOf(GetWindow(root, GW_OWNER))};
  if (!(hints == x.hints) || move) SetHints(root, x, hints, rect);
  int length = GetWindowTextLengthW(root);
  std::u16string title(static_cast<std::size_t>(length) + 1, u'\0');
  title.resize(static_cast<std::size_t>(GetWindowTextW(root, title.data(), length + 1)));
  if (title != x.title) {
    x.title = title;
    std::string utf8 = platform::WideToUtf8(title);
    Property(x.id, kNetWmName, atoms_[kUtf8String], 8, static_cast<std::uint32_t>(utf8.size()), utf8.data());
    // The older name is a STRING, which is Latin-1: the 8-bit code page's extra letters
    // (the dash, the euro) would be control characters there.
    constexpr UINT kLatin1 = 28591;
    std::string latin = platform::WideToCodePage(title, kLatin1);
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, x.id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(latin.size()), latin.data());
  }
}

void X11Backend::SetHints(HWND root, XWindow& x, const Hints& hints, const RECT& rect) {
  x.hints = hints;
  auto width = static_cast<std::uint32_t>(std::max<int>(rect.right - rect.left, 1));
  auto height = static_cast<std::uint32_t>(std::max<int>(rect.bottom - rect.top, 1));
  // The position is the program's, kept by the client window itself (static gravity);
  // a window without a sizing frame keeps its size.
  constexpr std::uint32_t kUserPosition = 1, kUserSize = 2, kMinSize = 16, kMaxSize = 32, kGravity = 512;
  constexpr std::uint32_t kStaticGravity = 10;
  bool fixed = !(hints.style & WS_THICKFRAME);
  std::array<std::uint32_t, 18> normal{};
  normal[0] = kUserPosition | kUserSize | kGravity | (fixed ? kMinSize | kMaxSize : 0);
  normal[1] = static_cast<std::uint32_t>(rect.left);
  normal[2] = static_cast<std::uint32_t>(rect.top);
  normal[3] = width;
  normal[4] = height;
  normal[5] = normal[7] = width;
  normal[6] = normal[8] = height;
  normal[17] = kStaticGravity;
  Property(x.id, kWmNormalHints, XCB_ATOM_WM_SIZE_HINTS, 32, normal.size(), normal.data());
  if (hints.transientFor != 0) {
    Property(x.id, kWmTransientFor, XCB_ATOM_WINDOW, 32, 1, &hints.transientFor);
  } else {
    xcb_delete_property(connection_, x.id, atoms_[kWmTransientFor]);
  }
  xcb_atom_t type = atoms_[kTypeNormal];
  if (x.menu) {
    type = atoms_[kTypePopupMenu];
  } else if (x.overrideRedirect) {
    type = atoms_[kTypeTooltip];
  } else if (hints.exStyle & WS_EX_TOOLWINDOW) {
    type = atoms_[kTypeUtility];
  } else if (hints.transientFor != 0) {
    type = atoms_[kTypeDialog];
  }
  Property(x.id, kNetWmWindowType, XCB_ATOM_ATOM, 32, 1, &type);
  std::vector<xcb_atom_t> state;
  if (hints.exStyle & WS_EX_TOPMOST) state.push_back(atoms_[kStateAbove]);
  if (SkipsTaskbar(hints, GetWindow(root, GW_OWNER))) {
    state.push_back(atoms_[kStateSkipTaskbar]);
    state.push_back(atoms_[kStateSkipPager]);
  }
  AskState(x, state);
  x.state = state;
  Property(x.id, kMotifWmHints, atoms_[kMotifWmHints], 32, 5, MotifHints(hints.style).data());
  // A window that never takes the keyboard (the floating button) says so, or the window
  // manager would give it the keyboard on a click and take it from the browser's page.
  constexpr std::uint32_t kInputHint = 1;
  const std::array<std::uint32_t, 9> wmHints{kInputHint, (hints.exStyle & WS_EX_NOACTIVATE) ? 0u : 1u};
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, x.id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                      wmHints.size(), wmHints.data());
}

// Before the window is mapped its property says it; afterwards the window manager
// owns the property and is asked for each change.
void X11Backend::AskState(const XWindow& x, const std::vector<xcb_atom_t>& state) {
  bool mapped;
  {
    platform::MutexLock guard(lock_);
    mapped = x.mapped;
  }
  if (!mapped || x.overrideRedirect) {
    Property(x.id, kNetWmState, XCB_ATOM_ATOM, 32, static_cast<std::uint32_t>(state.size()), state.data());
    return;
  }
  constexpr std::uint32_t kRemove = 0, kAdd = 1;
  auto ask = [&](xcb_atom_t atom, std::uint32_t action) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = x.id;
    message.type = atoms_[kNetWmState];
    message.data.data32[0] = action;
    message.data.data32[1] = atom;
    message.data.data32[3] = kFromApplication;
    xcb_send_event(connection_, 0, screen_->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
  };
  auto has = [](const std::vector<xcb_atom_t>& atoms, xcb_atom_t atom) {
    return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
  };
  for (xcb_atom_t atom : x.state)
    if (!has(state, atom)) ask(atom, kRemove);
  for (xcb_atom_t atom : state)
    if (!has(x.state, atom)) ask(atom, kAdd);
}

void X11Backend::ShowOrHide(HWND root, XWindow& x, bool visible) {
  {
    platform::MutexLock guard(lock_);
    if (x.mapped == visible) return;
    x.mapped = visible;
  }
  if (!visible) {
    xcb_unmap_window(connection_, x.id);
  } else if (x.overrideRedirect) {
    xcb_map_window(connection_, x.id);
    const std::uint32_t above[] = {XCB_STACK_MODE_ABOVE};
    xcb_configure_window(connection_, x.id, XCB_CONFIG_WINDOW_STACK_MODE, above);
  } else {
    // A window the program activated as it showed it (one the person opened) takes the
    // keyboard, and carries the time of the input that brought it when the program
    // knows one, for the window manager to weigh against later input; any other (the
    // floating button, a notice shown without activation) asks the window manager not
    // to give it the keyboard on mapping.
    bool activated = GetActiveWindow() == root;
    const std::uint32_t time = activated ? lastInput_.load() : 0;
    if (activated && time == XCB_CURRENT_TIME) {
      xcb_delete_property(connection_, x.id, atoms_[kUserTime]);
    } else {
      Property(x.id, kUserTime, XCB_ATOM_CARDINAL, 32, 1, &time);
    }
    xcb_map_window(connection_, x.id);
    if (activated) AskToActivate(x.id, kFromApplication);
  }
  if (x.menu) GrabForMenus();
}

// With the time of the person's last input the program (or its browser) saw.
void X11Backend::AskToActivate(xcb_window_t id, ActivationSource source) {
  if (id == 0) return;
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = id;
  message.type = atoms_[kActiveWindow];
  message.data.data32[0] = source;
  message.data.data32[1] = lastInput_.load();
  xcb_send_event(connection_, 0, screen_->root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
}

// While a popup menu is shown, the mouse and keyboard anywhere on the screen come to
// the program (a click elsewhere closes the menu, keys work it), as the newest menu
// window's grab; the server ends a grab by itself when its window goes.
void X11Backend::GrabForMenus() {
  xcb_window_t newest = 0;
  {
    platform::MutexLock guard(lock_);
    for (const auto& [handle, x] : windows_) {
      if (x.menu && x.mapped) newest = std::max(newest, x.id);
    }
  }
  if (newest == 0) return;
  constexpr std::uint16_t kPointer = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                     XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW |
                                     XCB_EVENT_MASK_LEAVE_WINDOW;
  // The answers are not needed: a menu that cannot grab still works in the program's
  // own windows.
  xcb_discard_reply(connection_, xcb_grab_pointer(connection_, 1, newest, kPointer, XCB_GRAB_MODE_ASYNC,
                                                  XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME)
                                     .sequence);
  xcb_discard_reply(connection_, xcb_grab_keyboard(connection_, 1, newest, XCB_CURRENT_TIME,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)
                                     .sequence);
}

void X11Backend::Paint(HWND root, XWindow& x) {
  auto picture = platform::gdi::WholeWindowPicture(root);
  if (!picture) return;
  cairo_t* cr = cairo_create(x.surface);
  if (x.argb) {
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, picture->Surface(), 0, 0);
    cairo_paint(cr);
  } else {
    FlattenedOver(cr, *picture, 0, 0);
  }
  cairo_destroy(cr);
  cairo_surface_flush(x.surface);
}

xcb_window_t X11Backend::WindowOf(HWND window) {
  platform::MutexLock guard(lock_);
  auto found = windows_.find(window);
  return found == windows_.end() ? 0 : found->second.id;
}

xcb_window_t X11Backend::OwnerWindowOf(HWND owner) {
  if (owner == 0) return 0;
  if (xcb_window_t own = WindowOf(owner)) return own;
  const int process = platform::win::ProcessShowing(owner);
  RECT rect;
  if (process <= 0 || !GetWindowRect(owner, &rect)) return 0;
  // Looked for again when the stand-in moved (the browser's window moved, or its page
  // went to another window), and while not found, at most once a second.
  constexpr DWORD kRetry = 1000;
  const DWORD now = GetTickCount();
  {
    platform::MutexLock guard(lock_);
    auto found = foreign_.find(owner);
    if (found != foreign_.end() && SameRect(found->second.rect, rect) &&
        (found->second.id != 0 || now - found->second.lookedAt < kRetry)) {
      return found->second.id;
    }
  }
  xcb_window_t id = FindClientWindow(process, rect);
  platform::MutexLock guard(lock_);
  foreign_[owner] = Foreign{id, rect, now};
  return id;
}

// The other program's window that a stand-in stands for tells of its changes (its
// place and size, mapped or not, its state, its end), which the stand-in hears of;
// the stand-in looks where it is once it is watched, as it may have changed before.
void X11Backend::WatchShownWindow(HWND standIn) {
  const xcb_window_t id = OwnerWindowOf(standIn);
  if (id == 0) return;
  {
    platform::MutexLock guard(lock_);
    if (!watched_.insert(id).second) return;
  }
  const std::uint32_t events[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE};
  xcb_change_window_attributes(connection_, id, XCB_CW_EVENT_MASK, events);
  PostMessageW(standIn, platform::win::ShownWindowChangedMessage(), 0, 0);
  // The browser's window may have taken the keyboard before the program knew it.
  SendToEvents(kKeepKeyboard);
  xcb_flush(connection_);
}

bool X11Backend::Embed(HWND host, HWND standIn, const RECT& area) {
  const xcb_window_t hostId = WindowOf(host);
  if (hostId == 0) return false;
  xcb_window_t inside = 0;
  {
    platform::MutexLock guard(lock_);
    auto found = embedded_.find(standIn);
    if (found != embedded_.end() && found->second.host == host) inside = found->second.id;
  }
  if (inside == 0) {
    inside = OwnerWindowOf(standIn);
    if (inside == 0) return false;
    platform::MutexLock guard(lock_);
    embedded_[standIn] = Embedded{inside, host};
  }
  const auto tree = Owned(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, inside), nullptr));
  if (tree == nullptr) return false;  // the window is gone
  const xcb_window_t parent = tree->parent;
  if (parent != hostId && parent != screen_->root) {
    // In the window manager's frame: withdrawn first (unmapped, and the manager told so),
    // so that the manager lets go of it before it moves into the host.
    xcb_unmap_window(connection_, inside);
    xcb_unmap_notify_event_t withdrawn{};
    withdrawn.response_type = XCB_UNMAP_NOTIFY;
    withdrawn.event = screen_->root;
    withdrawn.window = inside;
    xcb_send_event(connection_, 0, screen_->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&withdrawn));
    xcb_flush(connection_);
    return false;
  }
  if (parent != hostId) {
    xcb_reparent_window(connection_, inside, hostId, static_cast<std::int16_t>(area.left),
                        static_cast<std::int16_t>(area.top));
  }
  const std::uint32_t place[] = {static_cast<std::uint32_t>(area.left), static_cast<std::uint32_t>(area.top),
                                 static_cast<std::uint32_t>(std::max<int>(area.right - area.left, 1)),
                                 static_cast<std::uint32_t>(std::max<int>(area.bottom - area.top, 1))};
  xcb_configure_window(
      connection_, inside,
      XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, place);
  xcb_map_window(connection_, inside);
  xcb_flush(connection_);
  return true;
}

// Of the window manager's clients that the process shows, the one nearest to the
// rectangle (the top-most of equals).
xcb_window_t X11Backend::FindClientWindow(int process, const RECT& rect) {
  const auto list = Owned(xcb_get_property_reply(
      connection_,
      xcb_get_property(connection_, 0, screen_->root, atoms_[kClientListStacking], XCB_ATOM_WINDOW, 0, 4096),
      nullptr));
  if (list == nullptr) return 0;
  std::vector<xcb_window_t> clients;
  if (list->format == 32) {
    auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
    clients.assign(ids, ids + xcb_get_property_value_length(list.get()) / 4);
  }
  std::vector<xcb_get_property_cookie_t> pids;
  pids.reserve(clients.size());
  for (xcb_window_t client : clients) {
    pids.push_back(xcb_get_property(connection_, 0, client, atoms_[kNetWmPid], XCB_ATOM_CARDINAL, 0, 1));
  }
  xcb_window_t best = 0;
  long bestDistance = 0;
  // The stacking list runs from the bottom up.
  for (std::size_t i = clients.size(); i-- > 0;) {
    const auto pid = Owned(xcb_get_property_reply(connection_, pids[i], nullptr));
    bool ours = pid != nullptr && pid->format == 32 && xcb_get_property_value_length(pid.get()) == 4 &&
                *static_cast<const std::uint32_t*>(xcb_get_property_value(pid.get())) ==
                    static_cast<std::uint32_t>(process);
    if (!ours) continue;
    const auto where = Owned(xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, clients[i], screen_->root, 0, 0), nullptr));
    const auto size =
        Owned(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, clients[i]), nullptr));
    if (where != nullptr && size != nullptr) {
      long distance = std::labs(where->dst_x - rect.left) + std::labs(where->dst_y - rect.top) +
                      std::labs(size->width - (rect.right - rect.left)) +
                      std::labs(size->height - (rect.bottom - rect.top));
      if (best == 0 || distance < bestDistance) {
        best = clients[i];
        bestDistance = distance;
      }
    }
  }
  return best;
}

std::shared_ptr<Bitmap> X11Backend::ClientPicture(HWND window) {
  xcb_window_t id = WindowOf(window);
  bool argb;
  {
    platform::MutexLock guard(lock_);
    auto found = windows_.find(window);
    argb = found != windows_.end() && found->second.argb;
  }
  RECT client, rect;
  if (id == 0 || !GetClientRect(window, &client) || !GetWindowRect(window, &rect)) return nullptr;
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  xcb_flush(connection_);
  const auto reply = Owned(xcb_get_image_reply(
      connection_,
      xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, id,
                    static_cast<std::int16_t>(origin.x - rect.left),
                    static_cast<std::int16_t>(origin.y - rect.top), static_cast<std::uint16_t>(client.right),
                    static_cast<std::uint16_t>(client.bottom), ~0u),
      nullptr));
  if (reply == nullptr) return nullptr;
  auto picture = platform::gdi::NewBitmap(client.right, client.bottom);
  const std::uint8_t* data = xcb_get_image_data(reply.get());
  // 32-bit pixels: blue, green, red, then premultiplied alpha at depth 32, unused (the
  // picture is opaque) at depth 24.
  std::size_t stride =
      static_cast<std::size_t>(xcb_get_image_data_length(reply.get())) / std::max<LONG>(client.bottom, 1);
  for (int y = 0; y < client.bottom; ++y) {
    std::uint8_t* row = picture->Row(y);
    for (int i = 0; i < client.right; ++i) {
      std::uint8_t* pixel = row + std::ptrdiff_t{i} * 4;
      std::memcpy(pixel, data + y * stride + std::size_t{4} * i, 4);
      if (!argb) pixel[3] = 0xFF;
    }
  }
  picture->Surface();
  return picture;
}

// --- event work ---------------------------------------------------------------------

void X11Backend::ReadEvents() {
  while (const auto event = Owned(xcb_wait_for_event(connection_))) {
    if (HandleEvent(event.get())) return;
  }
}

HWND X11Backend::WindowFor(xcb_window_t id) {
  platform::MutexLock guard(lock_);
  auto found = byId_.find(id);
  return found == byId_.end() ? 0 : found->second;
}

void X11Backend::Hand(HWND window, std::function<void()> task) {
  HandToThread(platform::win::detail::WindowThread(window), std::move(task));
}

void X11Backend::HandToThread(DWORD thread, std::function<void()> task) {
  if (thread == 0) return;
  {
    platform::MutexLock guard(lock_);
    tasks_[thread].push_back(std::move(task));
  }
  platform::win::detail::WakeThread(thread);
}

bool X11Backend::HandleEvent(const xcb_generic_event_t* event) {
  std::uint8_t type = event->response_type & 0x7F;
  if (xkbEvent_ != 0 && type == xkbEvent_) {
    // Every XKB event carries its kind in the second byte.
    auto kind = reinterpret_cast<const xcb_xkb_map_notify_event_t*>(event)->xkbType;
    if (kind == XCB_XKB_NEW_KEYBOARD_NOTIFY || kind == XCB_XKB_MAP_NOTIFY) LoadKeymap();
    return false;
  }
  if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE || type == XCB_BUTTON_PRESS ||
      type == XCB_BUTTON_RELEASE) {
    // Key and button events share their layout up to the time (the tray icons' too).
    auto* input = reinterpret_cast<const xcb_button_press_event_t*>(event);
    lastInput_ = input->time;
    if (type == XCB_KEY_PRESS || type == XCB_BUTTON_PRESS) PersonPressed(input->event, input->time);
  }
  if (tray_->Handle(event) || clipboard_->Handle(event)) return false;
  if (randrEvent_ != 0 &&
      (type == randrEvent_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == randrEvent_ + XCB_RANDR_NOTIFY)) {
    ReadScreen();
    return false;
  }
  switch (type) {
    case XCB_EXPOSE: {
      auto* expose = reinterpret_cast<const xcb_expose_event_t*>(event);
      if (HWND window = WindowFor(expose->window); window != 0 && expose->count == 0) MarkDirty(window);
      break;
    }
    case XCB_CONFIGURE_NOTIFY: {
      auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
      if (configure->window == screen_->root) {
        ReadScreen();
      } else {
        Configured(configure);
        ShownWindowChanged(configure->window, false);
      }
      break;
    }
    case XCB_MAP_NOTIFY:
      ShownWindowChanged(reinterpret_cast<const xcb_map_notify_event_t*>(event)->window, false);
      break;
    case XCB_UNMAP_NOTIFY:
      ShownWindowChanged(reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window, false);
      break;
    case XCB_DESTROY_NOTIFY:
      ShownWindowChanged(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window, true);
      break;
    case XCB_PROPERTY_NOTIFY: {
      auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
      if (property->window != screen_->root) {
        if (property->atom == atoms_[kNetWmState]) {
          StateChanged(property->window);
          ShownWindowChanged(property->window, false);
        }
        if (property->atom == atoms_[kUserTime] && WindowFor(property->window) == 0)
          InputInOtherWindow(property->window);
        break;
      }
      if (property->atom == atoms_[kActiveWindow]) ActiveWindowChanged();
      if (property->atom == atoms_[kClientListStacking]) ClientsChanged();
      if (property->atom == atoms_[kClientList]) ShownWindowsCameOrWent();
      if (property->atom == atoms_[kWorkArea] || property->atom == atoms_[kCurrentDesktop]) ReadScreen();
      break;
    }
    case XCB_CLIENT_MESSAGE: {
      auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
      if (message->window == helper_ && message->type == atoms_[kStop]) return true;
      if (message->window == helper_ && message->type == atoms_[kKeepKeyboard]) ActiveWindowChanged();
      HWND window = WindowFor(message->window);
      if (window != 0 && message->type == atoms_[kWmProtocols] &&
          message->data.data32[0] == atoms_[kWmDeleteWindow]) {
        PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      break;
    }
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT: {
      auto* focus = reinterpret_cast<const xcb_focus_in_event_t*>(event);
      ReleaseKeysNotHeld();
      HWND window = WindowFor(focus->event);
      if (window == 0 || focus->detail == XCB_NOTIFY_DETAIL_INFERIOR ||
          focus->detail == XCB_NOTIFY_DETAIL_POINTER)
        break;
      // The keyboard grabbed away from the program's window: the person is at the
      // window manager's keys (switching windows) or in a menu.
      if (type == XCB_FOCUS_OUT && focus->mode == XCB_NOTIFY_MODE_GRAB) personElsewhere_ = true;
      if (focus->mode == XCB_NOTIFY_MODE_GRAB || focus->mode == XCB_NOTIFY_MODE_UNGRAB) break;
      if (type == XCB_FOCUS_IN) {
        KeyboardTaken(focus->event);
        Hand(window, [this, window] { Activated(window); });
      } else {
        Hand(window, [window] {
          if (GetActiveWindow() == window) SetActiveWindow(0);
        });
      }
      break;
    }
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE: {
      auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
      PersonHere(key->root_x, key->root_y);
      Key(key, type == XCB_KEY_PRESS);
      break;
    }
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: {
      auto* button = reinterpret_cast<const xcb_button_press_event_t*>(event);
      PersonHere(button->root_x, button->root_y);
      ReleaseModifiersNotIn(button->state);
      bool press = type == XCB_BUTTON_PRESS;
      constexpr int kButtons[] = {0, VK_LBUTTON, VK_MBUTTON, VK_RBUTTON};
      if (button->detail >= 1 && button->detail <= 3) {
        Mouse(press ? InputEvent::kButtonDown : InputEvent::kButtonUp, kButtons[button->detail], 0,
              button->root_x, button->root_y, button->event);
      } else if (press && (button->detail == 4 || button->detail == 5)) {
        Mouse(InputEvent::kWheel, 0, button->detail == 4 ? WHEEL_DELTA : -WHEEL_DELTA, button->root_x,
              button->root_y, button->event);
      }
      break;
    }
    case XCB_MOTION_NOTIFY: {
      auto* motion = reinterpret_cast<const xcb_motion_notify_event_t*>(event);
      PersonHere(motion->root_x, motion->root_y);
      PointerOver(motion->event);
      Mouse(InputEvent::kMove, 0, 0, motion->root_x, motion->root_y, motion->event);
      break;
    }
    case XCB_ENTER_NOTIFY: {
      auto* enter = reinterpret_cast<const xcb_enter_notify_event_t*>(event);
      PersonHere(enter->root_x, enter->root_y);
      PointerOver(enter->event);
      Mouse(InputEvent::kMove, 0, 0, enter->root_x, enter->root_y, enter->event);
      break;
    }
    case XCB_LEAVE_NOTIFY: {
      auto* leave = reinterpret_cast<const xcb_leave_notify_event_t*>(event);
      // A grab moves no pointer: it stays over the window, whose events go to the grab.
      if (leave->mode != XCB_NOTIFY_MODE_GRAB) PointerLeft(leave);
      break;
    }
    default:
      break;
  }
  return false;
}

// A window of another program that was looked for in vain may be there now: the
// windows are brought up to date, and look again.
void X11Backend::ClientsChanged() {
  std::vector<HWND> windows;
  {
    platform::MutexLock guard(lock_);
    for (const auto& [standIn, found] : foreign_) {
      if (found.id == 0) windows.push_back(standIn);
    }
    if (windows.empty()) return;
    std::erase_if(foreign_, [](const auto& each) { return each.second.id == 0; });
    for (const auto& [handle, x] : windows_) windows.push_back(handle);
  }
  for (HWND window : windows) MarkDirty(window);
}

// A watched window of another program changed: the stand-ins for it hear of it. One
// that went is looked for anew.
void X11Backend::ShownWindowChanged(xcb_window_t id, bool gone) {
  std::vector<HWND> standIns;
  {
    platform::MutexLock guard(lock_);
    if (watched_.count(id) == 0) return;
    for (const auto& [standIn, found] : foreign_) {
      if (found.id == id) standIns.push_back(standIn);
    }
    if (gone) {
      watched_.erase(id);
      std::erase_if(foreign_, [id](const auto& each) { return each.second.id == id; });
    }
  }
  for (HWND standIn : standIns) PostMessageW(standIn, platform::win::ShownWindowChangedMessage(), 0, 0);
}

// Windows came or went (a page may have gone to a window of its own): every stand-in
// looks again where its window is.
void X11Backend::ShownWindowsCameOrWent() {
  std::vector<HWND> standIns;
  {
    platform::MutexLock guard(lock_);
    for (const auto& [standIn, found] : foreign_) standIns.push_back(standIn);
  }
  for (HWND standIn : standIns) {
    if (platform::win::KeptOffDisplay(standIn))
      PostMessageW(standIn, platform::win::ShownWindowChangedMessage(), 0, 0);
  }
}

void X11Backend::Configured(const xcb_configure_notify_event_t* event) {
  HWND window = WindowFor(event->window);
  if (window == 0) return;
  // A window manager's frame is the parent: ask where the window is on the screen.
  const auto where = Owned(xcb_translate_coordinates_reply(
      connection_, xcb_translate_coordinates(connection_, event->window, screen_->root, 0, 0), nullptr));
  if (where == nullptr) return;
  RECT rect{where->dst_x, where->dst_y, where->dst_x + event->width, where->dst_y + event->height};
  {
    platform::MutexLock guard(lock_);
    auto found = windows_.find(window);
    if (found == windows_.end()) return;
    // The answer to an ask of the program's own: the program is there already, or
    // further on.
    auto& asked = found->second.asked;
    auto mine =
        std::find_if(asked.begin(), asked.end(), [&](const RECT& place) { return SameRect(place, rect); });
    if (mine != asked.end()) {
      asked.erase(asked.begin(), mine + 1);
      return;
    }
  }
  // The window manager or the user put it there or gave it that size: the window
  // follows (WM_MOVE, WM_SIZE), on its thread, so that a repaint there in between does
  // not send it back.
  Hand(window, [this, window, rect] {
    {
      platform::MutexLock guard(lock_);
      auto found = windows_.find(window);
      if (found == windows_.end()) return;
      found->second.rect = rect;
      // The picture is painted at the new size: the X window has it already.
      cairo_xcb_surface_set_size(found->second.surface, std::max<int>(rect.right - rect.left, 1),
                                 std::max<int>(rect.bottom - rect.top, 1));
    }
    MoveWindow(window, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
  });
}

// The window manager maximised a window or gave it its size back: the window takes the
// maximised style and hears of it in WM_SIZE, as when maximised on the platform; the
// size itself comes as the window manager's configure.
void X11Backend::StateChanged(xcb_window_t id) {
  HWND window = WindowFor(id);
  if (window == 0) return;
  const auto reply = Owned(xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, id, atoms_[kNetWmState], XCB_ATOM_ATOM, 0, 64), nullptr));
  if (reply == nullptr) return;
  int maximised = 0;
  if (reply->format == 32) {
    auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    for (int i = 0; i < xcb_get_property_value_length(reply.get()) / 4; ++i)
      maximised += atoms[i] == atoms_[kStateMaximizedVert] || atoms[i] == atoms_[kStateMaximizedHorz];
  }
  const bool zoomed = maximised == 2;
  Hand(window, [window, zoomed] {
    const auto style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
    if (((style & WS_MAXIMIZE) != 0) == zoomed) return;
    SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(zoomed ? style | WS_MAXIMIZE : style & ~WS_MAXIMIZE));
    RECT client;
    GetClientRect(window, &client);
    SendMessageW(window, WM_SIZE, zoomed ? SIZE_MAXIMIZED : SIZE_RESTORED,
                 MAKELONG(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
  });
}

// A key the program holds as down comes up.
void X11Backend::ReleaseKey(std::uint8_t keycode) {
  auto found = pressed_.find(keycode);
  if (found == pressed_.end()) return;
  InputEvent up;
  up.kind = InputEvent::kKeyUp;
  up.key = found->second;
  pressed_.erase(found);
  platform::win::detail::InjectInput(up);
}

// Keys released while another window had the keyboard (Alt after an Alt+F4 that the
// window manager took, a key held while the window went) come up as the server has
// them now, so that none sticks.
void X11Backend::ReleaseKeysNotHeld() {
  if (pressed_.empty()) return;
  const auto keymap = Owned(xcb_query_keymap_reply(connection_, xcb_query_keymap(connection_), nullptr));
  if (keymap == nullptr) return;
  std::vector<std::uint8_t> released;
  for (const auto& [keycode, key] : pressed_) {
    if ((keymap->keys[keycode / 8] & (1u << (keycode % 8))) == 0) released.push_back(keycode);
  }
  for (std::uint8_t keycode : released) ReleaseKey(keycode);
}

// The modifiers an event of the server carries are those held at that event: a Shift,
// Ctrl or Alt the program holds as down that the event does not have came up unseen.
void X11Backend::ReleaseModifiersNotIn(std::uint16_t state) {
  if (pressed_.empty()) return;
  // Alt is Mod1, as X layouts and xkbcommon have it.
  constexpr std::uint16_t kShiftMask = 1, kControlMask = 4, kAltMask = 8;
  std::vector<std::uint8_t> released;
  for (const auto& [keycode, key] : pressed_) {
    const std::uint16_t mask = key == VK_SHIFT     ? kShiftMask
                               : key == VK_CONTROL ? kControlMask
                               : key == VK_MENU    ? kAltMask
                                                   : 0;
    if (mask != 0 && (state & mask) == 0) released.push_back(keycode);
  }
  for (std::uint8_t keycode : released) ReleaseKey(keycode);
}

void X11Backend::Key(const xcb_key_press_event_t* event, bool press) {
  ReleaseModifiersNotIn(event->state);
  if (!press) {
    ReleaseKey(event->detail);
    return;
  }
  if (keyState_ == nullptr) return;
  // The modifiers and group the server reports with the key decide its symbol.
  constexpr std::uint16_t kShift = 1;
  xkb_state_update_mask(keyState_, event->state & 0xFF, 0, 0, 0, 0, (event->state >> 13) & 3);
  xkb_keysym_t symbol = xkb_state_key_get_one_sym(keyState_, event->detail);
  auto stroke = platform::display::KeyFromSymbol(symbol, (event->state & kShift) != 0);
  if (stroke.virtualKey == 0) return;
  if (stroke.virtualKey != VK_PACKET) {
    pressed_[event->detail] = stroke.virtualKey;
    InputEvent down;
    down.kind = InputEvent::kKeyDown;
    down.key = stroke.virtualKey;
    platform::win::detail::InjectInput(down);
    return;
  }
  for (char16_t character : stroke.packets) {
    for (auto kind : {InputEvent::kKeyDown, InputEvent::kKeyUp}) {
      InputEvent packet;
      packet.kind = kind;
      packet.key = VK_PACKET;
      packet.packet = character;
      platform::win::detail::InjectInput(packet);
    }
  }
}

// `over`: the X window the event came in, which the server found under the pointer in
// the stacking the person sees (while a button is held, the window it was pressed in).
void X11Backend::Mouse(InputEvent::Kind kind, int key, int wheel, int x, int y, xcb_window_t over) {
  InputEvent event;
  event.kind = kind;
  event.key = key;
  event.wheel = wheel;
  event.point = POINT{x, y};
  event.shown = over != 0 ? WindowFor(over) : 0;
  platform::win::detail::InjectInput(event);
}

platform::Mutex gRunningLock;
std::unique_ptr<X11Backend> gRunning GUARDED_BY(gRunningLock);

}  // namespace

bool platform::display::StartX11(const std::string& displayName) {
  platform::MutexLock guard(gRunningLock);
  if (gRunning) return false;
  auto backend = X11Backend::Connect(displayName);
  if (!backend) return false;
  backend->StartEvents();
  gRunning = std::move(backend);
  platform::win::SetDisplayBackend(gRunning.get());
  platform::notify_icon::SetHost(&gRunning->Tray());
  platform::win::SetDesktopClipboard(&gRunning->Clipboard());
  for (const auto& icon : platform::notify_icon::Shown()) gRunning->Tray().Show(icon);
  // Windows shown before the start reach the display at their threads' next look.
  for (HWND window : platform::win::detail::TopLevelWindows()) gRunning->WindowChanged(window);
  return true;
}

void platform::display::StopX11() {
  platform::MutexLock guard(gRunningLock);
  if (!gRunning) return;
  platform::win::SetDisplayBackend(nullptr);
  platform::win::SetScreen(platform::win::HeadlessScreen());
  platform::notify_icon::SetHost(nullptr);
  platform::win::SetDesktopClipboard(nullptr);
  gRunning.reset();
}

bool platform::display::X11Running() {
  platform::MutexLock guard(gRunningLock);
  return gRunning != nullptr;
}

bool platform::display::ChooseDisplay() {
  const char* named = std::getenv("DISPLAY");
  bool x11 = named != nullptr && *named != '\0' && StartX11();
  std::string line =
      x11 ? std::string("Display: X11 on ") + named : std::string("Display: headless (no X display answers)");
  OutputDebugStringA(line.c_str());
  return x11;
}

std::uint32_t platform::display::X11WindowOf(HWND window) {
  platform::MutexLock guard(gRunningLock);
  return gRunning ? gRunning->WindowOf(window) : 0;
}

std::shared_ptr<Bitmap> platform::display::X11ClientPicture(HWND window) {
  platform::MutexLock guard(gRunningLock);
  return gRunning ? gRunning->ClientPicture(window) : nullptr;
}

void platform::display::X11WaitForServer() {
  platform::MutexLock guard(gRunningLock);
  if (gRunning) gRunning->WaitForServer();
}

std::uint32_t platform::display::X11TrayIconWindow(HWND window, UINT id) {
  platform::MutexLock guard(gRunningLock);
  return gRunning ? gRunning->Tray().WindowOf(window, id) : 0;
}
