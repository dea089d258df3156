// The HTML-text form filler: fills one web form from the active identity. It reads the
// form's HTML text to find the form's text inputs and selects in document order,
// matches each one to an identity key, and writes the identity's value into the
// matching element of the page's object model, colouring and marking it.
//
// A field is matched to a key by the first of these that gives one:
//  1. its name, then its id, against the field names of the field map: whole, then
//     with the prefixes "txt", "txt_", "i", "cmb" or as a dotted suffix, then by its
//     last bracketed segment, then by runs of its parts (split at _ - $ : . [ ] and
//     camelCase), longer runs and runs nearer the end first;
//  2. the text of a label whose for= names the field's id (then its name);
//  3. its placeholder, aria-label, aria-labelledby and title, in that order;
//  4. the text in front of it, the piece nearest to it first: in a table, its own
//     cell, the cell before it and the header cells above it; elsewhere the text since
//     the form's start, the end of the last table or the previous field.
// Fields side by side with nothing to read between them share the label or caption of
// the first: when it names several keys ("PLZ / Ort", "City, State, ZIP") the fields
// whose own name, id or stand-in label says nothing take them in the order they stand,
// and no key of one caption goes to two of its fields.
// A field that the first three call a user name, login, search or captcha (the
// map's NOFILL key) gets nothing, and so does a search-type input or a field hidden
// in a form a person sees; a text input called title gets the honorific only next to
// a field of a person's name.
//
// The field map holds name=KEY lines from the field dictionary and the experience
// list. A name may start with "!" (a label must equal the rest, ignoring case and a
// trailing required mark; a field's name must be the whole name) or "$" (a label must
// begin with it). Texts are compared as wide text, so labels in any script match.
//
// Lifetime: one filler serves one form and one call of Fill, on the thread that holds
// the program's data lock while it runs; it takes no lock itself. No failure leaves
// it: a failed step counts as no match, a failed field is left as it was.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/identities.h"
#include "platform/browser/mshtml.h"

namespace formfill {

// The field map as the filler matches with it, worked out from the experience object
// (empty without one). Working it out costs more than filling a small form, so the
// fillers share one map while the lines it is made from stay the same.
class TFieldMatchMap {
 public:
  // From name=KEY lines.
  explicit TFieldMatchMap(const std::vector<std::u16string>& mapLines);
  // The map of the experience object of the moment: the one made before while its
  // lines are the same, else a new one, kept for the next call. Called under the
  // data lock, as the experience object is read.
  static std::shared_ptr<const TFieldMatchMap> Current();

  struct Line {
    std::u16string name;   // as in the map, markers kept
    std::u16string lower;  // lower-cased, for lookups by name
    std::u16string key;
    // For label matching: the lower-cased name without its markers, whether a label
    // must equal it ("!") or begin with it ("$"), and its words.
    std::u16string bare;
    bool whole = false;
    bool prefix = false;
    std::vector<std::u16string> words;
  };
  std::vector<Line> Lines;
  // The runs of word characters of each line's words, hashed, to pass over the lines
  // whose runs a label lacks; the lines' keys stand one after the other, in one block
  // that the pass reads straight through.
  std::vector<std::uint16_t> WordKeys;
  std::vector<std::uint32_t> WordKeysEnd;  // per line
  std::span<const std::uint16_t> WordKeysOf(std::size_t line) const;
  // The lines with runs by the rarest of their keys, in order: a label need try only
  // the lines filed under a key it holds. Those of key k stand from RarestKeyStart[k]
  // to RarestKeyStart[k + 1].
  std::vector<std::uint32_t> LinesByRarestKey;
  std::vector<std::uint32_t> RarestKeyStart;
  std::span<const std::uint32_t> LinesFiledUnder(std::uint16_t key) const;
  std::vector<std::uint64_t> FiledKeys;  // a bit for each key some line is filed under
  // The lines with words but no word character in them (names in a script without
  // case, "電話"): tried for every label.
  std::vector<std::uint32_t> LinesWithoutKeys;
  std::vector<std::pair<std::u16string, std::u16string>> Names;  // stripped lower name, key

  // The index of the first of Names that is Name; npos for none and for an empty Name.
  std::size_t FirstNamed(std::u16string_view name) const;
  // The same among the names that may stand inside a longer field name: all but those
  // marked "!", which match a field's whole name only.
  std::size_t FirstNamedInside(std::u16string_view name) const;
  std::size_t LongestName() const { return longestName_; }
  // The first of Lines whose lower-cased name is Lower; npos for none.
  std::size_t FirstLine(std::u16string_view lower) const;

 private:
  void FileLinesByRarestKey();
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::u16string_view name) const { return std::hash<std::u16string_view>{}(name); }
  };
  using NameIndex = std::unordered_map<std::u16string, std::size_t, NameHash, std::equal_to<>>;
  std::size_t Find(const NameIndex& index, std::u16string_view name) const;
  NameIndex firstNamed_;
  NameIndex firstNamedInside_;
  NameIndex firstLine_;
  std::size_t longestName_ = 0;
  // The signatures of Names (length and end characters, hashed).
  static constexpr std::size_t kSignatures = std::size_t{1} << 16;
  static std::size_t Signature(std::u16string_view name);
  std::bitset<kSignatures> namedSignatures_;
};

class TDynamicVedoZorere {
 public:
  // Works out the field map of the experience object of the moment.
  TDynamicVedoZorere();
  // Uses a field map worked out before.
  explicit TDynamicVedoZorere(std::shared_ptr<const TFieldMatchMap> fieldMap);
  ~TDynamicVedoZorere();
  TDynamicVedoZorere(const TDynamicVedoZorere&) = delete;
  TDynamicVedoZorere& operator=(const TDynamicVedoZorere&) = delete;

  // Matches the fields of the form whose outer HTML is FormHtml and, with Apply,
  // colours, marks and (FillEmpty: into empty fields; Overwrite: into any field)
  // writes them. The n-th field of a name is the n-th input or select of that name
  // inside Form (the form's own elements, never the rest of the document). Prepared
  // values are kept for the browser window WindowId. Does nothing without Form or
  // with empty FormHtml.
  void Fill(IHTMLElement* form, std::u16string_view formHtml, std::u16string_view windowId, bool apply,
            bool fillEmpty, bool overwrite);

  // The setting DEBUG_FILL: a field whose identity value is empty receives the key.
  bool DebugFill = false;
  // The identity whose values fill the form: the active identity unless a copy is
  // given (the after-navigation pass gives one taken under the data lock, so that it
  // can fill the page outside the lock). Not owned.
  TIdentity* Identity = nullptr;
  // Results: some field matched a key whose requirements were met / was coloured.
  bool Matched = false;
  bool Marked = false;

 private:
  enum class Kind { TextInput, Select };
  // A field's names as the page spells them, views into Source, and the same
  // lower-cased, views into Text: for the fill under way only.
  struct Scanned {
    std::u16string_view name;
    std::u16string_view id;
    std::u16string_view lowerName;
    std::u16string_view lowerId;
  };

  // A field's opening tag as the scan reads it.
  struct FieldTag {
    std::size_t close = std::u16string::npos;  // its ">" in Text; npos: unclosed
    std::u16string_view tag;                   // lower-cased, "<" to ">": a view into Text
    Scanned names;
    bool textLike = false;  // a select or an input of a text-like type (or none)
  };

  void CollectLabels();
  void ScanFields();
  FieldTag ReadFieldTag(std::size_t start, Kind kind) const;
  // A text that names a field: a label, a stand-in for one, or a caption in front of
  // it; its readable text and the map name it gives the field.
  struct Caption {
    std::u16string mapName;
    std::u16string text;
  };
  // Fields that stand side by side with nothing to read between them share the caption
  // in front of the first ("Postleitzahl / Ort" before a ZIP code and a city field).
  struct FieldRun {
    std::size_t tagStart = 0;               // the first field's tag
    std::size_t lastPos = 0;                // LastPos as the first field was met
    std::size_t fields = 0;                 // the fields of the run met so far
    std::optional<std::u16string> caption;  // the text that names the first field, once read
    std::vector<std::u16string> keys;       // the keys the run's fields were given
  };

  void HandleField(const Scanned& field, Kind kind);
  // With Label, the first label (or stand-in) that names a key, and whether its name is
  // the answer.
  std::u16string MatchOwnClues(const Scanned& field, std::u16string_view tag, Caption* label = nullptr,
                               bool* byLabel = nullptr) const;
  std::u16string ShareCaption(const Caption& own);
  const std::u16string& RunCaption();
  bool RunGoesOn() const;
  std::vector<std::u16string> NamesInTextOrder(const std::u16string& plain) const;
  std::vector<std::u16string> AttributeLabels(std::u16string_view tag) const;
  std::u16string TextOfElement(const std::u16string& id) const;
  bool IsNoFill(const std::u16string& mapName) const;
  bool NextFieldIsPersonName(std::size_t from) const;
  std::u16string KeyOf(const std::u16string& mapName) const;
  // Calls Found with each of Names (its index) that the field's name or id reads as,
  // best first, until Found answers true: the whole name, then the id; the name and
  // then the id after a prefix or a dot; the last bracketed segment of each; then runs
  // of the parts of each.
  void ForEachNameReading(const Scanned& field, const std::function<bool(std::size_t)>& found) const;
  // The caption of the field at FieldPos, the field before it ending at LastPos.
  Caption MatchTableCaption(std::size_t fieldPos, std::size_t lastPos) const;
  Caption MatchHeaderRows(std::size_t trPos, std::size_t tablePos, int first, int last) const;
  std::u16string MatchLabelText(std::u16string_view text) const;
  // Into Lines, the map lines (in order) whose words all stand alone in Plain.
  void LinesWithWordsIn(const std::u16string& plain, std::vector<std::uint32_t>& lines) const;
  // The first of Lines that Plain, a label's readable text, matches; null for none.
  const TFieldMatchMap::Line* FirstLineMatching(const std::u16string& plain,
                                                std::span<const std::uint32_t> lines) const;
  // The caption the window of Text from From to To gives.
  Caption MatchNearestText(std::size_t from, std::size_t to) const;
  std::pair<std::u16string, std::u16string> GetFieldValue(const std::u16string& mapName) const;
  bool RequiredKeysFilled(const std::u16string& key) const;
  void FillField(std::u16string_view lookupName, std::size_t elementIndex, const std::u16string& mapName,
                 Kind kind);
  platform::com::ComPtr<IHTMLElement> FormElement(std::u16string_view lookupName, std::size_t index);
  bool FormSeenByPerson();
  const std::u16string& DocumentOfForm();
  std::size_t EarlierFieldsNamed(std::u16string_view lookupName) const;

  std::u16string Text;  // the form's HTML, lower-cased (same length as Source)
  // The form's HTML as given, for the fill under way only: names looked up in the page.
  std::u16string_view Source;
  std::u16string_view Tag;  // the current field's tag, "<" to ">": a view into Text
  std::size_t TagStart = 0;
  std::size_t FieldEnd = 0;  // the current field's ">", or just past its "</select>"
  FieldRun Run;              // the run of the current field
  std::size_t RunIndex = 0;  // the current field's place in it
  std::size_t LastPos = 0;
  std::shared_ptr<const TFieldMatchMap> FieldMap;
  struct LabelScratch;
  std::unique_ptr<LabelScratch> Scratch;                          // for matching labels and names
  std::vector<std::pair<std::u16string, std::u16string>> Labels;  // for= value, plain text
  std::vector<Scanned> Fields;  // every input and select met so far, in order: the
                                // n-th element of a name in the form is the n-th here
  bool HasLabels = false;
  bool Apply = false;
  bool FillEmpty = false;
  bool Overwrite = false;
  platform::com::ComPtr<IHTMLElement> Form;
  platform::com::ComPtr<IHTMLElementCollection> FormElements;  // all of Form, once read
  std::optional<bool> FormSeen;                                // whether a person sees Form, once read
  std::u16string FormDocument;  // the document of Form and its fields (DocumentOf), once marked
  std::u16string WindowId;
  std::vector<std::u16string> FilledKeys;
  std::u16string PreviousKey;  // the key the last field handled was matched to, or empty
  // Where the tags that caption matching looks back for, and those of labels and
  // fields, stand in Text, in order.
  struct TagPositions {
    std::vector<std::size_t> form, td, tableEnd, tr, table, label, input, select;
  };
  TagPositions Tags;
  // Every position of each of those tags in Text.
  static TagPositions FindTags(std::u16string_view text);
  // The end of the tag of each element id, read once some field names elements by id
  // (aria-labelledby).
  mutable std::optional<std::unordered_map<std::u16string, std::size_t>> ElementIds;
  static std::unordered_map<std::u16string, std::size_t> FindElementIds(std::u16string_view text);
};

// Text without its tags (each piece followed by a blank) and with every "&nbsp;" made
// a blank.
std::u16string HtmlToPlainText(std::u16string_view text);

// The value of an attribute (given with its "=", as "name=") in a tag, as the filler
// reads it: only the first occurrence counts, and only when it starts the tag's text or
// follows a blank or control character; a double-quoted value runs to the next quote
// (empty when unclosed), any other to the next blank; single quotes stay part of it.
// Answers the value's start and length in Tag (length 0 when empty).
std::pair<std::size_t, std::size_t> GetTagAttribute(std::u16string_view tag, std::u16string_view attribute);

}  // namespace formfill
