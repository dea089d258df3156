#include "formfill/html_text_filler.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <exception>
#include <numeric>

#include "controls/unicode/uni_classes.h"
#include "controls/unicode/uni_sysutils.h"
#include "data/address_helpers.h"
#include "data/field_dictionary.h"
#include "data/identities.h"
#include "formfill/browser_access.h"
#include "formfill/form_filling.h"
#include "formfill/prepared_values.h"
#include "platform/base/text.h"
#include "platform/base/thread_annotations.h"
#include "platform/browser/html_rules.h"

namespace formfill {
namespace {

using platform::com::BString;
using platform::com::ComPtr;
using platform::com::Variant;

constexpr std::size_t npos = std::u16string::npos;
constexpr std::size_t kCaptionReach = 1024;  // how far back caption text is looked for
constexpr int kHeaderRows = 3;
constexpr std::size_t kNearestPieces = 8;   // caption pieces tried one by one
constexpr std::size_t kMostLabelledBy = 4;  // elements of an aria-labelledby read

constexpr char16_t kIgnoreKey[] = u"IGNORE";
// The key of the dictionary's names for user names, logins, searches and captchas:
// a field they name never receives identity data.
constexpr char16_t kNoFillKey[] = u"NOFILL";
constexpr char16_t kTitleKey[] = u"TITLE";

// The keys of a person's name, beside which a text input called "title" asks for the
// honorific rather than the title of a comment or a search.
bool IsPersonNameKey(std::u16string_view key) {
  return key == u"FIRSTNAME" || key == u"MIDNAME" || key == u"LASTNAME";
}

// Whether a character outside ASCII is a letter of a script with letter case, the text
// being lower-cased.
[[gnu::noinline]] bool IsCasedLetter(char16_t c) { return UpperCaseWide(std::u16string_view(&c, 1))[0] != c; }

// Letters of scripts with letter case (the text is lower-cased) and digits. Letters of
// scripts without case (Chinese, Japanese) are not: their words are not set apart by
// blanks, so a name is found inside a longer text of them. Inline for ASCII, which
// most texts are made of: every caption is read a character at a time for its words.
inline bool IsWordChar(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
  return IsCasedLetter(c);
}

// The first C, an ASCII character, in Text at or after From; npos for none. Looked for
// bytewise with memchr, which reads many characters at a step: a byte equal to C is
// that character where it is a character's low byte and the high byte is zero.
std::size_t FindAscii(std::u16string_view text, char16_t c, std::size_t from) {
  if constexpr (std::endian::native != std::endian::little) {
    return text.find(c, from);
  } else {
    const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size() * 2;
    for (std::size_t at = from * 2; at < size;) {
      const auto* hit = static_cast<const unsigned char*>(std::memchr(bytes + at, c, size - at));
      if (hit == nullptr) return npos;
      const auto offset = static_cast<std::size_t>(hit - bytes);
      if (offset % 2 == 0 && text[offset / 2] == c) return offset / 2;
      at = offset + 1;
    }
    return npos;
  }
}

// The first of the positions at or after From.
std::size_t FindFrom(const std::vector<std::size_t>& positions, std::size_t from) {
  const auto found = std::lower_bound(positions.begin(), positions.end(), from);
  return found == positions.end() ? npos : *found;
}

// The last of the positions at or before From.
std::size_t FindBack(const std::vector<std::size_t>& positions, std::size_t from) {
  if (from == npos) return npos;
  const auto after = std::upper_bound(positions.begin(), positions.end(), from);
  return after == positions.begin() ? npos : *(after - 1);
}

std::u16string AttributeText(std::u16string_view tag, std::u16string_view attribute) {
  const auto [start, length] = GetTagAttribute(tag, attribute);
  return std::u16string(tag.substr(start, length));
}

// A colspan= value; 1 when missing or not a positive number.
int ColumnSpan(std::u16string_view cellTag) {
  const std::u16string text = AttributeText(cellTag, u"colspan=");
  int span = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9' || span > 1000) return 1;
    span = span * 10 + (c - u'0');
  }
  return span > 0 ? span : 1;
}

// A size= number; 3 when it is not a number.
int SizeValue(const std::u16string& text) {
  if (text.empty() || text.size() > 9) return 3;
  int size = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return 3;
    size = size * 10 + (c - u'0');
  }
  return size;
}

std::vector<std::u16string> SplitWords(const std::u16string& name) {
  std::vector<std::u16string> words;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t blank = name.find(u' ', start);
    if (blank == npos) blank = name.size();
    if (blank > start) words.push_back(name.substr(start, blank - start));
    start = blank + 1;
  }
  return words;
}

// Text without the marks a form sets after a label it requires or ends ("Name *",
// "Name:"), so that a whole-label name matches the label either way.
std::u16string_view WithoutRequiredMarks(std::u16string_view text) {
  while (!text.empty() && (text.back() == u' ' || text.back() == u'*' || text.back() == u':')) {
    text.remove_suffix(1);
  }
  return text;
}

// Whether a tag (the text from its "<" on, lower-case) is one of those that mark words
// inside a phrase rather than set a text apart.
bool IsInlineTag(std::u16string_view tag) {
  std::size_t start = tag.starts_with(u"</") ? 2 : 1;
  std::size_t end = start;
  while (end < tag.size() && tag[end] >= u'a' && tag[end] <= u'z') ++end;
  const std::u16string_view name = tag.substr(start, end - start);
  static constexpr std::u16string_view kInlineTags[] = {u"a",      u"abbr", u"b",    u"big",   u"em",
                                                        u"font",   u"i",    u"mark", u"small", u"span",
                                                        u"strong", u"sub",  u"sup",  u"u"};
  return std::find(std::begin(kInlineTags), std::end(kInlineTags), name) != std::end(kInlineTags);
}

// Where Word first occurs in Text standing alone, between non-word characters or the
// text's edges (a word may also occur inside a longer one: "nome" in "cognome e nome");
// npos when it never does.
std::size_t WholeWordAt(const std::u16string& text, const std::u16string& word) {
  for (std::size_t at = text.find(word); at != npos; at = text.find(word, at + 1)) {
    const std::size_t end = at + word.size();
    if ((at == 0 || !IsWordChar(text[at - 1])) && (end == text.size() || !IsWordChar(text[end]))) return at;
  }
  return npos;
}

// Every word occurs in Text standing alone.
bool HasWholeWords(const std::u16string& text, const std::vector<std::u16string>& words) {
  return std::all_of(words.begin(), words.end(),
                     [&](const std::u16string& word) { return WholeWordAt(text, word) != npos; });
}

// Whether a label's readable text Plain (Unmarked: without its required marks) matches
// a line of the map.
bool LineFits(const TFieldMatchMap::Line& line, const std::u16string& plain, std::u16string_view unmarked) {
  if (line.whole && plain != line.bare && unmarked != WithoutRequiredMarks(line.bare)) return false;
  if (line.prefix && !plain.starts_with(line.bare)) return false;
  return HasWholeWords(plain, line.words);
}

// Whether a character is a letter or a digit of any script, as far as telling text to
// read from blanks and punctuation needs.
bool IsLetterOrDigit(char16_t c) {
  if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) return true;
  const bool punctuation = (c >= 0x2000 && c <= 0x2BFF) || (c >= 0x3000 && c <= 0x303F) ||
                           (c >= 0xFE30 && c <= 0xFE6F) || (c >= 0xFF00 && c <= 0xFF0F);
  return c >= 0xC0 && c != 0xD7 && c != 0xF7 && !punctuation;
}

// Whether HTML holds words to read outside its tags and entities: fields with only
// blanks and punctuation between them ("/", ",", "-") stand side by side as one.
bool HoldsWords(std::u16string_view html) {
  constexpr std::size_t kLongestEntity = 10;
  bool inTag = false;
  for (std::size_t i = 0; i < html.size(); ++i) {
    const char16_t c = html[i];
    if (c == u'<' || c == u'>') {
      inTag = c == u'<';
    } else if (inTag) {
      continue;
    } else if (c == u'&') {
      const std::size_t semicolon = html.substr(i, kLongestEntity).find(u';');
      if (semicolon != npos) i += semicolon;
    } else if (IsLetterOrDigit(c)) {
      return true;
    }
  }
  return false;
}

// A caption window without the contents of its selects: the options offered in a field
// ("Select a State") say nothing about the fields after it.
std::u16string WithoutSelectContents(std::u16string_view window) {
  std::u16string out;
  std::size_t from = 0;
  for (std::size_t select = window.find(u"<select"); select != npos; select = window.find(u"<select", from)) {
    out.append(window.substr(from, select - from));
    out += u"<select>";
    const std::size_t end = window.find(u"</select>", select);
    from = end == npos ? window.size() : end + 9;
  }
  out.append(window.substr(std::min(from, window.size())));
  return out;
}

// Which words a text holds, its runs of word characters, hashed into a bit table. A
// map word that stands alone in a text has each of its runs (most words are one run,
// "e-mail" two) standing alone there as a whole run too, so a line with a run the text
// lacks is not in it, and most map lines are passed over without searching the label.
class TextWords {
 public:
  // Enough keys that a label's few dozen words seldom share one with a map word.
  static constexpr int kKeyBits = 16;
  static constexpr std::size_t kKeys = std::size_t{1} << kKeyBits;

  // Takes the runs of Text in place of those held.
  void Assign(std::u16string_view text) {
    // A label holds a few runs: clearing only their bits costs less than the table.
    for (std::uint16_t key : keys_) bits_[key / 64] &= ~(std::uint64_t{1} << (key % 64));
    keys_.clear();
    ForEachRun(text, [&](std::uint16_t key) {
      if (Has(key)) return;
      bits_[key / 64] |= std::uint64_t{1} << (key % 64);
      keys_.push_back(key);
    });
  }
  static void AddKeysOf(const std::vector<std::u16string>& words, std::vector<std::uint16_t>& keys) {
    for (const std::u16string& word : words)
      ForEachRun(word, [&](std::uint16_t key) { keys.push_back(key); });
  }
  bool MayHold(std::span<const std::uint16_t> keys) const {
    return std::all_of(keys.begin(), keys.end(), [&](std::uint16_t key) { return Has(key); });
  }
  // Calls Found with each key of the text's runs that is one of Wanted (a bit per
  // key), once.
  template <typename FoundFn>
  void ForEachKey(std::span<const std::uint64_t> wanted, FoundFn found) const {
    for (std::uint16_t key : keys_) {
      if ((wanted[key / 64] >> (key % 64) & 1) != 0) found(key);
    }
  }

 private:
  bool Has(std::uint16_t key) const { return (bits_[key / 64] >> (key % 64) & 1) != 0; }
  // Calls Key with the key of each run of word characters in Text.
  template <typename KeyFn>
  static void ForEachRun(std::u16string_view text, KeyFn key) {
    // A cheap mix per character (a rotation): Key mixes the whole at the end.
    constexpr std::uint32_t kStart = 0x811C9DC5u;
    std::uint32_t hash = kStart;
    bool inRun = false;
    // Only a run's end branches: the hash is carried on or started again without.
    for (char16_t c : text) {
      const bool word = IsWordChar(c);
      if (inRun && !word) key(Key(hash));
      hash = word ? std::rotl(hash, 5) ^ c : kStart;
      inRun = word;
    }
    if (inRun) key(Key(hash));
  }
  static std::uint16_t Key(std::uint32_t hash) {
    return static_cast<std::uint16_t>((hash * 0x9E3779B1u) >> (32 - kKeyBits));
  }
  // Cleared a key at a time: its size costs nothing per label.
  std::array<std::uint64_t, kKeys / 64> bits_{};
  std::vector<std::uint16_t> keys_;  // the keys whose bits are set, in the text's order
};

// The earliest map name that Text is after one of the prefixes "txt", "txt_", "i" and
// "cmb", or that stands in Text right after a dot; npos for none.
std::size_t EarliestNameInside(const TFieldMatchMap& map, std::u16string_view text) {
  std::size_t first = npos;
  for (std::u16string_view prefix : {u"txt", u"txt_", u"i", u"cmb"}) {
    if (text.starts_with(prefix)) first = std::min(first, map.FirstNamedInside(text.substr(prefix.size())));
  }
  for (std::size_t dot = text.find(u'.'); dot != npos; dot = text.find(u'.', dot + 1)) {
    const std::u16string_view rest = text.substr(dot + 1);
    for (std::size_t length = 1; length <= std::min(rest.size(), map.LongestName()); ++length) {
      first = std::min(first, map.FirstNamedInside(rest.substr(0, length)));
    }
  }
  return first;
}

// The text of the last bracketed segment of a field name ("user[email]": "email");
// empty when there is none.
std::u16string_view LastBracketed(std::u16string_view name) {
  const std::size_t close = name.rfind(u']');
  const std::size_t open = close == npos ? npos : name.rfind(u'[', close);
  return open == npos ? std::u16string_view() : name.substr(open + 1, close - open - 1);
}

// Whether a field name ends in a number in brackets, as the fields of a list are named.
bool IsListItemName(std::u16string_view name) {
  const std::u16string_view index = LastBracketed(name);
  return name.ends_with(u']') && !index.empty() &&
         std::all_of(index.begin(), index.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

bool IsAsciiUpper(char16_t c) { return c >= u'A' && c <= u'Z'; }
bool IsAsciiLowerOrDigit(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'); }

// The parts of a compound field name, lower-cased: the pieces between "_", "-", "$",
// ":", ".", "[", "]" and blanks, each cut again where camelCase starts a word
// ("shippingPostalCode", "HTMLName"). Only the last parts count when there are many.
// Lower is the name lower-cased, as long as it: the parts are views into it. Written
// into the list given, which keeps its room from one field to the next.
void NameParts(std::u16string_view name, std::u16string_view lower, std::vector<std::u16string_view>& parts) {
  constexpr std::size_t kMostParts = 12;
  parts.clear();
  std::size_t partStart = 0;
  const auto endPart = [&](std::size_t end) {
    if (end > partStart) parts.push_back(lower.substr(partStart, end - partStart));
    partStart = end;
  };
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char16_t c = name[i];
    if (std::u16string_view(u"_-$:.[] ").find(c) != npos) {
      endPart(i);
      partStart = i + 1;
      continue;
    }
    const bool wordStart =
        IsAsciiUpper(c) && i > 0 &&
        (IsAsciiLowerOrDigit(name[i - 1]) ||
         (IsAsciiUpper(name[i - 1]) && i + 1 < name.size() && name[i + 1] >= u'a' && name[i + 1] <= u'z'));
    if (wordStart) endPart(i);
  }
  endPart(name.size());
  if (parts.size() > kMostParts) parts.erase(parts.begin(), parts.end() - kMostParts);
}

// Calls Found with each map name that a run of neighbouring parts spells, joined as
// they stand or with "_", until Found answers true: longer runs first and, among runs
// of one length, the one nearer the end, since a compound name ends with what the
// field holds ("billing_first_name", "checkoutEmailAddress").
bool ForEachRunName(const TFieldMatchMap& map, const std::vector<std::u16string_view>& parts,
                    const std::function<bool(std::size_t)>& found) {
  std::u16string joined, underscored;
  for (std::size_t length = parts.size(); length >= 1; --length) {
    for (std::size_t start = parts.size() - length + 1; start-- > 0;) {
      joined.clear();
      underscored.clear();
      for (std::size_t i = start; i < start + length; ++i) {
        joined += parts[i];
        if (i != start) underscored += u'_';
        underscored += parts[i];
      }
      for (const std::u16string* run : {&joined, &underscored}) {
        const std::size_t named = map.FirstNamedInside(*run);
        if (named != npos && found(named)) return true;
        if (length == 1) break;
      }
    }
  }
  return false;
}

// Calls Piece with each text between tags, in order, and true with the last: a ">"
// without a "<" before it ends a tag that began before the text, so what stands in
// front of it is passed over.
template <typename PieceFn>
void ForEachTextBetweenTags(std::u16string_view text, PieceFn piece) {
  std::size_t rest = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'<') {
      piece(text.substr(rest, i - rest), false);
      rest = i + 1;
    } else if (text[i] == u'>') {
      rest = i + 1;
    }
  }
  piece(text.substr(rest), true);
}

// Into Readable, the text of HTML as a person reads it: the tags out, each "&nbsp;" a
// blank, every run of blanks and control characters one blank and none at either end.
// The texts between tags as ForEachTextBetweenTags gives them, in one pass: a text is
// written as it is read and taken back when a ">" shows it stood inside a tag. Written
// into a buffer that keeps its room from one label to the next.
void ReadableText(std::u16string_view html, std::u16string& readable) {
  constexpr std::u16string_view kNbsp = u"&nbsp;";
  // Never longer than the HTML: written in place, cut to its length at the end.
  readable.resize(html.size());
  char16_t* const start = readable.data();
  char16_t* out = start;
  const auto blank = [&] {
    if (out != start && out[-1] != u' ') *out++ = u' ';
  };
  char16_t* textStart = out;  // where the text since the last "<" or ">" began
  for (std::size_t i = 0; i < html.size(); ++i) {
    const char16_t c = html[i];
    if (c == u'<' || c == u'>') {
      if (c == u'>') out = textStart;
      textStart = out;
      blank();
      continue;
    }
    if (c > u' ' && (c != u'&' || !html.substr(i).starts_with(kNbsp))) {
      *out++ = c;
      continue;
    }
    blank();
    if (c == u'&') i += kNbsp.size() - 1;
  }
  if (out != start && out[-1] == u' ') --out;
  readable.resize(static_cast<std::size_t>(out - start));
}

}  // namespace

// What matching a label or a field's name works in, kept from one to the next: a form
// has thousands of texts to try, each too short to pay for buffers of its own.
struct TDynamicVedoZorere::LabelScratch {
  std::u16string plain;
  std::u16string window;  // the readable text of a caption window, beside its pieces'
  TextWords words;
  // One bit per map line filed under a key of the label; read in the map's order.
  std::vector<std::uint64_t> candidates;
  std::vector<std::uint32_t> lines;            // the lines whose words the text holds
  std::vector<std::u16string_view> nameParts;  // of the field name being read
};

std::pair<std::size_t, std::size_t> GetTagAttribute(std::u16string_view tag, std::u16string_view attribute) {
  const std::size_t at = tag.find(attribute);
  if (at == npos || attribute.empty() || (at > 1 && tag[at - 1] > u' ')) return {0, 0};
  std::size_t start = tag.find(u'=', at) + 1;
  std::size_t end = tag.size();
  while (start < end && tag[start] <= u' ') ++start;
  while (end > start && tag[end - 1] <= u' ') --end;
  if (start < end && tag[start] == u'"') {
    const std::size_t quote = tag.find(u'"', start + 1);
    if (quote == npos || quote >= end) return {0, 0};
    end = quote;
    ++start;
  } else {
    const std::size_t blank = tag.find(u' ', start);
    if (blank != npos && blank < end) end = blank;
  }
  while (start < end && tag[start] <= u' ') ++start;
  while (end > start && tag[end - 1] <= u' ') --end;
  if (end > start && tag[end - 1] == u'>') --end;
  return {start, end - start};
}

std::u16string HtmlToPlainText(std::u16string_view text) {
  std::u16string plain;
  ForEachTextBetweenTags(text, [&](std::u16string_view piece, bool last) {
    if (last) plain += u' ';
    plain.append(piece);
    if (!last) plain += u' ';
  });
  if (plain.find(u"&nbsp;") == npos) return plain;
  return WideStringReplace(plain, u"&nbsp;", u" ", false, rfReplaceAll);
}

namespace {

// The name=KEY lines of the experience object of the moment; none without one.
std::vector<std::u16string> ExperienceMapLines() {
  std::vector<std::u16string> lines;
  if (!Experience) return lines;
  TUniStringList map;
  Experience->FillFieldMap(&map);
  lines.reserve(static_cast<std::size_t>(map.GetCount()));
  for (int i = 0; i < map.GetCount(); ++i) lines.push_back(map.Get(i));
  return lines;
}

}  // namespace

std::shared_ptr<const TFieldMatchMap> TFieldMatchMap::Current() {
  // The map is made from its lines alone: the same lines make the same map.
  static platform::Mutex keptLock;
  static std::vector<std::u16string> keptLines GUARDED_BY(keptLock);
  static std::shared_ptr<const TFieldMatchMap> kept GUARDED_BY(keptLock);
  std::vector<std::u16string> lines = ExperienceMapLines();
  const platform::MutexLock hold(keptLock);
  if (!kept || lines != keptLines) {
    kept = std::make_shared<const TFieldMatchMap>(lines);
    keptLines = std::move(lines);
  }
  return kept;
}

TFieldMatchMap::TFieldMatchMap(const std::vector<std::u16string>& mapLines) {
  for (const std::u16string& line : mapLines) {
    const std::size_t eq = line.find(u'=');
    if (eq == npos) continue;
    // The dictionary's IGNORE line names fields that are never handled: no key.
    if (UpperCaseWide(line.substr(eq + 1)) == kIgnoreKey) continue;
    Line entry;
    entry.name = line.substr(0, eq);
    entry.lower = LowerCaseWide(entry.name);
    entry.key = line.substr(eq + 1);
    entry.bare = entry.lower;
    entry.whole = entry.bare.starts_with(u'!');
    if (entry.whole) entry.bare.erase(0, 1);
    entry.prefix = entry.bare.starts_with(u'$');
    if (entry.prefix) entry.bare.erase(0, 1);
    entry.words = SplitWords(entry.bare);
    TextWords::AddKeysOf(entry.words, WordKeys);
    WordKeysEnd.push_back(static_cast<std::uint32_t>(WordKeys.size()));
    // Learnt names keep the case of the page they came from; the form's text is
    // compared lower-cased, so the field names are too.
    if (entry.name.find(u' ') == npos) {
      std::u16string stripped = WideTrim(entry.lower);
      const bool wholeOnly = stripped.starts_with(u'!');
      if (!stripped.empty() && (stripped[0] == u'!' || stripped[0] == u'$')) stripped.erase(0, 1);
      if (!wholeOnly) firstNamedInside_.try_emplace(stripped, Names.size());
      Names.emplace_back(std::move(stripped), entry.key);
    }
    Lines.push_back(std::move(entry));
  }
  FileLinesByRarestKey();
  for (std::size_t i = 0; i < Lines.size(); ++i) firstLine_.try_emplace(Lines[i].lower, i);
  for (std::size_t i = 0; i < Names.size(); ++i) {
    firstNamed_.try_emplace(Names[i].first, i);
    longestName_ = std::max(longestName_, Names[i].first.size());
    if (!Names[i].first.empty()) namedSignatures_.set(Signature(Names[i].first));
  }
}

void TFieldMatchMap::FileLinesByRarestKey() {
  std::vector<std::uint32_t> uses(TextWords::kKeys, 0);
  for (std::uint16_t key : WordKeys) ++uses[key];
  // Each line's rarest key, then the lines counted and placed key by key.
  std::vector<std::uint16_t> rarest(Lines.size());
  std::vector<std::uint32_t> filed(TextWords::kKeys + 1, 0);
  for (std::size_t i = 0; i < Lines.size(); ++i) {
    const std::span<const std::uint16_t> keys = WordKeysOf(i);
    if (Lines[i].words.empty()) continue;
    if (keys.empty()) {
      LinesWithoutKeys.push_back(static_cast<std::uint32_t>(i));
      continue;
    }
    rarest[i] =
        *std::min_element(keys.begin(), keys.end(), [&](auto a, auto b) { return uses[a] < uses[b]; });
    ++filed[rarest[i] + 1u];
  }
  FiledKeys.assign(TextWords::kKeys / 64, 0);
  for (std::size_t key = 0; key < TextWords::kKeys; ++key) {
    if (filed[key + 1] != 0) FiledKeys[key / 64] |= std::uint64_t{1} << (key % 64);
  }
  std::partial_sum(filed.begin(), filed.end(), filed.begin());
  RarestKeyStart = filed;
  LinesByRarestKey.resize(filed.back());
  for (std::size_t i = 0; i < Lines.size(); ++i) {
    if (Lines[i].words.empty() || WordKeysOf(i).empty()) continue;
    LinesByRarestKey[filed[rarest[i]]++] = static_cast<std::uint32_t>(i);
  }
}

std::span<const std::uint32_t> TFieldMatchMap::LinesFiledUnder(std::uint16_t key) const {
  return std::span(LinesByRarestKey)
      .subspan(RarestKeyStart[key], RarestKeyStart[key + 1u] - RarestKeyStart[key]);
}

std::span<const std::uint16_t> TFieldMatchMap::WordKeysOf(std::size_t line) const {
  const std::uint32_t begin = line == 0 ? 0 : WordKeysEnd[line - 1];
  return std::span(WordKeys).subspan(begin, WordKeysEnd[line] - begin);
}

std::size_t TFieldMatchMap::FirstNamed(std::u16string_view name) const { return Find(firstNamed_, name); }

std::size_t TFieldMatchMap::FirstNamedInside(std::u16string_view name) const {
  return Find(firstNamedInside_, name);
}

std::size_t TFieldMatchMap::FirstLine(std::u16string_view lower) const { return Find(firstLine_, lower); }

std::size_t TFieldMatchMap::Signature(std::u16string_view name) {
  const std::uint32_t mixed = static_cast<std::uint32_t>(name.size()) * 0x9E3779B1u ^
                              static_cast<std::uint32_t>(name.front()) * 0x85EBCA6Bu ^
                              static_cast<std::uint32_t>(name.back()) * 0xC2B2AE35u;
  return (mixed >> 16 ^ mixed) % kSignatures;
}

std::size_t TFieldMatchMap::Find(const NameIndex& index, std::u16string_view name) const {
  // No name is empty or longer than the longest: those need no hashing.
  if (name.empty() || name.size() > longestName_) return npos;
  // Most of the readings of a field's name are no map name: their signature tells.
  if (&index != &firstLine_ && !namedSignatures_[Signature(name)]) return npos;
  const auto found = index.find(name);
  return found == index.end() ? npos : found->second;
}

TDynamicVedoZorere::TDynamicVedoZorere() : TDynamicVedoZorere(TFieldMatchMap::Current()) {}

TDynamicVedoZorere::TDynamicVedoZorere(std::shared_ptr<const TFieldMatchMap> fieldMap)
    : FieldMap(std::move(fieldMap)), Scratch(std::make_unique<LabelScratch>()) {}

TDynamicVedoZorere::~TDynamicVedoZorere() = default;

void TDynamicVedoZorere::Fill(IHTMLElement* form, std::u16string_view formHtml, std::u16string_view windowId,
                              bool apply, bool fillEmpty, bool overwrite) {
  Form = ComPtr<IHTMLElement>(form);
  FormElements = nullptr;
  FormSeen.reset();
  FormDocument.clear();
  Fields.clear();
  Run = {};
  if (!form || formHtml.empty()) return;
  Source = formHtml;
  Text = LowerCaseWide(formHtml);
  WindowId = std::u16string(windowId);
  Apply = apply;
  FillEmpty = fillEmpty;
  Overwrite = overwrite;
  HasLabels = false;
  try {
    Tags = FindTags(Text);
    ElementIds.reset();
    CollectLabels();
    ScanFields();
  } catch (const std::exception&) {
    // The scan ends with what was done so far.
  }
}

TDynamicVedoZorere::TagPositions TDynamicVedoZorere::FindTags(std::u16string_view text) {
  TagPositions tags;
  using Wanted = std::pair<std::u16string_view, std::vector<std::size_t>*>;
  const Wanted form[] = {{u"<form", &tags.form}};
  const Wanted t[] = {{u"<td", &tags.td}, {u"<tr", &tags.tr}, {u"<table", &tags.table}};
  const Wanted end[] = {{u"</table", &tags.tableEnd}};
  const Wanted label[] = {{u"<label", &tags.label}};
  const Wanted input[] = {{u"<input", &tags.input}};
  const Wanted select[] = {{u"<select", &tags.select}};
  // Every tag starts at a "<": one pass over those finds them all, and the character
  // after it tells which of the tags it may be.
  for (std::size_t at = FindAscii(text, u'<', 0); at != npos && at + 1 < text.size();
       at = FindAscii(text, u'<', at + 1)) {
    std::span<const Wanted> candidates;
    switch (text[at + 1]) {
      case u'f':
        candidates = form;
        break;
      case u't':
        candidates = t;
        break;
      case u'/':
        candidates = end;
        break;
      case u'l':
        candidates = label;
        break;
      case u'i':
        candidates = input;
        break;
      case u's':
        candidates = select;
        break;
      default:
        continue;
    }
    for (const auto& [tag, positions] : candidates) {
      if (text.substr(at).starts_with(tag)) positions->push_back(at);
    }
  }
  return tags;
}

void TDynamicVedoZorere::CollectLabels() {
  Labels.clear();
  std::size_t p = FindFrom(Tags.label, 0);
  while (p != npos) {
    std::size_t current = p;
    const std::size_t q = Text.find(u'>', p + 5);
    if (q != npos) {
      const std::u16string forValue = AttributeText(std::u16string_view(Text).substr(p, q - p + 1), u"for=");
      if (!forValue.empty()) {
        current = q + 1;
        const std::size_t e = Text.find(u"</label", current);
        if (e != npos) {
          const std::u16string plain =
              HtmlToPlainText(WideTrim(std::u16string_view(Text).substr(q + 1, e - q - 1)));
          auto same = [&](const auto& label) { return label.first == forValue; };
          std::erase_if(Labels, same);
          if (!WideTrim(plain).empty()) Labels.emplace_back(forValue, plain);
          current = e + 7;
        }
      }
    }
    p = FindFrom(Tags.label, current + 1);
  }
  HasLabels = !Labels.empty();
}

void TDynamicVedoZorere::ScanFields() {
  std::size_t current = 0;
  std::size_t nextInput = FindFrom(Tags.input, current);
  std::size_t nextSelect = FindFrom(Tags.select, current);
  Fields.reserve(Fields.size() + Tags.input.size() + Tags.select.size());
  while (nextInput != npos || nextSelect != npos) {
    const Kind kind = nextInput < nextSelect ? Kind::TextInput : Kind::Select;
    const std::size_t start = kind == Kind::TextInput ? nextInput : nextSelect;
    FieldTag read = ReadFieldTag(start, kind);
    if (read.close == npos) return;
    Tag = read.tag;
    TagStart = start;
    current = read.close;
    if (kind == Kind::Select) {
      const std::size_t end = Text.find(u"</select>", start);
      if (end != npos) current = end + 9;
    }
    FieldEnd = current;
    if (read.textLike) {
      const bool joins =
          Run.fields > 0 && !HoldsWords(std::u16string_view(Text).substr(LastPos, start - LastPos));
      if (!joins) Run = {start, LastPos, 0, std::nullopt, {}};
      RunIndex = Run.fields++;
    }
    const Scanned& field = read.names;
    if (read.textLike && (!field.name.empty() || !field.id.empty()) &&
        !IsBuiltInIgnoredLowerCase(field.lowerName, field.lowerId)) {
      try {
        HandleField(field, kind);
      } catch (const std::exception&) {
        // A failed field is left as it was.
      }
    }
    Fields.push_back(field);
    if (kind == Kind::Select) {
      nextSelect = FindFrom(Tags.select, current);
    } else {
      nextInput = FindFrom(Tags.input, current);
    }
    if (read.textLike) LastPos = current;
  }
}

TDynamicVedoZorere::FieldTag TDynamicVedoZorere::ReadFieldTag(std::size_t start, Kind kind) const {
  FieldTag read;
  read.close = Text.find(u'>', start);
  if (read.close == npos) return read;
  read.tag = std::u16string_view(Text).substr(start, read.close - start + 1);
  const std::u16string type = kind == Kind::TextInput ? AttributeText(read.tag, u"type=") : std::u16string();
  read.textLike = type.empty() || IsTextType(platform::WideToAnsi(type));
  // Names as the page spells them: the page looks them up, and counts them, so.
  const auto nameAt = GetTagAttribute(read.tag, u"name=");
  const auto idAt = GetTagAttribute(read.tag, u"id=");
  read.names = {Source.substr(start + nameAt.first, nameAt.second),
                Source.substr(start + idAt.first, idAt.second),
                std::u16string_view(Text).substr(start + nameAt.first, nameAt.second),
                std::u16string_view(Text).substr(start + idAt.first, idAt.second)};
  return read;
}

void TDynamicVedoZorere::HandleField(const Scanned& field, Kind kind) {
  // A search box is no place for identity data, whatever its names say.
  const bool search = kind == Kind::TextInput && AttributeText(Tag, u"type=") == u"search";
  std::u16string mapName;
  if (!search) {
    Caption label;
    bool byLabel = false;
    mapName = MatchOwnClues(field, Tag, &label, &byLabel);
    if (RunIndex == 0 && !label.text.empty()) Run.caption = label.text;
    if (mapName.empty()) {
      mapName = ShareCaption(MatchTableCaption(TagStart, LastPos));
    } else if (byLabel) {
      mapName = ShareCaption(label);
    }
  }
  const std::u16string key = mapName.empty() ? std::u16string() : KeyOf(mapName);
  const bool afterName = IsPersonNameKey(PreviousKey);
  PreviousKey = key;
  if (!key.empty()) Run.keys.push_back(UpperCaseWide(key));
  if (key.empty() || IsNoFill(mapName)) return;
  if (key == kTitleKey && kind == Kind::TextInput && !afterName &&
      !NextFieldIsPersonName(TagStart + Tag.size()))
    return;
  const std::u16string_view lookupName = field.name.empty() ? field.id : field.name;
  FillField(lookupName, EarlierFieldsNamed(lookupName), mapName, kind);
}

// What the field's own clues call it: its name or id, then the label for it, then the
// texts its tag gives in place of a label. When any of them calls it a user name, a
// login, a search or a captcha, that is the answer, so that such a field stays empty.
std::u16string TDynamicVedoZorere::MatchOwnClues(const Scanned& field, std::u16string_view tag,
                                                 Caption* label, bool* byLabel) const {
  // The first name reading, and the first that says the field stays empty. One
  // object that the callback refers to keeps the callback small enough for
  // std::function to hold without allocating.
  struct {
    std::u16string byName;
    std::u16string noFill;
  } read;
  const TFieldMatchMap& map = *FieldMap;
  ForEachNameReading(field, [&map, &read](std::size_t named) {
    const std::u16string& mapName = map.Names[named].first;
    if (UpperCaseWide(map.Names[named].second) == kNoFillKey) {
      read.noFill = mapName;
      return true;
    }
    if (read.byName.empty()) read.byName = mapName;
    return false;
  });
  const std::u16string& byName = read.byName;
  const std::u16string& noFill = read.noFill;
  if (!noFill.empty()) return noFill;
  // A name that ends in a number in brackets (street[0], street[1]) names a list of
  // fields rather than this one: the field's label speaks before it.
  std::u16string found = IsListItemName(field.name) ? std::u16string() : byName;
  std::vector<std::u16string> labels;
  if (HasLabels && !field.id.empty()) {
    for (std::u16string_view forValue : {field.lowerId, field.lowerName}) {
      if (forValue.empty()) continue;
      const auto label = std::find_if(Labels.begin(), Labels.end(),
                                      [&](const auto& each) { return each.first == forValue; });
      if (label != Labels.end()) labels.push_back(label->second);
    }
  }
  for (std::u16string& text : AttributeLabels(tag)) labels.push_back(std::move(text));
  for (const std::u16string& text : labels) {
    std::u16string mapName = MatchLabelText(text);
    if (IsNoFill(mapName)) return mapName;
    if (label != nullptr && !mapName.empty() && label->text.empty()) {
      label->mapName = mapName;
      ReadableText(text, label->text);
      if (byLabel != nullptr) *byLabel = found.empty();
    }
    if (found.empty()) found = std::move(mapName);
  }
  return found.empty() ? byName : found;
}

// The map name a field takes from a caption (Own: the one its label or the text in
// front of it gives) that it may share with the fields beside it. The fields of a run
// that a caption naming several keys stands for take those keys in the caption's order,
// ZIP code then city for "PLZ / Ort"; a key another field of the run was given is not
// given again, and a field beyond the caption's keys gets none. A field with a caption
// of its own (a header cell above it) starts a run there.
std::u16string TDynamicVedoZorere::ShareCaption(const Caption& own) {
  if (RunIndex > 0) {
    const std::u16string& shared = RunCaption();
    if (own.text.empty() || own.text == shared) {
      const std::vector<std::u16string> names = NamesInTextOrder(shared);
      if (RunIndex >= names.size()) return {};
      const auto given = [&](const std::u16string& name) {
        return std::find(Run.keys.begin(), Run.keys.end(), UpperCaseWide(KeyOf(name))) != Run.keys.end();
      };
      if (!given(names[RunIndex])) return names[RunIndex];
      const auto free = std::find_if_not(names.begin(), names.end(), given);
      return free == names.end() ? std::u16string() : *free;
    }
    Run = {TagStart, LastPos, 1, std::nullopt, {}};
    RunIndex = 0;
  }
  Run.caption = own.text;
  if (own.text.empty() || !RunGoesOn()) return own.mapName;
  // A caption names the keys of the fields beside each other in the order they stand.
  const std::vector<std::u16string> names = NamesInTextOrder(own.text);
  return names.size() > 1 ? names.front() : own.mapName;
}

// The text that names the first field of the run: its label, else its caption.
const std::u16string& TDynamicVedoZorere::RunCaption() {
  if (!Run.caption) Run.caption = MatchTableCaption(Run.tagStart, Run.lastPos).text;
  return *Run.caption;
}

// Whether a text input or select follows the current field with nothing to read
// between them.
bool TDynamicVedoZorere::RunGoesOn() const {
  std::size_t from = FieldEnd;
  for (std::size_t input = FindFrom(Tags.input, from), select = FindFrom(Tags.select, from);
       input != npos || select != npos; input = FindFrom(Tags.input, from)) {
    const Kind kind = input < select ? Kind::TextInput : Kind::Select;
    const std::size_t start = std::min(input, select);
    if (HoldsWords(std::u16string_view(Text).substr(from, start - from))) return false;
    const FieldTag read = ReadFieldTag(start, kind);
    if (read.close == npos) return false;
    if (read.textLike) return true;
    from = read.close;
  }
  return false;
}

// The map names a caption's readable text holds, in the order they stand in it, one
// for each key. Of names that overlap ("straße und hausnummer", "straße") the longer
// counts, and one joined to the name before it by a hyphen is part of that name
// ("e-mail-adresse").
std::vector<std::u16string> TDynamicVedoZorere::NamesInTextOrder(const std::u16string& plain) const {
  std::vector<std::uint32_t> lines;
  LinesWithWordsIn(plain, lines);
  struct Found {
    std::size_t start = npos;
    std::size_t end = 0;
    std::uint32_t line = 0;
  };
  std::vector<Found> found;
  const std::u16string_view unmarked = WithoutRequiredMarks(plain);
  for (std::uint32_t i : lines) {
    const TFieldMatchMap::Line& line = FieldMap->Lines[i];
    if (!LineFits(line, plain, unmarked)) continue;
    Found each{npos, 0, i};
    for (const std::u16string& word : line.words) {
      const std::size_t at = WholeWordAt(plain, word);
      each.start = std::min(each.start, at);
      each.end = std::max(each.end, at + word.size());
    }
    found.push_back(each);
  }
  // Lines come in the map's order, which decides between names at one place.
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return a.start != b.start ? a.start < b.start : a.end > b.end;
  });
  std::vector<std::u16string> names;
  std::vector<std::u16string> keys;
  std::size_t keptEnd = 0;
  for (const Found& each : found) {
    if (!names.empty() &&
        (each.start < keptEnd || std::u16string_view(plain).substr(keptEnd, each.start - keptEnd) == u"-")) {
      continue;
    }
    const TFieldMatchMap::Line& line = FieldMap->Lines[each.line];
    std::u16string key = UpperCaseWide(line.key);
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
    keys.push_back(std::move(key));
    names.push_back(line.name);
    keptEnd = each.end;
  }
  return names;
}

// The texts that stand for a label in a field's tag, in this order: its placeholder,
// its aria-label, the text of the elements its aria-labelledby names, its title.
std::vector<std::u16string> TDynamicVedoZorere::AttributeLabels(std::u16string_view tag) const {
  std::vector<std::u16string> texts;
  for (std::u16string_view attribute : {u"placeholder=", u"aria-label=", u"aria-labelledby=", u"title="}) {
    std::u16string text = AttributeText(tag, attribute);
    if (text.empty()) continue;
    if (attribute == u"aria-labelledby=") {
      std::u16string named;
      const std::vector<std::u16string> ids = SplitWords(text);
      for (std::size_t i = 0; i < std::min(ids.size(), kMostLabelledBy); ++i)
        named += TextOfElement(ids[i]) + u' ';
      text = std::move(named);
    }
    texts.push_back(std::move(text));
  }
  return texts;
}

// The text inside the element of the form whose id is Id (lower-case), up to the next
// end tag and at most a label's length; empty when the form holds no such element.
std::u16string TDynamicVedoZorere::TextOfElement(const std::u16string& id) const {
  constexpr std::size_t kLongestLabel = 256;
  if (!ElementIds) ElementIds = FindElementIds(Text);
  const auto found = ElementIds->find(id);
  if (found == ElementIds->end()) return {};
  const std::u16string_view inside = std::u16string_view(Text).substr(found->second + 1, kLongestLabel);
  return HtmlToPlainText(inside.substr(0, inside.find(u"</")));
}

// Where the tag of each element id of Text ends (its ">"), the first element of an id
// only; every "<" and ">" is looked at once.
std::unordered_map<std::u16string, std::size_t> TDynamicVedoZorere::FindElementIds(std::u16string_view text) {
  std::unordered_map<std::u16string, std::size_t> ids;
  std::size_t close = 0;
  for (std::size_t at = text.find(u'<'), next = 0; at != npos; at = next) {
    next = text.find(u'<', at + 1);
    if (close <= at) close = text.find(u'>', at);
    if (close == npos) break;
    if (next < close) continue;  // the tag starts at the last "<" before its ">"
    const std::u16string id = AttributeText(text.substr(at, close - at + 1), u"id=");
    if (!id.empty()) ids.try_emplace(id, close);
  }
  return ids;
}

bool TDynamicVedoZorere::IsNoFill(const std::u16string& mapName) const {
  return !mapName.empty() && UpperCaseWide(KeyOf(mapName)) == kNoFillKey;
}

// Whether the next field the scan handles after From is named for a part of a
// person's name by its own clues.
bool TDynamicVedoZorere::NextFieldIsPersonName(std::size_t from) const {
  std::size_t input = FindFrom(Tags.input, from);
  std::size_t select = FindFrom(Tags.select, from);
  while (input != npos || select != npos) {
    const Kind kind = input < select ? Kind::TextInput : Kind::Select;
    const std::size_t start = kind == Kind::TextInput ? input : select;
    const FieldTag read = ReadFieldTag(start, kind);
    if (read.close == npos) return false;
    if (read.textLike) {
      const std::u16string mapName = MatchOwnClues(read.names, read.tag);
      return !mapName.empty() && IsPersonNameKey(KeyOf(mapName));
    }
    input = FindFrom(Tags.input, read.close);
  }
  return false;
}

void TDynamicVedoZorere::ForEachNameReading(const Scanned& field,
                                            const std::function<bool(std::size_t)>& found) const {
  const auto offer = [&](std::size_t named) { return named != npos && found(named); };
  // The name says what the page sends, so it speaks before the id at every step.
  for (std::u16string_view text : {field.lowerName, field.lowerId}) {
    if (offer(FieldMap->FirstNamed(text))) return;
  }
  for (std::u16string_view text : {field.lowerName, field.lowerId}) {
    if (offer(EarliestNameInside(*FieldMap, text))) return;
  }
  for (std::u16string_view text : {field.lowerName, field.lowerId}) {
    if (offer(FieldMap->FirstNamedInside(LastBracketed(text)))) return;
  }
  std::vector<std::u16string_view>& parts = Scratch->nameParts;
  NameParts(field.name, field.lowerName, parts);
  if (ForEachRunName(*FieldMap, parts, found)) return;
  NameParts(field.id, field.lowerId, parts);
  ForEachRunName(*FieldMap, parts, found);
}

TDynamicVedoZorere::Caption TDynamicVedoZorere::MatchTableCaption(std::size_t fieldPos,
                                                                  std::size_t lastPos) const {
  const std::u16string_view text(Text);
  const std::size_t formPos = FindBack(Tags.form, fieldPos);
  const std::size_t tdPos = FindBack(Tags.td, fieldPos);
  const std::size_t tableEnd = FindBack(Tags.tableEnd, fieldPos);
  const auto after = [](std::size_t a, std::size_t b) { return b == npos || (a != npos && a > b); };
  const auto reach = [&](std::size_t from) {
    return std::max(from, fieldPos > kCaptionReach ? fieldPos - kCaptionReach : std::size_t{0});
  };
  if (tdPos == npos || !after(tdPos, formPos) || !after(tdPos, tableEnd)) {
    std::size_t start = 0;
    if (formPos != npos) start = formPos;
    if (tableEnd != npos && tableEnd > start) start = tableEnd;
    start = reach(start);
    if (lastPos > start && lastPos <= fieldPos) start = lastPos;
    return MatchNearestText(start, fieldPos + 1);
  }
  const std::size_t cellStart = reach(tdPos);
  Caption caption = MatchNearestText(cellStart, fieldPos + 1);
  if (!caption.mapName.empty()) return caption;

  // The field's columns, counted over the cells before it in its row.
  const std::size_t trPos = FindBack(Tags.tr, tdPos);
  const std::size_t tablePos = FindBack(Tags.table, tdPos);
  const auto openingTag = [&](std::size_t cell) {
    const std::size_t close = text.find(u'>', cell);
    return text.substr(cell, close == npos ? npos : close - cell + 1);
  };
  int first = 1;
  int last = ColumnSpan(openingTag(tdPos));
  std::size_t next = tdPos;
  for (std::size_t cell = tdPos == 0 ? npos : FindBack(Tags.td, tdPos - 1);
       cell != npos && after(cell, trPos) && after(cell, tablePos);
       cell = cell == 0 ? npos : FindBack(Tags.td, cell - 1)) {
    if (next == tdPos) {
      caption = MatchNearestText(cell, tdPos);
      if (!caption.mapName.empty()) return caption;
    }
    const int span = ColumnSpan(openingTag(cell));
    first += span;
    last += span;
    next = cell;
  }
  return MatchHeaderRows(trPos, tablePos, first, last);
}

TDynamicVedoZorere::Caption TDynamicVedoZorere::MatchHeaderRows(std::size_t trPos, std::size_t tablePos,
                                                                int first, int last) const {
  const std::u16string_view text(Text);
  if (trPos == npos || tablePos == npos) return {};
  std::size_t rowEnd = trPos;
  for (int row = 0; row < kHeaderRows && rowEnd > 0; ++row) {
    const std::size_t rowStart = FindBack(Tags.tr, rowEnd - 1);
    if (rowStart == npos || rowStart <= tablePos) break;
    int column = 1;
    for (std::size_t cell = text.find(u"<td", rowStart); cell != npos && cell < rowEnd;) {
      const std::size_t nextCell = text.find(u"<td", cell + 3);
      const std::size_t close = text.find(u'>', cell);
      const int span = ColumnSpan(text.substr(cell, close == npos ? npos : close - cell + 1));
      const int cellFirst = column;
      const int cellLast = column + span - 1;
      column += span;
      if ((cellFirst >= first && cellLast <= last) || (cellFirst <= first && cellLast >= last)) {
        std::size_t cellEnd = text.find(u"</td", cell);
        if (cellEnd == npos || cellEnd > rowEnd) cellEnd = nextCell;
        if (cellEnd == npos || cellEnd > rowEnd) cellEnd = rowEnd;
        const std::u16string_view cellText = text.substr(cell, cellEnd - cell);
        if (cellText.find(u"<input") != npos || cellText.find(u"<select") != npos) return {};
        Caption caption = MatchNearestText(cell, cellEnd);
        if (!caption.mapName.empty()) return caption;
      }
      cell = nextCell;
    }
    rowEnd = rowStart;
  }
  return {};
}

void TDynamicVedoZorere::LinesWithWordsIn(const std::u16string& plain,
                                          std::vector<std::uint32_t>& lines) const {
  lines.clear();
  LabelScratch& scratch = *Scratch;
  scratch.words.Assign(plain);
  std::vector<std::uint64_t>& candidates = scratch.candidates;
  candidates.assign((FieldMap->Lines.size() + 63) / 64, 0);
  const auto candidate = [&](std::uint32_t i) { candidates[i / 64] |= std::uint64_t{1} << (i % 64); };
  scratch.words.ForEachKey(FieldMap->FiledKeys, [&](std::uint16_t key) {
    for (std::uint32_t i : FieldMap->LinesFiledUnder(key)) candidate(i);
  });
  for (std::uint32_t i : FieldMap->LinesWithoutKeys) candidate(i);
  for (std::size_t word = 0; word < candidates.size(); ++word) {
    for (std::uint64_t bits = candidates[word]; bits != 0; bits &= bits - 1) {
      const std::size_t i = word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
      if (scratch.words.MayHold(FieldMap->WordKeysOf(i)) && HasWholeWords(plain, FieldMap->Lines[i].words))
        lines.push_back(static_cast<std::uint32_t>(i));
    }
  }
}

const TFieldMatchMap::Line* TDynamicVedoZorere::FirstLineMatching(
    const std::u16string& plain, std::span<const std::uint32_t> lines) const {
  const std::u16string_view unmarked = WithoutRequiredMarks(plain);
  // The first line that matches wins: they are tried in the map's order.
  for (std::uint32_t i : lines) {
    if (LineFits(FieldMap->Lines[i], plain, unmarked)) return &FieldMap->Lines[i];
  }
  return nullptr;
}

std::u16string TDynamicVedoZorere::MatchLabelText(std::u16string_view text) const {
  if (FieldMap->Lines.empty()) return {};
  LabelScratch& scratch = *Scratch;
  ReadableText(text, scratch.plain);
  if (scratch.plain.empty()) return {};
  LinesWithWordsIn(scratch.plain, scratch.lines);
  const TFieldMatchMap::Line* line = FirstLineMatching(scratch.plain, scratch.lines);
  return line ? line->name : std::u16string();
}

// The text nearest the field speaks for it: the pieces of the window between tags
// that set text apart (all but the inline ones of a phrase, "First <b>name</b>") are
// tried from the last one back, so that a field does not take the caption of one
// before it; then the window as a whole. The options of a select are no caption.
TDynamicVedoZorere::Caption TDynamicVedoZorere::MatchNearestText(std::size_t from, std::size_t to) const {
  if (FieldMap->Lines.empty()) return {};
  std::u16string_view window = std::u16string_view(Text).substr(from, to - from);
  std::u16string withoutOptions;
  // The scan knows where every select starts: the window need not be searched.
  constexpr std::size_t kSelectTag = std::u16string_view(u"<select").size();
  if (const std::size_t select = FindFrom(Tags.select, from); select != npos && select + kSelectTag <= to) {
    withoutOptions = WithoutSelectContents(window);
    window = withoutOptions;
  }
  // A piece's readable text stands in the window's, set apart by blanks (each tag
  // reads as one): a line whose words a piece holds has them in the window too. So
  // the window is read once for the lines worth trying, and mostly there is none.
  LabelScratch& scratch = *Scratch;
  ReadableText(window, scratch.window);
  if (scratch.window.empty()) return {};
  LinesWithWordsIn(scratch.window, scratch.lines);
  if (scratch.lines.empty()) return {};
  std::vector<std::u16string_view> pieces;
  std::size_t start = 0;
  for (std::size_t tag = window.find(u'<'); tag != npos;) {
    const std::size_t tagEnd = window.find(u'>', tag);
    if (!IsInlineTag(window.substr(tag))) {
      if (tag > start) pieces.push_back(window.substr(start, tag - start));
      start = tagEnd == npos ? window.size() : tagEnd + 1;
    }
    tag = tagEnd == npos ? npos : window.find(u'<', tagEnd + 1);
  }
  if (start < window.size()) pieces.push_back(window.substr(start));
  // A label stands close to its field: a few pieces back is far enough, and keeps the
  // work per field small on a page of many tiny pieces.
  for (std::size_t back = 1; back <= std::min(pieces.size(), kNearestPieces); ++back) {
    ReadableText(pieces[pieces.size() - back], scratch.plain);
    if (const TFieldMatchMap::Line* line = FirstLineMatching(scratch.plain, scratch.lines))
      return {line->name, scratch.plain};
  }
  const TFieldMatchMap::Line* line =
      pieces.size() > 1 ? FirstLineMatching(scratch.window, scratch.lines) : nullptr;
  if (line == nullptr) return {};
  return {line->name, scratch.window};
}

std::u16string TDynamicVedoZorere::KeyOf(const std::u16string& mapName) const {
  const std::u16string lower = LowerCaseWide(mapName);
  if (const std::size_t line = FieldMap->FirstLine(lower); line != npos) return FieldMap->Lines[line].key;
  const std::size_t first = FieldMap->FirstNamed(lower);
  return first == npos ? std::u16string() : FieldMap->Names[first].second;
}

std::pair<std::u16string, std::u16string> TDynamicVedoZorere::GetFieldValue(
    const std::u16string& mapName) const {
  const std::u16string key = KeyOf(mapName);
  std::u16string value;
  TIdentity* identity = Identity != nullptr ? Identity : ActiveIdentity.get();
  if (identity != nullptr && !key.empty()) {
    try {
      value = identity->GetValue(UpperCaseWide(key));
    } catch (const std::exception&) {
      value.clear();
    }
  }
  if (value.empty() && DebugFill) value = key;
  return {value, key};
}

bool TDynamicVedoZorere::RequiredKeysFilled(const std::u16string& key) const {
  const int line = RequiredPairs.IndexOfName(key);
  if (line < 0) return true;
  const std::u16string entry = RequiredPairs.Get(line);
  TUniStringList required;
  SplitToList(std::u16string_view(entry).substr(entry.find(u'=') + 1), u',', required);
  for (int i = 0; i < required.GetCount(); ++i) {
    const std::u16string wanted = WideTrim(required.Get(i));
    if (std::find(FilledKeys.begin(), FilledKeys.end(), wanted) != FilledKeys.end()) return true;
  }
  return false;
}

std::size_t TDynamicVedoZorere::EarlierFieldsNamed(std::u16string_view lookupName) const {
  return static_cast<std::size_t>(std::count_if(Fields.begin(), Fields.end(), [&](const Scanned& field) {
    return platform::browser::SameNameIgnoringCase(field.name, lookupName) ||
           platform::browser::SameNameIgnoringCase(field.id, lookupName);
  }));
}

ComPtr<IHTMLElement> TDynamicVedoZorere::FormElement(std::u16string_view lookupName, std::size_t index) {
  // The form's elements stay the same while it is filled: one collection serves every
  // field.
  if (!FormElements) {
    ComPtr<IDispatch> all;
    if (FAILED(Form->get_all(all.Put())) || !all) return {};
    FormElements = all.As<IHTMLElementCollection>();
  }
  ComPtr<IDispatch> named;
  if (!FormElements ||
      FAILED(FormElements->item(Variant::Text(lookupName).raw(), Variant().raw(), named.Put())) || !named) {
    return {};
  }
  // One element of the name is answered itself, several as a collection.
  std::vector<ComPtr<IDispatch>> candidates;
  if (ComPtr<IHTMLElementCollection> several = named.As<IHTMLElementCollection>()) {
    ForEachItem(several.get(), [&](IDispatch* item) {
      candidates.emplace_back(item);
      return true;
    });
  } else {
    candidates.push_back(named);
  }
  std::size_t seen = 0;
  for (const ComPtr<IDispatch>& candidate : candidates) {
    if (!candidate.As<IHTMLInputElement>() && !candidate.As<IHTMLSelectElement>()) continue;
    if (seen++ == index) return candidate.As<IHTMLElement>();
  }
  return {};
}

bool TDynamicVedoZorere::FormSeenByPerson() {
  if (!FormSeen) FormSeen = SeenByPerson(Form.get());
  return *FormSeen;
}

const std::u16string& TDynamicVedoZorere::DocumentOfForm() {
  if (FormDocument.empty()) FormDocument = DocumentOf(Form.get(), true);
  return FormDocument;
}

void TDynamicVedoZorere::FillField(std::u16string_view lookupName, std::size_t elementIndex,
                                   const std::u16string& mapName, Kind kind) {
  if (AttributeText(Tag, u"disableff=") == u"1") return;
  if (kind == Kind::TextInput) {
    const std::u16string size = AttributeText(Tag, u"size=");
    if (!size.empty() && SizeValue(size) < 3) return;
  }
  const auto [value, key] = GetFieldValue(mapName);
  const ComPtr<IHTMLElement> element = FormElement(lookupName, elementIndex);
  if (!element) return;
  // A field hidden in a form a person sees is a trap for robots: identity data never
  // goes there, not even by the person's Fill.
  const bool seen = SeenByPerson(element.get());
  if (!seen && FormSeenByPerson()) return;
  std::u16string prepared;
  if (ReadTextMark(element.get(), kKeyMark) == u"VALUE" &&
      ReadPreparedValue(element.get(), WindowId, prepared) && !prepared.empty()) {
    return;
  }
  if (!RequiredKeysFilled(key)) return;
  Matched = true;
  ComPtr<IHTMLInputElement> input = kind == Kind::TextInput ? element.As<IHTMLInputElement>() : nullptr;
  ComPtr<IHTMLSelectElement> select = kind == Kind::Select ? element.As<IHTMLSelectElement>() : nullptr;
  ComPtr<IHTMLOptionElement> chosen;
  if (select && !value.empty()) chosen = FindMatchingOption(select.get(), value);
  if (!Apply) return;
  if ((kind == Kind::TextInput && !value.empty()) || chosen) {
    ColorFilledField(element.get());
    Marked = true;
  }
  // Filling on load writes nowhere a person cannot see, and no card or SSN value at
  // all: the marks below keep them for the person's Fill.
  const bool writable = seen && !IsCardOrSsnKey(key);
  if (input && writable) {
    BString current;
    const bool empty = FAILED(input->get_value(current.Put())) || WideTrim(current.Text()).empty();
    if ((!value.empty() && Overwrite) || (FillEmpty && empty))
      input->put_value(BString(CutAtTab(value)).get());
  }
  if (input || select) {
    WritePreparedValue(element.get(), DocumentOfForm(), WindowId, value);
    WriteMark(element.get(), kKeyMark, Variant::Text(key));
  }
  if (chosen && writable && (Overwrite || FillEmpty)) chosen->put_selected(VARIANT_TRUE);
  FilledKeys.push_back(key);
}

}  // namespace formfill
