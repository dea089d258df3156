/*
 * Keeps identities as files, each made of an Int32 magic, a password check text and enciphered
 * KEY=value lines. The index file held by Identities lists each identity as name=file number, with
 * a leading "#" when it was created with a password. The file held by Experience keeps KEY=names
 * lines of field names learned from pages. All of these files share ReadLines and WriteLines. A
 * load that fails, or an identity load refused for a wrong password, sets a flag that stops later
 * saves from overwriting the file. The module operations create and delete identity files together
 * with their index lines, learn field names by matching submitted values against the active
 * identity, store values it lacks, and filter out card and SSN fields.
 */
#include "data/identities.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <vector>

#include "controls/unicode/uni_sysutils.h"
#include "data/data_globals.h"
#include "data/data_items.h"
#include "data/field_dictionary.h"
#include "data/list_notice.h"
#include "data/password_key.h"
#include "data/secrets.h"
#include "platform/base/clock.h"
#include "platform/base/text.h"
#include "platform/fs/entries.h"

std::unique_ptr<TIdentities> Identities;
std::unique_ptr<TExperience> Experience;
std::unique_ptr<TIdentity> ActiveIdentity;

namespace {

// IsSimpleKey compares the upper-cased key with these and reports them as not simple, so
// CheckNewIdentityValues never stores values under them.
constexpr std::u16string_view kCompositeKeys[] = {u"NAME",      u"BIRTHDATE", u"SSN",  u"PHONE",
                                                  u"CCEXPDATE", u"CCVALID",   u"VALUE"};
// WithoutCardOrSsn drops fields matched to these keys, and also fields whose value equals the
// active identity's value under any of them.
constexpr std::u16string_view kCardOrSsnKeys[] = {u"CCNUM", u"CCCODE", u"SSN", u"SSN1", u"SSN2", u"SSN3"};

// Reads Int32 count and that many enciphered lines into Lines; false when a line is
// missing, cut short, or does not decipher (a line that cannot be read is lost data,
// not an empty line). Empty stored lines are skipped.
bool ReadLines(TStreamReader& reader, const TWideCrypt& crypt, std::vector<std::u16string>& lines) {
  std::int32_t count = 0;
  if (!ReadRecordCount(reader, sizeof(std::int32_t), count)) return false;
  for (std::int32_t i = 0; i < count; ++i) {
    std::string sealed;
    if (!ReadStoredString(reader, sealed)) return false;
    // An empty stored line is skipped. A non-empty line that deciphers to empty text fails the
    // whole read, so fewer lines than Count may be returned.
    if (sealed.empty()) continue;
    std::u16string line = crypt.DecryptString(sealed);
    if (line.empty()) return false;
    lines.push_back(std::move(line));
  }
  return true;
}

bool WriteLines(TStreamWriter& writer, const TWideCrypt& crypt, const TUniStringList& lines) {
  if (!writer.WriteInteger(lines.Count())) return false;
  for (int i = 0; i < lines.Count(); ++i) {
    const std::u16string line = lines.Strings(i);
    std::string sealed = crypt.EncryptString(line);
    // A non-empty line whose enciphered text is empty fails the save, so a line with content is
    // never written as empty.
    if ((sealed.empty() && !line.empty()) || !writer.WriteString(sealed)) return false;
  }
  return true;
}

void ReplaceLines(TUniStringList& target, const std::vector<std::u16string>& lines) {
  // Callers pass lines that were read in full, so a failed read never leaves Target half replaced.
  TStringsUpdate<std::u16string> update(target);
  target.Clear();
  for (const std::u16string& line : lines) target.Add(line);
}

// The parser of a file of Int32 magic, count and enciphered lines, into Read.
TDataFileParser LineFileParser(std::initializer_list<std::int32_t> magics, const TWideCrypt& crypt,
                               std::vector<std::u16string>& read) {
  // Each run of the parser starts Read afresh, and the file's magic must be one of Magics before
  // any line is read.
  return [accepted = std::vector<std::int32_t>(magics), &crypt, &read](TMemoryStreamReader& memory) {
    read.clear();
    std::int32_t magic = 0;
    return memory.ReadInteger(magic) &&
           std::find(accepted.begin(), accepted.end(), magic) != accepted.end() &&
           ReadLines(memory, crypt, read);
  };
}

// A file of Int32 magic, count and enciphered lines in the data folder. A missing
// file is an empty list; a file that is not read whole leaves Lines as it was.
bool LoadLineFile(const char* name, std::initializer_list<std::int32_t> magics, const TWideCrypt& crypt,
                  TUniStringList& lines, bool& loadFailed) {
  // Without a data folder the function returns false and leaves LoadFailed alone. Only a Loaded
  // result replaces Lines, and only a Failed result sets LoadFailed.
  if (DataFolder.empty()) return false;
  std::vector<std::u16string> read;
  const std::string path = DataFolder + name;
  const TDataFileLoad load = LoadListFile(path, LineFileParser(magics, crypt, read));
  loadFailed = load == TDataFileLoad::Failed;
  if (load == TDataFileLoad::Loaded) ReplaceLines(lines, read);
  return !loadFailed;
}

bool SaveLineFile(const char* name, std::int32_t magic, const TWideCrypt& crypt, const TUniStringList& lines,
                  bool loadFailed) {
  // After a failed load nothing is written, so a file that could not be read is never overwritten
  // by the lines held in memory.
  if (DataFolder.empty() || loadFailed) return false;
  TMemoryStreamWriter memory;
  return memory.WriteInteger(magic) && WriteLines(memory, crypt, lines) &&
         WriteDataFile(DataFolder + name, memory.Memory());
}

// The file number of an index line: the text after its last "=".
std::u16string FileNoOf(const std::u16string& line) {
  // For example, "#Home=00A" gives "00A", and a line without "=" gives empty text.
  auto separator = line.rfind(u'=');
  return separator == std::u16string::npos ? std::u16string() : line.substr(separator + 1);
}

// Adds Name=KEY for every name of every KEY=names line: parts before a ";" trimmed and
// skipped when empty, the last part untrimmed.
void AddNamesOf(const TUniStringList& source, TUniStringList& target) {
  // Lines without a name are skipped. For example, "EMAIL=mail; e-mail ;;addr" adds "mail=EMAIL",
  // "e-mail=EMAIL" and "addr=EMAIL", and the empty part between the two ";" is dropped.
  for (int i = 0; i < source.Count(); ++i) {
    const std::u16string key = source.Names(i);
    if (key.empty()) continue;
    const std::u16string line = source.Strings(i);
    std::u16string_view names = std::u16string_view(line).substr(key.size() + 1);
    for (auto separator = names.find(u';'); separator != std::u16string_view::npos;
         separator = names.find(u';')) {
      std::u16string part = WideTrim(names.substr(0, separator));
      if (!part.empty()) target.Add(part.append(u"=").append(key));
      names.remove_prefix(separator + 1);
    }
    if (!names.empty()) target.Add(std::u16string(names) + u"=" + key);
  }
}

}  // namespace

bool IsValidIdentityName(std::u16string_view name) {
  // The name may not start with "#", because that mark flags a password in the index line. It may
  // not contain "=", CR or LF, any of which would break that line.
  return !name.empty() && name.front() != u'#' && name.find_first_of(u"=\r\n") == std::u16string_view::npos;
}

// TIdentity

TIdentity::TIdentity(std::string filePath) : FilePath(std::move(filePath)) {}

void TIdentity::Lock() { lock_.Enter(); }

void TIdentity::Unlock() { lock_.Leave(); }

bool TIdentity::LoadFromFile(std::u16string_view password) {
  if (FilePath.empty()) return false;
  // The file is read into locals while the lock is held. Values and CheckText change only on
  // success, but the failure flag is set either way.
  std::scoped_lock hold(lock_);
  TUniStringList values;
  std::string checkText;
  bool loaded = ReadFile(password, values, checkText);
  loadFailed_ = !loaded;
  if (loaded) {
    CheckText = std::move(checkText);
    Values.Assign(values);
    LastAccess = GetTickCount();
  }
  return loaded;
}

bool TIdentity::ReadFile(std::u16string_view password, TUniStringList& values, std::string& checkText) {
  bool refused = false;
  std::vector<std::u16string> lines;
  const auto parse = [&](TMemoryStreamReader& memory) {
    lines.clear();
    std::int32_t magic = 0;
    if (!memory.ReadInteger(magic) || magic != kIdentityMagic || !ReadStoredString(memory, checkText))
      return false;
    // The default check text stands for an identity without a password. Any other check text must
    // match Password, and a mismatch stops the read before any line is deciphered.
    refused = checkText != secrets::DefaultCheckText() &&
              !PasswordCheckMatches(password, checkText, TCheckDomain::Identity);
    return !refused && ReadLines(memory, Crypt, lines);
  };
  TDataFileLoad load = LoadDataFile(FilePath, parse);
  // A password that is not the identity's is no fault of the file.
  if (load == TDataFileLoad::Failed && !refused) load = OfferBackup(FilePath, parse);
  if (load != TDataFileLoad::Loaded) return false;
  ReplaceLines(values, lines);
  return true;
}

bool TIdentity::SaveToFile() {
  if (FilePath.empty()) return false;
  std::scoped_lock hold(lock_);
  bool saved = false;
  if (!loadFailed_) {
    // An identity that was never given a check text is saved with the default one, which means
    // without a password.
    if (CheckText.empty()) CheckText = secrets::DefaultCheckText();
    TMemoryStreamWriter memory;
    saved = memory.WriteInteger(kIdentityMagic) && memory.WriteString(CheckText) &&
            WriteLines(memory, Crypt, Values) && WriteDataFile(FilePath, memory.Memory());
    if (saved) LastAccess = GetTickCount();
  }
  return saved;
}

std::u16string TIdentity::GetValue(std::u16string_view key) {
  std::scoped_lock hold(lock_);
  // Keys are upper-cased, so "email" and "EMAIL" name the same value.
  return Values.Values(platform::UpperCase(key));
}

void TIdentity::SetValue(std::u16string_view key, std::u16string_view value) {
  const std::u16string name = platform::UpperCase(key);
  std::scoped_lock hold(lock_);
  int index = Values.IndexOfName(name);
  // An empty value deletes an existing key. A key that is not there yet is still added, as "KEY=",
  // even when the value is empty.
  if (index < 0) {
    Values.Add(name + u"=" + std::u16string(value));
  } else if (value.empty()) {
    Values.Delete(index);
  } else {
    Values.Put(index, name + u"=" + std::u16string(value));
  }
}

void TIdentity::FindKeyByValue(std::u16string_view value, std::u16string& key) {
  key.clear();
  std::scoped_lock hold(lock_);
  for (int i = 0; i < Values.Count(); ++i) {
    const std::u16string line = Values.Strings(i);
    auto separator = line.find(u'=');
    // The first line whose text after its first "=" equals Value exactly supplies the key. When no
    // line matches, Key stays empty.
    if (separator != std::u16string::npos && std::u16string_view(line).substr(separator + 1) == value) {
      key = line.substr(0, separator);
      break;
    }
  }
}

bool TIdentity::IsSimpleKey(std::u16string_view key) {
  const std::u16string upper = platform::UpperCase(key);
  return std::find(std::begin(kCompositeKeys), std::end(kCompositeKeys), upper) == std::end(kCompositeKeys);
}

// TIdentities

bool TIdentities::LoadFromFile() {
  bool loaded = LoadLineFile(kIdentitiesFile, {kIdentitiesMagic}, crypt_, Lines, loadFailed_);
  // LastAccess is updated even when the load fails.
  LastAccess = GetTickCount();
  return loaded;
}

bool TIdentities::SaveToFile() {
  bool saved = SaveLineFile(kIdentitiesFile, kIdentitiesMagic, crypt_, Lines, loadFailed_);
  if (saved) LastAccess = GetTickCount();
  return saved;
}

int TIdentities::LinesInFile() const {
  // The file is read again without touching Lines. The result is -1 when there is no data folder
  // or the read fails, and otherwise the count of lines read, which is 0 when nothing was read.
  if (DataFolder.empty()) return -1;
  std::vector<std::u16string> read;
  const TDataFileLoad load =
      LoadDataFile(DataFolder + kIdentitiesFile, LineFileParser({kIdentitiesMagic}, crypt_, read));
  return load == TDataFileLoad::Failed ? -1 : static_cast<int>(read.size());
}

std::u16string TIdentities::GetName(int index) const {
  if (index < 0 || index >= Lines.Count()) return {};
  std::u16string name = Lines.Names(index);
  // The password mark is stripped for display, while NameOfFile returns the name with the mark
  // kept.
  if (!name.empty() && name.front() == u'#') name.erase(0, 1);
  return name;
}

std::u16string TIdentities::NameOfFile(std::u16string_view fileNo) const {
  int index = IndexOfFile(fileNo);
  return index < 0 ? std::u16string() : Lines.Names(index);
}

std::u16string TIdentities::FileNo(int index) const {
  return index < 0 || index >= Lines.Count() ? std::u16string() : FileNoOf(Lines.Strings(index));
}

void TIdentities::Rename(std::u16string_view fileNo, std::u16string_view newName) {
  int index = IndexOfFile(fileNo);
  if (index < 0) return;
  // The old line's "#" is kept, so renaming an identity does not change whether it has a password.
  std::u16string line = Lines.Names(index).starts_with(u'#') ? u"#" : u"";
  line += newName;
  line += u'=';
  line += fileNo;
  Lines.Put(index, line);
}

int TIdentities::IndexOfFile(std::u16string_view fileNo) const {
  for (int i = 0; i < Lines.Count(); ++i) {
    if (FileNoOf(Lines.Strings(i)) == fileNo) return i;
  }
  return -1;
}

// TExperience

bool TExperience::LoadFromFile() {
  // Either magic is accepted when reading, but kExperienceMagic is always written, so a file with
  // the other magic changes to this one on its next save.
  return LoadLineFile(kExperienceFile, {kExperienceMagic, kExperienceOtherMagic}, crypt_, Lines, loadFailed_);
}

bool TExperience::SaveToFile() {
  return SaveLineFile(kExperienceFile, kExperienceMagic, crypt_, Lines, loadFailed_);
}

bool TExperience::AddFieldNames(std::u16string_view key, std::u16string_view name, std::u16string_view id) {
  if (key.empty() || (name.empty() && id.empty())) return false;
  const std::u16string keyText(key);
  if (FieldDictionary.IndexOfName(keyText) >= 0) {
    const std::u16string known = FieldDictionary.Values(keyText);
    // The check is a plain substring search. For example, name "mail" counts as known when the
    // dictionary line is "EMAIL=email;e-mail".
    if ((!name.empty() && known.find(name) != std::u16string::npos) ||
        (!id.empty() && known.find(id) != std::u16string::npos)) {
      return false;
    }
  }
  std::u16string current = Lines.Values(keyText);
  bool added = false;
  // The same substring rule applies to the experience line. Starting from an empty line, name
  // "fname" and id "fn" store only "fname", because "fn" is found inside it.
  for (std::u16string_view part : {name, id}) {
    if (part.empty() || current.find(part) != std::u16string::npos) continue;
    if (!current.empty()) current += u';';
    current += part;
    added = true;
  }
  if (!added) return false;
  int index = Lines.IndexOfName(keyText);
  if (index < 0) {
    Lines.Add(keyText + u"=" + current);
  } else {
    // The line is rewritten with the key as it is already stored.
    Lines.Put(index, Lines.Names(index) + u"=" + current);
  }
  return true;
}

void TExperience::FillFieldMap(TUniStringList* target) const {
  if (target == nullptr) return;
  // Dictionary entries are added first and learned entries after them.
  AddNamesOf(FieldDictionary, *target);
  AddNamesOf(Lines, *target);
}

// Module operations

std::u16string IdentityFileNo(unsigned n) {
  char text[16];
  // The number is written in hex with at least three digits: 10 gives "00A" and 4096 gives "1000".
  std::snprintf(text, sizeof text, "%03X", n);
  return platform::AnsiToWide(text);
}

std::string IdentityFilePath(std::u16string_view fileNo) {
  return DataFolder + "ident" + platform::WideToAnsi(fileNo) + ".pxd";
}

bool CreateIdentityFile(std::u16string_view name, std::u16string_view password, std::u16string& fileNo) {
  fileNo.clear();
  if (!Identities || DataFolder.empty() || !IsValidIdentityName(name)) return false;
  unsigned n = 0;
  std::u16string candidate = IdentityFileNo(n);
  // Numbers are tried from 0 upward until no file exists at the path, so a number freed by a
  // deleted identity is used again.
  while (GetFileAttributesA(IdentityFilePath(candidate).c_str()) != INVALID_FILE_ATTRIBUTES) {
    candidate = IdentityFileNo(++n);
  }
  TIdentity identity(IdentityFilePath(candidate));
  if (!password.empty()) {
    identity.CheckText = MakePasswordCheck(password, TCheckDomain::Identity);
    // When the check text cannot be made, nothing is written and no index line is added.
    if (identity.CheckText.empty()) return false;
  }
  // The file comes first: an index line never names a file that is not there.
  if (!identity.SaveToFile()) return false;
  std::u16string line = password.empty() ? u"" : u"#";
  line += name;
  line += u'=';
  line += candidate;
  int index = Identities->Lines.Add(line);
  // When the index cannot be saved, both the new line and the new file are removed, so the index
  // and the identity files stay in step.
  if (!Identities->SaveToFile()) {
    Identities->Lines.Delete(index);
    DeleteFileA(identity.FilePath.c_str());
    return false;
  }
  fileNo = candidate;
  return true;
}

bool DeleteIdentityFile(std::u16string_view fileNo) {
  if (!Identities) return false;
  const int line = Identities->IndexOfFile(fileNo);
  if (line < 0) return false;
  Identities->Lines.Delete(line);
  // The identity file and its ".bak" copy are deleted whether or not the index was saved, and the
  // result reports only the index save.
  const bool saved = Identities->SaveToFile();
  std::filesystem::path file = IdentityFilePath(fileNo);
  DeleteFileA(file.c_str());
  DeleteFileA(file.replace_extension(".bak").c_str());
  return saved;
}

void LearnIdentityFieldNames(const TFormFieldList& fields) {
  if (!ActiveIdentity || !Experience) return;
  bool found = false;
  for (const TFormListItem& field : fields) {
    if (field.Value.empty()) continue;
    std::u16string key;
    ActiveIdentity->FindKeyByValue(field.Value, key);
    if (key.empty()) continue;
    found = true;
    Experience->AddFieldNames(key, field.Name, field.ID);
  }
  // Experience is saved once when any value matched, even if AddFieldNames added nothing new.
  if (found) Experience->SaveToFile();
}

bool CheckNewIdentityValues(const TFormFieldList& fields, bool store) {
  if (!ActiveIdentity || !Experience) return false;
  bool lacking = false;
  for (const TFormListItem& field : fields) {
    // Only fields with a matched simple key and a value are considered. A value the identity
    // already holds is never overwritten.
    if (field.IdentKey.empty() || field.Value.empty() || !TIdentity::IsSimpleKey(field.IdentKey)) continue;
    if (!ActiveIdentity->GetValue(field.IdentKey).empty()) continue;
    lacking = true;
    // Without Store, the loop stops at the first lacking key and only answers whether there is
    // one. With Store, every lacking value is set and the file is saved once.
    if (!store) break;
    ActiveIdentity->SetValue(field.IdentKey, field.Value);
  }
  if (store && lacking) ActiveIdentity->SaveToFile();
  return lacking;
}

bool IsCardOrSsnKey(std::u16string_view key) {
  const std::u16string upper = platform::UpperCase(key);
  return std::find(std::begin(kCardOrSsnKeys), std::end(kCardOrSsnKeys), upper) != std::end(kCardOrSsnKeys);
}

TFormFieldList WithoutCardOrSsn(const TFormFieldList& fields) {
  std::vector<std::u16string> held;
  if (ActiveIdentity) {
    for (std::u16string_view key : kCardOrSsnKeys) {
      std::u16string value = ActiveIdentity->GetValue(key);
      // Empty values are not collected, so an empty field is never dropped because of its value.
      if (!value.empty()) held.push_back(std::move(value));
    }
  }
  TFormFieldList kept;
  for (const TFormListItem& field : fields) {
    // A field is dropped when its own key is a card or SSN key, or when its value equals one of
    // those held values, even if the field was matched to no key.
    if (IsCardOrSsnKey(field.IdentKey) || std::find(held.begin(), held.end(), field.Value) != held.end())
      continue;
    kept.push_back(field);
  }
  return kept;
}
