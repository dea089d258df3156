/*
 * Shows a floating button on a browser window and turns clicks on its three zones into fill, menu
 * and settings actions. A TFloatForm is a layered, non-activating window owned by the browser.
 * UpdatePosition places it by offsets from the browser's edges; Moved and DragEnded recompute
 * those offsets while it is dragged, and store them. HitTest, ButtonDown and ButtonUp pick the
 * image and the action by zone. Actions go to the owner set with InstallFloatFormOwner, read
 * atomically at each use, so without an owner they do nothing. TFloatButtonTable serves the
 * watchers: it maps object ids to window handles under a lock and posts the bind message that
 * gives a form its watcher and starts it.
 */
#include "formfill/float_form.h"

#include <atomic>
#include <vector>

#include "data/app_services.h"
#include "data/data_startup.h"
#include "formfill/app_menus.h"
#include "formfill/menu_commands.h"
#include "platform/gdi/window_picture.h"
#include "platform/kernel/resources.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "support/alpha_bitmaps.h"
#include "support/debug_log.h"

namespace formfill {
namespace {

// Read at each use rather than kept, so installing another owner, or nullptr, takes effect at the
// next click.
std::atomic<TFloatFormOwner*> installed_owner{nullptr};

// A button's rectangle in client pixels and its hover image index; the pressed image is the next
// index.
struct Zone {
  RECT rect;
  int hover;
};
// A point on the right or bottom edge is outside.
constexpr Zone kZones[] = {{{7, 0, 32, 28}, 1}, {{32, 0, 47, 28}, 3}, {{47, 0, 75, 28}, 5}};
// Zone numbers equal the hover image indexes, so FloatZoneAt's answer is also the image to show; 0
// is the plain background.
constexpr int kFillZone = 1;
constexpr int kArrowZone = 3;
constexpr int kSettingsZone = 5;
// Where the menu opens: the arrow zone's left and bottom, less 5.
constexpr POINT kMenuPoint{27, 23};

constexpr char16_t kComingSoon[] = u"   Comming soon!      ";
constexpr COLORREF kTransparentColor = RGB(255, 0, 255);

// The unique_ptr owns the loaded bitmap; a missing resource gives null.
std::unique_ptr<TBitmap> LoadBitmapResource(const char* name) {
  return std::unique_ptr<TBitmap>(LoadResourceBitmap(HInstance, name, RT_BITMAP));
}

// The seven images, built once per process by the first window: the background made
// transparent by its mask, and a copy for each lit or pressed button.
const std::vector<std::unique_ptr<TBitmap>>& FloatImages() {
  // A function-local static, so the images are built at first use, once, and shared by every
  // floating window.
  static const std::vector<std::unique_ptr<TBitmap>> images = [] {
    std::vector<std::unique_ptr<TBitmap>> made;
    std::unique_ptr<TBitmap> background = LoadBitmapResource("FLOAT_BACKGROUND");
    std::unique_ptr<TBitmap> mask = LoadBitmapResource("FLOAT_BACK_MAP");
    // Without background or mask the list stays empty. Every window then draws nothing and keeps
    // its first size.
    if (!background || !mask) return made;
    made.emplace_back(MakeAlphaBitmap(background.get(), mask.get(), true));
    // The order matters: images 1, 3 and 5 are the hover images and 2, 4 and 6 the pressed ones,
    // matching the hover values of kZones. Each x is its zone's left plus one, such as 8 for the
    // zone that starts at 7.
    struct State {
      const char* name;
      int x;
    } states[] = {{"FLOAT_FILL_OVER", 8},    {"FLOAT_FILL_PRESS", 8}, {"FLOAT_ARROW_OVER", 33},
                  {"FLOAT_ARROW_PRESS", 33}, {"FLOAT_SET_OVER", 48},  {"FLOAT_SET_PRESS", 48}};
    for (const State& state : states) {
      TBitmap copy;
      copy.Assign(background.get());
      // A state image that fails to load leaves its copy as the plain background, so that state
      // shows no change.
      if (std::unique_ptr<TBitmap> drawn = LoadBitmapResource(state.name))
        copy.Canvas().Draw(state.x, 0, *drawn);
      made.emplace_back(MakeAlphaBitmap(&copy, mask.get(), true));
    }
    // One failed alpha conversion empties the whole list, so HandImage never reaches a missing
    // image.
    for (const auto& image : made) {
      if (!image) return std::vector<std::unique_ptr<TBitmap>>();
    }
    return made;
  }();
  return images;
}

// Adds a picture of the program to an image list, its magenta pixels transparent.
void AddMasked(TImageList& list, const char* name) {
  std::unique_ptr<TBitmap> bitmap(LoadRCDataBitmap(HInstance, name));
  if (!bitmap) return;
  // In the 32-bit format each pixel is four bytes, blue, green, red and alpha, which the loop
  // steps through.
  bitmap->SetPixelFormat(TPixelFormat::pf32bit);
  for (int y = 0; y < bitmap->Height(); ++y) {
    std::uint8_t* pixel = bitmap->ScanLine(y);
    for (int x = 0; x < bitmap->Width(); ++x, pixel += 4) {
      // A magenta pixel becomes fully clear, alpha included; other pixels keep the alpha they
      // already have.
      bool transparent = RGB(pixel[2], pixel[1], pixel[0]) == kTransparentColor;
      if (transparent) pixel[0] = pixel[1] = pixel[2] = pixel[3] = 0;
    }
  }
  TIcon icon;
  icon.FromBitmap(*bitmap);
  list.AddIcon(icon);
}

// Frees the items under Root (each item owns those under it).
void ClearMenuItems(TMenuItem* root) {
  while (root->Count() > 0) delete root->Items(root->Count() - 1);
}

// As the messages this thread has taken show it: a drag's moves come while it is down.
bool PrimaryButtonDown() {
  // A negative GetKeyState value means the key is down; SM_SWAPBUTTON picks which virtual key to
  // ask.
  return GetKeyState(GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON) < 0;
}

// GET_X_LPARAM and GET_Y_LPARAM keep the sign, so points left of or above the origin stay
// negative.
POINT PointOf(LPARAM value) { return POINT{GET_X_LPARAM(value), GET_Y_LPARAM(value)}; }

// The one of two offsets with the smaller size stays, the other becomes 0 (on a tie
// the first).
void KeepNearer(std::int32_t& first, std::int32_t& second) {
  // With 20 from the left and 300 from the right, Left stays 20 and Right becomes 0, so the button
  // keeps to its nearer edge; with 50 and 50, Left stays.
  if (std::abs(first) <= std::abs(second)) {
    second = 0;
  } else {
    first = 0;
  }
}

}  // namespace

TFloatOffsets& FloatOffsets() {
  // One offsets value for the process: each new window copies it, and a finished drag writes it
  // back, so a new window opens where the last drag left a button.
  static TFloatOffsets offsets;
  return offsets;
}

void InstallFloatFormOwner(TFloatFormOwner* owner) { installed_owner.store(owner); }

// The test is half-open, so x = 32 lies in the arrow zone, not the fill zone. Pressed adds one to
// pick the pressed image, so 3 becomes 4 over the arrow; outside every zone the answer is 0.
int FloatZoneAt(POINT client, bool pressed) {
  for (const Zone& zone : kZones) {
    if (client.x >= zone.rect.left && client.x < zone.rect.right && client.y >= zone.rect.top &&
        client.y < zone.rect.bottom) {
      return zone.hover + (pressed ? 1 : 0);
    }
  }
  return 0;
}

TFloatForm::TFloatForm(HWND browser) : TForm(nullptr), browser_(browser) {
  BorderStyle = TFormBorderStyle::bsNone;
  // Starts at -1000, above the screen, so nothing shows until UpdatePosition places it; FormCreate
  // resizes it to the image.
  SetBounds(0, -1000, 126, 68);
  SetColor(clBlack);
  // AutoPopup is off, so no right click opens the menu; ButtonUp opens it over the arrow zone, and
  // OnPopup rebuilds it each time.
  PopMenu = new TUniPopupMenu(this);
  PopMenu->AutoPopup = false;
  PopMenu->OnPopup = [this](TObject* sender) { MenuPopup(sender); };
  PopupImages = new TImageList(this);
  FormCreate();
}

TFloatForm::~TFloatForm() = default;

void TFloatForm::CreateParams(TCreateParams& params) {
  TForm::CreateParams(params);
  // Owned by the browser window, so it stays above the browser and is destroyed with it.
  params.WndParent = browser_;
  // It never takes the keyboard: a click on it leaves the keyboard in the browser's page,
  // and its menu takes the keys for itself while open.
  params.ExStyle |= WS_EX_LAYERED | WS_EX_NOACTIVATE;
  Started = false;
}

void TFloatForm::FormCreate() {
  Positioning = false;
  Dragged = false;
  const auto& images = FloatImages();
  if (!images.empty()) {
    ImageSize = SIZE{images[0]->Width(), images[0]->Height()};
    SetBounds(Left(), Top(), ImageSize.cx, ImageSize.cy);
  }
  // Copies the shared offsets, so a drag moves only this window until DragEnded writes them back.
  Offsets = FloatOffsets();
  // Full constant opacity with per-pixel alpha, so the image's own alpha decides what shows.
  Blend = BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  HWND window = Handle();
  SetWindowLongA(window, GWL_EXSTYLE, GetWindowLongA(window, GWL_EXSTYLE) | static_cast<LONG>(WS_EX_LAYERED));
  ImageIndex = 0;
  Pressed = false;
  Shown = false;
  AddMasked(*PopupImages, "ICO_VAULT");
  AddMasked(*PopupImages, "ICO_BOOKMARK");
}

void TFloatForm::HandImage() {
  const auto& images = FloatImages();
  // An empty image list or an index out of range leaves the window as last drawn.
  if (images.empty() || ImageIndex < 0 || ImageIndex >= static_cast<int>(images.size())) return;
  POINT source{0, 0};
  // Replaces the window's whole content with the chosen image, at size ImageSize, from the
  // bitmap's device context.
  UpdateLayeredWindow(Handle(), 0, nullptr, &ImageSize, images[ImageIndex]->Canvas().Handle(), &source, 0,
                      &Blend, ULW_ALPHA);
  // Recorded so that ShowFloat draws once before the first show, since a layered window shows
  // nothing until it is first updated.
  LayeredOnce = true;
}

void TFloatForm::ShowImage(int index) {
  // Skipping an unchanged index keeps each mouse move from redrawing the same image.
  if (index == ImageIndex) return;
  LogMessage("Old: " + std::to_string(ImageIndex) + " New: " + std::to_string(index));
  ImageIndex = index;
  HandImage();
}

void TFloatForm::Start() {
  // Force places the window even while it is hidden, as it is before its first show.
  UpdatePosition(true);
  Started = true;
  HWND window = Handle();
  // With WS_EX_APPWINDOW cleared, neither this window nor the application window asks for a
  // taskbar button.
  SetWindowLongA(window, GWL_EXSTYLE,
                 GetWindowLongA(window, GWL_EXSTYLE) & ~static_cast<LONG>(WS_EX_APPWINDOW));
  if (Application != nullptr) {
    HWND app = Application->Handle();
    SetWindowLongA(app, GWL_EXSTYLE, GetWindowLongA(app, GWL_EXSTYLE) & ~static_cast<LONG>(WS_EX_APPWINDOW));
  }
  // Drawn only when the button is switched on; otherwise UpdatePosition has just hidden it.
  if (FloatButtonEnabled.load()) HandImage();
}

bool TFloatForm::BrowserRect(RECT& rect) const {
  // Windows parks a minimised window at -32000; such a rectangle would put the button off screen,
  // so it counts as none.
  return GetWindowRect(browser_, &rect) && rect.left != -32000 && rect.top != -32000;
}

void TFloatForm::UpdatePosition(bool force) {
  // Positioning guards against re-entry: SetBounds below moves the window, and the WM_MOVE it
  // raises must not be taken for a drag.
  if (Positioning || IsIconic(browser_) || (!force && !IsWindowVisible(Handle()))) return;
  Positioning = true;
  RECT browser;
  if (BrowserRect(browser)) {
    // A nonzero Right anchors the button to the browser's right edge, else Left anchors it to the
    // left edge. With the browser's right at 1200 and Right 150, x is 1050 whatever the browser's
    // width.
    int x = Offsets.Right != 0 ? browser.right - Offsets.Right : browser.left + Offsets.Left;
    int y = Offsets.Bottom != 0 ? browser.bottom - Offsets.Bottom : browser.top + Offsets.Top;
    if (x != Left() || y != Top()) SetBounds(x, y, Width(), Height());
    if (FloatButtonEnabled.load()) {
      ShowFloat();
    } else {
      HideFloat();
    }
  }
  Positioning = false;
}

void TFloatForm::ShowFloat() {
  // Shown stops a second show while the window is not yet reported visible.
  if (Shown || IsWindowVisible(Handle())) return;
  if (!LayeredOnce) HandImage();
  Shown = true;
  // SW_SHOWNOACTIVATE leaves the keyboard in the browser.
  ShowWindow(Handle(), SW_SHOWNOACTIVATE);
  // NOLINTNEXTLINE(bugprone-parent-virtual-call): shown above without activation; only the flag is kept
  TControl::SetVisible(true);
  // Topmost and back brings it above the browser without keeping it above everything.
  SetWindowPos(Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
  SetWindowPos(Handle(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
  // Keeps the application's own window hidden once the form is shown.
  if (Application != nullptr) ShowWindow(Application->Handle(), SW_HIDE);
}

void TFloatForm::HideFloat() {
  if (IsWindowVisible(Handle())) {
    ShowWindow(Handle(), SW_HIDE);
    // NOLINTNEXTLINE(bugprone-parent-virtual-call): hidden above; only the flag is kept
    TControl::SetVisible(false);
    if (Application != nullptr) ShowWindow(Application->Handle(), SW_HIDE);
  }
  // Cleared even when the window was already hidden, so the next ShowFloat can show it.
  Shown = false;
}

void TFloatForm::Moved() {
  RECT browser;
  // A move counts as a drag only after Start, outside UpdatePosition's own moves, while the
  // browser has a usable rectangle and the primary button is down.
  if (!Started || IsIconic(browser_) || Positioning || !BrowserRect(browser) || !PrimaryButtonDown()) return;
  RECT window;
  GetWindowRect(Handle(), &window);
  // The distances from all four edges: a window at x 1050 in a browser from 100 to 1200 gives Left
  // 950 and Right 150, and KeepNearer then keeps Right.
  TFloatOffsets offsets{window.left - browser.left, window.top - browser.top, browser.right - window.left,
                        browser.bottom - window.top};
  KeepNearer(offsets.Left, offsets.Right);
  KeepNearer(offsets.Top, offsets.Bottom);
  Offsets = offsets;
  Dragged = true;
}

void TFloatForm::DragEnded() {
  // Written once per drag, not on every move of it.
  if (!Dragged) return;
  Dragged = false;
  // The shared offsets change before the writes, so new windows take them even without a loaded
  // configuration.
  FloatOffsets() = Offsets;
  if (Config) {
    Config->WriteInteger(u"POS_L", Offsets.Left);
    Config->WriteInteger(u"POS_T", Offsets.Top);
    Config->WriteInteger(u"POS_R", Offsets.Right);
    Config->WriteInteger(u"POS_B", Offsets.Bottom);
  }
}

LRESULT TFloatForm::HitTest(LPARAM screenPoint) {
  POINT point = PointOf(screenPoint);
  ScreenToClient(Handle(), &point);
  int zone = FloatZoneAt(point, Pressed);
  ShowImage(zone);
  // Outside the three zones the window answers as caption, so a press there drags the whole button
  // and WM_MOVE and WM_EXITSIZEMOVE follow. Inside a zone it answers as client area, so the mouse
  // messages reach ButtonDown and ButtonUp.
  return zone != 0 ? HTCLIENT : HTCAPTION;
}

void TFloatForm::ButtonDown(LPARAM clientPoint) {
  // Capture sends the release here even when the mouse has left the window, so ButtonUp always
  // ends the press.
  SetCapture(Handle());
  Pressed = true;
  // The zone of the press, without the pressed offset, for comparison with the zone of the
  // release.
  PressZone = FloatZoneAt(PointOf(clientPoint), false);
}

void TFloatForm::ButtonUp(LPARAM clientPoint) {
  ReleaseCapture();
  Pressed = false;
  int zone = FloatZoneAt(PointOf(clientPoint), false);
  int pressed = PressZone;
  PressZone = 0;
  // An action runs only when press and release fall in the same zone, so sliding off a button
  // before release cancels it.
  if (zone == 0 || zone != pressed) return;
  TFloatFormOwner* owner = installed_owner.load();
  if (zone == kFillZone) {
    if (owner != nullptr) owner->FillOpenForm(browser_, WinObject);
  } else if (zone == kArrowZone) {
    // The menu point is in client pixels and is turned into screen pixels for Popup.
    POINT at = kMenuPoint;
    ClientToScreen(Handle(), &at);
    PopMenu->Popup(at.x, at.y);
  } else if (zone == kSettingsZone) {
    // Settings open only when the owner's first-run check and then the unlock check both pass; a
    // refusal by either does nothing.
    if (owner != nullptr && owner->EnsureFirstRun(browser_) && CheckUnlock(browser_, 0, true)) {
      owner->ShowSettings(browser_, 0);
    }
  }
}

void TFloatForm::MouseLeft() {
  // The capture may be another window's by now: the menu the arrow opened holds it
  // while it is shown.
  if (GetCapture() == Handle()) ReleaseCapture();
  Pressed = false;
  // Back to the plain background, as no button is lit once the mouse has left.
  if (ImageIndex != 0) ShowImage(0);
}

void TFloatForm::MenuPopup(TObject*) {
  // A declined master password leaves the menu empty.
  ClearMenuItems(PopMenu->Items());
  TFloatFormOwner* owner = installed_owner.load();
  if (owner == nullptr || !owner->EnsureFirstRun(browser_) || !CheckUnlock(browser_, 1, true)) return;
  TMenuEvents events;
  // One handler per slot, each bound to its slot's command. The clicked item's Tag carries the
  // data item id, and a sender that is not a menu item sends 0.
  for (int slot = 0; slot < TMenuEvents::kCount; ++slot) {
    const int command = CommandOfSlot(slot);
    events.Handlers[slot] = [this, command](TObject* sender) {
      auto* item = dynamic_cast<TMenuItem*>(sender);
      MenuClick(command, item != nullptr ? static_cast<std::int32_t>(item->Tag) : 0);
    };
  }
  // True adds the items that act on the current page, as the button always acts on its own
  // browser.
  BuildMainMenu(events, *PopMenu, true);
}

void TFloatForm::MenuClick(int command, std::int32_t tag) {
  TFloatFormOwner* owner = installed_owner.load();
  if (owner == nullptr) return;
  // A command marked coming soon only shows the message and never reaches the owner's actions.
  if (CommandComingSoon(command)) {
    owner->ShowMessage(browser_, kComingSoon);
    return;
  }
  // The form and fill commands carry the watcher's id with the browser. Every other command goes
  // to the owner's MenuCommand with the item's tag.
  switch (command) {
    case mcFormFill:
    case mcFormFillSubmit:
    case mcFormNoFill:
      owner->OpenStoredForm(browser_, tag, WinObject, command);
      break;
    case mcFillOpenForm:
      owner->FillOpenForm(browser_, WinObject);
      break;
    case mcIdentitySettings:
    case mcSettings:
      owner->ShowSettings(browser_, 0);
      break;
    default:
      owner->MenuCommand(browser_, command, tag, WinObject);
      break;
  }
}

void TFloatForm::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case kFloatBindMessage:
      // WParam carries the watcher's object id, and a nonzero LParam asks for Start, as
      // TFloatButtonTable::Bind posts them.
      WinObject = static_cast<platform::ObjectId>(message.WParam);
      if (message.LParam != 0) Start();
      return;
    case WM_MOVE:
      // The base class handles the move first, so Moved reads the new window rectangle.
      TForm::Dispatch(message);
      Moved();
      return;
    case WM_EXITSIZEMOVE:
      // The offsets are stored before the base class ends the move loop.
      DragEnded();
      TForm::Dispatch(message);
      return;
    case WM_NCHITTEST:
      // The base class never sees it: the zone test alone decides, and it also changes the image
      // as the mouse crosses zones.
      message.Result = HitTest(message.LParam);
      return;
    case WM_MOUSEMOVE:
      if (ImageIndex != 0) {
        // The lit button goes dark again when the mouse leaves the window.
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, Handle(), 0};
        TrackMouseEvent(&track);
      }
      TForm::Dispatch(message);
      return;
    case WM_LBUTTONDOWN:
      // Not passed to the base class, so the form's own mouse handling never sees these clicks.
      ButtonDown(message.LParam);
      return;
    case WM_LBUTTONUP:
      ButtonUp(message.LParam);
      return;
    case WM_MOUSELEAVE:
      MouseLeft();
      return;
    case WM_MOUSEACTIVATE:
      // A click on the button first restores a minimised browser.
      if (IsIconic(browser_)) ShowWindow(browser_, SW_RESTORE);
      TForm::Dispatch(message);
      return;
    default:
      TForm::Dispatch(message);
  }
}

std::unique_ptr<TFloatForm> CreateFloatForm(HWND browser) {
  // A handle that is no longer a window gives no form.
  if (!IsWindow(browser)) return nullptr;
  return std::make_unique<TFloatForm>(browser);
}

// --- what the watchers reach ------------------------------------------------------

TFloatButtonTable::TFloatButtonTable() { InstallFloatButtons(this); }

TFloatButtonTable::~TFloatButtonTable() {
  // Uninstalls itself only while still installed, so a table installed later stays.
  if (FloatButtons() == this) InstallFloatButtons(nullptr);
}

void TFloatButtonTable::Add(platform::ObjectId floatForm, HWND window) {
  const platform::MutexLock guard(lock_);
  // A second Add for the same id replaces the entry and clears its client id.
  entries_[floatForm] = Entry{window, {}};
}

void TFloatButtonTable::Remove(platform::ObjectId floatForm) {
  const platform::MutexLock guard(lock_);
  entries_.erase(floatForm);
}

void TFloatButtonTable::Bind(platform::ObjectId floatForm, platform::ObjectId watcher, bool start) {
  HWND window = Handle(floatForm);
  // The handle is looked up under the lock, and the message is posted after the lock is gone, so
  // the form handles it on its own thread. An unknown id, or a handle of 0, does nothing.
  if (window != 0) PostMessageA(window, kFloatBindMessage, watcher, start ? 1 : 0);
}

void TFloatButtonTable::SetClientID(platform::ObjectId floatForm, const std::u16string& clientId) {
  const platform::MutexLock guard(lock_);
  auto found = entries_.find(floatForm);
  // An unknown id is ignored.
  if (found != entries_.end()) found->second.clientId = clientId;
}

std::u16string TFloatButtonTable::ClientID(platform::ObjectId floatForm) {
  const platform::MutexLock guard(lock_);
  auto found = entries_.find(floatForm);
  // Empty for an unknown id, or when no client id has been set.
  return found == entries_.end() ? std::u16string() : found->second.clientId;
}

bool TFloatButtonTable::IsVisible(platform::ObjectId floatForm) {
  HWND window = Handle(floatForm);
  // The handle is looked up under the lock and asked about outside it; a handle whose window is
  // gone reads as not visible.
  return window != 0 && IsWindowVisible(window);
}

HWND TFloatButtonTable::Handle(platform::ObjectId floatForm) {
  const platform::MutexLock guard(lock_);
  auto found = entries_.find(floatForm);
  // 0 for an unknown id.
  return found == entries_.end() ? 0 : found->second.window;
}

}  // namespace formfill
