// The parts the program's windows are built from at run time: wide labels, edits,
// combo boxes, buttons and popup menus, owned by the form and named so that the form's
// translation finds them, each control placed on a parent.
#pragma once

#include <string>
#include <utility>

#include "controls/unicode/uni_controls.h"
#include "controls/unicode/uni_ext_ctrls.h"
#include "controls/unicode/uni_menus.h"
#include "controls/unicode/uni_std_ctrls.h"
#include "platform/classlib/forms.h"
#include "platform/classlib/image_control.h"

// Colours in the class library's blue-green-red order.
inline constexpr TColor kRequiredMarkColor = 0x0000FF;
inline constexpr TColor kGreyTextColor = 0x808080;
inline constexpr TColor kLinkColor = 0xFF0000;

// A dialog that belongs to the window its opener names for its one creation (the
// application's window when 0) and, unless told otherwise, stays on top of other
// windows.
class TOwnedDialog : public TForm {
 public:
  TOwnedDialog(TComponent* owner, HWND ownerWindow, bool topMost = true)
      : TForm(owner), ownerWindow_(ownerWindow), topMost_(topMost) {}
  std::string ClassName() const override { return "TOwnedDialog"; }

 protected:
  void CreateParams(TCreateParams& params) override;

 private:
  HWND ownerWindow_;
  bool topMost_;
};

// Where a control goes in its parent: its left and top edges, its width and height.
struct TBounds {
  int left;
  int top;
  int width;
  int height;
};

// A control of type T owned by Form on Parent, with a name (empty: none) and bounds.
template <typename T>
T* PlaceControl(TCustomForm& form, TWinControl& parent, const std::string& name, TBounds bounds) {
  auto* control = new T(&form);
  if (!name.empty()) control->SetName(name);
  control->SetParent(&parent);
  control->SetBounds(bounds.left, bounds.top, bounds.width, bounds.height);
  return control;
}

// The same with its wide caption (an edit's text).
template <typename T>
T* PlaceCaptioned(TCustomForm& form, TWinControl& parent, const std::string& name,
                  const std::u16string& caption, TBounds bounds) {
  auto* control = PlaceControl<T>(form, parent, name, bounds);
  SetWideControlText(control, caption);
  return control;
}

// A label sized to its text.
TUniLabel* PlaceLabel(TCustomForm& form, TWinControl& parent, const std::string& name,
                      const std::u16string& caption, int left, int top);
TUniLabel* PlaceBoldLabel(TCustomForm& form, TWinControl& parent, const std::string& name,
                          const std::u16string& caption, int left, int top);
// A bold label placed at the given bounds.
TUniLabel* PlaceBoldLabel(TCustomForm& form, TWinControl& parent, const std::string& name,
                          const std::u16string& caption, TBounds bounds);
// A label of the given bounds whose text wraps onto further lines.
TUniLabel* PlaceWrappedLabel(TCustomForm& form, TWinControl& parent, const std::string& name,
                             const std::u16string& caption, TBounds bounds);
// The red "*" that marks a required field.
TUniLabel* PlaceRequiredMark(TCustomForm& form, TWinControl& parent, const std::string& name, int left,
                             int top);
// A blue underlined label with the hand cursor that runs Click when clicked.
TUniLabel* PlaceLink(TCustomForm& form, TWinControl& parent, const std::string& name,
                     const std::u16string& caption, int left, int top, TNotifyEvent click);
// A push button that ends a modal form with Result (mrNone: none), of the usual size or
// at the given bounds.
TUniButton* PlaceButton(TCustomForm& form, TWinControl& parent, const std::string& name,
                        const std::u16string& caption, int left, int top, TModalResult result);
TUniButton* PlaceButton(TCustomForm& form, TWinControl& parent, const std::string& name,
                        const std::u16string& caption, TBounds bounds, TModalResult result);
// An edit of height 21; a password character other than 0 masks it.
TUniEdit* PlaceEdit(TCustomForm& form, TWinControl& parent, const std::string& name, int left, int top,
                    int width, char16_t passwordChar = 0);
// A popup menu of the form, and an entry of the form at the end of a menu or of a
// menu item's submenu ("-" is a separator; an empty name: none).
TUniPopupMenu* AddPopupMenu(TCustomForm& form, const std::string& name);
TUniMenuItem* AddMenuEntry(TCustomForm& form, TMenuItem& parent, const std::string& name,
                           const std::u16string& caption, TNotifyEvent click = nullptr);
inline TUniMenuItem* AddMenuEntry(TCustomForm& form, TPopupMenu& menu, const std::string& name,
                                  const std::u16string& caption, TNotifyEvent click) {
  return AddMenuEntry(form, *menu.Items(), name, caption, std::move(click));
}
// When the form shows, the focus goes to Control, or to the first tab stop when null.
void FocusOnShow(TCustomForm& form, TWinControl* control = nullptr);
// Shows the bitmap resource Name (or the bitmap file kept as the data resource Name) in
// the image, sized to it; nothing when it is missing.
void LoadResourcePicture(TImage& image, const char* name);
// A panel without bevels along the form's bottom.
TUniPanel* PlaceBottomPanel(TCustomForm& form, const std::string& name, int height);
