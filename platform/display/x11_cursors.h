// The pointer's shape on X11: a window's X cursor is the system cursor the program
// asked for, loaded by its name from the desktop's cursor theme (the X cursor font
// where no theme has it), or a picture cursor made through RENDER. Cursors carry their
// names (XFIXES) so that other clients, such as magnifiers and screen recorders, can
// tell the shapes apart.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "platform/base/thread_annotations.h"
#include "platform/base/types.h"
#include "platform/gdi/gdi_objects.h"

struct xcb_cursor_context_t;

namespace platform::display {

class X11Cursors {
 public:
  X11Cursors(xcb_connection_t* connection, xcb_screen_t* screen);
  ~X11Cursors();
  X11Cursors(const X11Cursors&) = delete;
  X11Cursors& operator=(const X11Cursors&) = delete;

  // Gives the window the cursor (0: no pointer shows); nothing is sent when it has it
  // already. The caller flushes. Called from any thread.
  void Show(xcb_window_t window, HCURSOR cursor) EXCLUDES(lock_);
  // The window is gone.
  void Forget(xcb_window_t window) EXCLUDES(lock_);
  // The name a system cursor has on X11 (the cursor font's); nullptr for a picture.
  static const char* NameOf(HCURSOR cursor);

 private:
  xcb_cursor_t SystemCursor(int id) REQUIRES(lock_);
  xcb_cursor_t PictureCursor(const platform::gdi::Bitmap& picture, POINT hotspot) REQUIRES(lock_);
  xcb_cursor_t EmptyCursor() REQUIRES(lock_);
  void Name(xcb_cursor_t cursor, const char* name);
  std::uint32_t ArgbFormat() REQUIRES(lock_);

  struct Shown {
    HCURSOR handle = 0;
    std::shared_ptr<platform::gdi::Bitmap> picture;  // held so that its address stays its own
  };

  xcb_connection_t* connection_;
  xcb_screen_t* screen_;
  xcb_cursor_context_t* context_ = nullptr;
  bool named_ = false;  // the server has XFIXES 2 or later
  platform::Mutex lock_;
  std::unordered_map<int, xcb_cursor_t> system_ GUARDED_BY(lock_);  // by IDC_ number, made once
  xcb_cursor_t empty_ GUARDED_BY(lock_) = 0;
  std::uint32_t argbFormat_ GUARDED_BY(lock_) = 0;
  std::unordered_map<xcb_window_t, Shown> shown_ GUARDED_BY(lock_);
};

}  // namespace platform::display
