/*
 * Builds a form's controls at run time from a few shared helpers. Each control is owned by the
 * form, gets a name only when one is given, and is placed on its parent at the given bounds. Each
 * label and button helper sets its size, font or modal result on top of those helpers.
 * TOwnedDialog picks its owner window and top-most style as its window is created.
 */
#include "app/window_base/window_parts.h"

#include <memory>
#include <utility>

#include "platform/kernel/resources.h"
#include "support/alpha_bitmaps.h"

namespace {

// The usual button size (75 by 25) and edit height, for callers that give no size.
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kEditHeight = 21;

}  // namespace

void TOwnedDialog::CreateParams(TCreateParams& params) {
  TForm::CreateParams(params);
  if (ownerWindow_ != 0) params.WndParent = ownerWindow_;
  if (topMost_) params.ExStyle |= WS_EX_TOPMOST;
  // Only the first creation uses the given owner; a later recreation of the window keeps TForm's
  // default parent.
  ownerWindow_ = 0;
}

TUniLabel* PlaceLabel(TCustomForm& form, TWinControl& parent, const std::string& name,
                      const std::u16string& caption, int left, int top) {
  // The zero width and height are placeholders: with AutoSize on, the label sizes itself to its
  // caption.
  auto* label = PlaceControl<TUniLabel>(form, parent, name, {left, top, 0, 0});
  label->SetAutoSize(true);
  label->SetCaption(caption);
  return label;
}

TUniLabel* PlaceBoldLabel(TCustomForm& form, TWinControl& parent, const std::string& name,
                          const std::u16string& caption, int left, int top) {
  auto* label = PlaceLabel(form, parent, name, caption, left, top);
  label->Font().SetStyle(fsBold);
  return label;
}

TUniLabel* PlaceBoldLabel(TCustomForm& form, TWinControl& parent, const std::string& name,
                          const std::u16string& caption, TBounds bounds) {
  // Keeps the given bounds, unlike the other bold label, which sizes itself to its text.
  auto* label = PlaceCaptioned<TUniLabel>(form, parent, name, caption, bounds);
  label->Font().SetStyle(fsBold);
  return label;
}

TUniLabel* PlaceWrappedLabel(TCustomForm& form, TWinControl& parent, const std::string& name,
                             const std::u16string& caption, TBounds bounds) {
  auto* label = PlaceControl<TUniLabel>(form, parent, name, bounds);
  // AutoSize is off so that the given width holds and the caption wraps within it.
  label->SetAutoSize(false);
  label->SetWordWrap(true);
  label->SetCaption(caption);
  return label;
}

TUniLabel* PlaceRequiredMark(TCustomForm& form, TWinControl& parent, const std::string& name, int left,
                             int top) {
  auto* mark = PlaceLabel(form, parent, name, u"*", left, top);
  mark->Font().SetColor(kRequiredMarkColor);
  mark->Font().SetStyle(fsBold);
  return mark;
}

TUniLabel* PlaceLink(TCustomForm& form, TWinControl& parent, const std::string& name,
                     const std::u16string& caption, int left, int top, TNotifyEvent click) {
  auto* link = PlaceLabel(form, parent, name, caption, left, top);
  link->Font().SetColor(kLinkColor);
  link->Font().SetStyle(fsUnderline);
  link->Cursor = crHandPoint;
  link->OnClick = std::move(click);
  return link;
}

TUniButton* PlaceButton(TCustomForm& form, TWinControl& parent, const std::string& name,
                        const std::u16string& caption, int left, int top, TModalResult result) {
  return PlaceButton(form, parent, name, caption, {left, top, kButtonWidth, kButtonHeight}, result);
}

TUniButton* PlaceButton(TCustomForm& form, TWinControl& parent, const std::string& name,
                        const std::u16string& caption, TBounds bounds, TModalResult result) {
  auto* button = PlaceCaptioned<TUniButton>(form, parent, name, caption, bounds);
  button->ModalResult = result;
  return button;
}

TUniEdit* PlaceEdit(TCustomForm& form, TWinControl& parent, const std::string& name, int left, int top,
                    int width, char16_t passwordChar) {
  auto* edit = PlaceControl<TUniEdit>(form, parent, name, {left, top, width, kEditHeight});
  // A zero password character leaves the edit's text unmasked.
  if (passwordChar != 0) edit->SetPasswordChar(passwordChar);
  return edit;
}

TUniPanel* PlaceBottomPanel(TCustomForm& form, const std::string& name, int height) {
  auto* panel = PlaceControl<TUniPanel>(form, form, name, {0, 0, form.Width(), height});
  panel->SetBevelOuter(bvNone);
  // Aligned to the bottom, the panel stretches across the form, so only its height matters.
  panel->SetAlign(alBottom);
  return panel;
}

TUniPopupMenu* AddPopupMenu(TCustomForm& form, const std::string& name) {
  // The form owns the menu and every entry made by AddMenuEntry, so they all go with it.
  auto* menu = new TUniPopupMenu(&form);
  menu->SetName(name);
  return menu;
}

TUniMenuItem* AddMenuEntry(TCustomForm& form, TMenuItem& parent, const std::string& name,
                           const std::u16string& caption, TNotifyEvent click) {
  auto* item = new TUniMenuItem(&form);
  item->SetName(name);
  item->SetCaption(caption);
  item->OnClick = std::move(click);
  parent.Add(item);
  return item;
}

void FocusOnShow(TCustomForm& form, TWinControl* control) {
  // Replaces any earlier OnShow handler; the lambda holds the form by reference, so it must not
  // outlive the form.
  form.OnShow = [&form, control](TObject*) {
    if (control != nullptr && CanFocus(control)) {
      control->SetFocus();
    } else {
      // Used too when the given control cannot take the focus, for example while it is hidden or
      // disabled.
      form.SelectNext(nullptr, true, true);
    }
  };
}

void LoadResourcePicture(TImage& image, const char* name) {
  std::unique_ptr<TBitmap> bitmap(LoadResourceBitmap(HInstance, name, RT_BITMAP));
  // Falls back to a bitmap kept as a data resource when no bitmap resource has that name.
  if (!bitmap) bitmap.reset(LoadRCDataBitmap(HInstance, name));
  if (!bitmap) return;
  image.Picture().Bitmap().Assign(bitmap.get());
  // Keeps the image's left and top and takes the bitmap's width and height.
  image.SetBounds(image.Left(), image.Top(), bitmap->Width(), bitmap->Height());
}
