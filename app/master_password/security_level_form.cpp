/*
 * Builds and runs the dialog that picks a master-password security level on a vertical slider from
 * 0 to 3, with a minutes edit for the levels that expire. The slider's OnChange and the Default
 * button both go through ShowLevel. ShowLevel takes the texts from kLevels, enables the minutes
 * edit by the level's Expires flag and lays the labels out by their new widths.
 * ChooseSecurityLevel loads the current values into the form, shows it modally and copies the
 * slider position and the edit's number back only on OK.
 */
#include "app/master_password/security_level_form.h"

#include <charconv>
#include <string>

#include "app/help/help_window.h"
#include "app/window_base/dialog_launcher.h"
#include "app/window_base/form_translation.h"
#include "platform/base/text.h"
#include "platform/win/keyboard.h"
#include "support/translator.h"

namespace {

constexpr int kMaxLevel = 3;
constexpr int kTextLeft = 76;

// Texts for one level. Description holds one or two sentences, the second nullptr when absent, and
// Expires says whether the minutes edit applies.
struct TLevelTexts {
  const char* Caption;
  const char* Definition;
  const char* Description[2];
  bool Expires;
};

// Indexed by level, so the order must follow slider positions 0 to 3.
constexpr TLevelTexts kLevels[] = {
    {"Password Protection Disabled",
     "",
     {"Application is not protected, and all personal data can be accessed without any password.",
      "This setting is not recommended unless you're the only user of the computer."},
     false},
    {"Password Required Upon Application Start Only",
     "",
     {"Password is required upon start of application only.",
      "All data is available until the application is restarted."},
     false},
    {"Time Expiring Password",
     "(Default)",
     {"Password is required upon start of application and expires after a set period determined by you.",
      nullptr},
     true},
    {"Constant Password Protection",
     "",
     {"Password is required to access any part of the application as well as perform any action.", nullptr},
     true},
};

// The edit's number, when it holds one.
bool MinutesOf(const std::u16string& text, std::int32_t& minutes) {
  const std::string digits = platform::WideToAnsi(text);
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole text must be digits that fit an int32: "12a", an empty edit or an overflowing number
  // gives false and leaves Minutes untouched.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return false;
  minutes = value;
  return true;
}

// Only digits reach the edit; navigation and editing keys pass.
void DigitsOnlyKeyDown(TObject*, WORD& key, TShiftState) {
  // Keys up to VK_DOWN, such as backspace, tab, enter, escape, space, paging and arrows, pass;
  // above it only top-row or keypad digits and Delete survive, and every other key is zeroed.
  const bool digit = (key >= '0' && key <= '9') || (key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9);
  if (key > VK_DOWN && !digit && key != VK_DELETE) key = 0;
}

void DigitsOnlyKeyPress(TObject*, char& key) {
  // Characters below space, such as backspace, pass; every other non-digit, space included, is
  // dropped, which catches characters the key-down filter lets through.
  if (static_cast<unsigned char>(key) >= ' ' && (key < '0' || key > '9')) key = 0;
}

}  // namespace

TSecurityLevel::TSecurityLevel(TComponent* owner, HWND ownerWindow) : TOwnedDialog(owner, ownerWindow) {
  SetName("SecurityLevel");
  BorderStyle = TFormBorderStyle::bsSingle;
  SetWideControlText(this, u"Pellix");
  SetBounds(0, 0, 402, 272);
  PlaceBoldLabel(*this, *this, "lblTitle", u"Master Password Security Level", 12, 12);
  PlaceLabel(*this, *this, "lblIntro", u"Move the slider to set the security level of your Master Password.",
             12, 32);
  trackSecLevel = PlaceControl<TTrackBar>(*this, *this, "trackSecLevel", {16, 60, 45, 150});
  trackSecLevel->Orientation = TTrackBarOrientation::trVertical;
  trackSecLevel->TickMarks = TTickMark::tmBoth;
  trackSecLevel->PageSize = 1;
  trackSecLevel->SetRange(0, kMaxLevel);
  // Moving the slider redisplays the texts for its new position.
  trackSecLevel->OnChange = [this](TObject*) { ShowLevel(trackSecLevel->Position()); };
  lblLevelCaption = PlaceBoldLabel(*this, *this, "lblLevelCaption", u"", kTextLeft, 64);
  // Caption, definition and help picture all start at the same spot; ShowLevel moves the last two
  // after the text to their left.
  lblLevelDef = PlaceLabel(*this, *this, "lblLevelDef", u"", kTextLeft, 64);
  helpImage = PlaceControl<TImage>(*this, *this, "helpImage", {kTextLeft, 62, 16, 16});
  helpImage->Tag = kHelpTopicSecurityLevel;
  help_ = std::make_unique<TImageHelp>(*helpImage);
  lblLevelDesc = PlaceWrappedLabel(*this, *this, "lblLevelDesc", u"", {kTextLeft, 88, 310, 70});
  txtExpires = PlaceEdit(*this, *this, "txtExpires", kTextLeft, 170, 36);
  // Three characters allow at most 999 minutes to be typed.
  txtExpires->SetMaxLength(3);
  txtExpires->SetText(u"30");
  txtExpires->OnKeyDown = DigitsOnlyKeyDown;
  txtExpires->OnKeyPress = DigitsOnlyKeyPress;
  lblExpire = PlaceLabel(*this, *this, "lblExpire", u"minutes to expire", kTextLeft + 42, 173);
  TUniPanel* bottom = PlaceBottomPanel(*this, "pnlBottom", 41);
  butDefault = PlaceButton(*this, *bottom, "butDefault", u"Default", 12, 8, mrNone);
  // Default picks the expiring level with 60 minutes; the button's result is mrNone, so the window
  // stays open.
  butDefault->OnClick = [this](TObject*) {
    ShowLevel(2);
    txtExpires->SetText(u"60");
  };
  butOK = PlaceButton(*this, *bottom, "butOK", u"OK", 232, 8, mrOk);
  butOK->SetDefault(true);
  butCancel = PlaceButton(*this, *bottom, "butCancel", u"Cancel", 315, 8, mrCancel);
  butCancel->Cancel = true;
  FocusOnShow(*this);
  TranslateForm(*this);
  // Shows level 0 until ChooseSecurityLevel sets the real one.
  ShowLevel(0);
}

void TSecurityLevel::ShowLevel(int level) {
  if (level < 0 || level > kMaxLevel) return;
  // SetPosition fires OnChange, which calls ShowLevel again with the same level. There the
  // position already matches, so the inner call fills the texts and the recursion stops after one
  // step.
  if (trackSecLevel->Position() != level) trackSecLevel->SetPosition(level);  // comes back here
  const TLevelTexts& texts = kLevels[level];
  lblLevelCaption->SetCaption(Translate(texts.Caption));
  lblLevelDef->SetCaption(texts.Definition[0] != '\0' ? Translate(texts.Definition) : u"");
  std::u16string description = Translate(texts.Description[0]);
  if (texts.Description[1] != nullptr) description += u" " + Translate(texts.Description[1]);
  lblLevelDesc->SetCaption(description);
  txtExpires->SetEnabled(texts.Expires);
  lblExpire->SetEnabled(texts.Expires);
  // Laid out after the captions change: the definition 5 pixels past the caption's width, the help
  // picture 6 past the definition's.
  lblLevelDef->SetBounds(lblLevelCaption->Left() + lblLevelCaption->Width() + 5, lblLevelDef->Top(),
                         lblLevelDef->Width(), lblLevelDef->Height());
  helpImage->SetBounds(lblLevelDef->Left() + lblLevelDef->Width() + 6, helpImage->Top(), helpImage->Width(),
                       helpImage->Height());
}

bool ChooseSecurityLevel(HWND owner, std::int32_t& level, std::int32_t& minutes) {
  auto form = std::make_unique<TSecurityLevel>(Application, owner);
  // A level outside 0 to 3, such as 99, is ignored here, so the slider keeps the level 0 the
  // constructor showed and OK would return 0.
  form->ShowLevel(level);
  // Replaces the constructor's 30 with the current minutes.
  form->txtExpires->SetText(platform::AnsiToWide(std::to_string(minutes)));
  CenterOnWindow(*form, owner);
  if (form->ShowModal() != mrOk) return false;
  level = form->trackSecLevel->Position();
  // Minutes is read even for levels that do not expire; an edit that holds no number leaves
  // Minutes as it was.
  MinutesOf(form->txtExpires->Text(), minutes);
  return true;
}
