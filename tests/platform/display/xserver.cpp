/*
 * Test harness that runs a headless X server and its clients as child processes and drives them
 * over xcb. XServer starts Xvfb and learns its display number through a pipe. XClient and
 * XWindowManager start programs on that display, and each sends SIGTERM to its child on
 * destruction. XUser fakes pointer and key input through XTEST and binds spare keycodes to keysyms
 * the layout lacks; it also sets and reads properties and inspects the window tree, stacking and
 * focus. XClipboardPeer owns or asks for CLIPBOARD on its own connection, and its reader thread
 * serves requests, including INCR transfers, and wakes Ask.
 */
#include "platform/display/xserver.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/display/x11_atom.h"
#include "platform/win/input_driver.h"

namespace {

// Fixed paths: XServer::Installed and XWindowManager::Installed check these, so tests can tell
// whether the programs can be run.
constexpr const char* kXvfb = "/usr/bin/Xvfb";
constexpr const char* kOpenbox = "/usr/bin/openbox";
// Bounds the waits for the window manager's start-up against a hang only: a loaded
// machine may take long over it.
constexpr auto kStartUpBound = std::chrono::seconds(120);
// How long the clipboard peer waits for each answer of the program: a guard against a
// hang only, since a sanitized program on a loaded machine takes seconds over 20 MB.
constexpr auto kAnswerBound = std::chrono::seconds(120);

// Returns the child's pid to the parent. The child sets DISPLAY when one is given and points
// stdin, stdout and stderr at /dev/null. It closes descriptors 3 to 1023 except keepFd, so Xvfb
// keeps only the pipe it must write to. It then execs the program. If exec fails, _exit(127) ends
// the child without running the parent's atexit handlers or flushing its buffers.
pid_t Spawn(const std::vector<std::string>& arguments, const std::string& display, int keepFd) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
  int null = open("/dev/null", O_RDWR);
  dup2(null, 0);
  dup2(null, 1);
  dup2(null, 2);
  for (int fd = 3; fd < 1024; ++fd) {
    if (fd != keepFd) close(fd);
  }
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // argv[0] serves both as the program to run and as its first argument.
  execvp(argv[0], argv.data());
  _exit(127);
}

// Polls until `done` holds; the bound only guards against a hang.
bool Polled(std::chrono::seconds bound, const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + bound;
  // The bound is checked before each try, and each failed try sleeps 10 ms, so a 5 s bound allows
  // roughly 500 tries.
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

void End(pid_t pid) {
  // A pid of zero or below means no child was started, so nothing is signalled. Otherwise the
  // child gets SIGTERM and is reaped, so no zombie stays behind.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

}  // namespace

namespace pellix_test {

// Lets tests skip themselves when Xvfb can't be run.
bool XServer::Installed() { return access(kXvfb, X_OK) == 0; }

// Leaves the name empty when Xvfb is missing, the pipe can't be made, or Xvfb writes no number.
// With -displayfd, Xvfb picks a free display and writes its number and a newline to the pipe. For
// example, "1\n" gives the name ":1".
XServer::XServer(int width, int height) {
  if (!Installed()) return;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return;
  pid_ = Spawn({kXvfb, "-screen", "0", std::to_string(width) + "x" + std::to_string(height) + "x24",
                "-nolisten", "tcp", "-displayfd", std::to_string(pipeFds[1])},
               {}, pipeFds[1]);
  // The parent closes its write end so the read below sees end-of-file if Xvfb dies before
  // writing. While the parent holds that end, the read could block for good.
  close(pipeFds[1]);
  std::string number;
  char c;
  while (read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
  close(pipeFds[0]);
  if (!number.empty()) name_ = ":" + number;
}

XServer::~XServer() { End(pid_); }

// Splits the arguments on single spaces and drops empty pieces, so "--a  --b" gives {program,
// "--a", "--b"}. Quotes get no special treatment. No descriptor is kept open in the child.
XClient::XClient(const XServer& server, const std::string& program, const std::string& arguments) {
  std::vector<std::string> argv{program};
  for (std::size_t start = 0; start < arguments.size();) {
    std::size_t end = arguments.find(' ', start);
    if (end == std::string::npos) end = arguments.size();
    if (end > start) argv.push_back(arguments.substr(start, end - start));
    start = end + 1;
  }
  pid_ = Spawn(argv, server.Name(), -1);
}

XClient::~XClient() { End(pid_); }

XWindowManager::XWindowManager(const XServer& server) : openbox_(server, kOpenbox) {}

bool XWindowManager::Installed() { return access(kOpenbox, X_OK) == 0; }

// First waits for the window manager to publish _NET_SUPPORTING_WM_CHECK on the root. It then
// probes whether the manager frames and focuses a window. If the property never appears, the probe
// is skipped.
bool XWindowManager::Ready(XUser& user) {
  return Polled(kStartUpBound,
                [&] { return !user.Property32(user.Root(), "_NET_SUPPORTING_WM_CHECK").empty(); }) &&
         user.WindowManagerAnswers();
}

XUser::XUser(const XServer& server) : XUser(server.Name()) {}

// Takes the first screen's root. The pointer, stacking and search methods below all work relative
// to it.
XUser::XUser(const std::string& display) {
  connection_ = xcb_connect(display.c_str(), nullptr);
  root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
}

XUser::~XUser() { xcb_disconnect(connection_); }

void XUser::MoveTo(int x, int y) {
  // Motion is given in root coordinates, cast to the protocol's 16-bit coordinate size.
  xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_,
                      static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0);
  // A round trip, so the pointer stands where it was sent before the program maps
  // anything under it.
  std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void XUser::Click(int x, int y, int button) {
  MoveTo(x, y);
  // MoveTo's round trip ensures the press happens where the pointer was sent.
  PressButton(button, true);
  PressButton(button, false);
}

void XUser::PressButton(int button, bool down) {
  // Button events carry no window or position; they happen wherever the pointer stands.
  xcb_test_fake_input(connection_, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE,
                      static_cast<std::uint8_t>(button), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  xcb_flush(connection_);
}

void XUser::Key(std::uint8_t keycode, bool press) {
  // Not flushed: callers send a sequence of presses and flush once, so the server gets them
  // together and in order.
  xcb_test_fake_input(connection_, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME,
                      XCB_NONE, 0, 0, 0);
}

// Fetches the whole keyboard mapping and returns the first keycode whose first two levels hold the
// keysym. If none does, it binds the keysym to every level of the first keycode with no symbols at
// all and returns that keycode. Later calls then find it directly.
std::uint8_t XUser::KeycodeOf(std::uint32_t keysym) {
  const xcb_setup_t* setup = xcb_get_setup(connection_);
  // For example, min 8 and max 255 give 248 keycodes.
  auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
  auto* reply = xcb_get_keyboard_mapping_reply(
      connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, count), nullptr);
  std::uint8_t found = 0, spare = 0;
  const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(reply);
  for (int key = 0; key < count && found == 0; ++key) {
    bool empty = true;
    for (int level = 0; level < reply->keysyms_per_keycode; ++level) {
      // Symbols are laid out keysyms_per_keycode to a key; with 7 per key, key 2 level 1 is entry
      // 15.
      xcb_keysym_t symbol = symbols[key * reply->keysyms_per_keycode + level];
      // Only levels 0 and 1 count: the symbols reached without and with Shift.
      if (symbol == keysym && level < 2) found = static_cast<std::uint8_t>(setup->min_keycode + key);
      empty = empty && symbol == 0;
    }
    // Remembers only the first keycode that has no symbol on any level.
    if (empty && spare == 0) spare = static_cast<std::uint8_t>(setup->min_keycode + key);
  }
  // Read before the reply is freed.
  std::uint8_t perKey = reply->keysyms_per_keycode;
  std::free(reply);
  if (found != 0) return found;
  // Putting the keysym on every level makes the key yield it whichever modifiers are down.
  std::vector<xcb_keysym_t> mapping(perKey, keysym);
  xcb_change_keyboard_mapping(connection_, 1, spare, perKey, mapping.data());
  // Once the server has made the change, it has told every client of it ahead of any key
  // typed after; a backend reloads its keymap as it reads that notice, before those keys.
  std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  return spare;
}

// Binds each keysym ahead of time, so any remapping and the keymap reload it triggers happen
// before typing starts instead of partway through a sequence.
void XUser::PrepareKeys(const std::vector<std::uint32_t>& keysyms) {
  for (std::uint32_t keysym : keysyms) KeycodeOf(keysym);
}

// Resolves both keycodes before any key goes down, since KeycodeOf may remap and wait for a round
// trip. It then sends Shift down, key down, key up and Shift up, and flushes once.
void XUser::Type(std::uint32_t keysym, bool shift) {
  std::uint8_t keycode = KeycodeOf(keysym);
  constexpr std::uint32_t kShiftL = 0xFFE1;
  std::uint8_t shiftKey = shift ? KeycodeOf(kShiftL) : 0;
  if (shift) Key(shiftKey, true);
  Key(keycode, true);
  Key(keycode, false);
  if (shift) Key(shiftKey, false);
  xcb_flush(connection_);
}

// The modifier's press is sent unflushed and goes out with Type's flush. The order is therefore
// modifier down, key down and up, modifier up.
void XUser::TypeHolding(std::uint32_t modifier, std::uint32_t keysym) {
  const std::uint8_t held = KeycodeOf(modifier);
  Key(held, true);
  Type(keysym);
  Key(held, false);
  xcb_flush(connection_);
}

// One flushed press or release, for tests that keep a key down across other steps.
void XUser::Hold(std::uint32_t keysym, bool down) {
  Key(KeycodeOf(keysym), down);
  xcb_flush(connection_);
}

// The values must follow the order of the mask bits: x, y, width, height.
void XUser::Configure(xcb_window_t window, int x, int y, int width, int height) {
  const std::uint32_t values[] = {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                                  static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
  xcb_configure_window(
      connection_, window,
      XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
  xcb_flush(connection_);
}

void XUser::Focus(xcb_window_t window) {
  // Sets focus directly, bypassing the window manager. If the window goes away, focus reverts to
  // PointerRoot.
  xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
  xcb_flush(connection_);
}

// Sends WM_DELETE_WINDOW inside a WM_PROTOCOLS client message to the window itself. An empty event
// mask delivers it to the client that created the window.
void XUser::AskToClose(xcb_window_t window) {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = AtomOf("WM_PROTOCOLS");
  message.data.data32[0] = AtomOf("WM_DELETE_WINDOW");
  xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
  xcb_flush(connection_);
}

// Each name is interned, and the list is stored with type ATOM.
void XUser::SetAtoms(xcb_window_t window, const std::string& name, const std::vector<std::string>& atoms) {
  std::vector<xcb_atom_t> values;
  for (const auto& atom : atoms) values.push_back(AtomOf(atom));
  Set32(window, name, XCB_ATOM_ATOM, values);
}

xcb_atom_t XUser::AtomOf(const std::string& name) { return platform::display::InternAtom(connection_, name); }

// The type is part of the property: a reader that asks for another type gets no value.
void XUser::Set32(xcb_window_t window, const std::string& name, xcb_atom_t type,
                  const std::vector<std::uint32_t>& values) {
  // Replaces the whole property. The count is in 32-bit items, not bytes.
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, AtomOf(name), type, 32,
                      static_cast<std::uint32_t>(values.size()), values.data());
  xcb_flush(connection_);
}

void XUser::SetCardinals(xcb_window_t window, const std::string& name,
                         const std::vector<std::uint32_t>& values) {
  Set32(window, name, XCB_ATOM_CARDINAL, values);
}

void XUser::SetWindows(xcb_window_t window, const std::string& name,
                       const std::vector<xcb_window_t>& windows) {
  Set32(window, name, XCB_ATOM_WINDOW, windows);
}

// Reads up to 1024 four-byte units (4096 bytes) of any type and leaves the property in place. A
// longer value comes back cut short. A missing property or failed request gives an empty string.
std::string XUser::TextProperty(xcb_window_t window, const std::string& name) {
  auto* reply = xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, window, AtomOf(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
      nullptr);
  if (reply == nullptr) return {};
  std::string text(static_cast<const char*>(xcb_get_property_value(reply)),
                   static_cast<std::size_t>(xcb_get_property_value_length(reply)));
  std::free(reply);
  return text;
}

// The value length is in bytes, so dividing by 4 gives the item count; three CARDINALs take 12
// bytes and give 3 values. A missing property gives an empty vector, which is what Ready waits to
// see change.
std::vector<std::uint32_t> XUser::Property32(xcb_window_t window, const std::string& name) {
  auto* reply = xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, window, AtomOf(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
      nullptr);
  if (reply == nullptr) return {};
  const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
  std::vector<std::uint32_t> result(values, values + xcb_get_property_value_length(reply) / 4);
  std::free(reply);
  return result;
}

bool XUser::OverrideRedirect(xcb_window_t window) {
  auto* reply =
      xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr);
  // False when the window can't be queried.
  bool result = reply && reply->override_redirect;
  std::free(reply);
  return result;
}

bool XUser::Viewable(xcb_window_t window) {
  auto* reply =
      xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr);
  // Viewable requires the window and all its ancestors to be mapped. An unmapped frame, or a
  // window that no longer exists, gives false.
  bool result = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(reply);
  return result;
}

// Compares the two windows' top-level ancestors by their index among the root's children. Walking
// up to the root's child makes a framed window count as its frame. For a stack {A, B, C}, a window
// inside C is above one inside A, since 2 > 0. A window whose ancestor isn't in the list gets the
// list's end as its index, so it ranks above everything.
bool XUser::Above(xcb_window_t upper, xcb_window_t lower) {
  auto topOf = [&](xcb_window_t window) {
    // Stops at the root or when ParentOf fails and returns 0.
    for (xcb_window_t parent = ParentOf(window); parent != 0 && parent != root_; parent = ParentOf(parent)) {
      window = parent;
    }
    return window;
  };
  // The root's children from the bottom up.
  std::vector<xcb_window_t> stack = Children(root_);
  auto at = [&](xcb_window_t window) {
    return std::find(stack.begin(), stack.end(), topOf(window)) - stack.begin();
  };
  return at(upper) > at(lower);
}

std::vector<xcb_window_t> XUser::Children(xcb_window_t window) {
  // QueryTree lists children bottom to top. A failed query gives an empty list.
  auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
  if (tree == nullptr) return {};
  std::vector<xcb_window_t> children(xcb_query_tree_children(tree),
                                     xcb_query_tree_children(tree) + xcb_query_tree_children_length(tree));
  std::free(tree);
  return children;
}

xcb_window_t XUser::ParentOf(xcb_window_t window) {
  auto* reply = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
  // 0 when the window doesn't exist, and also for the root, whose parent is None.
  xcb_window_t parent = reply ? reply->parent : 0;
  std::free(reply);
  return parent;
}

xcb_window_t XUser::SelectionOwner(const std::string& selection) {
  auto* reply = xcb_get_selection_owner_reply(
      connection_, xcb_get_selection_owner(connection_, AtomOf(selection)), nullptr);
  // 0 (None) when the selection has no owner or the query fails.
  xcb_window_t owner = reply ? reply->owner : 0;
  std::free(reply);
  return owner;
}

// Translates the window's origin to root coordinates and adds half its size. Integer division
// applies, so a 101×51 window at (10, 20) gives (60, 45).
POINT XUser::CentreOf(xcb_window_t window) {
  auto* geometry = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
  auto* where = xcb_translate_coordinates_reply(
      connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr);
  POINT centre{where->dst_x + geometry->width / 2, where->dst_y + geometry->height / 2};
  std::free(geometry);
  std::free(where);
  return centre;
}

// Reads a single root pixel in Z format with all planes; the first four bytes hold it. The low 24
// bits are kept, so the unused top byte can't affect comparisons. A failed read gives 0xFFFFFFFF,
// which no masked pixel can equal.
std::uint32_t XUser::PixelAt(POINT point) {
  auto* reply = xcb_get_image_reply(
      connection_,
      xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, static_cast<std::int16_t>(point.x),
                    static_cast<std::int16_t>(point.y), 1, 1, ~0u),
      nullptr);
  if (reply == nullptr) return 0xFFFFFFFF;
  std::uint32_t pixel;
  std::memcpy(&pixel, xcb_get_image_data(reply), 4);
  std::free(reply);
  return pixel & 0xFFFFFF;
}

bool XUser::Exists(xcb_window_t window) {
  // GetGeometry fails once the window has been destroyed. Only whether a reply came back is used.
  auto* reply = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
  std::free(reply);
  return reply != nullptr;
}

// Searches the parent's children bottom to top. From the root it descends exactly one level, so it
// reaches top-level windows and windows directly inside a frame. The first match in that order
// wins. Given a non-root parent, it checks only that parent's direct children. Returns 0 when
// nothing matches.
xcb_window_t XUser::ShownWindowOfClass(const std::string& className, xcb_window_t parent) {
  if (parent == 0) parent = root_;
  for (xcb_window_t child : Children(parent)) {
    if (ShownOfClass(child, className)) return child;
    if (parent == root_) {
      if (xcb_window_t inner = ShownWindowOfClass(className, child)) return inner;
    }
  }
  return 0;
}

xcb_window_t XUser::TopShownWindowOfClass(const std::string& className) {
  // The root's children from the top down: the windows themselves, or frames around them.
  const std::vector<xcb_window_t> stack = Children(root_);
  // Walks top to bottom, checking each top-level window and then its direct children. A match in a
  // higher frame therefore wins over one in a lower frame.
  for (auto child = stack.rbegin(); child != stack.rend(); ++child) {
    if (ShownOfClass(*child, className)) return *child;
    if (xcb_window_t inner = ShownWindowOfClass(className, *child)) return inner;
  }
  return 0;
}

bool XUser::ShownOfClass(xcb_window_t window, const std::string& className) {
  const std::string wmClass = TextProperty(window, "WM_CLASS");
  // WM_CLASS holds the instance and the class as two NUL-terminated strings. The part after the
  // first NUL must equal the class plus its NUL, so "app\0App\0" matches "App". With no NUL, find
  // returns npos, npos + 1 wraps to 0, and the whole value is compared.
  return wmClass.substr(wmClass.find('\0') + 1) == className + '\0' && Viewable(window);
}

// Tries an active grab on the root. It succeeds only while no other client holds a grab, and is
// released at once, so the result reports whether anyone else holds the pointer.
bool XUser::PointerFree() {
  auto* reply =
      xcb_grab_pointer_reply(connection_,
                             xcb_grab_pointer(connection_, 0, root_, 0, XCB_GRAB_MODE_ASYNC,
                                              XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                             nullptr);
  const bool free = reply != nullptr && reply->status == XCB_GRAB_STATUS_SUCCESS;
  std::free(reply);
  if (free) xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
  xcb_flush(connection_);
  return free;
}

bool XUser::Framed(xcb_window_t window) {
  const xcb_window_t parent = ParentOf(window);
  // Viewable and reparented under something other than the root, as a window manager's frame does.
  return parent != 0 && parent != root_ && Viewable(window);
}

xcb_window_t XUser::KeyboardFocus() {
  auto* reply = xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
  // 0 when the query fails.
  const xcb_window_t focus = reply != nullptr ? reply->focus : 0;
  std::free(reply);
  return focus;
}

// Checks with a plain 40×40 probe that the window manager both frames new windows and grants focus
// requests. The probe is then destroyed, and the call waits for its frame to go. Each of the three
// waits is bounded by kStartUpBound, so a failing check can take minutes.
bool XUser::WindowManagerAnswers() {
  const xcb_window_t probe = xcb_generate_id(connection_);
  xcb_create_window(connection_, XCB_COPY_FROM_PARENT, probe, root_, 0, 0, 40, 40, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
  // Asked again until it is framed: one asked during the start-up is dropped.
  bool answered = Polled(kStartUpBound, [&] {
    if (Framed(probe)) return true;
    // While the window is still unmapped, each map sends the manager a new MapRequest; once it is
    // mapped, further maps do nothing.
    xcb_map_window(connection_, probe);
    xcb_flush(connection_);
    return false;
  });
  if (answered) {
    // Asked as a pager asks, which no focus-stealing rule holds back.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = probe;
    message.type = AtomOf("_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 2;
    // Requests for the window manager go to the root with substructure masks, which the manager
    // selects.
    xcb_send_event(connection_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection_);
    answered = Polled(kStartUpBound, [&] { return KeyboardFocus() == probe; });
  }
  // Taken before destroying the probe, since its parent can't be asked afterwards. If the probe
  // was never framed, this is the root and the last wait passes at once.
  const xcb_window_t frame = ParentOf(probe);
  xcb_destroy_window(connection_, probe);
  xcb_flush(connection_);
  return Polled(kStartUpBound, [&] { return frame == root_ || !Exists(frame); }) && answered;
}

POINT XUser::ScreenOrigin(xcb_window_t window) {
  auto* where = xcb_translate_coordinates_reply(
      connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr);
  // (0, 0) when the translation fails.
  POINT origin{where ? where->dst_x : 0, where ? where->dst_y : 0};
  std::free(where);
  return origin;
}

// Follows QueryPointer's child from the root down through each window containing the pointer, so
// it is true for a match at any depth on that path. It stops when there is no child or the pointer
// is on another screen.
bool XUser::PointerIn(xcb_window_t window) {
  for (xcb_window_t under = root_; under != 0;) {
    auto* reply = xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, under), nullptr);
    under = reply != nullptr && reply->same_screen ? reply->child : 0;
    std::free(reply);
    if (under == window) return true;
  }
  return false;
}

// Polls for up to 5 seconds and runs platform::input_driver::RunPending before each check.
bool Eventually(const std::function<bool()>& done) {
  return Polled(std::chrono::seconds(5), [&] {
    platform::input_driver::RunPending();
    return done();
  });
}

// Opens its own connection, separate from the program's, with a 1×1 input-only window placed off
// screen. The window selects PropertyChange, so the peer hears when transferred data lands on it.
// The reader thread starts only after the window exists.
XClipboardPeer::XClipboardPeer(const XServer& server) {
  connection_ = xcb_connect(server.Name().c_str(), nullptr);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
  window_ = xcb_generate_id(connection_);
  const std::uint32_t events[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
  xcb_create_window(connection_, 0, window_, screen->root, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, events);
  xcb_flush(connection_);
  reader_ = std::thread([this] { Read(); });
}

XClipboardPeer::~XClipboardPeer() {
  // The reader ends when the connection is shut.
  xcb_destroy_window(connection_, window_);
  xcb_flush(connection_);
  // Shutting the socket down makes xcb_wait_for_event return null in the reader, ending its loop.
  // Only then is the thread joined and the connection freed.
  shutdown(xcb_get_file_descriptor(connection_), SHUT_RDWR);
  reader_.join();
  xcb_disconnect(connection_);
}

xcb_atom_t XClipboardPeer::AtomOf(const std::string& name) {
  return platform::display::InternAtom(connection_, name);
}

// Runs on the reader thread until the connection breaks. It dispatches selection notices to Ask
// and selection requests to Serve. New values on the peer's own window raise Ask's counter, and
// deletions go to Continue.
void XClipboardPeer::Read() {
  while (xcb_generic_event_t* event = xcb_wait_for_event(connection_)) {
    // The top bit marks events sent with SendEvent. Masking it off lets sent and server-made
    // events be handled alike.
    std::uint8_t type = event->response_type & 0x7F;
    if (type == XCB_SELECTION_NOTIFY) {
      std::lock_guard guard(lock_);
      // A property of None means the owner refused the conversion.
      answer_ = reinterpret_cast<xcb_selection_notify_event_t*>(event)->property;
      answered_.notify_all();
    } else if (type == XCB_SELECTION_REQUEST) {
      Serve(*reinterpret_cast<xcb_selection_request_event_t*>(event));
    } else if (type == XCB_PROPERTY_NOTIFY) {
      auto* change = reinterpret_cast<xcb_property_notify_event_t*>(event);
      if (change->window == window_ && change->state == XCB_PROPERTY_NEW_VALUE) {
        std::lock_guard guard(lock_);
        // Counts new values instead of setting a flag, so Ask can tell whether a value arrived
        // after the one it last took.
        ++newValues_;
        answered_.notify_all();
      } else if (change->state == XCB_PROPERTY_DELETE) {
        Continue(change->window, change->atom);
      }
    }
    std::free(event);
  }
}

// Answers the program's request for an offered target. Small values are written whole: TARGETS as
// format-32 atoms, anything else as format-8 bytes typed as the target. Larger values start an
// INCR transfer. A target not offered leaves the notice's property at None, which refuses the
// request.
void XClipboardPeer::Serve(const xcb_selection_request_event_t& request) {
  // 256 KiB, or 262144 bytes.
  constexpr std::size_t kLargestPiece = 256 << 10;
  xcb_selection_notify_event_t notify{};
  notify.response_type = XCB_SELECTION_NOTIFY;
  notify.requestor = request.requestor;
  notify.selection = request.selection;
  notify.target = request.target;
  notify.time = request.time;
  // Held because Offer may replace offered_ from the test's thread.
  std::lock_guard guard(lock_);
  if (auto found = offered_.find(request.target); found != offered_.end()) {
    bool atoms = request.target == AtomOf("TARGETS");
    xcb_atom_t type = atoms ? xcb_atom_t{XCB_ATOM_ATOM} : request.target;
    const std::string& bytes = *found->second;
    if (bytes.size() > kLargestPiece) {
      // Keyed by requestor and property, so separate transfers stay apart. The shared pointer
      // keeps the bytes alive even if Offer replaces them mid-transfer.
      sending_[{request.requestor, request.property}] = Sending{type, found->second, 0};
      const std::uint32_t events[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
      // Lets this connection hear the requestor delete each piece, which drives Continue.
      xcb_change_window_attributes(connection_, request.requestor, XCB_CW_EVENT_MASK, events);
      const auto size = static_cast<std::uint32_t>(bytes.size());
      xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                          AtomOf("INCR"), 32, 1, &size);
    } else {
      xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, request.property, type,
                          atoms ? 32 : 8, static_cast<std::uint32_t>(bytes.size() / (atoms ? 4 : 1)),
                          bytes.data());
    }
    notify.property = request.property;
  }
  xcb_send_event(connection_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&notify));
  xcb_flush(connection_);
}

// Writes the next piece, up to 100000 bytes, each time the requestor deletes the property. For
// 300000 bytes, the deletions send three full pieces and then a zero-length piece. The empty piece
// ends the transfer, and the entry is dropped.
void XClipboardPeer::Continue(xcb_window_t requestor, xcb_atom_t property) {
  constexpr std::size_t kPiece = 100000;
  std::lock_guard guard(lock_);
  auto found = sending_.find({requestor, property});
  if (found == sending_.end()) return;
  Sending& sending = found->second;
  const std::size_t length = std::min(kPiece, sending.data->size() - sending.sent);
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, requestor, property, sending.type, 8,
                      static_cast<std::uint32_t>(length), sending.data->data() + sending.sent);
  sending.sent += length;
  if (length == 0) sending_.erase(found);
  xcb_flush(connection_);
}

// Reads and deletes the property in one request, up to 1 << 24 four-byte units. The deletion is
// what tells an INCR sender to write the next piece. A missing property comes back with type None
// and no bytes.
std::optional<std::pair<xcb_atom_t, std::string>> XClipboardPeer::Take(xcb_atom_t property) {
  auto* reply = xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 1, window_, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 24),
      nullptr);
  if (reply == nullptr) return std::nullopt;
  std::pair<xcb_atom_t, std::string> taken{
      reply->type, std::string(static_cast<const char*>(xcb_get_property_value(reply)),
                               static_cast<std::size_t>(xcb_get_property_value_length(reply)))};
  std::free(reply);
  xcb_flush(connection_);
  return taken;
}

// Asks CLIPBOARD's owner to convert to target into PEER_TRANSFER on the peer's window, then waits
// for the notice. Returns nullopt on timeout or refusal. A plain reply is returned as read. An
// INCR reply is assembled from pieces until an empty piece ends it.
std::optional<std::string> XClipboardPeer::Ask(const std::string& target) {
  {
    std::lock_guard guard(lock_);
    // Cleared first, so a notice left over from an earlier Ask can't be taken as this one's
    // answer.
    answer_.reset();
  }
  xcb_atom_t property = AtomOf("PEER_TRANSFER");
  xcb_convert_selection(connection_, window_, AtomOf("CLIPBOARD"), AtomOf(target), property,
                        XCB_CURRENT_TIME);
  xcb_flush(connection_);
  std::uint64_t seen;
  {
    std::unique_lock guard(lock_);
    if (!answered_.wait_for(guard, kAnswerBound, [&] { return answer_.has_value(); }) || *answer_ == XCB_NONE)
      return std::nullopt;
    // The owner writes the property before sending its notice, and events arrive in order. The
    // INCR value's own new-value event is therefore already counted, and only later pieces raise
    // the count.
    seen = newValues_;
  }
  auto first = Take(property);
  if (!first || first->first != AtomOf("INCR")) return first ? std::optional(first->second) : std::nullopt;
  std::string data;
  for (;;) {
    {
      std::unique_lock guard(lock_);
      if (!answered_.wait_for(guard, kAnswerBound, [&] { return newValues_ > seen; })) return std::nullopt;
      seen = newValues_;
    }
    auto piece = Take(property);
    if (!piece) return std::nullopt;
    // A type of None means the property was already gone, so the loop waits for the next value.
    if (piece->first == XCB_NONE) continue;
    // An empty piece marks the end of an INCR transfer.
    if (piece->second.empty()) return data;
    data += piece->second;
  }
}

// Reads consecutive 4-byte atoms in host order and asks the server for each name. Trailing bytes
// short of 4 are ignored, so 10 bytes give two atoms. Atoms the server can't name are skipped.
std::vector<std::string> XClipboardPeer::Names(const std::string& atomList) {
  std::vector<std::string> names;
  for (std::size_t at = 0; at + 4 <= atomList.size(); at += 4) {
    xcb_atom_t atom;
    std::memcpy(&atom, atomList.data() + at, 4);
    auto* reply = xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, atom), nullptr);
    if (reply == nullptr) continue;
    names.emplace_back(xcb_get_atom_name_name(reply),
                       static_cast<std::size_t>(xcb_get_atom_name_name_length(reply)));
    std::free(reply);
  }
  return names;
}

// Replaces what is offered and adds a TARGETS value holding the offered atoms as raw 4-byte atoms,
// then takes CLIPBOARD ownership so Serve answers from then on. The TARGETS list holds only the
// caller's targets, not TARGETS itself.
void XClipboardPeer::Offer(const std::map<std::string, std::string>& targets) {
  {
    std::lock_guard guard(lock_);
    offered_.clear();
    std::vector<xcb_atom_t> list;
    for (const auto& [name, bytes] : targets) {
      offered_[AtomOf(name)] = std::make_shared<const std::string>(bytes);
      list.push_back(AtomOf(name));
    }
    std::string atoms(list.size() * 4, '\0');
    std::memcpy(atoms.data(), list.data(), atoms.size());
    offered_[AtomOf("TARGETS")] = std::make_shared<const std::string>(std::move(atoms));
  }
  xcb_set_selection_owner(connection_, window_, AtomOf("CLIPBOARD"), XCB_CURRENT_TIME);
  xcb_flush(connection_);
}

bool XClipboardPeer::Owns() {
  auto* reply = xcb_get_selection_owner_reply(
      connection_, xcb_get_selection_owner(connection_, AtomOf("CLIPBOARD")), nullptr);
  // False once another client has taken CLIPBOARD, or when the query fails.
  bool owns = reply != nullptr && reply->owner == window_;
  std::free(reply);
  return owns;
}

}  // namespace pellix_test
