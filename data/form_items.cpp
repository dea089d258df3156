/*
 * Implements the records and lists of saved page data: vaults, form history, form bookmarks and
 * password history. A form item holds its fields either as the enciphered DATA text or, after
 * DecodeFields, as a decoded list. EncodeFields and SaveToStream turn that list back into DATA
 * through the field-list text built here. On save, each item's record values are packed by the
 * given TWideCrypt into RecordText, and on load they are unpacked from it. The setters clear
 * RecordText, so the next save encodes the record again. The list classes supply file names, item
 * factories and range checks, and the program-wide functions at the end search bookmarks and
 * passwords, asking the vault list about locked vaults.
 */
#include "data/form_items.h"

#include <algorithm>
#include <cstdint>

#include "data/address_helpers.h"
#include "data/data_globals.h"
#include "platform/base/clock.h"
#include "platform/base/text.h"

namespace {

// These are the separators and escapes of the field-list text described in the header. Because CR
// and LF are stored as escapes, each field always stays on one line.
constexpr char16_t kNameEnd = u'\u0001';
constexpr char16_t kIdEnd = u'\u0002';
constexpr char16_t kStoredCR = u'\u0003';
constexpr char16_t kStoredLF = u'\u0004';
constexpr char16_t kGeneratedMark = u'\u0006';

// Host-name fragments of the map service and the auction site whose search forms
// are not worth a history entry.
constexpr std::u16string_view kMapServiceFragment = u"maps.google.";
constexpr std::u16string_view kAuctionSiteFragment = u"ebay.";

// The text is taken by value, so the caller's string is untouched, and the copy is returned with
// every From turned into To.
std::u16string Replaced(std::u16string text, char16_t from, char16_t to) {
  std::replace(text.begin(), text.end(), from, to);
  return text;
}

// For example, Name "user", ID "u1" and Value "a\r\nb", not generated, give "user", U+0001, "u1",
// U+0002, "a", U+0003, U+0004, "b" and then LF. An empty list gives empty text.
std::u16string FieldListText(const TFormFieldList& fields) {
  std::u16string text;
  for (const TFormListItem& field : fields) {
    text.append(field.Name).append(1, kNameEnd).append(field.ID).append(1, kIdEnd);
    if (field.Generated) text.append(1, kGeneratedMark);
    text.append(Replaced(Replaced(field.Value, u'\r', kStoredCR), u'\n', kStoredLF)).append(1, u'\n');
  }
  return text;
}

// One field from a line of the field-list text; false for a line that is not one.
bool ParseFieldLine(std::u16string_view line, TFormListItem& field) {
  // The first U+0001 ends the name and the first U+0002 after it ends the id. Everything after
  // that is the value, which may itself contain either mark.
  std::size_t nameEnd = line.find(kNameEnd);
  if (nameEnd == std::u16string_view::npos) return false;
  std::size_t idEnd = line.find(kIdEnd, nameEnd + 1);
  if (idEnd == std::u16string_view::npos) return false;
  field.Name = line.substr(0, nameEnd);
  field.ID = line.substr(nameEnd + 1, idEnd - nameEnd - 1);
  std::u16string value(line.substr(idEnd + 1));
  // A leading U+0006 means the value was generated, and it is stripped. An empty value is never
  // marked as generated.
  field.Generated = !value.empty() && value.front() == kGeneratedMark;
  if (field.Generated) value.erase(0, 1);
  // This undoes the escaping of FieldListText, turning U+0003 back into CR and U+0004 back into
  // LF.
  field.Value = Replaced(Replaced(std::move(value), kStoredCR, u'\r'), kStoredLF, u'\n');
  return true;
}

// Lines end at CR, LF or CR LF.
std::vector<std::u16string_view> SplitLines(std::u16string_view text) {
  std::vector<std::u16string_view> lines;
  while (!text.empty()) {
    // For "a\n\nb" the lines are "a", "" and "b". Blank lines in the middle are kept as empty
    // views, but a trailing break adds no empty last line because the loop stops on empty text.
    std::size_t end = text.find_first_of(u"\r\n");
    lines.push_back(text.substr(0, end));
    if (end == std::u16string_view::npos) break;
    std::size_t next = end + 1;
    // A CR is consumed together with the LF only when the LF comes directly after it, so LF
    // followed by CR counts as two breaks.
    if (text[end] == u'\r' && next < text.size() && text[next] == u'\n') ++next;
    text.remove_prefix(next);
  }
  return lines;
}

// These convert through the system code page. Enciphered DATA passes through them between the
// cipher's narrow strings and the wide record value.
std::u16string WideOf(const std::string& text) { return platform::AnsiToWide(text); }
std::string NarrowOf(const std::u16string& text) { return platform::WideToAnsi(text); }

bool Contains(std::u16string_view text, std::u16string_view part) {
  return text.find(part) != std::u16string_view::npos;
}

}  // namespace

// ---- vaults ----

bool TVaultItem::LoadFromStream(TStreamReader& reader, TWideCrypt* crypt) {
  if (!TDataItem::LoadFromStream(reader, crypt)) return false;
  // When there is no record text or no cipher, the vault loads with its values untouched. The
  // parameters are cleared before decoding, so values set for another record are not read back
  // into this one.
  if (RecordText.empty() || crypt == nullptr) return true;
  crypt->ClearParams();
  if (!crypt->Decode(RecordText)) return false;
  caption_ = crypt->GetValue(u"VAULTNAME");
  TestCrypt = NarrowOf(crypt->GetValue(u"TESTCRYPT"));
  return true;
}

bool TVaultItem::SaveToStream(TStreamWriter& writer, TWideCrypt* crypt) {
  // The record is encoded again only when a change has cleared RecordText. Otherwise the text that
  // was read is written back unchanged. An empty encoding fails the save.
  if (RecordText.empty() && crypt != nullptr) {
    crypt->ClearParams();
    crypt->SetValue(u"VAULTNAME", caption_);
    crypt->SetValue(u"TESTCRYPT", WideOf(TestCrypt));
    RecordText = crypt->Encode();
    if (RecordText.empty()) return false;
  }
  return TDataItem::SaveToStream(writer, crypt);
}

// UnlockExpiry is compared with the current time, so an unlocked vault counts as locked again once
// that time has passed, even though Unlocked still reads true.
bool TVaultItem::IsLocked() const { return !Unlocked || platform::Now() > UnlockExpiry; }

// ---- forms ----

TFormItem::TFormItem(TDataItems* owner) : TDataItem(owner) { HasDate = true; }

bool TFormItem::LoadFromStream(TStreamReader& reader, TWideCrypt* crypt) {
  if (!TDataItem::LoadFromStream(reader, crypt)) return false;
  if (RecordText.empty() || crypt == nullptr) return true;
  crypt->ClearParams();
  if (!crypt->Decode(RecordText)) return false;
  caption_ = crypt->TakeValue(u"CAPTION");
  url_ = crypt->TakeValue(u"URL");
  formId_ = crypt->TakeValue(u"FORMID");
  formName_ = crypt->TakeValue(u"FORMNAME");
  data_ = crypt->TakeValue(u"DATA");
  // SiteDefault follows the FORMID and FORMNAME just read, and is set only when both equal
  // kSiteDefaultMarker.
  ApplySiteDefaultRule();
  // The fields are read when first asked for: a text that would not decipher then
  // would read as no fields, and be saved so.
  return data_.empty() || !FixedCrypt || FixedCrypt->Deciphers(data_);
}

bool TFormItem::SaveToStream(TStreamWriter& writer, TWideCrypt* crypt) {
  if (RecordText.empty() && crypt != nullptr) {
    // A decoded list takes precedence over DATA: it is enciphered again, and an empty list stores
    // an empty DATA. Without FixedCrypt the save fails instead of writing the old DATA for changed
    // fields.
    if (fields_ != nullptr) {
      if (!FixedCrypt) return false;
      data_ = fields_->empty() ? u"" : WideOf(FixedCrypt->EncryptString(FieldListText(*fields_)));
    }
    crypt->ClearParams();
    crypt->SetValue(u"CAPTION", caption_);
    crypt->SetValue(u"URL", url_);
    crypt->SetValue(u"FORMID", formId_);
    crypt->SetValue(u"FORMNAME", formName_);
    crypt->SetValue(u"DATA", data_);
    RecordText = crypt->Encode();
    if (RecordText.empty()) return false;
    // The flag is computed again here because the setters may have changed FORMID or FORMNAME
    // since the item was loaded.
    ApplySiteDefaultRule();
  }
  return TDataItem::SaveToStream(writer, crypt);
}

void TFormItem::SetRecordValue(std::u16string& field, std::u16string_view text) {
  // Setting the same text keeps RecordText, so the next save does not encode the record again.
  if (field == text) return;
  field = text;
  RecordText.clear();
}

void TFormItem::SetURL(std::u16string_view text) { SetRecordValue(url_, text); }
void TFormItem::SetFormID(std::u16string_view text) { SetRecordValue(formId_, text); }
void TFormItem::SetFormName(std::u16string_view text) { SetRecordValue(formName_, text); }

// Unlike SetRecordValue, this always clears RecordText, even when the data is unchanged.
void TFormItem::SetData(std::u16string data) {
  data_ = std::move(data);
  RecordText.clear();
}

void TFormItem::ApplySiteDefaultRule() { SiteDefault = IsSiteDefaultForm(); }

void TFormItem::DecodeFields() {
  // Any earlier decoded list is replaced, and edits made to it are dropped. Without DATA or
  // FixedCrypt the result is an empty list that is still present. Lines without both separators
  // are skipped.
  fields_ = std::make_unique<TFormFieldList>();
  if (data_.empty() || !FixedCrypt) return;
  std::u16string text = FixedCrypt->DecryptString(NarrowOf(data_));
  for (std::u16string_view line : SplitLines(text)) {
    TFormListItem field;
    if (ParseFieldLine(line, field)) fields_->push_back(std::move(field));
  }
}

void TFormItem::EncodeFields() {
  // Without the cipher object the fields are kept rather than lost.
  if (fields_ == nullptr || !FixedCrypt) return;
  SetData(fields_->empty() ? u"" : WideOf(FixedCrypt->EncryptString(FieldListText(*fields_))));
  // Once the list is freed, HasFields turns false, and the next AddField or MergeFields decodes
  // DATA again.
  fields_.reset();
}

int TFormItem::FieldCount() const { return fields_ ? static_cast<int>(fields_->size()) : 0; }

TFormListItem* TFormItem::GetField(int index) const {
  // FieldCount is 0 while no list is decoded, so every index then returns null.
  if (index < 0 || index >= FieldCount()) return nullptr;
  return &(*fields_)[static_cast<std::size_t>(index)];
}

TFormListItem* TFormItem::FindField(std::u16string_view name, std::u16string_view id) const {
  if (!fields_) return nullptr;
  auto hit = std::find_if(fields_->begin(), fields_->end(),
                          [&](const TFormListItem& f) { return f.Name == name && f.ID == id; });
  return hit == fields_->end() ? nullptr : &*hit;
}

void TFormItem::AddField(const TFormListItem& field) {
  // Fields still held only in DATA are decoded first, so adding never drops them.
  if (!fields_) DecodeFields();
  // Only the stored members are copied. IdentKey and FieldType, which are run-time only, stay
  // empty.
  TFormListItem copy;
  copy.Name = field.Name;
  copy.ID = field.ID;
  copy.Value = field.Value;
  copy.Generated = field.Generated;
  fields_->push_back(std::move(copy));
  // Clearing DATA marks the record as changed, so SaveToStream rebuilds DATA from the list.
  SetData(u"");
}

void TFormItem::AddFields(const TFormFieldList& list) {
  for (const TFormListItem& field : list) AddField(field);
}

// For example, a stored (user, u1, "a") merged with (user, u1, "b") and (pass, p1, "x") ends as
// user "b" plus a new pass field. A pair repeated within List updates the field added by its first
// occurrence.
void TFormItem::MergeFields(const TFormFieldList& list) {
  if (!fields_) DecodeFields();
  for (const TFormListItem& field : list) {
    if (TFormListItem* stored = FindField(field.Name, field.ID)) {
      stored->Value = field.Value;
      SetData(u"");
    } else {
      AddField(field);
    }
  }
}

bool TFormItem::SameFieldValues(const TFormFieldList* list) const {
  // Stored fields that List does not name do not matter. An empty List gives true as long as
  // fields are decoded.
  if (list == nullptr || !fields_) return false;
  return std::all_of(list->begin(), list->end(), [&](const TFormListItem& field) {
    const TFormListItem* stored = FindField(field.Name, field.ID);
    return stored != nullptr && stored->Value == field.Value;
  });
}

std::u16string TPasswordItem::GetPassword() const {
  // Empty DATA, or no FixedCrypt, gives an empty password.
  if (data_.empty() || !FixedCrypt) return {};
  return FixedCrypt->DecryptString(NarrowOf(data_));
}

void TPasswordItem::SetPassword(std::u16string_view text) {
  if (!FixedCrypt) return;
  SetData(WideOf(FixedCrypt->EncryptString(text)));
}

// ---- lists ----

TVaultItems::TVaultItems() {
  // These are the file name and magic the base list uses to read and write this list.
  FileName = kVaultsFile;
  Magic = kVaultsMagic;
}

std::unique_ptr<TDataItem> TVaultItems::CreateItem() { return std::make_unique<TVaultItem>(this); }

bool TVaultItems::InRange(const TDataItem& item, const std::vector<std::u16string>& /*strings*/) const {
  // A vault with id 0 is out of range for this list, because 0 means "no vault".
  return item.VaultID != 0;
}

TVaultItem* TVaultItems::FindById(WORD id) const {
  for (int i = 0; i < Count(); ++i) {
    if (Vault(i)->VaultID == id) return Vault(i);
  }
  return nullptr;
}

namespace {

bool SameForm(const TFormItem& item, std::u16string_view key, std::u16string_view formName,
              std::u16string_view formId) {
  // FormID and FormName must match exactly. Only the URL is normalised, and Key arrives already
  // normalised.
  return item.FormID() == formId && item.FormName() == formName && NormalizeUrl(item.URL()) == key;
}

}  // namespace

TFormItem* TFormItems::FindForm(std::u16string_view url, std::u16string_view formName,
                                std::u16string_view formId) const {
  std::vector<TFormItem*> found;
  FindForms(url, formName, found, formId);
  return found.empty() ? nullptr : found.front();
}

void TFormItems::FindForms(std::u16string_view url, std::u16string_view formName,
                           std::vector<TFormItem*>& result, std::u16string_view formId) const {
  // The URL is normalised once for the whole scan rather than once for each item.
  std::u16string key = NormalizeUrl(url);
  for (int i = 0; i < Count(); ++i) {
    if (SameForm(*Form(i), key, formName, formId)) result.push_back(Form(i));
  }
}

bool TFormItems::InRange(const TDataItem& item, const std::vector<std::u16string>& /*strings*/) const {
  // When no vault list exists, any vault id passes.
  return item.VaultID == 0 || !VaultList || VaultList->FindById(item.VaultID) != nullptr;
}

TFormItem* TFormItems::FindSiteDefaultForPage(std::u16string_view url) const {
  // An https page tries three keys in order: its own address, the bare host, then the host's http
  // address. Any other page tries only the first key.
  std::vector<std::u16string> keys{SiteDefaultAddress(url)};
  if (IsHttpsUrl(url)) keys.insert(keys.end(), {ExtractUrlDomain(url), u"http://" + ExtractUrlDomain(url)});
  for (const std::u16string& key : keys) {
    if (TFormItem* found = FindForm(key, kSiteDefaultMarker, kSiteDefaultMarker)) return found;
  }
  return nullptr;
}

TFormItem* TFormItems::TakeSiteDefault(std::u16string_view url) {
  const std::u16string key = SiteDefaultAddress(url);
  TFormItem* found = FindForm(key, kSiteDefaultMarker, kSiteDefaultMarker);
  if (found == nullptr && IsHttpsUrl(url)) {
    // A record from an older file that is found under the host key is moved to the page's key.
    // SetURL clears its RecordText, so the next save writes the new URL.
    found = FindForm(ExtractUrlDomain(url), kSiteDefaultMarker, kSiteDefaultMarker);
    if (found != nullptr) found->SetURL(key);
  }
  return found;
}

THistoryItems::THistoryItems() {
  FileName = kHistoryFile;
  Magic = kHistoryMagic;
}

std::unique_ptr<TDataItem> THistoryItems::CreateItem() { return std::make_unique<TFormItem>(this); }

TBookmarkItems::TBookmarkItems() {
  FileName = kBookmarksFile;
  Magic = kBookmarksMagic;
  // The string block holds the folder names, and these are the strings InRange receives.
  HasStrings = true;
}

std::unique_ptr<TDataItem> TBookmarkItems::CreateItem() { return std::make_unique<TBookmarkItem>(this); }

bool TBookmarkItems::InRange(const TDataItem& item, const std::vector<std::u16string>& strings) const {
  // With three folder names, the accepted folder indexes are -1, 0, 1 and 2.
  return TFormItems::InRange(item, strings) && item.IntValue >= -1 &&
         item.IntValue < static_cast<std::int64_t>(strings.size());
}

void TBookmarkItems::DeleteSiteDefaults() {
  // The loop runs backwards so that the items shifted down by Delete are not skipped.
  for (int i = Count() - 1; i >= 0; --i) {
    if (Form(i)->SiteDefault) Delete(i);
  }
}

TPasswordItems::TPasswordItems() {
  FileName = kPasswordsFile;
  Magic = kPasswordsMagic;
}

std::unique_ptr<TDataItem> TPasswordItems::CreateItem() { return std::make_unique<TPasswordItem>(this); }

TPasswordItem* TPasswordItems::FindByPassword(std::u16string_view url, std::u16string_view formName,
                                              std::u16string_view password,
                                              std::u16string_view formId) const {
  for (int i = 0; i < Count(); ++i) {
    TPasswordItem* item = Password(i);
    // The URL is compared without normalising. Because of short-circuiting, the password is
    // deciphered only for items whose URL, FormID and FormName already match.
    if (item->URL() == url && item->FormID() == formId && item->FormName() == formName &&
        item->GetPassword() == password) {
      return item;
    }
  }
  return nullptr;
}

// ---- program-wide lists and their searches ----

std::unique_ptr<TVaultItems> VaultList;
std::unique_ptr<THistoryItems> HistoryList;
std::unique_ptr<TBookmarkItems> BookmarkList;
std::unique_ptr<TPasswordItems> PasswordList;

TVaultItem* FindVault(WORD id) { return VaultList ? VaultList->FindById(id) : nullptr; }

void ListVaults(TWideStrings& strings) {
  strings.Clear();
  if (!VaultList) return;
  for (int i = 0; i < VaultList->Count(); ++i) {
    TVaultItem* vault = VaultList->Vault(i);
    // The entry's object carries the vault id as a number, not a pointer.
    strings.AddObject(vault->Caption(),
                      reinterpret_cast<TObject*>(static_cast<std::intptr_t>(vault->VaultID)));
  }
}

bool IsSavedForm(const TDataItem* item) {
  if (item == nullptr) return false;
  // Membership is checked by pointer in the bookmark list and then the history list. The password
  // list is not searched.
  return (BookmarkList && BookmarkList->IndexOf(item) >= 0) ||
         (HistoryList && HistoryList->IndexOf(item) >= 0);
}

TFormItem* FindBookmarkForPage(std::u16string_view url, std::u16string_view formName,
                               std::u16string_view formId, bool checkVault) {
  if (!BookmarkList) return nullptr;
  TFormItem* bookmark = BookmarkList->FindForm(url, formName, formId);
  // When checkVault is set, a bookmark whose vault is missing or locked is dropped, and the search
  // falls back to the site default. When it is not set, such a bookmark is returned without
  // decoding its fields.
  if (bookmark != nullptr && bookmark->VaultID != 0) {
    if (checkVault) {
      TVaultItem* vault = FindVault(bookmark->VaultID);
      if (vault == nullptr || vault->IsLocked()) {
        bookmark = nullptr;
      } else {
        bookmark->DecodeFields();
      }
    }
  } else if (bookmark != nullptr) {
    bookmark->DecodeFields();
  }
  if (bookmark == nullptr) {
    bookmark = BookmarkList->FindSiteDefaultForPage(url);
    if (bookmark != nullptr) bookmark->DecodeFields();
  }
  return bookmark;
}

bool FindFieldValue(const TFormFieldList* fields, std::u16string_view name, std::u16string_view id,
                    std::u16string& value) {
  // Value is cleared first, so a miss or a null list leaves it empty.
  value.clear();
  if (fields == nullptr) return false;
  for (const TFormListItem& field : *fields) {
    if (field.ID == id && field.Name == name) {
      value = field.Value;
      return true;
    }
  }
  return false;
}

void GetSavedPassword(const TFormItem* formItem, std::u16string& password) {
  password.clear();
  if (formItem == nullptr || !PasswordList) return;
  // A site default's password follows the same scheme rule as its bookmark.
  TFormItem* found = formItem->IsSiteDefaultForm()
                         ? PasswordList->FindSiteDefaultForPage(formItem->URL())
                         : PasswordList->FindForm(formItem->URL(), formItem->FormName(), formItem->FormID());
  // Items of the password list are created by its CreateItem as TPasswordItem, and the cast relies
  // on that.
  auto* item = static_cast<TPasswordItem*>(found);
  if (item == nullptr) return;
  // A password kept in a missing or locked vault is withheld, and Password stays empty.
  if (item->VaultID != 0) {
    TVaultItem* vault = FindVault(item->VaultID);
    if (vault == nullptr || vault->IsLocked()) return;
  }
  password = item->GetPassword();
}

bool IsSkippedForm(std::u16string_view url, std::u16string_view formName, const TFormFieldList* fields) {
  // A null list is never skipped, while a list of zero or one field always is. Both texts are
  // lower-cased, so the fragments match in any case, and the name words count only with the second
  // host fragment.
  if (fields == nullptr) return false;
  if (fields->size() < 2) return true;
  std::u16string lowerUrl = platform::LowerCase(url);
  std::u16string lowerName = platform::LowerCase(formName);
  return Contains(lowerUrl, kMapServiceFragment) ||
         (Contains(lowerUrl, kAuctionSiteFragment) &&
          (Contains(lowerName, u"find") || Contains(lowerName, u"search")));
}
