/*
 * Implements the Win32 clipboard calls over one mutex-guarded store per process, which holds a
 * global memory block per format and can be open in only one thread at a time. SetClipboardData
 * hands its block to the store. GetClipboardData answers from the store. It renders an offered
 * format through the ClipboardRenderer the first time it is asked for. It can also build the other
 * text format by conversion and keep it, marked so that a later set can drop it. While an
 * installed desktop clipboard is held by another program, reads go to the desktop instead, and the
 * blocks fetched that way are freed at CloseClipboard. Calls into the renderer, its released
 * callback and the desktop are all made with the lock let go.
 */
#include "platform/win/clipboard.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/installed.h"
#include "platform/base/text.h"
#include "platform/base/thread_annotations.h"
#include "platform/win/window.h"

namespace {

// Every field but the lock is read and written only with the lock held, as the GUARDED_BY
// annotations require.
struct Store {
  platform::Mutex lock;
  DWORD openThread GUARDED_BY(lock) = 0;  // 0: closed
  // Set by OpenClipboard. EmptyClipboard copies it into owner.
  HWND openWindow GUARDED_BY(lock) = 0;
  // Only EmptyClipboard changes it. GetClipboardOwner reports it whether or not the clipboard is
  // open.
  HWND owner GUARDED_BY(lock) = 0;
  // Each format's block; a converted text block was made here from the other text.
  struct Entry {
    // Owned by the store. It is freed by FreeAll, by SetClipboardData when a different block
    // replaces it, or when a stale converted text is dropped.
    HGLOBAL memory = nullptr;
    // Only converted blocks are freed when the other text format is set anew. A block set by the
    // caller survives that.
    bool converted = false;
  };
  // A std::map, so iteration sees formats in ascending number. ClipboardContents relies on that
  // order.
  std::map<UINT, Entry> data GUARDED_BY(lock);
  // CloseClipboard reads and clears this in one step, so the desktop's Take runs once per
  // emptying.
  bool emptied GUARDED_BY(lock) = false;  // since it was opened: the contents are new
  // Blocks read from the desktop's clipboard, valid until the clipboard is closed.
  std::vector<HGLOBAL> fetched GUARDED_BY(lock);
  // The current offer of formats rendered on request. It is reset to empty by EmptyClipboard and
  // by WithdrawClipboardFormats.
  platform::win::ClipboardRenderer renderer GUARDED_BY(lock);
  // Reported by PendingClipboardFormats as the thread that has to render the pending formats.
  DWORD renderThread GUARDED_BY(lock) = 0;  // the thread that made the offer
};

// A function-local static, so the store is built on first use whatever the order of static
// initialisation.
Store& S() {
  static Store store;
  return store;
}

using Desktop = platform::Installed<platform::win::DesktopClipboard>;

// Built on first use like the store. SetDesktopClipboard installs into it.
Desktop& TheDesktop() {
  static Desktop desktop;
  return desktop;
}

// These two formats are the only ones converted into each other.
bool IsText(UINT format) { return format == CF_TEXT || format == CF_UNICODETEXT; }

// True only for the thread that opened the clipboard. Otherwise it sets ERROR_CLIPBOARD_NOT_OPEN,
// so each caller just returns its failure value.
bool OpenedHere(const Store& store) REQUIRES(store.lock) {
  if (store.openThread != 0 && store.openThread == platform::win::ThisThreadId()) return true;
  SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
  return false;
}

// Fetched desktop blocks and the renderer are left untouched.
void FreeAll(Store& store) REQUIRES(store.lock) {
  for (auto& [format, entry] : store.data) GlobalFree(entry.memory);
  store.data.clear();
}

// The other text format, converted, kept beside the one that was set.
HGLOBAL Converted(Store& store, UINT format) REQUIRES(store.lock) {
  // Example: asking for CF_TEXT while only CF_UNICODETEXT is stored narrows the wide text and
  // stores the result as converted. The result is null when neither text is stored or no block can
  // be had.
  HGLOBAL memory = nullptr;
  if (format == CF_TEXT && store.data.count(CF_UNICODETEXT)) {
    memory = platform::win::NewTextBlock(
        platform::WideToAnsi(platform::win::WideTextOfBlock(store.data[CF_UNICODETEXT].memory)));
  } else if (format == CF_UNICODETEXT && store.data.count(CF_TEXT)) {
    memory = platform::win::NewTextBlock(
        platform::AnsiToWide(platform::win::AnsiTextOfBlock(store.data[CF_TEXT].memory)));
  }
  // Kept so that repeated reads hand back the same block, which the store owns and frees.
  if (memory != nullptr) store.data[format] = Store::Entry{memory, true};
  return memory;
}

template <typename Char>
std::basic_string<Char> TextOf(HGLOBAL memory) {
  auto* chars = static_cast<const Char*>(GlobalLock(memory));
  // A block that does not lock reads as empty text, and there is nothing to unlock.
  if (chars == nullptr) return {};
  // The scan stops at the first zero or at the block's end, never past it. Example: a 10-byte
  // block read as char16_t allows at most 5 characters.
  std::size_t most = GlobalSize(memory) / sizeof(Char), length = 0;
  while (length < most && chars[length] != 0) ++length;
  std::basic_string<Char> text(chars, length);
  GlobalUnlock(memory);
  return text;
}

template <typename Char>
HGLOBAL BlockOf(std::basic_string_view<Char> text) {
  // One more character for the terminating zero. Example: 3 wide characters take (3 + 1) * 2 = 8
  // bytes. GMEM_MOVEABLE means the pointer has to be obtained through GlobalLock.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(Char));
  if (memory == nullptr) return nullptr;
  auto* chars = static_cast<Char*>(GlobalLock(memory));
  std::memcpy(chars, text.data(), text.size() * sizeof(Char));
  chars[text.size()] = 0;
  GlobalUnlock(memory);
  return memory;
}

}  // namespace

HGLOBAL platform::win::NewTextBlock(std::u16string_view text) { return BlockOf(text); }
HGLOBAL platform::win::NewTextBlock(std::string_view text) { return BlockOf(text); }
std::u16string platform::win::WideTextOfBlock(HGLOBAL memory) { return TextOf<char16_t>(memory); }

// Copies the text before closing, because a block fetched from the desktop is freed by
// CloseClipboard.
std::u16string platform::win::ClipboardText(HWND owner) {
  if (!OpenClipboard(owner)) return {};
  std::u16string text = WideTextOfBlock(GetClipboardData(CF_UNICODETEXT));
  CloseClipboard();
  return text;
}
std::string platform::win::AnsiTextOfBlock(HGLOBAL memory) { return TextOf<char>(memory); }

// Reopening from the thread that already has it open succeeds and only replaces the opening
// window. Another thread is refused until that thread closes.
BOOL OpenClipboard(HWND owner) {
  Store& store = S();
  const platform::MutexLock guard(store.lock);
  DWORD thread = platform::win::ThisThreadId();
  if (store.openThread != 0 && store.openThread != thread) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  store.openThread = thread;
  store.openWindow = owner;
  return TRUE;
}

// Frees the blocks fetched from the desktop, which any caller holding them must no longer use. If
// the contents were emptied during this opening, it tells the desktop to Take them.
BOOL CloseClipboard() {
  Store& store = S();
  bool tell = false;
  {
    const platform::MutexLock guard(store.lock);
    if (!OpenedHere(store)) return FALSE;
    store.openThread = 0;
    store.openWindow = 0;
    for (HGLOBAL memory : store.fetched) GlobalFree(memory);
    store.fetched.clear();
    tell = std::exchange(store.emptied, false);
  }
  // The desktop is called after the lock is let go, so that it may call back into functions here
  // that take the lock, such as ClipboardContents.
  if (Desktop::Use desktop(TheDesktop()); tell && desktop) desktop->Take();
  return TRUE;
}

// Frees every stored format and makes the opening window the owner. It ends any offer; the old
// offer's released callback runs only after the lock is let go.
BOOL EmptyClipboard() {
  Store& store = S();
  platform::win::ClipboardRenderer previous;
  {
    const platform::MutexLock guard(store.lock);
    if (!OpenedHere(store)) return FALSE;
    FreeAll(store);
    store.owner = store.openWindow;
    store.emptied = true;
    // Leaves an empty renderer, so no format stays offered after emptying.
    previous = std::exchange(store.renderer, {});
  }
  if (previous.released) previous.released();
  return TRUE;
}

// The replaced offer is dropped after the lock is let go: dropping it may release
// objects that use the clipboard themselves.
BOOL platform::win::OfferClipboardFormats(ClipboardRenderer renderer) {
  Store& store = S();
  const platform::MutexLock guard(store.lock);
  if (!OpenedHere(store)) return FALSE;
  // Unlike EmptyClipboard, replacing an offer here does not call the replaced offer's released
  // callback.
  std::swap(store.renderer, renderer);
  // Rendering belongs to the opening thread, which is recorded for PendingClipboardFormats.
  store.renderThread = store.openThread;
  return TRUE;
}

void platform::win::WithdrawClipboardFormats() {
  Store& store = S();
  // Declared before the guard, so the old offer is destroyed after the lock is released. This call
  // needs no open clipboard, and blocks already stored stay.
  platform::win::ClipboardRenderer previous;
  const platform::MutexLock guard(store.lock);
  std::swap(store.renderer, previous);
}

void platform::win::SetDesktopClipboard(DesktopClipboard* desktop) { TheDesktop().Set(desktop); }

// Both text formats are filled in by conversion first. Example: a store holding only
// CF_UNICODETEXT yields entries for 1 and 13. Each entry is the whole block as GlobalSize reports
// it, terminating zero included.
std::map<UINT, std::string> platform::win::ClipboardContents() {
  Store& store = S();
  const platform::MutexLock guard(store.lock);
  for (UINT text : {CF_TEXT, CF_UNICODETEXT}) {
    // Conversions are stored, so later reads and GetClipboardData reuse them.
    if (!store.data.count(text)) Converted(store, text);
  }
  std::map<UINT, std::string> contents;
  for (const auto& [format, entry] : store.data) {
    const auto* bytes = static_cast<const char*>(GlobalLock(entry.memory));
    // Blocks that fail to lock are left out of the result rather than failing the whole call.
    if (bytes == nullptr) continue;
    contents[format].assign(bytes, GlobalSize(entry.memory));
    GlobalUnlock(entry.memory);
  }
  return contents;
}

namespace {

// Whether the desktop's clipboard is in use and another program holds it.
bool HeldElsewhere(const Desktop::Use& desktop) { return desktop && desktop->HeldElsewhere(); }

}  // namespace

HGLOBAL SetClipboardData(UINT format, HGLOBAL memory) {
  Store& store = S();
  const platform::MutexLock guard(store.lock);
  if (!OpenedHere(store)) return nullptr;
  // A null block is refused because rendering on request goes through OfferClipboardFormats. A
  // block that does not lock is refused too.
  if (memory == nullptr || GlobalLock(memory) == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  GlobalUnlock(memory);
  // A text set anew makes the other text's converted form stale.
  UINT other = format == CF_TEXT ? CF_UNICODETEXT : CF_TEXT;
  if (auto it = store.data.find(other); IsText(format) && it != store.data.end() && it->second.converted) {
    GlobalFree(it->second.memory);
    store.data.erase(it);
  }
  // Setting the same block again keeps it rather than freeing it. A different block frees the old
  // one first.
  if (auto it = store.data.find(format); it != store.data.end() && it->second.memory != memory) {
    GlobalFree(it->second.memory);
  }
  // Stored as not converted, so setting the other text format later leaves it in place.
  store.data[format] = Store::Entry{memory, false};
  return memory;
}

namespace {

bool Offered(const Store& store, UINT format) REQUIRES(store.lock) {
  // A linear search of the offered formats, in the order they were offered.
  return std::find(store.renderer.formats.begin(), store.renderer.formats.end(), format) !=
         store.renderer.formats.end();
}

// Asks the renderer for an offered format that has no block yet, without holding the
// lock (rendering may read the clipboard itself), and keeps what it made. True when
// the format has a block afterwards.
bool RenderOffered(Store& store, UINT format) EXCLUDES(store.lock) {
  // A copy taken under the lock, so it can be called with the lock released even if the offer is
  // replaced in the meantime.
  std::function<HGLOBAL(UINT)> render;
  {
    const platform::MutexLock guard(store.lock);
    if (store.data.count(format)) return true;
    if (!Offered(store, format)) return false;
    render = store.renderer.render;
  }
  HGLOBAL memory = render ? render(format) : nullptr;
  if (memory == nullptr) return false;
  const platform::MutexLock guard(store.lock);
  // Checked again after rendering. If another thread stored the format meanwhile, or the offer was
  // emptied or withdrawn, the new block is freed instead of kept.
  if (store.data.count(format) || !Offered(store, format)) {
    GlobalFree(memory);
    return store.data.count(format) != 0;
  }
  store.data[format] = Store::Entry{memory, false};
  return true;
}

}  // namespace

// Lists the offered formats that still lack a block, in offer order. The thread stays 0 when none
// wait.
platform::win::PendingClipboardOffer platform::win::PendingClipboardFormats() {
  Store& store = S();
  const platform::MutexLock guard(store.lock);
  PendingClipboardOffer pending;
  for (UINT format : store.renderer.formats) {
    if (!store.data.count(format)) pending.formats.push_back(format);
  }
  if (!pending.formats.empty()) pending.thread = store.renderThread;
  return pending;
}

bool platform::win::RenderClipboardFormat(UINT format) { return RenderOffered(S(), format); }

// Order of answers: the desktop while another program holds it, else a stored block, else a
// rendered offer, else the other text rendered, and conversion last.
HGLOBAL GetClipboardData(UINT format) {
  Store& store = S();
  {
    const platform::MutexLock guard(store.lock);
    if (!OpenedHere(store)) return nullptr;
  }
  if (Desktop::Use desktop(TheDesktop()); HeldElsewhere(desktop)) {
    // The fetched block is tracked in fetched and freed by CloseClipboard.
    HGLOBAL memory = desktop->Fetch(format);
    const platform::MutexLock guard(store.lock);
    if (memory == nullptr) {
      // A missing format is not an error. Clearing the last error lets callers tell it from
      // ERROR_CLIPBOARD_NOT_OPEN.
      SetLastError(ERROR_SUCCESS);
      return nullptr;
    }
    store.fetched.push_back(memory);
    return memory;
  }
  // Example: asking for CF_TEXT when only CF_UNICODETEXT is offered renders the wide text, so the
  // conversion below can narrow it.
  if (!RenderOffered(store, format) && IsText(format))
    RenderOffered(store, format == CF_TEXT ? CF_UNICODETEXT : CF_TEXT);
  const platform::MutexLock guard(store.lock);
  if (auto it = store.data.find(format); it != store.data.end()) return it->second.memory;
  if (IsText(format)) {
    if (HGLOBAL memory = Converted(store, format)) return memory;
  }
  SetLastError(ERROR_SUCCESS);
  return nullptr;
}

// Does not check who has the clipboard open. An offered format counts as available without being
// rendered. A text format also counts when the other text format is stored, but not when the other
// text is merely offered.
BOOL IsClipboardFormatAvailable(UINT format) {
  Store& store = S();
  if (Desktop::Use desktop(TheDesktop()); HeldElsewhere(desktop))
    return desktop->Offers(format) ? TRUE : FALSE;
  const platform::MutexLock guard(store.lock);
  if (store.data.count(format) || Offered(store, format)) return TRUE;
  return IsText(format) && (store.data.count(CF_TEXT) || store.data.count(CF_UNICODETEXT)) ? TRUE : FALSE;
}

HWND GetClipboardOwner() {
  Store& store = S();
  const platform::MutexLock guard(store.lock);
  return store.owner;
}

// Merges offered and stored formats into one sorted list without duplicates, then takes the first
// one above format. Example: offered {49000, 1} and stored {13, 1} give 1, 13, 49000. Then format
// 1 yields 13, and 49000 yields 0. Text reachable only by conversion is not listed.
UINT EnumClipboardFormats(UINT format) {
  Store& store = S();
  const platform::MutexLock guard(store.lock);
  if (!OpenedHere(store)) return 0;
  std::vector<UINT> formats = store.renderer.formats;
  for (const auto& [stored, entry] : store.data) formats.push_back(stored);
  std::sort(formats.begin(), formats.end());
  formats.erase(std::unique(formats.begin(), formats.end()), formats.end());
  auto next = format == 0 ? formats.begin() : std::upper_bound(formats.begin(), formats.end(), format);
  // Cleared so that a 0 at the end can be told from the 0 of a clipboard that is not open.
  SetLastError(ERROR_SUCCESS);
  return next == formats.end() ? 0 : *next;
}
