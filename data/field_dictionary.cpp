#include "data/field_dictionary.h"

#include <functional>
#include <string_view>
#include <unordered_set>

#include "data/address_helpers.h"
#include "platform/base/text.h"

TUniStringList FieldDictionary;
TUniStringList RequiredPairs;
TUniStringList IgnoredFieldNames;
TUniStringList CardTypes;
TUniStringList Countries;
TUniStringList States;
TUniStringList Sexes;
TUniStringList Titles;

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// The ignored names once more, for the look-up every scanned field makes; filled and
// emptied with IgnoredFieldNames.
// Looked up by view too: the filler asks with names it holds lower-cased already.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::u16string_view name) const { return std::hash<std::u16string_view>{}(name); }
};
std::unordered_set<std::u16string, NameHash, std::equal_to<>> IgnoredNames;

void LoadList(const TResourceReader& read, const char* name, TUniStringList& list, bool utf8) {
  list.Clear();
  std::optional<std::string> bytes = read(name);
  if (!bytes) return;
  std::string_view text = *bytes;
  // A list that starts with a byte-order mark is UTF-8 whatever its kind: the field
  // dictionary holds words of scripts the 8-bit code page lacks.
  const bool marked = text.starts_with(kUtf8Mark);
  if (marked) text.remove_prefix(kUtf8Mark.size());
  list.SetText(utf8 || marked ? platform::Utf8ToWide(text) : platform::AnsiToWide(text));
}

}  // namespace

void LoadDataResourceLists(const TResourceReader& read) {
  LoadList(read, "FF_DEFAULT", FieldDictionary, false);
  LoadList(read, "FF_REQUIRED", RequiredPairs, false);
  IgnoredFieldNames.Clear();
  SplitToList(FieldDictionary.Values(u"IGNORE"), u';', IgnoredFieldNames);
  IgnoredNames.clear();
  for (int i = 0; i < IgnoredFieldNames.Count(); ++i) IgnoredNames.insert(IgnoredFieldNames.Strings(i));
  LoadList(read, "FF_CCARD", CardTypes, false);
  LoadList(read, "FF_COUNTRIES", Countries, true);
  LoadList(read, "FF_STATES", States, false);
  LoadList(read, "FF_SEX", Sexes, false);
  LoadList(read, "FF_TITLE", Titles, false);
}

void ClearDataResourceLists() {
  for (TUniStringList* list : {&FieldDictionary, &RequiredPairs, &IgnoredFieldNames, &CardTypes, &Countries,
                               &States, &Sexes, &Titles}) {
    list->Clear();
  }
  IgnoredNames.clear();
}

bool IsBuiltInIgnored(std::u16string_view text1, std::u16string_view text2) {
  return IgnoredNames.contains(platform::LowerCase(text1)) ||
         IgnoredNames.contains(platform::LowerCase(text2));
}

bool IsBuiltInIgnoredLowerCase(std::u16string_view lower1, std::u16string_view lower2) {
  return IgnoredNames.contains(lower1) || IgnoredNames.contains(lower2);
}
