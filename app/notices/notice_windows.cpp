/*
 * Builds each notice window in code and shows it modally from the exported functions. A fill
 * notice's code indexes kNotices, and the entry's setting key decides whether the notice shows;
 * the key is written back from the notice's check box after the window closes. TMessageForm holds
 * both a notice panel and a question panel at the same place. Its caller hides one, shows the
 * other and fits the window to it before showing. The splash counts its open instances in a static
 * counter, which its constructor raises and its destructor lowers.
 */
#include "app/notices/notice_windows.h"

#include <memory>

#include "app/start/install_actions.h"
#include "app/window_base/dialog_launcher.h"
#include "app/window_base/form_translation.h"
#include "app/window_base/window_parts.h"
#include "controls/unicode/uni_controls.h"
#include "controls/unicode/uni_ext_ctrls.h"
#include "controls/unicode/uni_std_ctrls.h"
#include "data/app_services.h"
#include "data/data_startup.h"
#include "formfill/after_navigate.h"
#include "platform/base/text.h"
#include "platform/classlib/forms.h"
#include "platform/classlib/image_control.h"
#include "platform/classlib/timers.h"
#include "platform/gdi/system_metrics.h"
#include "platform/win/message_box.h"
#include "platform/win/metrics.h"
#include "support/translator.h"

namespace {

// One fill notice: its untranslated title and text, and the key of the setting that switches it
// off.
struct TNoticeText {
  const char* Title;
  const char* Text;
  const char16_t* Setting;
};

// Indexed directly by the notice codes, so the order must follow kNoticeNoForms to
// kNoticeMoreForms (0 to 3).
constexpr TNoticeText kNotices[] = {
    {"Form Cannot Be Filled In", "There are no forms to be filled in on this webpage.",
     u"SHOW_MESS_NO_FORMS"},
    {"Form Cannot Be Filled In", "Fields on this webpage do not match fields from the active Identity.",
     u"SHOW_MESS_NO_FILL"},
    {"Form Has Already Been Filled In", "Fields have already been filled in.", u"SHOW_MESS_ALREADY_FILLED"},
    {"No Form Has Been Submitted",
     "Auto-submit is enabled, but there is more than one form to be submitted on the page.",
     u"SHOW_MESS_MORE_FORMS_SUBMIT"},
};

}  // namespace

// Copies the key and text of each entry in table order. The Text pointers point into the static
// table.
std::vector<TNoticeSetting> NoticeSettings() {
  std::vector<TNoticeSetting> settings;
  for (const TNoticeText& notice : kNotices) settings.push_back({notice.Setting, notice.Text});
  return settings;
}

namespace {

// A boolean setting; Default when there is no settings object or no value.
bool Setting(const char16_t* key, bool fallback) {
  bool value = fallback;
  if (Config) Config->ReadBool(key, value);
  return value;
}

void WriteSetting(const char16_t* key, bool value) {
  if (Config) Config->WriteBool(key, value);
}

// The window's picture, left of its texts.
void PlacePicture(TCustomForm& form, const char* resource) {
  // Every window puts its picture at 12,12 in a 32 by 32 box, left of the texts, which start at x
  // 60.
  LoadResourcePicture(*PlaceControl<TImage>(form, form, "Img", {12, 12, 32, 32}), resource);
}

// The notice and the question in one window: two panels, one of them shown.
class TMessageForm : public TOwnedDialog {
 public:
  // PanelDef and Panel share the bounds 60,0 and 680 by 160. PanelDef shows by default and Panel
  // starts hidden, so the notice layout is the default one.
  TMessageForm(TComponent* owner, HWND ownerWindow) : TOwnedDialog(owner, ownerWindow) {
    SetName("MessageForm");
    BorderStyle = TFormBorderStyle::bsDialog;
    SetWideControlText(this, u"Pellix - Warning");
    SetBounds(0, 0, 754, 166);
    PlacePicture(*this, "BOX_WARNING");
    PanelDef = PlaceControl<TUniPanel>(*this, *this, "PanelDef", {60, 0, 680, 160});
    PanelDef->SetBevelOuter(bvNone);
    MainLabel = PlaceBoldLabel(*this, *PanelDef, "mainLabel", u"Closing Pellix", {8, 8, 600, 20});
    MessLabel = PlaceCaptioned<TUniLabel>(*this, *PanelDef, "messLabel", u"", {8, 36, 600, 40});
    NoticeOff = PlaceCaptioned<TUniCheckBox>(*this, *PanelDef, "UniCheckBox2",
                                             u"Do not show this message again", {8, 90, 300, 20});
    auto* ok = PlaceButton(*this, *PanelDef, "butCancel", u"OK", 520, 120, mrOk);
    ok->SetDefault(true);
    Panel = PlaceControl<TUniPanel>(*this, *this, "Panel", {60, 0, 680, 160});
    Panel->SetBevelOuter(bvNone);
    Panel->SetVisible(false);
    PlaceBoldLabel(*this, *Panel, "questionLabel", u"Automatic Information Addition", {8, 8, 600, 20});
    InfoLabel = PlaceCaptioned<TUniLabel>(*this, *Panel, "infoLabel", u"", {8, 36, 600, 40});
    QuestionOff = PlaceCaptioned<TUniCheckBox>(*this, *Panel, "UniCheckBox1",
                                               u"Do not show this message again", {8, 90, 300, 20});
    // Yes and No return IDYES and IDNO as modal results. No is also the Escape button.
    auto* yes = PlaceButton(*this, *Panel, "butYes", u"Yes", 440, 120, IDYES);
    yes->SetDefault(true);
    PlaceButton(*this, *Panel, "butNo", u"No", 520, 120, IDNO)->Cancel = true;
    // The keyboard starts on the answer of the panel that shows, not on its check box.
    OnShow = [this, ok, yes](TObject*) { (Panel->Visible() ? yes : ok)->SetFocus(); };
  }
  std::string ClassName() const override { return "TMessageForm"; }

  // The window's size follows the panel that shows.
  void FitTo(TWinControl& panel) {
    // The width is the panel's right edge plus a 20 margin, and the height is its bottom edge. For
    // either panel at 60,0, 680 wide and 160 high, that gives 760 by 160.
    SetBounds(Left(), Top(), panel.Left() + panel.Width() + 20, panel.Top() + panel.Height());
  }

  TUniPanel* PanelDef;
  TUniLabel* MainLabel;
  TUniLabel* MessLabel;
  TUniCheckBox* NoticeOff;
  TUniPanel* Panel;
  TUniLabel* InfoLabel;
  TUniCheckBox* QuestionOff;
};

class TAddHistoryForm : public TOwnedDialog {
 public:
  TAddHistoryForm(TComponent* owner, HWND ownerWindow) : TOwnedDialog(owner, ownerWindow, false) {
    SetName("AddHistoryForm");
    BorderStyle = TFormBorderStyle::bsSingle;
    SetWideControlText(this, u"Pellix - Bookmarks");
    SetBounds(0, 0, 330, 154);
    PlacePicture(*this, "ICON_NEW_BOOKMARK");
    PlaceBoldLabel(*this, *this, "titleLabel", u"Form Added to Form History", {60, 8, 260, 20});
    PlaceWrappedLabel(
        *this, *this, "textLabel",
        u"Every submitted form is kept in Form History. You can save it as a bookmark for future "
        u"use or remove it anytime.",
        {60, 32, 260, 60});
    XShowEachTime = PlaceCaptioned<TUniCheckBox>(
        *this, *this, "XShowEachTime", u"Show this message every time I submit a form", {12, 96, 300, 20});
    auto* ok = PlaceButton(*this, *this, "butOK", u"OK", 240, 122, mrOk);
    ok->SetDefault(true);
    // A zero-size button with no caption and mrCancel gives the window an Escape key that closes
    // it without OK.
    PlaceButton(*this, *this, "butEscape", u"", {0, 0, 0, 0}, mrCancel)->Cancel = true;
    FocusOnShow(*this, ok);
  }
  std::string ClassName() const override { return "TAddHistoryForm"; }
  TUniCheckBox* XShowEachTime;
};

class TAutoFillForm : public TOwnedDialog {
 public:
  TAutoFillForm(TComponent* owner, HWND ownerWindow) : TOwnedDialog(owner, ownerWindow, false) {
    SetName("AutoFillForm");
    BorderStyle = TFormBorderStyle::bsDialog;
    SetWideControlText(this, u"Pellix");
    SetBounds(0, 0, 366, 210);
    PlacePicture(*this, "ICON_ICON_VAULT");
    PlaceBoldLabel(*this, *this, "titleLabel", u"Pellix - Autofill feature", {60, 8, 290, 20});
    PlaceCaptioned<TUniLabel>(*this, *this, "filledLabel",
                              u"This form has been automatically filled in by Pellix.", {60, 32, 290, 20});
    PlaceWrappedLabel(*this, *this, "enabledLabel",
                      u"Autofill feature is enabled by default and will automatically attempt to fill in web "
                      u"forms for you.",
                      {60, 56, 290, 40});
    auto* more = PlaceCaptioned<TUniLabel>(*this, *this, "learnMoreLabel", u"Learn more about Autofill",
                                           {60, 100, 290, 20});
    more->Font().SetStyle(fsUnderline);
    // Posts the help command for the autofill topic to the main window instead of opening help
    // here.
    more->OnClick = [](TObject*) { PostToMainWindow(kCmdHelpTopic, kHelpTopicAutoFill); };
    KeepEnabled = PlaceCaptioned<TUniCheckBox>(*this, *this, "UniCheckBox2", u"Keep Autofill feature enabled",
                                               {60, 130, 290, 20});
    KeepEnabled->Font().SetStyle(fsBold);
    // Checked by default, so dismissing the notice with OK leaves autofill on.
    KeepEnabled->SetChecked(true);
    auto* ok = PlaceButton(*this, *this, "butOK", u"OK", 280, 176, mrOk);
    ok->SetDefault(true);
    FocusOnShow(*this, ok);
  }
  std::string ClassName() const override { return "TAutoFillForm"; }
  TUniCheckBox* KeepEnabled;
};

class TCloseForm : public TForm {
 public:
  explicit TCloseForm(TComponent* owner) : TForm(owner) {
    SetName("CloseForm");
    BorderStyle = TFormBorderStyle::bsDialog;
    SetWideControlText(this, u"Pellix");
    SetBounds(0, 0, 309, 172);
    PlacePicture(*this, "BOX_QUESTION");
    PlaceBoldLabel(*this, *this, "titleLabel", u"Closing Pellix", {60, 8, 240, 20});
    PlaceCaptioned<TUniLabel>(*this, *this, "questionLabel", u"Do you really want to close Pellix now?",
                              {60, 32, 240, 20});
    RunAtStartup = PlaceCaptioned<TUniCheckBox>(*this, *this, "UniCheckBox1", u"Run Pellix at startup",
                                                {12, 70, 280, 20});
    RunAtStartup->SetChecked(true);
    DontAsk = PlaceCaptioned<TUniCheckBox>(*this, *this, "UniCheckBox2",
                                           u"Don\u2019t show this message again", {12, 94, 280, 20});
    // The mrNone result keeps the button from closing the window by itself. CloseClick writes the
    // settings first and then sets mrOk.
    auto* close = PlaceButton(*this, *this, "butSave", u"Close", 140, 136, mrNone);
    close->SetDefault(true);
    close->OnClick = [this](TObject*) { CloseClick(); };
    PlaceButton(*this, *this, "butCancel", u"Cancel", 222, 136, mrCancel)->Cancel = true;
    FocusOnShow(*this, close);
  }
  std::string ClassName() const override { return "TCloseForm"; }

  TUniCheckBox* RunAtStartup;
  TUniCheckBox* DontAsk;

 private:
  // Reached only from the Close button, so Cancel or Escape leaves the startup shortcut and both
  // settings untouched. DontAsk is inverted because SHOW_CLOSE_DIALOG stores whether to ask.
  void CloseClick() {
    CreateShortcuts(RunAtStartup->Checked(), kShortcutRunEntry);
    WriteSetting(u"RUN_STARTUP", RunAtStartup->Checked());
    WriteSetting(u"SHOW_CLOSE_DIALOG", !DontAsk->Checked());
    ModalResult = mrOk;
  }
};

// Above the other windows near the work area's bottom-right corner, where the tray is;
// closes itself after three seconds and frees itself.
class TSplashForm : public TForm {
 public:
  explicit TSplashForm(TComponent* owner) : TForm(owner), timer_(this) {
    SetName("SplashForm");
    BorderStyle = TFormBorderStyle::bsNone;
    const int width = 250, height = 70;
    // The area starts as the whole screen and is then replaced by the work area. The splash sits
    // 20 pixels in from its bottom-right corner. For example, on a 1920 by 1040 work area, the
    // splash is placed at left 1650 and top 950.
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    SetBounds(area.right - width - 20, area.bottom - height - 20, width, height);
    LoadResourcePicture(*PlaceControl<TImage>(*this, *this, "SplashImage", {0, 0, width, height}), "SPLASH");
    // Counts this splash as open until its destructor runs; SplashWindowsOpen reports the count.
    ++open_;
    // With caFree the form frees itself when it closes, so its destructor, which lowers the count,
    // runs then.
    OnClose = [](TObject*, TCloseAction& action) { action = TCloseAction::caFree; };
    timer_.SetInterval(3000);
    // The timer is stopped first, so it cannot fire again while the form is closing and being
    // freed.
    timer_.SetOnTimer([this](TObject*) {
      timer_.SetEnabled(false);
      Close();
    });
  }
  ~TSplashForm() override { --open_; }
  std::string ClassName() const override { return "TSplashForm"; }
  static int open_;

 protected:
  void CreateParams(TCreateParams& params) override {
    TForm::CreateParams(params);
    params.ExStyle |= WS_EX_TOPMOST;
  }

 private:
  TTimer timer_;
};

int TSplashForm::open_ = 0;

}  // namespace

void ShowFillNotice(HWND ownerWindow, int code) {
  // Codes outside 0 to 3 return at once, which also keeps the kNotices index in range.
  if (code < kNoticeNoForms || code > kNoticeMoreForms) return;
  const TNoticeText& notice = kNotices[code];
  if (!Setting(notice.Setting, true)) return;
  auto form = std::make_unique<TMessageForm>(Application, ownerWindow);
  TranslateForm(*form);
  SetWideControlText(form->MainLabel, Translate(notice.Title));
  SetWideControlText(form->MessLabel, Translate(notice.Text));
  form->FitTo(*form->PanelDef);
  CenterOnWindow(*form, 0);
  form->ShowModal();
  // Written after every showing, however the window was closed. A checked box stores false, and
  // this notice stays hidden from then on.
  WriteSetting(notice.Setting, !form->NoticeOff->Checked());
}

int AskAddToIdentity(HWND ownerWindow, const std::u16string& identityName) {
  // Returns mrCancel without showing anything when the question has been switched off.
  if (!Setting(u"AUTO_ADD_IDENT", true)) return mrCancel;
  auto form = std::make_unique<TMessageForm>(Application, ownerWindow);
  TranslateForm(*form);
  form->PanelDef->SetVisible(false);
  form->Panel->SetVisible(true);
  // The two sentences are translated separately and joined by a line break. Only the first %s is
  // replaced with the identity name.
  std::u16string info =
      Translate("You have inserted information that can be added to your active identity - %s.") + u"\r\n" +
      Translate("Do you want to automatically add all new information to your active identity?");
  if (const auto at = info.find(u"%s"); at != std::u16string::npos) info.replace(at, 2, identityName);
  SetWideControlText(form->InfoLabel, info);
  form->FitTo(*form->Panel);
  CenterOnWindow(*form, 0);
  const TModalResult result = form->ShowModal();
  // Only a checked box writes, turning the question off for later calls. An unchecked box changes
  // nothing.
  if (form->QuestionOff->Checked()) WriteSetting(u"AUTO_ADD_IDENT", false);
  // Escape, and a question no one could answer, count as "No".
  return result == IDYES ? IDYES : IDNO;
}

bool ShowAddedToHistory(HWND ownerWindow, bool& showEachTime) {
  auto form = std::make_unique<TAddHistoryForm>(Application, ownerWindow);
  form->XShowEachTime->SetChecked(showEachTime);
  TranslateForm(*form);
  // Any result other than mrOk, such as Escape through the hidden button, returns false and leaves
  // showEachTime as it was.
  if (form->ShowModal() != mrOk) return false;
  showEachTime = form->XShowEachTime->Checked();
  return true;
}

void ShowAutoFillForm(HWND ownerWindow) {
  // AUTOFILLMESS is written before the window shows, so the notice appears once, however it is
  // closed.
  if (Setting(u"AUTOFILLMESS", false)) return;
  WriteSetting(u"AUTOFILLMESS", true);
  auto form = std::make_unique<TAutoFillForm>(Application, ownerWindow);
  TranslateForm(*form);
  // Over the browser window of the page that was filled.
  CenterOnWindow(*form, ownerWindow);
  form->ShowModal();
  // Starts from the current fill settings and changes only AutoFill, which also goes into its own
  // setting.
  formfill::TPageFillSettings fill = formfill::PageFillSettings();
  fill.AutoFill = form->KeepEnabled->Checked();
  formfill::SetPageFillSettings(fill);
  WriteSetting(u"AUTOFILL", fill.AutoFill);
}

bool AskClose(TDialogLauncher& launcher) {
  if (!Setting(u"SHOW_CLOSE_DIALOG", true)) return true;
  auto form = std::make_unique<TCloseForm>(Application);
  TranslateForm(*form);
  // Runs the form through the launcher's close slot. Only the mrOk that CloseClick sets lets the
  // program close; Cancel or Escape keep it open.
  return launcher.RunModalSlot(TDialogSlot::CloseForm, *form, 0) == mrOk;
}

void ShowSplashWindow() {
  // No pointer is kept; the form frees itself when its timer closes it.
  auto* splash = new TSplashForm(Application);
  splash->Show();
}

int SplashWindowsOpen() { return TSplashForm::open_; }
