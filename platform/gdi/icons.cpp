/*
 * Turns bitmaps into icon and cursor handles, registered in the shared handle table under
 * kIconKind, each with its own copy of the picture. A separate lock-guarded map keeps the hot spot
 * of each cursor, and an icon is told apart from a cursor only by whether that map has an entry.
 * DestroyIcon clears the entry before releasing the handle. Drawing wraps the picture in a
 * temporary bitmap handle selected into a memory DC, so that the blit calls can read it.
 */
#include "platform/gdi/icons.h"

#include <cstring>
#include <map>
#include <optional>

#include "platform/base/errors.h"
#include "platform/base/thread_annotations.h"
#include "platform/gdi/device_context.h"

namespace platform::gdi {

// Copies the whole buffer, stride times height, so a bottom-up source stays flipped and bottomUp
// is carried over. Both surfaces share width and format, so their strides match. Calling Surface()
// and then flushing registers outside writes to the source and lands cairo's own drawing in memory
// before the read.
std::shared_ptr<Bitmap> CopyPicture(const Bitmap& source) {
  auto copy = NewBitmap(source.width(), source.height());
  cairo_surface_t* from = source.Surface();
  cairo_surface_flush(from);
  cairo_surface_flush(copy->surface);
  int stride = cairo_image_surface_get_stride(from);
  std::memcpy(cairo_image_surface_get_data(copy->surface), cairo_image_surface_get_data(from),
              static_cast<std::size_t>(stride) * static_cast<std::size_t>(source.height()));
  cairo_surface_mark_dirty(copy->surface);
  copy->bottomUp = source.bottomUp;
  copy->monochrome = source.monochrome;
  return copy;
}

BOOL DrawPicture(HDC dc, int x, int y, int width, int height, const std::shared_ptr<Bitmap>& picture,
                 bool blend) {
  HDC source = CreateCompatibleDC(dc);
  // The bitmap handle shares the picture rather than copying it. The old selection is restored
  // before the DC is deleted, and DeleteObject drops only the table entry, leaving the picture
  // with its other owners.
  HBITMAP shared = AddBitmap(picture);
  HGDIOBJ old = SelectObject(source, shared);
  BOOL done =
      blend ? AlphaBlend(dc, x, y, width, height, source, 0, 0, picture->width(), picture->height(),
                         BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA})
            : StretchBlt(dc, x, y, width, height, source, 0, 0, picture->width(), picture->height(), SRCCOPY);
  SelectObject(source, old);
  DeleteDC(source);
  DeleteObject(shared);
  return done;
}

std::shared_ptr<Bitmap> IconPicture(HICON icon) {
  // Checking for kIconKind makes plain bitmap handles and other objects fail here with null.
  return std::static_pointer_cast<Bitmap>(HandleTarget(icon, kIconKind));
}

}  // namespace platform::gdi

namespace {

// The hot spots of the cursors, by handle; icons have none.
struct Hotspots {
  platform::Mutex lock;
  std::map<HICON, POINT> byHandle GUARDED_BY(lock);
};

Hotspots& CursorHotspots() {
  static Hotspots hotspots;
  return hotspots;
}

// The hot spot a cursor was made with; nothing for an icon.
std::optional<POINT> RecordedHotspot(HICON icon) {
  auto& hotspots = CursorHotspots();
  const platform::MutexLock guard(hotspots.lock);
  auto found = hotspots.byHandle.find(icon);
  // Icons are stored without an entry, so they give nullopt.
  if (found == hotspots.byHandle.end()) return std::nullopt;
  return found->second;
}

HICON NewIcon(const platform::gdi::Bitmap& picture) {
  // The picture is copied, so the icon does not change when the source bitmap is later drawn on or
  // deleted.
  return platform::gdi::NewHandle(platform::gdi::CopyPicture(picture), platform::gdi::kIconKind);
}

}  // namespace

bool platform::gdi::CursorHotspot(HCURSOR cursor, POINT& hotspot) {
  if (IconPicture(cursor) == nullptr) return false;
  // Icons have no entry and report (0, 0).
  hotspot = RecordedHotspot(cursor).value_or(POINT{0, 0});
  return true;
}

HICON CreateIconIndirect(ICONINFO* info) {
  // A null info and an hbmColor that is not a live bitmap both fail with ERROR_INVALID_PARAMETER.
  auto picture = info != nullptr ? platform::gdi::BitmapOf(info->hbmColor) : nullptr;
  if (picture == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const HICON icon = NewIcon(*picture);
  // Only cursors get a hot spot entry, and its presence is what later marks the handle as a
  // cursor.
  if (!info->fIcon) {
    auto& hotspots = CursorHotspots();
    const platform::MutexLock guard(hotspots.lock);
    hotspots.byHandle[icon] = POINT{static_cast<LONG>(info->xHotspot), static_cast<LONG>(info->yHotspot)};
  }
  return icon;
}

HICON CopyIcon(HICON icon) {
  auto picture = platform::gdi::IconPicture(icon);
  if (picture == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return NewIcon(*picture);
}

BOOL DestroyIcon(HICON icon) {
  // Checked first, so a bitmap or unknown handle is neither forgotten nor released.
  if (platform::gdi::IconPicture(icon) == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  {
    // Forgotten before the handle is free for another icon.
    auto& hotspots = CursorHotspots();
    const platform::MutexLock guard(hotspots.lock);
    hotspots.byHandle.erase(icon);
  }
  platform::gdi::ReleaseHandle(icon);
  return TRUE;
}

BOOL GetIconInfo(HICON icon, ICONINFO* info) {
  auto picture = platform::gdi::IconPicture(icon);
  if (picture == nullptr || info == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // fIcon is rebuilt from whether a hot spot entry exists: a cursor made with hot spot (3, 5)
  // answers FALSE, 3 and 5, while an icon answers TRUE, 0 and 0. hbmMask is always 0.
  const std::optional<POINT> cursorHotspot = RecordedHotspot(icon);
  const POINT hotspot = cursorHotspot.value_or(POINT{0, 0});
  *info = ICONINFO{cursorHotspot ? FALSE : TRUE, static_cast<DWORD>(hotspot.x), static_cast<DWORD>(hotspot.y),
                   0, platform::gdi::AddBitmap(platform::gdi::CopyPicture(*picture))};
  return TRUE;
}

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT, HBRUSH, UINT) {
  auto picture = platform::gdi::IconPicture(icon);
  if (picture == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // A width or height of 0 means the picture's own size. The step, flicker brush and flags are not
  // used.
  if (width == 0) width = picture->width();
  if (height == 0) height = picture->height();
  return platform::gdi::DrawPicture(dc, x, y, width, height, picture, true);
}
