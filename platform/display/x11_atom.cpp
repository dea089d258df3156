/*
 * Looks up the atom for a name on the connection, creating it when absent; gives 0 when the server
 * sends no reply.
 */
#include "platform/display/x11_atom.h"

#include "platform/display/xcb_reply.h"

xcb_atom_t platform::display::InternAtom(xcb_connection_t* connection, std::string_view name) {
  const auto reply = Owned(xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
      nullptr));
  xcb_atom_t atom = reply ? reply->atom : 0;
  return atom;
}
