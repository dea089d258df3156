/*
 * Serves and reads the CLIPBOARD selection through an invisible input-only window. To read, Offers
 * and Fetch call Convert. Convert asks the owner to write a target into this window's transfer
 * property, then waits on arrived_ until Handle, running on another thread, records the
 * SelectionNotify; an INCR answer is then read piece by piece as Handle counts new values of that
 * property. To serve, Handle passes a SelectionRequest to Serve. Serve either hands formats not
 * yet rendered to the thread that offered them, or replies at once by writing the requestor's
 * property, or by starting an outgoing INCR transfer that the requestor's deletions advance
 * through NextIncrement. fetchLock_ keeps conversions one at a time, lock_ guards the state shared
 * with Handle, and outgoingLock_ guards the outgoing transfers.
 */
#include "platform/display/x11_clipboard.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/base/text.h"
#include "platform/display/x11_atom.h"
#include "platform/display/xcb_reply.h"
#include "platform/win/atoms.h"

namespace {

// How long another program may take to hand its data, or its next piece, over.
constexpr auto kConversionWait = std::chrono::seconds(2);
// The pieces of an incremental transfer the program hands out (a multiple of 4 bytes,
// as atoms travel in 32-bit units), and the most it reads from another program.
constexpr std::size_t kIncrement = std::size_t{1} << 20;
// kIncrement is 1 MiB (1 << 20); kLargestTransfer is 1 GiB, checked in ReadIncrements before each
// piece is appended.
constexpr std::size_t kLargestTransfer = std::size_t{1} << 30;

// Each UTF-16 unit below 0x100 becomes that byte, and any other becomes '?', so a surrogate pair
// gives two '?'; u"é€" gives "\xE9?".
std::string Latin1(std::u16string_view text) {
  std::string result;
  for (char16_t c : text) result += c < 0x100 ? static_cast<char>(c) : '?';
  return result;
}

// Text bytes end at their terminating zero.
template <typename Char>
std::basic_string<Char> TextOf(const std::string& bytes) {
  // Only whole Char units are copied: 5 bytes make 2 char16_t, and the odd byte is dropped.
  std::basic_string<Char> text(bytes.size() / sizeof(Char), Char{});
  std::memcpy(text.data(), bytes.data(), text.size() * sizeof(Char));
  // With no zero present, find gives npos and substr keeps every unit.
  return text.substr(0, text.find(Char{}));
}

}  // namespace

namespace platform::display {

X11Clipboard::X11Clipboard(xcb_connection_t* connection, xcb_screen_t* screen, ThreadHand hand)
    : connection_(connection), hand_(std::move(hand)) {
  window_ = xcb_generate_id(connection_);
  // PropertyChange on this window is what lets Handle see the owner write each value of the
  // transfer property.
  const std::uint32_t events[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
  xcb_create_window(connection_, 0, window_, screen->root, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, events);
  clipboard_ = Intern("CLIPBOARD");
  targets_ = Intern("TARGETS");
  utf8_ = Intern("UTF8_STRING");
  text_ = Intern("TEXT");
  incr_ = Intern("INCR");
  // The property that owners are asked to write conversions into, on window_; Handle counts its
  // new values.
  transfer_ = Intern("_PELLIX_CLIPBOARD");
}

X11Clipboard::~X11Clipboard() { xcb_destroy_window(connection_, window_); }

xcb_atom_t X11Clipboard::Intern(const std::string& name) { return InternAtom(connection_, name); }

// Gives an empty name when the server sends no reply, which Answer then treats as no format.
std::string X11Clipboard::AtomName(xcb_atom_t atom) {
  const auto reply =
      Owned(xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, atom), nullptr));
  if (reply == nullptr) return {};
  std::string name(xcb_get_atom_name_name(reply.get()),
                   static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
  return name;
}

// A failed query, no owner, or this window as owner all count as not held elsewhere.
bool X11Clipboard::HeldElsewhere() {
  const auto reply = Owned(
      xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, clipboard_), nullptr));
  bool elsewhere = reply != nullptr && reply->owner != XCB_NONE && reply->owner != window_;
  return elsewhere;
}

// No reply is awaited, so whether the server granted ownership is not checked here; the flush
// sends the request now.
void X11Clipboard::Take() {
  xcb_set_selection_owner(connection_, window_, clipboard_, XCB_CURRENT_TIME);
  xcb_flush(connection_);
}

// Both text formats ask for UTF8_STRING. Another format uses the atom of its registered name;
// GetClipboardFormatNameA gives 0 for a format with no registered name, so that format maps to 0
// and is not carried.
xcb_atom_t X11Clipboard::TargetOf(UINT format) {
  if (format == CF_TEXT || format == CF_UNICODETEXT) return utf8_;
  char name[256];
  int length = GetClipboardFormatNameA(format, name, sizeof name);
  return length > 0 ? Intern(std::string(name, static_cast<std::size_t>(length))) : 0;
}

std::optional<std::string> X11Clipboard::Convert(xcb_atom_t target) {
  // Held across the whole conversion, ReadIncrements included, so that a second caller waits
  // instead of mixing its answer_ and newValues_ with this one's.
  const platform::MutexLock one(fetchLock_);
  {
    const platform::MutexLock guard(lock_);
    // Reset and set before the request goes out, so that Handle only takes a SelectionNotify whose
    // target matches this conversion.
    answer_.reset();
    asked_ = target;
  }
  // The owner writes the data into transfer_ on window_ and then sends SelectionNotify. Handle
  // must run on another thread, or this wait just times out.
  xcb_convert_selection(connection_, window_, clipboard_, target, transfer_, XCB_CURRENT_TIME);
  xcb_flush(connection_);
  xcb_atom_t property;
  std::uint64_t seen;
  {
    const platform::MutexLock guard(lock_);
    // Waits up to kConversionWait, 2 s. The predicate is checked again after each wake, so the
    // notify_all that property changes cause does not end the wait early.
    if (!arrived_.wait_for(lock_, kConversionWait, [&]() REQUIRES(lock_) { return answer_.has_value(); }))
      return std::nullopt;
    property = *answer_;
    // The owner wrote the property before it told: that new value is already counted.
    seen = newValues_;
  }
  // A property of NONE means the owner refused this target.
  if (property == XCB_NONE) return std::nullopt;
  // Reading also deletes the property; a read that gets no reply gives nothing.
  auto first = TakeProperty(property);
  if (!first) return std::nullopt;
  // Deleting the INCR property asks the owner for the first piece.
  if (first->first == incr_) return ReadIncrements(property, seen);
  return std::move(first->second);
}

// Each round waits for newValues_ to pass seen (the owner wrote another piece), then reads and
// deletes the piece, which asks for the next one. An empty piece ends the transfer. Pieces of 1
// MiB, 1 MiB and 300 KiB followed by an empty one return 2.3 MiB. Two seconds with no new value, a
// failed read, or a total over 1 GiB all give nothing.
std::optional<std::string> X11Clipboard::ReadIncrements(xcb_atom_t property, std::uint64_t seen) {
  std::string data;
  for (;;) {
    {
      const platform::MutexLock guard(lock_);
      if (!arrived_.wait_for(lock_, kConversionWait, [&]() REQUIRES(lock_) { return newValues_ > seen; }))
        return std::nullopt;
      seen = newValues_;
    }
    auto piece = TakeProperty(property);
    if (!piece) return std::nullopt;
    if (piece->first == XCB_NONE) continue;  // not written again yet
    if (piece->second.empty()) return data;
    // The check comes before appending, so data never grows past kLargestTransfer.
    if (data.size() + piece->second.size() > kLargestTransfer) return std::nullopt;
    data += piece->second;
  }
}

// Delete is 1, so the server removes the property as it answers, which INCR uses as its go-ahead.
// The length is counted in 32-bit units, so ~0u/4 asks for the whole value. A property that does
// not exist comes back with type NONE and no bytes.
std::optional<std::pair<xcb_atom_t, std::string>> X11Clipboard::TakeProperty(xcb_atom_t property) {
  const auto reply = Owned(xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 1, window_, property, XCB_GET_PROPERTY_TYPE_ANY, 0, ~0u / 4),
      nullptr));
  if (reply == nullptr) return std::nullopt;
  std::pair<xcb_atom_t, std::string> taken{
      reply->type, std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                               static_cast<std::size_t>(xcb_get_property_value_length(reply.get())))};
  xcb_flush(connection_);
  return taken;
}

bool X11Clipboard::Offers(UINT format) {
  xcb_atom_t target = TargetOf(format);
  // A format with no target never starts a conversion; otherwise the owner's TARGETS list is
  // fetched.
  auto list = target != 0 ? Convert(targets_) : std::nullopt;
  if (!list) return false;
  // The reply is read as raw 32-bit atoms; bytes left over that do not fill an atom are dropped.
  std::vector<xcb_atom_t> atoms(list->size() / sizeof(xcb_atom_t));
  std::memcpy(atoms.data(), list->data(), atoms.size() * sizeof(xcb_atom_t));
  for (xcb_atom_t atom : atoms) {
    // A text request also counts STRING or TEXT as offered, since Fetch can fall back to STRING.
    if (atom == target || (target == utf8_ && (atom == XCB_ATOM_STRING || atom == text_))) return true;
  }
  return false;
}

HGLOBAL X11Clipboard::Fetch(UINT format) {
  xcb_atom_t target = TargetOf(format);
  if (target == 0) return nullptr;
  std::optional<std::string> data = Convert(target);
  // Non-text formats are copied byte for byte into a movable global block; a refused conversion
  // gives nullptr.
  if (format != CF_TEXT && format != CF_UNICODETEXT) {
    if (!data) return nullptr;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, data->size());
    if (memory != nullptr) {
      // NOLINTNEXTLINE(clang-analyzer-cplusplus.InnerPointer): reading the optional does not reallocate
      std::memcpy(GlobalLock(memory), data->data(), data->size());
      GlobalUnlock(memory);
    }
    return memory;
  }
  std::u16string text;
  if (data) {
    text = platform::Utf8ToWide(*data);
  } else if (auto latin = Convert(XCB_ATOM_STRING)) {
    // The unsigned char cast stops sign extension: byte 0xE9 becomes U+00E9, not U+FFE9.
    for (char c : *latin) text += static_cast<char16_t>(static_cast<unsigned char>(c));
  } else {
    return nullptr;
  }
  // CF_TEXT is built from the same UTF-16 text through WideToAnsi.
  return format == CF_UNICODETEXT ? platform::win::NewTextBlock(text)
                                  : platform::win::NewTextBlock(platform::WideToAnsi(text));
}

std::optional<std::pair<xcb_atom_t, std::string>> X11Clipboard::Answer(xcb_atom_t target) {
  auto contents = platform::win::ClipboardContents();
  // Every text target is answered from the CF_UNICODETEXT entry alone.
  auto text = contents.find(CF_UNICODETEXT);
  if (target == targets_) {
    // What is rendered already and what is offered to be rendered when asked for.
    std::vector<UINT> formats = platform::win::PendingClipboardFormats().formats;
    for (const auto& [format, bytes] : contents) formats.push_back(format);
    // Sorting and removing duplicates lists a format that is both offered and rendered only once.
    std::sort(formats.begin(), formats.end());
    formats.erase(std::unique(formats.begin(), formats.end()), formats.end());
    // TARGETS always comes first in its own list.
    std::vector<xcb_atom_t> atoms{targets_};
    for (UINT format : formats) {
      if (format != CF_TEXT && format != CF_UNICODETEXT) {
        if (xcb_atom_t atom = TargetOf(format)) atoms.push_back(atom);
      } else if (atoms.size() == 1 || atoms[1] != utf8_) {
        atoms.insert(atoms.begin() + 1, {utf8_, text_, XCB_ATOM_STRING});
      }
    }
    // Packed as native 32-bit values, which Reply sends as format 32 because the type is ATOM.
    std::string list(atoms.size() * sizeof(xcb_atom_t), '\0');
    std::memcpy(list.data(), atoms.data(), list.size());
    return std::pair{XCB_ATOM_ATOM, list};
  }
  if (text != contents.end() && (target == utf8_ || target == text_)) {
    // TEXT is answered with type UTF8_STRING, so the requestor learns the encoding from the reply.
    return std::pair{utf8_, platform::WideToUtf8(TextOf<char16_t>(text->second))};
  }
  if (text != contents.end() && target == XCB_ATOM_STRING) {
    return std::pair{XCB_ATOM_STRING, Latin1(TextOf<char16_t>(text->second))};
  }
  std::string name = AtomName(target);
  // RegisterClipboardFormatA gives the existing number for a name already registered, so the
  // target's name finds the program's format.
  UINT format = name.empty() ? 0 : RegisterClipboardFormatA(name.c_str());
  if (auto found = contents.find(format); format != 0 && found != contents.end())
    return std::pair{target, found->second};
  return std::nullopt;
}

void X11Clipboard::Serve(const xcb_selection_request_event_t& request) {
  // Requests for other selections skip rendering, and Reply refuses them, because Answer is only
  // asked for CLIPBOARD.
  if (request.selection == clipboard_ && RenderFirst(request)) return;
  Reply(request);
}

bool X11Clipboard::RenderFirst(const xcb_selection_request_event_t& request) {
  platform::win::PendingClipboardOffer pending = platform::win::PendingClipboardFormats();
  // Listing TARGETS needs nothing rendered, so it is answered at once.
  if (pending.formats.empty() || request.target == targets_) return false;
  std::vector<UINT> wanted;
  for (UINT format : pending.formats) {
    const bool text = format == CF_TEXT || format == CF_UNICODETEXT;
    if (text ? request.target == utf8_ || request.target == text_ || request.target == XCB_ATOM_STRING
             : TargetOf(format) == request.target) {
      wanted.push_back(format);
    }
  }
  if (wanted.empty()) return false;
  // The request is copied into the task because the event is freed once Handle returns. Reply runs
  // on the offering thread after rendering, so the requestor hears nothing until the data exists.
  hand_(pending.thread, [this, request, wanted] {
    for (UINT format : wanted) platform::win::RenderClipboardFormat(format);
    Reply(request);
  });
  return true;
}

void X11Clipboard::Reply(const xcb_selection_request_event_t& request) {
  xcb_selection_notify_event_t notify{};
  notify.response_type = XCB_SELECTION_NOTIFY;
  notify.time = request.time;
  notify.requestor = request.requestor;
  notify.selection = request.selection;
  notify.target = request.target;
  // Left as NONE when there is no answer, which tells the requestor that the conversion was
  // refused.
  notify.property = XCB_NONE;
  // Old clients name no property: the target's name is used then.
  xcb_atom_t property = request.property != XCB_NONE ? request.property : request.target;
  auto answer = request.selection == clipboard_ ? Answer(request.target) : std::nullopt;
  // The server reports its request limit in 4-byte units; 64 bytes are kept back for the request's
  // own fields. A limit of 65535 units allows 262076 bytes.
  std::size_t most = static_cast<std::size_t>(xcb_get_maximum_request_length(connection_)) * 4 - 64;
  if (answer && answer->second.size() <= most) {
    // ATOM lists go as 32-bit items, so 16 bytes become 4 items; every other type goes as bytes.
    int unit = answer->first == XCB_ATOM_ATOM ? 32 : 8;
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property, answer->first,
                        static_cast<std::uint8_t>(unit),
                        static_cast<std::uint32_t>(answer->second.size() * 8 / unit), answer->second.data());
    notify.property = property;
  } else if (answer) {
    // Larger answers go in pieces, and the notify still names the property, which now holds INCR.
    StartIncrements(request.requestor, property, answer->first, std::move(answer->second));
    notify.property = property;
  }
  // With an empty event mask, the server delivers the event to the client that created the
  // requestor window.
  xcb_send_event(connection_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&notify));
  xcb_flush(connection_);
}

// This sets only this connection's event mask on the requestor's window. On, it asks for
// PropertyChange (deletions drive NextIncrement) and StructureNotify (destruction drives
// RequestorGone); off clears both.
void X11Clipboard::Watch(xcb_window_t requestor, bool on) {
  const std::uint32_t events[] = {on ? XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY : 0u};
  xcb_change_window_attributes(connection_, requestor, XCB_CW_EVENT_MASK, events);
}

void X11Clipboard::StartIncrements(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type,
                                   std::string data) {
  // The size announced is a lower bound; the pieces tell the rest.
  const auto size = static_cast<std::uint32_t>(std::min<std::size_t>(data.size(), UINT32_MAX));
  {
    const platform::MutexLock guard(outgoingLock_);
    // A new transfer to the same window and property replaces any unfinished one.
    outgoing_[{requestor, property}] = Outgoing{type, std::move(data), 0};
  }
  // Watching starts before INCR is written, so the requestor's deletion of it is sure to arrive as
  // a PropertyNotify.
  Watch(requestor, true);
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, requestor, property, incr_, 32, 1, &size);
}

bool X11Clipboard::NextIncrement(xcb_window_t requestor, xcb_atom_t property) {
  const platform::MutexLock guard(outgoingLock_);
  // Called for every deletion on another window; false leaves the event unclaimed when no transfer
  // matches it.
  auto found = outgoing_.find({requestor, property});
  if (found == outgoing_.end()) return false;
  Outgoing& transfer = found->second;
  // A piece fits one request of the server (a multiple of 4 bytes either way).
  const std::size_t most =
      (static_cast<std::size_t>(xcb_get_maximum_request_length(connection_)) * 4 - 64) & ~std::size_t{3};
  // With a limit of 262076 bytes, 600000 bytes go as 262076, 262076, 75848, then 0.
  const std::size_t length = std::min({kIncrement, most, transfer.data.size() - transfer.sent});
  const int unit = transfer.type == XCB_ATOM_ATOM ? 32 : 8;
  // The piece after the last is empty: it ends the transfer.
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, requestor, property, transfer.type,
                      static_cast<std::uint8_t>(unit), static_cast<std::uint32_t>(length * 8 / unit),
                      transfer.data.data() + transfer.sent);
  transfer.sent += length;
  // The empty piece has just been written, so the entry goes. The requestor stops being watched
  // only when no other transfer to it remains.
  if (length == 0) {
    outgoing_.erase(found);
    const bool more = std::any_of(outgoing_.begin(), outgoing_.end(),
                                  [&](const auto& entry) { return entry.first.first == requestor; });
    if (!more) Watch(requestor, false);
  }
  xcb_flush(connection_);
  return true;
}

bool X11Clipboard::RequestorGone(xcb_window_t requestor) {
  const platform::MutexLock guard(outgoingLock_);
  // Drops every transfer to the window; true claims the DestroyNotify as this class's.
  return std::erase_if(outgoing_, [&](const auto& entry) { return entry.first.first == requestor; }) > 0;
}

bool X11Clipboard::Handle(const xcb_generic_event_t* event) {
  // Masking with 0x7F clears the bit that marks events sent by other clients, so their
  // SelectionNotify still matches.
  switch (event->response_type & 0x7F) {
    case XCB_SELECTION_REQUEST: {
      auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
      // Requests for a selection owned by another window are left to other handlers.
      if (request->owner != window_) return false;
      Serve(*request);
      return true;
    }
    case XCB_SELECTION_NOTIFY: {
      auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
      if (notify->requestor != window_) return false;
      {
        // A late answer to a conversion given up on is not this one's.
        const platform::MutexLock guard(lock_);
        if (notify->target == asked_) answer_ = notify->property;
      }
      // All waiters are woken even when the notify was ignored; each checks its own predicate
      // again.
      arrived_.notify_all();
      return true;
    }
    case XCB_SELECTION_CLEAR:
      // Losing the selection is claimed but changes no state, since HeldElsewhere asks the server
      // each time.
      return reinterpret_cast<const xcb_selection_clear_event_t*>(event)->owner == window_;
    case XCB_PROPERTY_NOTIFY: {
      auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
      if (change->window == window_) {
        // Only new values count. The deletions that TakeProperty causes also arrive here, and they
        // wake waiters without counting.
        if (change->atom == transfer_ && change->state == XCB_PROPERTY_NEW_VALUE) {
          const platform::MutexLock guard(lock_);
          ++newValues_;
        }
        arrived_.notify_all();
        return true;
      }
      // A deletion on a requestor's window means it has read the last piece, so the next one is
      // sent.
      return change->state == XCB_PROPERTY_DELETE && NextIncrement(change->window, change->atom);
    }
    case XCB_DESTROY_NOTIFY:
      return RequestorGone(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
    default:
      return false;
  }
}

}  // namespace platform::display
