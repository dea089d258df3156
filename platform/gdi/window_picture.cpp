/*
 * Keeps one bitmap per window, frame and client area together, hands out DCs that draw into it,
 * and composes those bitmaps into client, whole-window and screen pictures; it also reads and
 * writes PNG files. Install runs once, at static initialisation and from the entry points. It
 * registers with the window layer handlers that forget a closed window's picture, paint scroll
 * bars as the default non-client painting, erase with the class brush and scroll pixels, and it
 * sets up control, menu and message-box drawing. OwnPicture creates or resizes a window's bitmap
 * under the store's lock. ComposeInto draws a window and then its visible children, bottom-most
 * first, each clipped to its parent's client area and its own shape.
 */
#include "platform/gdi/window_picture.h"

#include <unordered_map>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/thread_annotations.h"
#include "platform/gdi/frame_drawing.h"
#include "platform/gdi/menu_paint.h"
#include "platform/gdi/message_box_window.h"
#include "platform/gdi/std_control_paint.h"
#include "platform/gdi/system_metrics.h"
#include "platform/win/display.h"
#include "platform/win/message_queue.h"
#include "platform/win/scroll.h"
#include "platform/win/window.h"

namespace {

using platform::gdi::Bitmap;

// Bitmaps are shared pointers, so a caller keeps a usable bitmap even after its entry is erased or
// replaced by a resize.
struct Pictures {
  platform::Mutex lock;
  std::unordered_map<HWND, std::shared_ptr<Bitmap>> byWindow GUARDED_BY(lock);
};

Pictures& Store() {
  // A function-local static is built on first use, so Store works even when called during other
  // static initialisation.
  static Pictures pictures;
  return pictures;
}

// This is registered as the window-gone listener; erasing a window that has no picture does
// nothing.
void Forget(HWND window) {
  const platform::MutexLock guard(Store().lock);
  Store().byWindow.erase(window);
}

// Where the client area's corner lies in the window's picture.
POINT ClientOffset(HWND window) {
  RECT rect{};
  POINT client{0, 0};
  GetWindowRect(window, &rect);
  ClientToScreen(window, &client);
  // This is the client corner relative to the window's outer corner. A window rectangle starting
  // at x 100 with the client origin at screen x 104 gives an offset x of 4.
  return POINT{client.x - rect.left, client.y - rect.top};
}

RECT Moved(const RECT& r, POINT by) {
  return RECT{r.left + by.x, r.top + by.y, r.right + by.x, r.bottom + by.y};
}

LRESULT EraseWithClassBrush(HWND window, HDC dc) {
  auto brush = static_cast<HBRUSH>(GetClassLongPtrW(window, GCLP_HBRBACKGROUND));
  // With no class brush, 0 reports "not erased", so BeginPaint sets fErase and the window's own
  // painting must erase.
  if (brush == 0) return 0;
  RECT rect;
  GetClientRect(window, &rect);
  FillRect(dc, &rect, brush);
  return 1;
}

// ScrollWindow: the pixels of `area` move by (dx, dy), landing only within `clip`.
void ScrollPixels(HWND window, const RECT& clientArea, const RECT& clientClip, int dx, int dy) {
  const POINT offset = ClientOffset(window);
  const RECT area = Moved(clientArea, offset), clip = Moved(clientClip, offset);
  std::shared_ptr<Bitmap> picture;
  {
    const platform::MutexLock guard(Store().lock);
    auto found = Store().byWindow.find(window);
    // A window that has no picture yet has nothing to scroll. The bitmap is taken out under the
    // lock and used after releasing it.
    if (found == Store().byWindow.end() || !found->second) return;
    picture = found->second;
  }
  int width = area.right - area.left, height = area.bottom - area.top;
  // Source and target overlap: move a copy.
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(copy);
  cairo_set_source_surface(cr, picture->Surface(), -area.left, -area.top);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cr = cairo_create(picture->Surface());
  // The two clips intersect, so pixels land only where they are inside `clip` and inside the moved
  // area. With area (0,0,100,100) and dy -10, rows moved above 0 or outside clip are dropped.
  cairo_rectangle(cr, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top);
  cairo_clip(cr);
  cairo_rectangle(cr, area.left + dx, area.top + dy, width, height);
  cairo_clip(cr);
  cairo_set_source_surface(cr, copy, area.left + dx, area.top + dy);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(copy);
  cairo_surface_flush(picture->surface);
  platform::win::detail::NotifyDisplayChanged(window);
}

// The track a thumb moves in: a checker of the highlight and the scroll bar colour,
// so that the thumb, in the button face, stands out of it.
HBRUSH TrackBrush() {
  // The brush is built once and lives for the whole program. Pixel (x+y) even is the highlight, so
  // (0,0) and (1,1) are highlight and the other two the scroll bar colour. Bytes are written blue,
  // green, red, alpha, cairo's ARGB32 order in memory.
  static const HBRUSH brush = [] {
    auto checker = platform::gdi::NewBitmap(2, 2);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 2; ++x) {
        const COLORREF color = GetSysColor((x + y) % 2 == 0 ? COLOR_BTNHIGHLIGHT : COLOR_SCROLLBAR);
        std::uint8_t* pixel = checker->Row(y) + std::ptrdiff_t{x} * 4;
        pixel[0] = GetBValue(color);
        pixel[1] = GetGValue(color);
        pixel[2] = GetRValue(color);
        pixel[3] = 0xFF;
      }
    }
    checker->Surface();
    HBITMAP bitmap = platform::gdi::AddBitmap(checker);
    HBRUSH made = CreatePatternBrush(bitmap);
    DeleteObject(bitmap);
    return made;
  }();
  return brush;
}

enum class Pointing { Up, Down, Left, Right };

// A solid triangle centred in a scroll bar's arrow button, pointing its way.
void ArrowGlyph(HDC dc, const RECT& button, Pointing way, int sysColor) {
  constexpr int kRows = 4;  // the triangle's height; its base is 2 * kRows - 1
  // For Up with centre (8,8), row 0 (half 3) fills x 5 to 12 on y 9, and row 3 (half 0) fills x 8
  // on y 6. That gives a base 7 wide and a tip 1 wide, three rows above it.
  const int cx = (button.left + button.right) / 2, cy = (button.top + button.bottom) / 2;
  HBRUSH brush = GetSysColorBrush(sysColor);
  for (int row = 0; row < kRows; ++row) {
    const int half = kRows - 1 - row;  // row 0 is the base, the last row the tip
    RECT line{};
    switch (way) {
      case Pointing::Up:
        line = RECT{cx - half, cy + 1 - row, cx + half + 1, cy + 2 - row};
        break;
      case Pointing::Down:
        line = RECT{cx - half, cy - 2 + row, cx + half + 1, cy - 1 + row};
        break;
      case Pointing::Left:
        line = RECT{cx + 1 - row, cy - half, cx + 2 - row, cy + half + 1};
        break;
      case Pointing::Right:
        line = RECT{cx - 2 + row, cy - half, cx - 1 + row, cy + half + 1};
        break;
    }
    FillRect(dc, &line, brush);
  }
}

// The default WM_NCPAINT: the window's scroll bars, arrows and thumb raised on the
// scroll bar colour; a bar with nothing to scroll shows grey arrows and no thumb. Bars
// that no program has set are left to the window's class (the system classes here
// draw their own lists).
void PaintScrollBars(HWND window) {
  RECT outer;
  // Painting stops unless the style asks for a bar, the window rectangle is known and a program
  // has set scroll bars on this window.
  if (!(GetWindowLongW(window, GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL)) || !GetWindowRect(window, &outer) ||
      !platform::win::detail::ScrollBarsSet(window)) {
    return;
  }
  HDC dc = GetWindowDC(window);
  for (int bar : {SB_VERT, SB_HORZ}) {
    RECT rect;
    if (!platform::win::detail::ScrollBarOnScreen(window, bar, &rect)) continue;
    // Bar rectangles come in screen coordinates and are shifted so that they are relative to the
    // window's corner, where the window DC starts.
    rect = Moved(rect, POINT{-outer.left, -outer.top});
    FillRect(dc, &rect, TrackBrush());
    const bool vertical = bar == SB_VERT;
    const int arrow = GetSystemMetrics(vertical ? SM_CYVSCROLL : SM_CXHSCROLL);
    RECT first = rect, last = rect;
    if (vertical) {
      // The arrow buttons are arrow-sized at each end and clamped inside the bar, so on a short
      // bar they overlap instead of spilling out. A 20-pixel bar with 17-pixel arrows gives 0 to
      // 17 and 3 to 20.
      first.bottom = std::min(rect.top + arrow, rect.bottom);
      last.top = std::max(rect.bottom - arrow, rect.top);
    } else {
      first.right = std::min(rect.left + arrow, rect.right);
      last.left = std::max(rect.right - arrow, rect.left);
    }
    int start = 0, size = 0;
    // start and size are pixel offsets of the thumb from the bar's start. A false result means
    // nothing to scroll: grey arrows, no thumb.
    const bool scrolls = platform::win::detail::ScrollThumb(window, bar, &start, &size);
    const int glyph = scrolls ? COLOR_BTNTEXT : COLOR_GRAYTEXT;
    DrawEdge(dc, &first, EDGE_RAISED, BF_RECT | BF_MIDDLE);
    ArrowGlyph(dc, first, vertical ? Pointing::Up : Pointing::Left, glyph);
    DrawEdge(dc, &last, EDGE_RAISED, BF_RECT | BF_MIDDLE);
    ArrowGlyph(dc, last, vertical ? Pointing::Down : Pointing::Right, glyph);
    if (!scrolls) continue;
    RECT thumb = vertical ? RECT{rect.left, rect.top + start, rect.right, rect.top + start + size}
                          : RECT{rect.left + start, rect.top, rect.left + start + size, rect.bottom};
    DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT | BF_MIDDLE);
  }
  ReleaseDC(window, dc);
}

void Install() {
  // The static's initialiser runs once, and safely from any thread, so the handlers are registered
  // a single time however often Install is called.
  static const bool installed = [] {
    platform::win::detail::AddWindowGoneListener(Forget);
    platform::win::detail::SetNonClientPainter(PaintScrollBars);
    platform::win::detail::SetEraseBackgroundHandler(EraseWithClassBrush);
    platform::win::detail::SetScrollPixelsHandler(ScrollPixels);
    platform::gdi::InstallStdControlDrawing();
    platform::gdi::InstallMenuDrawing();
    platform::gdi::InstallMessageBoxWindow();
    return true;
  }();
  (void)installed;
}

// The default procedures draw through this layer from the first message on (the
// first frame is painted before any picture is asked for).
[[maybe_unused]] const bool kInstalledAtStart = (Install(), true);

// The window's own picture, frame and client area, at its current size; a resize
// keeps the top-left part.
std::shared_ptr<Bitmap> OwnPicture(HWND window) {
  Install();
  RECT rect;
  if (!GetWindowRect(window, &rect)) return nullptr;
  // Sizes are at least 1 by 1, so a collapsed window still gets a bitmap.
  int width = std::max<int>(rect.right - rect.left, 1), height = std::max<int>(rect.bottom - rect.top, 1);
  const platform::MutexLock guard(Store().lock);
  // operator[] inserts an empty entry for a new window, which the check below then fills.
  auto& picture = Store().byWindow[window];
  // The bitmap is remade whenever it is missing or the window's size has changed. The old contents
  // are copied at (0,0), keeping the top-left part, and any new area starts as the fresh bitmap's
  // contents.
  if (!picture || picture->width() != width || picture->height() != height) {
    auto fresh = platform::gdi::NewBitmap(width, height);
    if (picture && fresh) {
      cairo_t* cr = cairo_create(fresh->surface);
      cairo_set_source_surface(cr, picture->Surface(), 0, 0);
      cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
      cairo_paint(cr);
      cairo_destroy(cr);
    }
    picture = fresh;
  }
  return picture;
}

// A DC on the client area (clip in client coordinates), or on the whole window.
HDC WindowDC(HWND window, RECT clip, bool wholeWindow = false) {
  auto picture = OwnPicture(window);
  if (!picture) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // Whatever is drawn through the DC reaches the display at the next message retrieval.
  platform::win::detail::NotifyDisplayChanged(window);
  // A whole-window DC covers the full bitmap with no client offset, for frame painting.
  if (wholeWindow)
    return platform::gdi::NewDC(picture, window, RECT{0, 0, picture->width(), picture->height()});
  const POINT offset = ClientOffset(window);
  // The client clip is moved into window coordinates, and the offset is passed so that the DC's
  // client coordinates map onto the bitmap.
  return platform::gdi::NewDC(picture, window, Moved(clip, offset), offset);
}

void PaintOver(cairo_t* cr, const Bitmap& picture, double x, double y) {
  cairo_set_source_surface(cr, picture.Surface(), x, y);
  cairo_paint(cr);
}

// Children bottom-most first, so that the top of the z-order ends on top.
std::vector<HWND> ChildrenBottomUp(HWND window) {
  std::vector<HWND> children;
  // GW_HWNDNEXT walks from the top of the z-order down; inserting each child at the front reverses
  // the list.
  for (HWND child = GetWindow(window, GW_CHILD); child != 0; child = GetWindow(child, GW_HWNDNEXT)) {
    children.insert(children.begin(), child);
  }
  return children;
}

// Leaves out what lies outside the window's shape (SetWindowRgn), its corner at (x, y).
void ClipToShape(cairo_t* cr, HWND window, double x, double y) {
  const std::optional<std::vector<RECT>> shape = GetWindowShape(window);
  // A window without a shape is not clipped, so its whole rectangle shows.
  if (!shape) return;
  for (const RECT& r : *shape) cairo_rectangle(cr, x + r.left, y + r.top, r.right - r.left, r.bottom - r.top);
  cairo_clip(cr);
}

// ComposeInto and ComposeShaped call each other to draw children recursively.
void ComposeInto(cairo_t* cr, HWND window, double x, double y);

// Draws the window's whole picture (frame included) with its corner at (x, y), inside
// its shape.
void ComposeShaped(cairo_t* cr, HWND window, double x, double y) {
  // The save and restore keep one window's shape clip from reaching its siblings.
  cairo_save(cr);
  ClipToShape(cr, window, x, y);
  ComposeInto(cr, window, x, y);
  cairo_restore(cr);
}

void ComposeInto(cairo_t* cr, HWND window, double x, double y) {
  auto own = OwnPicture(window);
  if (!own) return;
  PaintOver(cr, *own, x, y);
  // Children sit in the client area and never cover the frame.
  RECT outer{}, client{};
  GetWindowRect(window, &outer);
  GetClientRect(window, &client);
  const POINT offset = ClientOffset(window);
  for (HWND child : ChildrenBottomUp(window)) {
    // A hidden child is skipped together with all of its descendants.
    if (!(GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE)) continue;
    RECT rect;
    GetWindowRect(child, &rect);
    cairo_save(cr);
    // GetClientRect's origin is (0,0), so its right and bottom are the client's width and height,
    // placed at the client offset.
    cairo_rectangle(cr, x + offset.x, y + offset.y, client.right, client.bottom);
    cairo_clip(cr);
    // The child's position is taken relative to the parent's outer corner, since (x, y) is where
    // that corner is drawn.
    double cx = x + rect.left - outer.left, cy = y + rect.top - outer.top;
    cairo_rectangle(cr, cx, cy, rect.right - rect.left, rect.bottom - rect.top);
    cairo_clip(cr);
    ComposeShaped(cr, child, cx, cy);
    cairo_restore(cr);
  }
}

}  // namespace

HDC GetDC(HWND window) {
  // Without a window, a memory DC is returned.
  if (window == 0) return CreateCompatibleDC(0);
  RECT rect;
  if (!GetClientRect(window, &rect)) return 0;
  return WindowDC(window, rect);
}

HDC GetWindowDC(HWND window) {
  if (window == 0) return GetDC(0);
  return WindowDC(window, RECT{}, true);
}

// The window is ignored; releasing only deletes the DC and turns its result into 1 or 0.
int ReleaseDC(HWND, HDC dc) { return DeleteDC(dc) ? 1 : 0; }

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
  if (paint == nullptr) return 0;
  Install();
  bool erase = false;
  // The window layer supplies the pending update rectangle and whether an erase is due; drawing is
  // clipped to that rectangle.
  RECT update = platform::win::detail::TakeUpdateRect(window, &erase);
  HDC dc = WindowDC(window, update);
  if (dc == 0) return 0;
  *paint = PAINTSTRUCT{};
  paint->hdc = dc;
  paint->rcPaint = update;
  // fErase is TRUE only when an erase was due and WM_ERASEBKGND returned 0, that is, the
  // background was not erased and painting must do it.
  paint->fErase = erase ? (SendMessageW(window, WM_ERASEBKGND, dc, 0) == 0) : FALSE;
  return dc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
  if (paint == nullptr) return FALSE;
  return DeleteDC(paint->hdc);
}

BOOL UpdateLayeredWindow(HWND window, HDC, const POINT* destPoint, const SIZE* size, HDC sourceDc,
                         const POINT* sourcePoint, COLORREF, const BLENDFUNCTION* blend, DWORD flags) {
  // Only layered windows are accepted, and colour-key blending is refused.
  if (!(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_LAYERED) || (flags & ULW_COLORKEY)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A missing position or size adds SWP_NOMOVE or SWP_NOSIZE, so only what was given changes.
  UINT move = SWP_NOZORDER | SWP_NOACTIVATE | (destPoint ? 0 : SWP_NOMOVE) | (size ? 0 : SWP_NOSIZE);
  SetWindowPos(window, 0, destPoint ? destPoint->x : 0, destPoint ? destPoint->y : 0, size ? size->cx : 0,
               size ? size->cy : 0, move);
  // Without a source DC, only the window's position and size are updated.
  if (sourceDc == 0) return TRUE;
  auto source = platform::gdi::TargetOf(sourceDc);
  auto picture = OwnPicture(window);
  if (!source || !picture) return FALSE;
  POINT from = sourcePoint ? *sourcePoint : POINT{0, 0};
  cairo_t* cr = cairo_create(picture->Surface());
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  // A bottom-up source is flipped vertically: with height 100 and from (0,0), source row y lands
  // on row 100 - y.
  if (source->bottomUp) {
    cairo_translate(cr, -from.x, source->height() - from.y);
    cairo_scale(cr, 1, -1);
    cairo_set_source_surface(cr, source->Surface(), 0, 0);
  } else {
    cairo_set_source_surface(cr, source->Surface(), -from.x, -from.y);
  }
  // Constant alpha applies only with ULW_ALPHA and a blend given; 128 gives about 0.5, and
  // otherwise the source is copied opaque.
  double alpha = (blend && (flags & ULW_ALPHA)) ? blend->SourceConstantAlpha / 255.0 : 1.0;
  cairo_paint_with_alpha(cr, alpha);
  cairo_destroy(cr);
  platform::win::detail::KeepGivenPicture(window);
  platform::win::detail::NotifyDisplayChanged(window);
  return TRUE;
}

std::shared_ptr<Bitmap> platform::gdi::WindowPicture(HWND window) {
  RECT rect;
  if (!GetClientRect(window, &rect)) return nullptr;
  // The result is client-sized. The whole window is composed shifted by minus the client offset,
  // so the client corner lands at (0,0) and the frame falls outside.
  auto result = NewBitmap(rect.right, rect.bottom);
  if (!result) return nullptr;
  const POINT offset = ClientOffset(window);
  cairo_t* cr = cairo_create(result->surface);
  ComposeInto(cr, window, -offset.x, -offset.y);
  cairo_destroy(cr);
  return result;
}

std::shared_ptr<Bitmap> platform::gdi::WholeWindowPicture(HWND window) {
  RECT rect;
  if (!GetWindowRect(window, &rect)) return nullptr;
  auto result = NewBitmap(rect.right - rect.left, rect.bottom - rect.top);
  if (!result) return nullptr;
  cairo_t* cr = cairo_create(result->surface);
  ComposeInto(cr, window, 0, 0);
  cairo_destroy(cr);
  return result;
}

std::shared_ptr<Bitmap> platform::gdi::ScreenPicture() {
  // The screen starts as the desktop colour; visible top-level windows are then drawn bottom-most
  // first at their screen positions, inside their shapes.
  auto result = NewBitmap(platform::win::kScreenWidth, platform::win::kScreenHeight);
  if (!result) return nullptr;
  cairo_t* cr = cairo_create(result->surface);
  COLORREF desktop = GetSysColor(COLOR_BACKGROUND);
  cairo_set_source_rgb(cr, GetRValue(desktop) / 255.0, GetGValue(desktop) / 255.0,
                       GetBValue(desktop) / 255.0);
  cairo_paint(cr);
  std::vector<HWND> windows;
  for (HWND top = GetWindow(GetDesktopWindow(), GW_CHILD); top != 0; top = GetWindow(top, GW_HWNDNEXT)) {
    windows.insert(windows.begin(), top);
  }
  for (HWND top : windows) {
    if (!IsWindowVisible(top)) continue;
    RECT rect;
    GetWindowRect(top, &rect);
    ComposeShaped(cr, top, rect.left, rect.top);
  }
  cairo_destroy(cr);
  return result;
}

bool platform::gdi::WritePng(const Bitmap& bitmap, const std::filesystem::path& path) {
  // A top-down bitmap is written as it is; a bottom-up one is flipped into a new bitmap first, so
  // the file is upright.
  if (!bitmap.bottomUp)
    return cairo_surface_write_to_png(bitmap.Surface(), path.c_str()) == CAIRO_STATUS_SUCCESS;
  auto upright = NewBitmap(bitmap.width(), bitmap.height());
  cairo_t* cr = cairo_create(upright->surface);
  cairo_translate(cr, 0, bitmap.height());
  cairo_scale(cr, 1, -1);
  cairo_set_source_surface(cr, bitmap.Surface(), 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  return cairo_surface_write_to_png(upright->surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

std::shared_ptr<Bitmap> platform::gdi::ReadPng(const std::filesystem::path& path) {
  // On failure cairo returns an error surface rather than null, so the status is checked and that
  // surface still destroyed.
  cairo_surface_t* loaded = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(loaded) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(loaded);
    SetLastError(ERROR_BAD_FORMAT);
    return nullptr;
  }
  // The loaded image is copied into a NewBitmap so callers get the same Bitmap type as everywhere
  // else.
  auto bitmap = NewBitmap(cairo_image_surface_get_width(loaded), cairo_image_surface_get_height(loaded));
  cairo_t* cr = cairo_create(bitmap->surface);
  cairo_set_source_surface(cr, loaded, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(loaded);
  return bitmap;
}
