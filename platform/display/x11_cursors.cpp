/*
 * Sets X cursors on the program's windows from platform cursor handles. Show chooses one of three
 * cursors: a system cursor loaded by theme name through xcb-cursor and cached in system_; a
 * picture cursor built through RENDER from the handle's bitmap, which is freed once the window
 * holds it; or a shared invisible cursor for a zero handle. shown_ remembers each window's last
 * handle and picture so that a repeat sends nothing, and Forget drops that entry. The X-side state
 * is guarded by lock_, while context_ and named_ are fixed in the constructor.
 */
#include "platform/display/x11_cursors.h"

#include <xcb/render.h>
#include <xcb/xcb_cursor.h>
#include <xcb/xfixes.h>

#include <cstring>
#include <vector>

#include "platform/display/xcb_reply.h"
#include "platform/gdi/icons.h"
#include "platform/win/cursors.h"

namespace {

// The names of the system cursors: the X cursor font's, or the theme's where the font
// has none (tried first, then the font's nearest shape).
struct CursorName {
  int id;
  const char* name;
  // Tried when the theme has no cursor of the first name; nullptr means there is no second try.
  const char* fallback = nullptr;
};
// Searched in order by EntryOf; IDC_WAIT and IDC_APPSTARTING share the watch shape.
constexpr CursorName kCursorNames[] = {
    {IDC_ARROW, "left_ptr"},
    {IDC_IBEAM, "xterm"},
    {IDC_WAIT, "watch"},
    {IDC_CROSS, "crosshair"},
    {IDC_UPARROW, "center_ptr"},
    {IDC_SIZENWSE, "bottom_right_corner"},
    {IDC_SIZENESW, "bottom_left_corner"},
    {IDC_SIZEWE, "sb_h_double_arrow"},
    {IDC_SIZENS, "sb_v_double_arrow"},
    {IDC_SIZEALL, "fleur"},
    {IDC_NO, "crossed_circle"},
    {IDC_HAND, "hand2"},
    {IDC_APPSTARTING, "watch"},
    {IDC_HELP, "question_arrow"},
    {platform::win::kDragCopyCursor, "dnd-copy", "plus"},
    {platform::win::kDragMoveCursor, "dnd-move", "fleur"},
    {platform::win::kDragLinkCursor, "dnd-link", "left_ptr"},
};

// Gives nullptr for an id that is not in the table.
const CursorName* EntryOf(int id) {
  for (const auto& each : kCursorNames) {
    if (each.id == id) return &each;
  }
  return nullptr;
}

}  // namespace

namespace platform::display {

X11Cursors::X11Cursors(xcb_connection_t* connection, xcb_screen_t* screen)
    : connection_(connection), screen_(screen) {
  // A failed context leaves context_ null, so every SystemCursor then resolves to 0.
  if (xcb_cursor_context_new(connection_, screen_, &context_) < 0) context_ = nullptr;
  const auto version = Owned(
      xcb_xfixes_query_version_reply(connection_, xcb_xfixes_query_version(connection_, 4, 0), nullptr));
  // Cursor names need XFIXES 2 or later; with no reply the cursors stay unnamed.
  named_ = version != nullptr && version->major_version >= 2;
}

X11Cursors::~X11Cursors() {
  // Picture cursors are not here because Show frees them at once; system and empty cursors are
  // held until now.
  for (const auto& [id, cursor] : system_) xcb_free_cursor(connection_, cursor);
  if (empty_ != 0) xcb_free_cursor(connection_, empty_);
  if (context_ != nullptr) xcb_cursor_context_free(context_);
}

// Gives the primary name only, never the fallback.
const char* X11Cursors::NameOf(HCURSOR cursor) {
  const CursorName* entry = EntryOf(platform::win::SystemCursorId(cursor));
  return entry != nullptr ? entry->name : nullptr;
}

void X11Cursors::Show(xcb_window_t window, HCURSOR cursor) {
  std::shared_ptr<platform::gdi::Bitmap> picture;
  POINT hotspot{};
  const bool system = platform::win::SystemCursorId(cursor) != 0;
  // A system id wins; a zero handle falls through to the empty cursor; any other handle needs both
  // a picture and a hotspot.
  if (!system && cursor != 0) {
    picture = platform::gdi::IconPicture(cursor);
    // A handle that is no cursor (destroyed, say) changes nothing, as on the platform.
    if (picture == nullptr || !platform::gdi::CursorHotspot(cursor, hotspot)) return;
  }
  const platform::MutexLock guard(lock_);
  Shown& shown = shown_[window];
  // The picture pointer is compared too, so a handle whose IconPicture gives another bitmap is
  // sent again. Keeping the old bitmap in shown_ stops a new one from taking its address.
  if (shown.handle == cursor && shown.picture == picture) return;
  // A system cursor that failed to load is 0, which makes the window use its parent's cursor.
  xcb_cursor_t made = system               ? SystemCursor(platform::win::SystemCursorId(cursor))
                      : picture != nullptr ? PictureCursor(*picture, hotspot)
                                           : EmptyCursor();
  xcb_change_window_attributes(connection_, window, XCB_CW_CURSOR, &made);
  // The window keeps a picture cursor alive for as long as it uses it.
  if (picture != nullptr && made != 0) xcb_free_cursor(connection_, made);
  shown = Shown{cursor, std::move(picture)};
}

void X11Cursors::Forget(xcb_window_t window) {
  const platform::MutexLock guard(lock_);
  shown_.erase(window);
}

// A failed load is cached as 0 too, so it is not retried.
xcb_cursor_t X11Cursors::SystemCursor(int id) {
  if (auto found = system_.find(id); found != system_.end()) return found->second;
  const CursorName* entry = EntryOf(id);
  xcb_cursor_t cursor = 0;
  // The name is tried first, then the fallback, until one loads. The loaded cursor always carries
  // the primary name: a theme without dnd-copy gives the plus shape named dnd-copy.
  for (const char* name : {entry->name, entry->fallback}) {
    if (cursor != 0 || context_ == nullptr || name == nullptr) continue;
    cursor = xcb_cursor_load_cursor(context_, name);
    if (cursor != 0) Name(cursor, entry->name);
  }
  system_[id] = cursor;
  return cursor;
}

xcb_cursor_t X11Cursors::PictureCursor(const platform::gdi::Bitmap& picture, POINT hotspot) {
  const std::uint32_t format = ArgbFormat();
  // With no matching ARGB format there is no picture cursor, and Show then changes nothing it
  // holds.
  if (format == 0) return 0;
  const int width = picture.width(), height = picture.height();
  // RENDER takes premultiplied ARGB, as the picture keeps its pixels.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  // Pending cairo drawing reaches the pixels before they are read.
  cairo_surface_flush(picture.Surface());
  for (int y = 0; y < height; ++y) {
    std::memcpy(&pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4], picture.Row(y),
                static_cast<std::size_t>(width) * 4);
  }
  const xcb_pixmap_t pixmap = xcb_generate_id(connection_);
  xcb_create_pixmap(connection_, 32, pixmap, screen_->root, static_cast<std::uint16_t>(width),
                    static_cast<std::uint16_t>(height));
  const xcb_gcontext_t gc = xcb_generate_id(connection_);
  xcb_create_gc(connection_, gc, pixmap, 0, nullptr);
  xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, static_cast<std::uint16_t>(width),
                static_cast<std::uint16_t>(height), 0, 0, 0, 32, static_cast<std::uint32_t>(pixels.size()),
                pixels.data());
  const xcb_render_picture_t source = xcb_generate_id(connection_);
  xcb_render_create_picture(connection_, source, pixmap, format, 0, nullptr);
  const xcb_cursor_t cursor = xcb_generate_id(connection_);
  xcb_render_create_cursor(connection_, cursor, source, static_cast<std::uint16_t>(hotspot.x),
                           static_cast<std::uint16_t>(hotspot.y));
  // The picture, GC and pixmap were only needed to make the cursor, so they are freed right away.
  xcb_render_free_picture(connection_, source);
  xcb_free_gc(connection_, gc);
  xcb_free_pixmap(connection_, pixmap);
  return cursor;
}

xcb_cursor_t X11Cursors::EmptyCursor() {
  if (empty_ != 0) return empty_;
  // A 1x1 cursor whose mask shows nothing.
  const xcb_pixmap_t bits = xcb_generate_id(connection_);
  xcb_create_pixmap(connection_, 1, bits, screen_->root, 1, 1);
  const xcb_gcontext_t gc = xcb_generate_id(connection_);
  const std::uint32_t clear[] = {0};
  // Foreground 0 fills the 1-bit pixmap with zeros.
  xcb_create_gc(connection_, gc, bits, XCB_GC_FOREGROUND, clear);
  const xcb_rectangle_t all{0, 0, 1, 1};
  xcb_poly_fill_rectangle(connection_, bits, gc, 1, &all);
  empty_ = xcb_generate_id(connection_);
  // The same all-zero pixmap is both source and mask, so no pixel shows; the colours and the
  // hotspot then make no difference.
  xcb_create_cursor(connection_, empty_, bits, bits, 0, 0, 0, 0, 0, 0, 0, 0);
  xcb_free_gc(connection_, gc);
  xcb_free_pixmap(connection_, bits);
  return empty_;
}

void X11Cursors::Name(xcb_cursor_t cursor, const char* name) {
  // Without XFIXES 2 the cursor stays unnamed.
  if (named_) {
    xcb_xfixes_set_cursor_name(connection_, cursor, static_cast<std::uint16_t>(std::strlen(name)), name);
  }
}

// Cached after the first match. When nothing matches it stays 0, and the query runs again on the
// next call.
std::uint32_t X11Cursors::ArgbFormat() {
  if (argbFormat_ != 0) return argbFormat_;
  const auto formats = Owned(
      xcb_render_query_pict_formats_reply(connection_, xcb_render_query_pict_formats(connection_), nullptr));
  if (formats == nullptr) return 0;
  for (auto it = xcb_render_query_pict_formats_formats_iterator(formats.get()); it.rem;
       xcb_render_pictforminfo_next(&it)) {
    const xcb_render_pictforminfo_t& info = *it.data;
    // Depth 32 with 8 alpha bits on top and red, green, blue below is the pixel layout of cairo's
    // ARGB32 surfaces, so picture rows can be copied unchanged.
    if (info.type == XCB_RENDER_PICT_TYPE_DIRECT && info.depth == 32 && info.direct.alpha_mask == 0xFF &&
        info.direct.alpha_shift == 24 && info.direct.red_shift == 16 && info.direct.green_shift == 8 &&
        info.direct.blue_shift == 0) {
      argbFormat_ = info.id;
      break;
    }
  }
  return argbFormat_;
}

}  // namespace platform::display
