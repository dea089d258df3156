/*
 * Builds the password prompt's controls in code and makes its caption. The Unlock button is
 * enabled only while the edit holds text. PrepareTexts switches the caption, label, button text
 * and picture between the master and the vault form of the prompt, so IsMaster and VaultName must
 * be set before it is called. The caption goes through HtmlAsciiText, so the HTML label always
 * gets plain ASCII. The owner window given to the constructor is used once, when the window's
 * creation parameters are made, and is then cleared.
 */
#include "app/master_password/vault_pwd_form.h"

#include "app/main_window/main_form.h"
#include "app/window_base/form_translation.h"
#include "app/window_base/window_parts.h"
#include "controls/unicode/uni_sysutils.h"
#include "platform/base/html_text.h"
#include "support/translator.h"

namespace {

// A control of the form in the form's font: a control does not take its parent's.
template <typename Control>
Control* InFormFont(TVaultPwdForm& form, Control* control) {
  // Copies the form's font onto the control. The constructor sets the form's font to Tahoma 8
  // before it places any control, so each control gets that font.
  control->Font().Assign(&form.Font());
  return control;
}

// Writes a decimal reference; for example, code 233 gives "&#233;".
void AppendReference(std::string& out, std::uint32_t code) { out += "&#" + std::to_string(code) + ";"; }

}  // namespace

TVaultPwdForm::TVaultPwdForm(TComponent* owner, HWND ownerWindow) : TForm(owner), ownerWindow_(ownerWindow) {
  SetName("VaultPwdForm");
  BorderStyle = TFormBorderStyle::bsDialog;
  SetCaption("Pellix - Enter Password");
  Font().SetName("Tahoma");
  Font().SetSize(8);
  SetBounds(0, 0, 328, 144);
  txtPassword = InFormFont(*this, PlaceEdit(*this, *this, "txtPassword", 64, 78, 251, u'*'));
  txtPassword->OnChange = [this](TObject* sender) { txtPasswordChange(sender); };
  butUnlock = InFormFont(*this, PlaceButton(*this, *this, "butUnlock", u"Unlock", 160, 110, mrOk));
  butUnlock->SetDefault(true);
  // Starts disabled; txtPasswordChange enables it once the edit holds text.
  butUnlock->SetEnabled(false);
  butCancel = InFormFont(*this, PlaceButton(*this, *this, "butCancel", u"Cancel", 240, 110, mrCancel));
  butCancel->Cancel = true;
  lblPassword = InFormFont(
      *this, PlaceCaptioned<TUniLabel>(*this, *this, "lblPassword", u"Password:", {64, 60, 251, 14}));
  lblPassword->Font().SetStyle(fsBold);
  lblPassword->Tag = kUntranslatedTag;
  // Both pictures are loaded at construction and left hidden; PrepareTexts places and shows the
  // one that fits IsMaster.
  auto hiddenPicture = [this](const char* name, const char* resource) {
    auto* image = InFormFont(*this, PlaceControl<TImage>(*this, *this, name, {0, 0, 32, 32}));
    image->SetVisible(false);
    LoadResourcePicture(*image, resource);
    return image;
  };
  ImgMaster = hiddenPicture("ImgMaster", "ICON_MASTER");
  ImgVault = hiddenPicture("ImgVault", "ICON_ICON_VAULT");
  pnlCaption = InFormFont(*this, PlaceControl<TPanel>(*this, *this, "pnlCaption", {64, 14, 251, 37}));
  pnlCaption->SetBevelOuter(bvNone);
  lblCaption =
      InFormFont(*this, PlaceControl<TMkHtmlLabel>(*this, *pnlCaption, "lblCaption", {0, 0, 251, 37}));
  // The label takes the panel's colour, so its background matches the panel it fills.
  lblCaption->SetColor(pnlCaption->Color());
  lblCaption->SetAlign(alClient);
  // The password is typed as soon as the prompt shows.
  OnShow = [this](TObject*) { txtPassword->SetFocus(); };
}

void TVaultPwdForm::CreateParams(TCreateParams& params) {
  TForm::CreateParams(params);
  // Without an owner, the window found by the main form's class name becomes the parent.
  params.WndParent = ownerWindow_ != 0 ? ownerWindow_ : FindWindowA(kMainFormClass, nullptr);
  params.ExStyle |= WS_EX_TOPMOST;
  // The given owner serves once. If the handle is created again, the main window is looked up
  // instead.
  ownerWindow_ = 0;
}

void TVaultPwdForm::txtPasswordChange(TObject*) { butUnlock->SetEnabled(!txtPassword->Text().empty()); }

void TVaultPwdForm::PrepareTexts() {
  lblCaption->SetCaption(VaultPromptCaption(IsMaster, VaultName));
  lblPassword->SetCaption(Translate(IsMaster ? "Master Password:" : "Password:"));
  butUnlock->SetCaption(Translate(IsMaster ? "OK" : "Unlock"));
  // Only the chosen picture is moved to 18,18 and shown. The other stays hidden at 0,0.
  TImage* image = IsMaster ? ImgMaster : ImgVault;
  image->SetBounds(18, 18, image->Width(), image->Height());
  image->SetVisible(true);
}

// Characters from 0x20 to 0x7E pass through unchanged. For example, U+D83D followed by U+DE00
// gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written "&#128512;". A line break U+000A becomes
// "&#10;".
std::string HtmlAsciiText(std::u16string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
               text[i + 1] <= 0xDFFF) {
      // The ++i consumes the low half, which this single reference already covers.
      AppendReference(out, 0x10000 + ((static_cast<std::uint32_t>(c) - 0xD800) << 10) + (text[++i] - 0xDC00));
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      AppendReference(out, 0xFFFD);
    } else {
      AppendReference(out, c);
    }
  }
  return out;
}

std::string VaultPromptCaption(bool isMaster, const std::u16string& vaultName) {
  if (isMaster)
    return HtmlAsciiText(Translate("Enter Your <b>Master Password</b> to unlock the application."));
  // The name is HTML-escaped before it is inserted, so markup characters in a vault name show as
  // text while the translation's own <b> stays markup. The placeholder is matched without regard
  // to case, and every occurrence is replaced.
  const std::u16string text = Translate("Enter your password to unlock the \"<b>%VAULT_NAME</b>\" vault.");
  const std::u16string name = platform::HtmlEscaped(vaultName, platform::HtmlPlace::Attribute);
  return HtmlAsciiText(WideStringReplace(text, u"%VAULT_NAME", name, false, rfReplaceAll | rfIgnoreCase));
}
