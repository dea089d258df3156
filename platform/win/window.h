// The window system: window objects with 32-bit handles that are never reused while
// the window lives, window classes, window procedures with subclassing chains,
// ANSI and Unicode windows with the system's conversion of text messages between
// them, window text, extra bytes, properties, parent and owner, geometry, focus,
// capture and invalidation. Windows are headless: a window is a record in memory that
// belongs to the thread that made it; messages reach it through message_queue.h.
// Each part of it has a header of its own beside this one, which brings them all.
#pragma once

#include "platform/win/window_class.h"
#include "platform/win/window_data.h"
#include "platform/win/window_focus.h"
#include "platform/win/window_geometry.h"
#include "platform/win/window_messages.h"
#include "platform/win/window_paint.h"
#include "platform/win/window_tree.h"
