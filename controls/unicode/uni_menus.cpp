/*
 * Keeps wide menu captions and hints beside the class library's 8-bit ones and writes the wide
 * text into the native menus. Reading a caption reconciles the stored wide caption with the 8-bit
 * caption through SyncHotKeyPosition. Loaded, SetCaption and MenuChanged call UpdateMenuItem,
 * which rewrites a native entry with the wide menu API only when its text differs. Owner-drawn
 * items let the class library paint everything but the text, then draw the wide caption and
 * shortcut; MeasureItem widens or narrows the library's measurement to fit. A popup menu made
 * after StartUniMenus moves into the single TUniPopupList, whose WM_MENUSELECT handling sets the
 * application's wide hint.
 */
#include "controls/unicode/uni_menus.h"

#include "controls/unicode/uni_controls.h"
#include "controls/unicode/uni_forms.h"
#include "controls/unicode/uni_system.h"
#include "controls/unicode/uni_sysutils.h"
#include "controls/unicode/uni_windows.h"
#include "platform/base/errors.h"
#include "platform/base/scope_exit.h"
#include "platform/base/text.h"
#include "platform/classlib/forms.h"
#include "platform/gdi/device_context.h"
#include "platform/win/message_queue.h"

namespace {

// With kTextGap, a submenu item's text starts 16 + 4 = 20 pixels in from the side the check mark
// is on; top-level items start at the rectangle's edge.
constexpr int kCheckWidth = 16;  // the class library's check area and gap before text
constexpr int kTextGap = 4;
// The shortcut text ends 10 pixels short of the item's far side: the right side normally, the left
// side in a right-to-left menu.
constexpr int kShortCutInset = 10;

// Round-trips the text through the 8-bit code page. Two wide strings with equal results give the
// same 8-bit caption, which is how the wide caption is matched to the library's caption.
std::u16string AnsiForm(const std::u16string& text) {
  return platform::AnsiToWide(platform::WideToAnsi(text));
}

// A "(&X)" group at `at` (the Far East form of a hot key).
bool IsFarEastGroup(const std::u16string& text, std::size_t at) {
  // The bound check makes the four characters at..at+3 exist. The letter at at+2 is not checked:
  // in "Open(&O)", at = 4 matches.
  return at + 3 < text.size() && text[at] == u'(' && text[at + 1] == u'&' && text[at + 3] == u')';
}

// Only popup menus carry an alignment; items of any other menu draw left-aligned.
UINT MenuAlignment(TMenuItem* item) {
  auto* popup = dynamic_cast<TPopupMenu*>(item->GetParentMenu());
  if (popup == nullptr) return DT_LEFT;
  switch (popup->Alignment) {
    case TPopupAlignment::paRight:
      return DT_RIGHT;
    case TPopupAlignment::paCenter:
      return DT_CENTER;
    default:
      return DT_LEFT;
  }
}

// DT_CALCRECT measures without drawing. RequiredState first makes sure the canvas has a device
// context with its font selected, so the width is taken in the item's font.
int TextWidth(TCanvas& canvas, const std::u16string& text) {
  RECT rect{0, 0, 0, 0};
  canvas.RequiredState(csHandleValid | csFontValid);
  WideDrawText(canvas.Handle(), text.c_str(), static_cast<int>(text.size()), &rect,
               DT_CALCRECT | DT_NOCLIP | DT_EXPANDTABS | DT_SINGLELINE);
  return rect.right - rect.left;
}

// Children are handled before their parent. A loading or destroying item is skipped together with
// its subtree, and plain 8-bit items are visited only to reach their children.
void UpdateTree(TMenuItem* item, TMenu* menu) {
  if (item->ComponentState() & (csLoading | csDestroying)) return;
  for (int i = item->Count() - 1; i >= 0; --i) UpdateTree(item->Items(i), menu);
  if (auto* wide = dynamic_cast<TUniMenuItem*>(item)) UpdateMenuItem(wide, menu);
}

// The right-to-left fix: the first visible item of a right-to-left menu is written again.
void FixRightToLeft(TMenu* menu) {
  if (menu == nullptr || !menu->IsRightToLeft()) return;
  // Only the first visible top-level item is rewritten; the loop returns after it whether or not
  // that item is a wide one.
  TMenuItem* root = menu->Items();
  for (int i = 0; i < root->Count(); ++i) {
    if (!root->Items(i)->Visible()) continue;
    if (auto* wide = dynamic_cast<TUniMenuItem*>(root->Items(i))) UpdateMenuItem(wide, menu);
    return;
  }
}

}  // namespace

// Returns at once when the 8-bit forms already agree or differ by more than hot keys. Otherwise
// dest is stripped, and an '&' goes in wherever source has one, left to right, so earlier inserts
// shift both strings alike: source "&File", dest "Fi&le" gives "File", then "&File".
void SyncHotKeyPosition(const std::u16string& source, std::u16string& dest) {
  if (AnsiForm(source) == AnsiForm(dest) || !WideSameCaptionStr(AnsiForm(source), AnsiForm(dest))) return;
  std::u16string result = WideStripHotKey(dest);
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (source[i] != u'&') continue;
    // For a "(&X)" group, the whole four-character group from source is inserted when result has
    // none there, and i skips past the letter and ')'.
    if (i > 0 && IsFarEastGroup(source, i - 1)) {
      if (!IsFarEastGroup(result, i - 1)) result.insert(i - 1, source, i - 1, 4);
      i += 2;
      continue;
    }
    if (i >= result.size() || result[i] != u'&') result.insert(i, 1, u'&');
  }
  // On a mismatch dest is left unchanged, because the assignment below is never reached.
  if (AnsiForm(source) != AnsiForm(result)) {
    throw EUniInternalError("Internal Error: SyncHotKeyPosition Failed (\"" + platform::WideToAnsi(source) +
                            "\" <> \"" + platform::WideToAnsi(result) + "\").");
  }
  dest = result;
}

TUniMenuItem::TUniMenuItem(TComponent* owner) : TMenuItem(owner) {}

// If caption_ already has the library's caption as its 8-bit form, it is current. Otherwise the
// 8-bit caption was changed from outside, and its hot-key positions are copied into caption_
// first, so a moved hot key alone keeps the wide characters.
std::u16string TUniMenuItem::Caption() {
  const std::string& ansi = TMenuItem::Caption();
  if (IsAnsiFormOf(ansi, caption_)) return caption_;
  SyncHotKeyPosition(platform::AnsiToWide(ansi), caption_);
  return GetSyncedWideString(caption_, ansi);
}

void TUniMenuItem::SetCaption(const std::u16string& value) {
  // Called for its side effect: caption_ is brought in line with the current 8-bit caption before
  // SetSyncedWideString compares against it.
  Caption();
  SetSyncedWideString(value, caption_, TMenuItem::Caption(),
                      [this](const std::string& ansi) { TMenuItem::SetCaption(ansi); });
  // A wide change that keeps the 8-bit caption still has to reach the native item.
  UpdateMenuItem(this, GetParentMenu());
}

std::u16string TUniMenuItem::Hint() { return GetSyncedWideString(hint_, TMenuItem::Hint()); }

void TUniMenuItem::SetHint(const std::u16string& value) {
  SetSyncedWideString(value, hint_, TMenuItem::Hint(),
                      [this](const std::string& ansi) { TMenuItem::SetHint(ansi); });
}

void TUniMenuItem::ActionChange(TObject* sender, bool checkDefaults) {
  auto* action = dynamic_cast<TCustomAction*>(sender);
  if (action != nullptr && IsWideAction(action)) {
    // With checkDefaults, only an empty wide caption or hint takes the action's value; without it,
    // both are always overwritten.
    if (!checkDefaults || Caption().empty()) SetCaption(UniActionGetCaption(action));
    if (!checkDefaults || Hint().empty()) SetHint(UniActionGetHint(action));
  }
  TMenuItem::ActionChange(sender, checkDefaults);
}

std::unique_ptr<TMenuActionLink> TUniMenuItem::CreateActionLink() {
  return std::make_unique<TUniMenuActionLink>(this);
}

bool TUniMenuActionLink::IsCaptionLinked() const {
  // NOLINTNEXTLINE(bugprone-parent-virtual-call): the client's 8-bit comparison is replaced by the wide one
  return TActionLink::IsCaptionLinked() && WideSameCaption(Item()->Caption(), UniActionGetCaption(Action()));
}

bool TUniMenuActionLink::IsHintLinked() const {
  // NOLINTNEXTLINE(bugprone-parent-virtual-call): the client's 8-bit comparison is replaced by the wide one
  return TActionLink::IsHintLinked() && Item()->Hint() == UniActionGetHint(Action());
}

void TUniMenuActionLink::SetCaption(const std::string& value) {
  // The 8-bit value the action sends is widened and passed with the action to
  // UniActionGetNewCaption, so the item receives the wide caption and not the 8-bit one.
  if (IsCaptionLinked()) Item()->SetCaption(UniActionGetNewCaption(Action(), platform::AnsiToWide(value)));
}

void TUniMenuActionLink::SetHint(const std::string& value) {
  if (IsHintLinked()) Item()->SetHint(UniActionGetNewHint(Action(), platform::AnsiToWide(value)));
}

std::u16string WideGetMenuItemHint(TMenuItem* item) {
  if (auto* wide = dynamic_cast<TUniMenuItem*>(item)) return wide->Hint();
  return platform::AnsiToWide(item->Hint());
}

void UpdateMenuItem(TUniMenuItem* item, TMenu* menu) {
  // Recorded before the early returns, so InitiateAction always compares against the layout of the
  // latest attempt.
  item->KeyboardLayout = GetKeyboardLayout(0);
  TMenuItem* parent = item->Parent();
  if (parent == nullptr || menu == nullptr || (item->ComponentState() & (csLoading | csDestroying)) ||
      !item->Visible())
    return;
  // Top-level items of a merged menu have their native entries in the merged menu's handle.
  HMENU parentHandle =
      parent->Parent() == nullptr && menu->Merged() != nullptr ? menu->Merged()->Handle() : parent->Handle();
  if (parentHandle == 0) return;
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_TYPE;
  if (!GetMenuItemInfoW(parentHandle, item->Command(), FALSE, &info)) return;
  // Bitmap, owner-drawn and separator entries carry no string, and setting MIIM_TYPE with text
  // would replace what they carry.
  if (info.fType & (MFT_BITMAP | MFT_OWNERDRAW | MFT_SEPARATOR)) return;
  std::u16string text = item->NativeText();
  bool topLevel = parent->Parent() == nullptr;
  char16_t current[1024];
  // Texts of 1024 or more characters come back cut and so always compare unequal. A failed read
  // returns 0, and the resulting empty string differs from any non-empty text.
  int length = GetMenuStringW(parentHandle, item->Command(), current, 1024, MF_BYCOMMAND);
  if (std::u16string(current, static_cast<std::size_t>(length)) == text) return;
  MENUITEMINFOW set{};
  set.cbSize = sizeof(set);
  set.fMask = MIIM_TYPE;
  set.fType = info.fType;
  set.dwTypeData = text.data();
  // fType is copied from the read-back info so that only the text changes.
  if (!SetMenuItemInfoW(parentHandle, item->Command(), FALSE, &set)) RaiseLastOSError();
  // The menu bar shows a changed top-level or merged entry only after it is redrawn.
  if ((topLevel || menu->Merged() != nullptr) && menu->IsMainMenu() && menu->WindowHandle() != 0)
    DrawMenuBar(menu->WindowHandle());
}

void TUniMenuItem::MenuChanged(bool rebuild) {
  // Set while AdvancedDrawItem swaps the 8-bit caption and shortcut; without it, those swaps would
  // rewrite native texts in the middle of drawing.
  if (IgnoreMenuChanged) return;
  TMenuItem::MenuChanged(rebuild);
  TMenu* menu = GetParentMenu();
  // A menu with no native menu yet (a popup being filled) gets its wide texts when it
  // is made.
  if (menu != nullptr && !menu->HandleAllocated()) return;
  UpdateTree(this, menu);
  FixRightToLeft(menu);
}

std::u16string TUniMenuItem::NativeText() {
  // The shortcut's text is that of the keyboard layout the entry is made in.
  KeyboardLayout = GetKeyboardLayout(0);
  std::u16string text = Caption();
  if (ShowsShortCut(this)) text += u"\t" + WideShortCutToText(ShortCut());
  return text;
}

void TUniMenuItem::InitiateAction() {
  // When the thread's keyboard layout changed since the text was written, MenuChanged rewrites it
  // so that shortcut key names follow the new layout.
  if (KeyboardLayout != GetKeyboardLayout(0)) MenuChanged(false);
  TMenuItem::InitiateAction();
}

void TUniMenuItem::Loaded() {
  TMenuItem::Loaded();
  // After streaming, the native entry may still hold the 8-bit caption.
  UpdateMenuItem(this, GetParentMenu());
}

void MenuWideDrawText(TCanvas& canvas, const std::u16string& text, RECT& rect, UINT flags,
                      TOwnerDrawState state, bool rightToLeft) {
  canvas.Brush().SetStyle(TBrushStyle::bsClear);
  if (rightToLeft) flags |= DT_RIGHT | DT_RTLREADING;
  // Measuring an empty text or a lone "&" would give no height, so a space is measured instead to
  // keep one line's height.
  std::u16string shown = (flags & DT_CALCRECT) && (text.empty() || text == u"&") ? u" " : text;
  auto draw = [&](RECT& where) {
    canvas.RequiredState(csHandleValid | csFontValid | csBrushValid);
    WideDrawText(canvas.Handle(), shown.c_str(), static_cast<int>(shown.size()), &where, flags);
  };
  // Text being measured takes no colours.
  bool disabled = (state & odDisabled) || (state & odGrayed);
  bool selected = (state & odSelected) != 0;
  // Disabled, unselected text gets a highlight copy one pixel down and right under the
  // shadow-coloured text. When selected, the copy is dropped; if the selection colour equals the
  // shadow colour, the text is drawn in the highlight colour so it stays visible.
  if (disabled && !(flags & DT_CALCRECT)) {
    if (!selected) {
      RECT shifted{rect.left + 1, rect.top + 1, rect.right + 1, rect.bottom + 1};
      canvas.Font().SetColor(clBtnHighlight);
      draw(shifted);
    }
    bool highlightIsShadow = ColorToRGB(clHighlight) == ColorToRGB(clBtnShadow);
    canvas.Font().SetColor(selected && highlightIsShadow ? clBtnHighlight : clBtnShadow);
  }
  draw(rect);
}

void TUniMenuItem::AdvancedDrawItem(TCanvas& canvas, RECT rect, TOwnerDrawState state, bool topLevel) {
  TMenu* menu = GetParentMenu();
  // A menu with its own draw handler and either owner drawing or images is drawn wholly by the
  // library, as are separators.
  bool ownHandler = OnAdvancedDrawItem && menu != nullptr && (menu->OwnerDraw() || menu->HasImages());
  if (IsLine() || ownHandler) {
    TMenuItem::AdvancedDrawItem(canvas, rect, state, topLevel);
    return;
  }
  // The class library draws background, check mark and image without text.
  std::u16string wideCaption = Caption();
  std::string ansiCaption = TMenuItem::Caption();
  TShortCut shortCut = ShortCut();
  // The 8-bit caption and shortcut are emptied for the library's drawing and then put back.
  // IgnoreMenuChanged keeps these four calls from reaching the native menu.
  IgnoreMenuChanged = true;
  TMenuItem::SetCaption(std::string());
  TMenuItem::SetShortCut(scNone);
  TMenuItem::AdvancedDrawItem(canvas, rect, state, topLevel);
  TMenuItem::SetCaption(ansiCaption);
  TMenuItem::SetShortCut(shortCut);
  // Restores the wide text taken before the swap, so Caption() reports it unchanged afterwards.
  caption_ = wideCaption;
  IgnoreMenuChanged = false;

  bool rightToLeft = menu != nullptr && menu->IsRightToLeft();
  UINT flags = MenuAlignment(this) | DT_EXPANDTABS | DT_SINGLELINE;
  if (state & odNoAccel) flags |= DT_HIDEPREFIX;
  if (Default()) canvas.Font().SetStyle(canvas.Font().Style() | fsBold);
  RECT textRect = rect;
  if (!topLevel) {
    if (rightToLeft) {
      textRect.right -= kCheckWidth + kTextGap;
    } else {
      textRect.left += kCheckWidth + kTextGap;
    }
  }
  // The caption is measured first and then centred vertically: with a rect from 0 to 22 and a text
  // height of 16, it is drawn from 3 to 19.
  RECT measured = textRect;
  MenuWideDrawText(canvas, wideCaption, measured, flags | DT_CALCRECT | DT_NOCLIP, state, rightToLeft);
  int height = measured.bottom - measured.top;
  textRect.top = rect.top + ((rect.bottom - rect.top) - height) / 2;
  textRect.bottom = textRect.top + height;
  MenuWideDrawText(canvas, wideCaption, textRect, flags, state, rightToLeft);

  // The shortcut is drawn only for items below the top level that have no children.
  if (shortCut != scNone && !topLevel && Count() == 0) {
    RECT shortRect = rect;
    shortRect.top = textRect.top;
    shortRect.bottom = textRect.bottom;
    UINT shortFlags = DT_SINGLELINE;
    if (rightToLeft) {
      shortRect.left += kShortCutInset;
      shortFlags |= DT_LEFT;
    } else {
      shortRect.right -= kShortCutInset;
      shortFlags |= DT_RIGHT;
    }
    // rightToLeft is passed as false so that DT_RIGHT is not added to the DT_LEFT chosen above.
    MenuWideDrawText(canvas, WideShortCutToText(shortCut), shortRect, shortFlags, state, false);
  }
}

void TUniMenuItem::MeasureItem(TCanvas& canvas, int& width, int& height) {
  // The user's handler is held aside so that the library's measurement does not call it. It then
  // sees the width already corrected by the difference between the wide and 8-bit widths of the
  // caption and shortcut.
  TMenuMeasureItemEvent held = std::move(OnMeasureItem);
  OnMeasureItem = nullptr;
  TMenuItem::MeasureItem(canvas, width, height);
  width += TextWidth(canvas, Caption()) - TextWidth(canvas, platform::AnsiToWide(TMenuItem::Caption()));
  if (ShortCut() != scNone) {
    width += TextWidth(canvas, WideShortCutToText(ShortCut())) -
             TextWidth(canvas, platform::AnsiToWide(ShortCutToText(ShortCut())));
  }
  OnMeasureItem = std::move(held);
  if (OnMeasureItem) OnMeasureItem(this, canvas, width, height);
}

TUniPopupList* UniPopupList = nullptr;

TUniPopupMenu::TUniPopupMenu(TComponent* owner) : TPopupMenu(owner) {
  // Gives the menu a wide root item, so that menu changes from the root take the wide path.
  SetItems(std::make_unique<TUniMenuItem>(nullptr));
  // Before the layer's popup list is made the menu stays in the class library's, so
  // that its clicks still reach it.
  if (UniPopupList == nullptr) return;
  TheClassLibraryPopupList().Remove(this);
  UniPopupList->Add(this);
}

TUniPopupMenu::~TUniPopupMenu() {
  if (UniPopupList == nullptr) return;
  UniPopupList->Remove(this);
  TheClassLibraryPopupList().Add(this);
}

void TUniPopupMenu::ItemsChanged(TMenuItem* item) {
  TPopupMenu::ItemsChanged(item);
  // Applies the right-to-left fix once a native menu exists; before that, NativeMade does it.
  if (HandleAllocated()) NativeMade();
}

// The items made their entries with their wide texts.
void TUniPopupMenu::NativeMade() { FixRightToLeft(this); }

void TUniPopupMenu::Popup(int x, int y) {
  // The menu's messages go to the wide list's window while it is shown.
  const platform::ScopeExit restore([] {
    if (UniPopupList != nullptr) PopupList = UniPopupList->SavedPopupList;
  });
  if (UniPopupList != nullptr) PopupList = UniPopupList;
  TPopupMenu::Popup(x, y);
}

TUniPopupList::TUniPopupList() : SavedPopupList(&TheClassLibraryPopupList()) {}

// WM_MENUSELECT with flags 0xFFFF and no menu means the menu closed, so the hint is cleared. For a
// submenu, the low word is a position looked up through the submenu handle; otherwise it is a
// command id. A found item sets the wide long hint and returns before the library can set its
// 8-bit hint.
void TUniPopupList::WndProc(TMessage& message) {
  if (message.Msg == WM_MENUSELECT) {
    UINT flags = HIWORD(static_cast<DWORD>(message.WParam));
    HMENU menu = static_cast<HMENU>(message.LParam);
    TMenuItem* item = nullptr;
    if (flags != 0xFFFF || menu != 0) {
      item = (flags & MF_POPUP) && menu != 0
                 ? FindItem(GetSubMenu(menu, LOWORD(static_cast<DWORD>(message.WParam))), true)
                 : FindItem(LOWORD(static_cast<DWORD>(message.WParam)), false);
    }
    if (item != nullptr) {
      if (UniApplication != nullptr) UniApplication->SetHint(WideGetLongHint(WideGetMenuItemHint(item)));
      message.Result = 0;
      return;
    }
    if (UniApplication != nullptr) UniApplication->SetHint(std::u16string());
  } else if (message.Msg == WM_ENTERMENULOOP) {
    PopupList = SavedPopupList;
    // Each menu in the list gets the right-to-left fix as the menu loop begins.
    for (int i = 0; i < Count(); ++i) FixRightToLeft(Items(i));
  }
  TPopupList::WndProc(message);
}

void StartUniMenus() {
  // Calling it again keeps the existing list; FinishUniMenus sets the pointer back to null, so
  // later TUniPopupMenu constructors and destructors skip the list.
  if (UniPopupList == nullptr) UniPopupList = new TUniPopupList();
}

void FinishUniMenus() {
  delete UniPopupList;
  UniPopupList = nullptr;
}
