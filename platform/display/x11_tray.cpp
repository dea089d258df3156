/*
 * Keeps one docked X window per notification icon, keyed by its owner window and id and guarded by
 * one lock. On first use, Show creates the window and asks the current owner of the tray selection
 * to dock it. Each Show then sets the window's name from the tip and repaints the picture as the
 * background of a child window. The event thread hands X events to Handle, which repaints when the
 * tray resizes an icon and turns mouse buttons into the icon's callback message. Remove and the
 * destructor destroy the windows, and Show, Remove, the destructor and a repaint each flush the
 * connection themselves.
 */
#include "platform/display/x11_tray.h"

#include <cairo-xcb.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/base/text.h"
#include "platform/display/x11_atom.h"
#include "platform/display/xcb_reply.h"
#include "platform/gdi/icons.h"
#include "platform/kernel/debug_output.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"

namespace {

// The opcode of the dock request, sent as the second word of the tray client message.
constexpr std::uint32_t kRequestDock = 0;
constexpr int kIconSize = 22;  // asked for; the tray gives the size it wants

}  // namespace

namespace platform::display {

// Atoms are interned once here. The connection, screen and visual are kept as given and used by
// every later call, so they must outlive the tray.
X11Tray::X11Tray(xcb_connection_t* connection, xcb_screen_t* screen, xcb_visualtype_t* visual)
    : connection_(connection), screen_(screen), visual_(visual) {
  selection_ = Intern("_NET_SYSTEM_TRAY_S0");
  opcode_ = Intern("_NET_SYSTEM_TRAY_OPCODE");
  xembedInfo_ = Intern("_XEMBED_INFO");
  netWmName_ = Intern("_NET_WM_NAME");
  utf8_ = Intern("UTF8_STRING");
}

// Destroying each icon window also destroys its face child, as X does for subwindows; the flush
// sends the requests at once.
X11Tray::~X11Tray() {
  const platform::MutexLock guard(lock_);
  for (auto& [key, icon] : icons_) Destroy(icon);
  xcb_flush(connection_);
}

xcb_atom_t X11Tray::Intern(const char* name) { return InternAtom(connection_, name); }

// The selection owner is asked for on every Create rather than kept, so a tray that appears later
// is found. The answer is 0 when no one owns the selection or the request gets no reply.
xcb_window_t X11Tray::TrayOwner() {
  const auto reply = Owned(
      xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, selection_), nullptr));
  xcb_window_t owner = reply ? reply->owner : 0;
  return owner;
}

void X11Tray::Show(const NOTIFYICONDATAW& data) {
  const platform::MutexLock guard(lock_);
  // An icon already docked is updated in place. Otherwise Create docks a new one; a null answer
  // (no tray) records nothing, so a later Show tries again.
  auto found = icons_.find({data.hWnd, data.uID});
  Icon* icon = found != icons_.end() ? &found->second : Create(data);
  if (icon == nullptr) return;
  icon->data = data;
  auto picture = platform::gdi::IconPicture(data.hIcon);
  // The result of CopyPicture is kept, not the icon's own picture; without a picture only the face
  // colour is painted.
  icon->picture = picture ? platform::gdi::CopyPicture(*picture) : nullptr;
  Title(*icon);
  PaintLocked(*icon);
  xcb_flush(connection_);
}

X11Tray::Icon* X11Tray::Create(const NOTIFYICONDATAW& data) {
  xcb_window_t tray = TrayOwner();
  if (tray == 0) {
    // Said once for the life of the tray, under the lock, however many icons fail.
    if (!toldNoTray_) OutputDebugStringA("Tray: the display has no system tray; the tray icon is not shown");
    toldNoTray_ = true;
    return nullptr;
  }
  Icon icon;
  // The icon window starts at kIconSize on the root. Its event mask brings ConfigureNotify
  // (through StructureNotify) and button presses and releases to Handle.
  icon.id = xcb_generate_id(connection_);
  icon.width = icon.height = kIconSize;
  const std::uint32_t values[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_BUTTON_PRESS |
                                  XCB_EVENT_MASK_BUTTON_RELEASE};
  xcb_create_window(connection_, XCB_COPY_FROM_PARENT, icon.id, screen_->root, 0, 0, kIconSize, kIconSize, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, XCB_CW_EVENT_MASK, values);
  // The picture is the background of a child window that the tray does not touch (a
  // tray may set the background of the icon window itself as it likes).
  icon.face = xcb_generate_id(connection_);
  xcb_create_window(connection_, XCB_COPY_FROM_PARENT, icon.face, icon.id, 0, 0, kIconSize, kIconSize, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, 0, nullptr);
  // Only the face is mapped here; the icon window itself is left for the tray to map through the
  // XEmbed info below.
  xcb_map_window(connection_, icon.face);
  // XEmbed version 0, mapped once docked.
  const std::uint32_t info[] = {0, 1};
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, icon.id, xembedInfo_, xembedInfo_, 32, 2, info);
  // Trays size an icon by its minimum size (flag 16, width and height at 5 and 6).
  std::uint32_t sizeHints[18] = {16, 0, 0, 0, 0, kIconSize, kIconSize};
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, icon.id, XCB_ATOM_WM_NORMAL_HINTS,
                      XCB_ATOM_WM_SIZE_HINTS, 32, 18, sizeHints);
  // The dock request follows the system-tray protocol: time, opcode, then the icon window, sent to
  // the tray owner with the tray opcode atom. An empty event mask delivers it to the client that
  // created the owner window.
  xcb_client_message_event_t dock{};
  dock.response_type = XCB_CLIENT_MESSAGE;
  dock.format = 32;
  dock.window = tray;
  dock.type = opcode_;
  dock.data.data32[0] = XCB_CURRENT_TIME;
  dock.data.data32[1] = kRequestDock;
  dock.data.data32[2] = icon.id;
  xcb_send_event(connection_, 0, tray, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&dock));
  // std::map entries keep their address when other keys are inserted or erased, so the returned
  // pointer stays good while the lock is held.
  return &icons_.emplace(std::make_pair(data.hWnd, data.uID), icon).first->second;
}

// The wide tip is sent as UTF-8 under _NET_WM_NAME so the tray can read the icon's name; an empty
// tip sets an empty name.
void X11Tray::Title(const Icon& icon) {
  std::string tip = platform::WideToUtf8(icon.data.szTip);
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, icon.id, netWmName_, utf8_, 8,
                      static_cast<std::uint32_t>(tip.size()), tip.data());
}

// The picture becomes the face window's background, which the server itself shows on
// every exposure: the tray may clear and re-expose its icons at any time.
void X11Tray::PaintLocked(Icon& icon) {
  // A new pixmap is made at the icon's current size on every paint. It is filled with the button
  // face colour, then the picture is scaled to fit with its proportions kept and centred. Example:
  // a 32x16 picture in a 22x22 icon gets scale min(22/32, 22/16) = 0.6875 and is drawn 22x11 at a
  // y offset of 5.5.
  xcb_pixmap_t pixmap = xcb_generate_id(connection_);
  xcb_create_pixmap(connection_, screen_->root_depth, pixmap, icon.face,
                    static_cast<std::uint16_t>(icon.width), static_cast<std::uint16_t>(icon.height));
  cairo_surface_t* surface = cairo_xcb_surface_create(connection_, pixmap, visual_, icon.width, icon.height);
  cairo_t* cr = cairo_create(surface);
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  cairo_set_source_rgb(cr, GetRValue(face) / 255.0, GetGValue(face) / 255.0, GetBValue(face) / 255.0);
  cairo_paint(cr);
  if (icon.picture) {
    double scale = std::min(static_cast<double>(icon.width) / icon.picture->width(),
                            static_cast<double>(icon.height) / icon.picture->height());
    cairo_translate(cr, (icon.width - icon.picture->width() * scale) / 2,
                    (icon.height - icon.picture->height() * scale) / 2);
    cairo_scale(cr, scale, scale);
    // A bottom-up bitmap stores its first row last; flipping about the picture's height draws it
    // upright.
    if (icon.picture->bottomUp) {
      cairo_translate(cr, 0, icon.picture->height());
      cairo_scale(cr, 1, -1);
    }
    cairo_set_source_surface(cr, icon.picture->Surface(), 0, 0);
    cairo_paint(cr);
  }
  cairo_destroy(cr);
  // Finishing the surface makes cairo send its drawing to the pixmap before the pixmap becomes the
  // background.
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  const std::uint32_t size[] = {static_cast<std::uint32_t>(icon.width),
                                static_cast<std::uint32_t>(icon.height)};
  // The face follows the icon's size, which changes when the tray resizes the icon window.
  xcb_configure_window(connection_, icon.face, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
  xcb_change_window_attributes(connection_, icon.face, XCB_CW_BACK_PIXMAP, &pixmap);
  // The server keeps the pixmap as long as it is the window's background, so it can be freed at
  // once. A clear with zero width and height then repaints the whole face from the new background.
  xcb_free_pixmap(connection_, pixmap);
  xcb_clear_area(connection_, 0, icon.face, 0, 0, 0, 0);
}

// A window and id with no icon are ignored.
void X11Tray::Remove(HWND window, UINT id) {
  const platform::MutexLock guard(lock_);
  auto found = icons_.find({window, id});
  if (found == icons_.end()) return;
  Destroy(found->second);
  icons_.erase(found);
  xcb_flush(connection_);
}

// The face child goes with it, as X destroys subwindows with their parent.
void X11Tray::Destroy(Icon& icon) { xcb_destroy_window(connection_, icon.id); }

xcb_window_t X11Tray::WindowOf(HWND window, UINT id) {
  const platform::MutexLock guard(lock_);
  auto found = icons_.find({window, id});
  return found == icons_.end() ? 0 : found->second.id;
}

bool X11Tray::Handle(const xcb_generic_event_t* event) {
  // The top bit of response_type marks an event sent by another client; masking it lets a sent
  // event be handled like a real one.
  std::uint8_t type = event->response_type & 0x7F;
  xcb_window_t target = 0;
  switch (type) {
    case XCB_CONFIGURE_NOTIFY:
      target = reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window;
      break;
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE:
      // The face child selects no button events, so a press on it reaches the icon window. The
      // event field then names the icon window, which is what the lookup below matches.
      target = reinterpret_cast<const xcb_button_press_event_t*>(event)->event;
      break;
    default:
      return false;
  }
  const platform::MutexLock guard(lock_);
  // Icons are matched by their X window with a linear search, since the map is keyed by owner
  // window and id.
  auto found = std::find_if(icons_.begin(), icons_.end(),
                            [&](const auto& entry) { return entry.second.id == target; });
  if (found == icons_.end()) return false;
  Icon& icon = found->second;
  if (type == XCB_CONFIGURE_NOTIFY) {
    auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
    // A size of 0 is raised to 1, so the pixmap and the scale never work with 0.
    icon.width = std::max<int>(configure->width, 1);
    icon.height = std::max<int>(configure->height, 1);
    PaintLocked(icon);
    xcb_flush(connection_);
    return true;
  }
  auto* button = reinterpret_cast<const xcb_button_press_event_t*>(event);
  bool press = type == XCB_BUTTON_PRESS;
  UINT message = 0;
  // Buttons 1, 2 and 3 are left, middle and right. Other buttons, such as the wheel's 4 and 5, are
  // still taken as handled but send nothing.
  if (button->detail == 1) message = press ? WM_LBUTTONDOWN : WM_LBUTTONUP;
  if (button->detail == 2) message = press ? WM_MBUTTONDOWN : WM_MBUTTONUP;
  if (button->detail == 3) message = press ? WM_RBUTTONDOWN : WM_RBUTTONUP;
  if (message != 0 && icon.data.uCallbackMessage != 0) {
    // The icon's menu opens where the pointer is.
    SetCursorPos(button->root_x, button->root_y);
    // The icon id goes in wParam and the mouse message in lParam; an icon with no callback message
    // gets nothing.
    PostMessageW(icon.data.hWnd, icon.data.uCallbackMessage, icon.data.uID, static_cast<LPARAM>(message));
  }
  return true;
}

}  // namespace platform::display
