/*
 * Implements the browser's HTML rules as free functions over the document tree's Node records:
 * attribute lookup by ASCII case-insensitive name, the inline style, input types and values, form
 * owners, select and option choice, a visibility test, writing HTML, resolving addresses and
 * choosing items of a collection. They share state only through each Node (attributes, style,
 * value with valueDirty, selected, form) and the tree's element lists. The inline style and the
 * "style" attribute are kept in step both ways: writing the attribute reparses the style, and each
 * style change rewrites the attribute through SyncStyleAttribute. LoadParsedState runs on a
 * freshly parsed node so that its option choice and style follow its attributes.
 */
#include "platform/browser/html_rules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "platform/base/html_text.h"

namespace platform::browser {
namespace {

using platform::com::Variant;

// The types InputType accepts; any other written type, or none, reads as "text".
constexpr std::array<std::u16string_view, 22> kInputTypes = {
    u"text",  u"password", u"hidden", u"checkbox", u"radio", u"submit",        u"reset",  u"button",
    u"file",  u"image",    u"email",  u"url",      u"tel",   u"search",        u"number", u"range",
    u"color", u"date",     u"month",  u"week",     u"time",  u"datetime-local"};

// Elements that OuterHtml writes without an end tag or any content.
constexpr std::array<std::u16string_view, 14> kVoidElements = {
    u"area",  u"base", u"br",   u"col",   u"embed",  u"hr",    u"img",
    u"input", u"link", u"meta", u"param", u"source", u"track", u"wbr"};

// The five HTML whitespace characters; other Unicode spaces count as ordinary text.
bool IsAsciiSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }

// Drops leading and trailing whitespace and turns each inner run into one space, e.g. "  a \n b  "
// gives "a b": a run only sets Space, and the space is written before the next character, never at
// the end.
std::u16string CollapseSpaces(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  bool space = false;
  for (char16_t c : text) {
    if (IsAsciiSpace(c)) {
      // Space stays false while nothing is written yet, which is what drops leading whitespace.
      space = !out.empty();
      continue;
    }
    if (space) out += u' ';
    space = false;
    out += c;
  }
  return out;
}

// Cuts HTML whitespace from both ends; an all-space text gives an empty string.
std::u16string Trim(std::u16string_view text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && IsAsciiSpace(text[first])) ++first;
  while (last > first && IsAsciiSpace(text[last - 1])) --last;
  return std::u16string(text.substr(first, last - first));
}

// Returns the first attribute whose name matches ignoring ASCII case, or null; a later duplicate
// is never found.
Attribute* FindMutable(Node& node, std::u16string_view name) {
  for (Attribute& each : node.attributes) {
    if (SameNameIgnoringCase(each.name, name)) return &each;
  }
  return nullptr;
}

// Replaces the inline style with the declarations of Text, split at each ';' and then at the first
// ':'; names are trimmed and lower-cased, values trimmed, and a declaration without a colon or
// with an empty name is skipped, so "COLOR : Red; x" gives one property color with value Red.
void ParseStyle(Node& node, std::u16string_view text) {
  node.style.clear();
  std::size_t start = 0;
  // "<=" lets the piece after the final ';' (or the whole text when there is none) be read; Start
  // then ends one past the size.
  while (start <= text.size()) {
    std::size_t stop = text.find(u';', start);
    if (stop == std::u16string_view::npos) stop = text.size();
    std::u16string_view declaration = text.substr(start, stop - start);
    std::size_t colon = declaration.find(u':');
    if (colon != std::u16string_view::npos) {
      std::u16string name = LowerCaseAscii(Trim(declaration.substr(0, colon)));
      if (!name.empty()) SetStyleProperty(node, name, Trim(declaration.substr(colon + 1)));
    }
    start = stop + 1;
  }
}

// Keeps the "style" attribute equal to the inline style's text.
void SyncStyleAttribute(Node& node) {
  Variant text = Variant::Text(StyleText(node));
  if (Attribute* style = FindMutable(node, u"style")) {
    style->value = std::move(text);
  } else {
    // A new attribute goes to the end of the list, so OuterHtml writes it last.
    node.attributes.push_back({u"style", std::move(text)});
  }
}

bool IsVoid(std::u16string_view tag) {
  return std::find(kVoidElements.begin(), kVoidElements.end(), tag) != kVoidElements.end();
}

// Writes the open tag with the tag upper-cased and each value escaped for an attribute; names are
// written as stored, each always with a quoted value.
void AppendOpenTag(std::u16string& out, const Node& node) {
  out += u'<';
  out += UpperCaseAscii(node.tag);
  for (const Attribute& attribute : node.attributes) {
    out += u' ';
    out += attribute.name;
    out += u"=\"";
    platform::AppendHtmlEscaped(out, attribute.value.AsText(), platform::HtmlPlace::Attribute);
    out += u'"';
  }
  out += u'>';
}

}  // namespace

// Reads Value as a collection position: a 32-bit integer as is, other numeric types converted;
// text, empty, null and objects are not positions, so that ChooseItem can treat text as a name.
// False when the conversion fails.
bool AsPosition(const VARIANT& value, LONG& position) {
  // A walk over a collection asks by 32-bit numbers, one item after another: those
  // need no conversion.
  if (value.vt == VT_I4) {
    position = value.lVal;
    return true;
  }
  // Masking VT_BYREF catches references to those types as well.
  VARTYPE vt = value.vt & ~VT_BYREF;
  if (vt == VT_BSTR || vt == VT_EMPTY || vt == VT_NULL || vt == VT_DISPATCH || vt == VT_UNKNOWN) {
    return false;
  }
  Variant converted;
  if (FAILED(VariantChangeType(converted.get(), &value, 0, VT_I4))) return false;
  position = converted.raw().lVal;
  return true;
}

namespace {

// A negative or past-the-end position gives null rather than an error.
Node* At(const std::vector<Node*>& list, LONG position) {
  if (position < 0 || static_cast<std::size_t>(position) >= list.size()) return nullptr;
  return list[position];
}

}  // namespace

// Only A-Z change; other characters, non-ASCII letters included, are kept.
std::u16string LowerCaseAscii(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) {
    if (c >= u'A' && c <= u'Z') c = c - u'A' + u'a';
  }
  return out;
}

std::u16string UpperCaseAscii(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) {
    if (c >= u'a' && c <= u'z') c = c - u'a' + u'A';
  }
  return out;
}

// Compared in place: every attribute lookup asks, once per attribute of the element.
bool SameNameIgnoringCase(std::u16string_view a, std::u16string_view b) {
  const auto lower = [](char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
  };
  // The four-iterator std::equal answers false when the lengths differ, so "ID" matches "id" but
  // "ids" does not.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
}

// The const_cast only shares FindMutable; the result is handed back const.
const Attribute* FindAttribute(const Node& node, std::u16string_view name) {
  return FindMutable(const_cast<Node&>(node), name);
}

Variant ReadAttribute(const Node& node, std::u16string_view name) {
  // An input's type is read through InputType, so an input written with type "Foo", or none, reads
  // "text" rather than the stored attribute.
  if (node.kind == ElementKind::Input && SameNameIgnoringCase(name, u"type")) {
    return Variant::Text(InputType(node));
  }
  if (const Attribute* found = FindAttribute(node, name)) return found->value;
  return Variant::Null();
}

std::u16string AttributeText(const Node& node, std::u16string_view name) {
  const Attribute* found = FindAttribute(node, name);
  return found ? found->value.StringValue() : std::u16string();
}

// Gives a view of the value's text without copying when it holds a BSTR (empty for a null BSTR);
// other kinds are converted into Scratch, which must outlive the view.
std::u16string_view ValueText(const Attribute& attribute, std::u16string& scratch) {
  const VARIANT& value = attribute.value.raw();
  if (value.vt != VT_BSTR) return scratch = attribute.value.AsText();
  return value.bstrVal ? std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal))
                       : std::u16string_view();
}

void WriteAttribute(Node& node, std::u16string_view name, const VARIANT& value) {
  // Writing "style" does not store Value as given: it is parsed into the inline style and the
  // attribute is rewritten from that, so "COLOR:red" reads back as "color: red".
  if (SameNameIgnoringCase(name, u"style")) {
    ParseStyle(node, Variant::CopyOf(value).AsText());
    SyncStyleAttribute(node);
    return;
  }
  if (Attribute* found = FindMutable(node, name)) {
    found->value = Variant::CopyOf(value);
  } else {
    node.attributes.push_back({std::u16string(name), Variant::CopyOf(value)});
  }
}

// Removes only the first attribute of the name; removing "style" also empties the inline style,
// keeping the two in step.
bool RemoveAttribute(Node& node, std::u16string_view name) {
  auto found = std::find_if(node.attributes.begin(), node.attributes.end(),
                            [&](const Attribute& each) { return SameNameIgnoringCase(each.name, name); });
  if (found == node.attributes.end()) return false;
  node.attributes.erase(found);
  if (SameNameIgnoringCase(name, u"style")) node.style.clear();
  return true;
}

std::u16string TagName(const Node& node) { return UpperCaseAscii(node.tag); }

std::u16string InputType(const Node& node) {
  std::u16string written = LowerCaseAscii(AttributeText(node, u"type"));
  // A missing type gives "", which is not in the list, so it too reads as "text".
  bool known = std::find(kInputTypes.begin(), kInputTypes.end(), written) != kInputTypes.end();
  return known ? written : u"text";
}

namespace {

// An element's first "name" and first "id" attribute, found in one pass: every
// element of a page is read when its names are filed.
struct NameAttributes {
  const Attribute* name = nullptr;
  const Attribute* id = nullptr;
};

NameAttributes NameAttributesOf(const Node& node) {
  static constexpr std::u16string_view kName = u"name";
  static constexpr std::u16string_view kId = u"id";
  NameAttributes found;
  for (const Attribute& each : node.attributes) {
    // The length check is a cheap test before the character comparison.
    if (!found.name && each.name.size() == kName.size() && SameNameIgnoringCase(each.name, kName)) {
      found.name = &each;
    } else if (!found.id && each.name.size() == kId.size() && SameNameIgnoringCase(each.name, kId)) {
      found.id = &each;
    }
  }
  return found;
}

bool ValueIsName(const Attribute* attribute, std::u16string_view name) {
  std::u16string scratch;
  return attribute != nullptr && SameNameIgnoringCase(ValueText(*attribute, scratch), name);
}

// No value when the attribute is absent, so a missing name differs from a present empty one.
std::optional<std::uint64_t> ValueHash(const Attribute* attribute) {
  std::u16string scratch;
  return attribute ? std::optional(NameHash(ValueText(*attribute, scratch))) : std::nullopt;
}

}  // namespace

// True when the first "name" or the first "id" value equals Name ignoring ASCII case; later
// duplicates are not considered.
bool NameMatches(const Node& node, std::u16string_view name) {
  const NameAttributes found = NameAttributesOf(node);
  return ValueIsName(found.name, name) || ValueIsName(found.id, name);
}

std::uint64_t NameHash(std::u16string_view name) {
  std::uint64_t hash = 0xcbf29ce484222325;  // FNV-1a
  for (char16_t c : name) {
    // Each character is lower-cased (ASCII only) before mixing, so names that SameNameIgnoringCase
    // calls equal, such as "Foo" and "FOO", get the same hash.
    hash = (hash ^ (c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c)) * 0x100000001b3;
  }
  return hash;
}

NameHashes NameHashesOf(const Node& node) {
  const NameAttributes found = NameAttributesOf(node);
  return {ValueHash(found.name), ValueHash(found.id)};
}

bool IsNameAttribute(std::u16string_view name) {
  return SameNameIgnoringCase(name, u"name") || SameNameIgnoringCase(name, u"id");
}

// "*" matches every element, as getElementsByTagName expects.
bool TagMatches(const Node& node, std::u16string_view tag) {
  return tag == u"*" || SameNameIgnoringCase(node.tag, tag);
}

std::u16string TextContent(const Node& node) {
  // An element that holds one text, as most options and labels do, needs no walk.
  if (node.children.size() == 1 && node.children[0]->isText && node.children[0]->children.empty())
    return CollapseSpaces(node.children[0]->text);
  // The stack takes children in reverse so they come off in document order; texts of nested
  // elements are joined without separators before collapsing.
  std::u16string raw;
  std::vector<const Node*> pending{&node};
  while (!pending.empty()) {
    const Node* each = pending.back();
    pending.pop_back();
    if (each->isText) raw += each->text;
    for (auto it = each->children.rbegin(); it != each->children.rend(); ++it) pending.push_back(*it);
  }
  return CollapseSpaces(raw);
}

// Inputs and selects are told by kind, textarea and button by their tag.
bool IsFormControl(const Node& node) {
  return node.kind == ElementKind::Input || node.kind == ElementKind::Select || node.tag == u"textarea" ||
         node.tag == u"button";
}

Node* FormAround(const Node& node) {
  for (Node* up = node.parent; up; up = up->parent) {
    if (up->kind == ElementKind::Form) return up;
  }
  return nullptr;
}

// A control's form is the owner stored by ResetFormOwner (which a "form" attribute may place
// outside it); any other element answers its nearest enclosing form.
Node* FormOf(const Node& node) { return IsFormControl(node) ? node.form : FormAround(node); }

bool IsFormAttribute(std::u16string_view name) { return SameNameIgnoringCase(name, u"form"); }

// Sets a control's owner: without a "form" attribute the enclosing form; with one, the first
// element of the tree whose id equals its text, and no owner when that element is not a form.
// Other elements are left alone; FormsChanged is called after each owner is set.
void ResetFormOwner(DocumentTree& tree, Node& control) {
  if (!IsFormControl(control)) return;
  const Attribute* named = FindAttribute(control, u"form");
  if (!named) {
    control.form = FormAround(control);
  } else {
    const std::u16string id = named->value.AsText();
    auto first = std::find_if(tree.elements().begin(), tree.elements().end(),
                              [&id](const Node* each) { return AttributeText(*each, u"id") == id; });
    control.form = first != tree.elements().end() && (*first)->kind == ElementKind::Form ? *first : nullptr;
  }
  tree.FormsChanged();
}

std::vector<Node*> FormControls(const DocumentTree& tree, const Node& form) { return tree.ControlsOf(form); }

std::vector<Node*> ElementsOf(const DocumentTree& tree, const Node& node) {
  const std::span<Node* const> descendants = tree.Descendants(node);
  std::vector<Node*> inside(descendants.begin(), descendants.end());
  if (node.kind != ElementKind::Form) return inside;
  for (Node* each : FormControls(tree, node)) {
    // A control with an order below the form's or at or past its End lies outside the form's
    // subtree; controls inside are already among the descendants.
    if (each->order < node.order || each->order >= node.end) inside.push_back(each);
  }
  // The descendants come in document order; only controls from outside need placing.
  if (inside.size() > descendants.size()) {
    std::sort(inside.begin(), inside.end(), [](const Node* a, const Node* b) { return a->order < b->order; });
  }
  return inside;
}

namespace {

bool IsAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The digits from At on; At moves past them.
std::size_t SkipDigits(std::u16string_view text, std::size_t& at) {
  const std::size_t start = at;
  while (at < text.size() && IsAsciiDigit(text[at])) ++at;
  return at - start;
}

// A floating-point number as HTML writes one ("-1.5e3", ".5"), and finite.
bool IsValidNumber(std::u16string_view text) {
  // Walks sign, digits, optional fraction and optional exponent and requires the whole text be
  // used: "1." and "e5" fail, ".5" passes. strtod then rejects values that overflow to infinity,
  // such as "1e999".
  std::size_t at = text.substr(0, 1) == u"-" ? 1 : 0;
  std::size_t digits = SkipDigits(text, at);
  if (at < text.size() && text[at] == u'.') {
    ++at;
    if (SkipDigits(text, at) == 0) return false;
    ++digits;
  }
  if (digits == 0) return false;
  if (at < text.size() && (text[at] == u'e' || text[at] == u'E')) {
    ++at;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) ++at;
    if (SkipDigits(text, at) == 0) return false;
  }
  if (at != text.size()) return false;
  // Only ASCII characters remain after the checks, so narrowing each to char is exact.
  const std::string ascii(text.begin(), text.end());
  return std::isfinite(std::strtod(ascii.c_str(), nullptr));
}

// A date as "YYYY-MM-DD" (four or more year digits) that is on the calendar.
bool IsValidDate(std::u16string_view text) {
  std::size_t at = 0;
  // The text after the year must be exactly "-MM-DD": six characters with dashes at the first and
  // fourth.
  if (SkipDigits(text, at) < 4 || at + 6 != text.size() || text[at] != u'-' || text[at + 3] != u'-')
    return false;
  std::size_t next = at + 1, last = at + 4;
  if (SkipDigits(text, next) != 2 || SkipDigits(text, last) != 2) return false;
  const std::string year(text.begin(), text.begin() + at);
  const long long years = std::strtoll(year.c_str(), nullptr, 10);
  const int month = (text[at + 1] - u'0') * 10 + (text[at + 2] - u'0');
  const int day = (text[at + 4] - u'0') * 10 + (text[at + 5] - u'0');
  // Gregorian leap rule: 2000 is leap and 1900 is not, so "2000-02-29" passes while "1900-02-29"
  // fails.
  const bool leap = years % 4 == 0 && (years % 100 != 0 || years % 400 == 0);
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return years > 0 && month >= 1 && month <= 12 && day >= 1 && day <= kDays[month - 1] + (month == 2 && leap);
}

// The value an input of that type keeps of the text written into it: line breaks are
// dropped from one-line types, addresses lose the spaces around them, and a number or
// date that is not one is dropped.
std::u16string SanitizedValue(std::u16string_view type, std::u16string_view text) {
  std::u16string value(text);
  if (type == u"text" || type == u"search" || type == u"tel" || type == u"password" || type == u"email" ||
      type == u"url") {
    std::erase_if(value, [](char16_t c) { return c == u'\r' || c == u'\n'; });
  }
  if (type == u"email" || type == u"url") {
    // Trims whitespace from both ends; an all-space address becomes empty.
    const std::size_t first = value.find_first_not_of(u" \t\n\f\r");
    value = first == std::u16string::npos
                ? std::u16string()
                : value.substr(first, value.find_last_not_of(u" \t\n\f\r") - first + 1);
  }
  if ((type == u"number" && !IsValidNumber(value)) || (type == u"date" && !IsValidDate(value))) value.clear();
  return value;
}

}  // namespace

// Until the program writes a value (valueDirty), the value follows the "value" attribute,
// sanitized for the current type on every read; with neither it is empty.
std::u16string InputValue(const Node& node) {
  if (node.valueDirty) return node.value;
  const Attribute* initial = FindAttribute(node, u"value");
  return initial ? SanitizedValue(InputType(node), initial->value.AsText()) : std::u16string();
}

// Setting marks the value dirty, so later changes to the "value" attribute no longer show through
// InputValue; "abc" written to a number input is stored as empty.
void SetInputValue(Node& node, std::u16string_view value) {
  node.value = SanitizedValue(InputType(node), value);
  node.valueDirty = true;
}

// Every option under the select at any depth, inside optgroups too, in document order.
std::vector<Node*> SelectOptions(const DocumentTree& tree, const Node& select) {
  std::vector<Node*> options;
  for (Node* each : tree.Descendants(select)) {
    if (each->kind == ElementKind::Option) options.push_back(each);
  }
  return options;
}

Node* SelectOptionAt(const DocumentTree& tree, const Node& select, LONG position) {
  if (position < 0) return nullptr;
  for (Node* each : tree.Descendants(select)) {
    // Position counts down once per option; the option met when it reaches zero is the one asked
    // for.
    if (each->kind == ElementKind::Option && position-- == 0) return each;
  }
  return nullptr;
}

Node* SelectOf(const Node& option) {
  for (Node* up = option.parent; up; up = up->parent) {
    if (up->kind == ElementKind::Select) return up;
  }
  return nullptr;
}

std::u16string OptionText(const Node& option) { return TextContent(option); }

// Without a "value" attribute an option's value is its collapsed text.
std::u16string OptionValue(const Node& option) {
  const Attribute* value = FindAttribute(option, u"value");
  return value ? value->value.AsText() : OptionText(option);
}

// The first selected option's value; empty when none is selected.
std::u16string SelectValue(const DocumentTree& tree, const Node& select) {
  for (Node* option : SelectOptions(tree, select)) {
    if (option->selected) return OptionValue(*option);
  }
  return {};
}

// Sets one option's flag and answers whether any selected flag of the select's options (or of the
// lone option) changed. In a select without "multiple", selecting clears the others first, and
// NormaliseSelection puts back a selection, so deselecting the only chosen option selects the
// first option again.
bool SetOptionSelected(const DocumentTree& tree, Node& option, bool selected) {
  Node* select = SelectOf(option);
  std::vector<Node*> options = select ? SelectOptions(tree, *select) : std::vector<Node*>();
  // Option is added so that an option outside any select is still compared; appearing twice does
  // not change the comparison.
  options.push_back(&option);
  const auto choice = [&options] {
    std::vector<bool> chosen;
    chosen.reserve(options.size());
    for (const Node* each : options) chosen.push_back(each->selected);
    return chosen;
  };
  const std::vector<bool> before = choice();
  if (selected && select && !FindAttribute(*select, u"multiple")) {
    for (Node* other : options) other->selected = false;
  }
  option.selected = selected;
  if (select) NormaliseSelection(tree, *select);
  return choice() != before;
}

// In a single-choice select exactly one option ends selected: the last one flagged, or the first
// when none is, so flags false,true,true become false,false,true. Multiple selects and selects
// without options are left as they are.
void NormaliseSelection(const DocumentTree& tree, Node& select) {
  if (FindAttribute(select, u"multiple")) return;
  std::vector<Node*> options = SelectOptions(tree, select);
  if (options.empty()) return;
  Node* chosen = nullptr;
  for (Node* option : options) {
    if (option->selected) chosen = option;
  }
  if (!chosen) chosen = options.front();
  for (Node* option : options) option->selected = option == chosen;
}

void LoadParsedState(Node& node) {
  // An option starts selected exactly when it carries a "selected" attribute; NormaliseSelection
  // is not run here.
  if (node.kind == ElementKind::Option) node.selected = FindAttribute(node, u"selected") != nullptr;
  // Parsing also rewrites the "style" attribute in the "name: value" form.
  if (const Attribute* style = FindAttribute(node, u"style")) ParseStyle(node, style->value.AsText());
}

// Properties in insertion order as "name: value", joined by "; ".
std::u16string StyleText(const Node& node) {
  std::u16string text;
  for (const StyleProperty& each : node.style) {
    if (!text.empty()) text += u"; ";
    text += each.name + u": " + each.value;
  }
  return text;
}

// Answers whether the style changed; an unchanged value leaves the attribute untouched, and a new
// property is appended, keeping insertion order.
bool SetStyleProperty(Node& node, std::u16string_view name, std::u16string_view value) {
  std::u16string key = LowerCaseAscii(name);
  auto found = std::find_if(node.style.begin(), node.style.end(),
                            [&](const StyleProperty& each) { return each.name == key; });
  if (found != node.style.end()) {
    // The attribute already says it: each change of the style writes it (SyncStyleAttribute).
    if (found->value == value) return false;
    found->value = value;
  } else {
    node.style.push_back({key, std::u16string(value)});
  }
  SyncStyleAttribute(node);
  return true;
}

std::u16string StyleValue(const Node& node, std::u16string_view name) {
  // The names are kept lower-case (SetStyleProperty), so Name is compared as it is:
  // telling whether a person sees a field asks several names of each of its ancestors.
  for (const StyleProperty& each : node.style) {
    if (SameNameIgnoringCase(each.name, name)) return each.value;
  }
  return {};
}

namespace {

// The leading number of a length ("0", "-9999px", "0.0em"); nothing when it has none.
std::optional<double> LengthOf(std::u16string_view value) {
  // Collects the leading run of sign, dot and digit characters and parses it with strtod:
  // "-9999px" gives -9999, "1e3" gives 1 (the 'e' ends the run), and "auto" or "-" gives nothing.
  std::string digits;
  for (char16_t c : value) {
    if (!(c == u'-' || c == u'+' || c == u'.' || (c >= u'0' && c <= u'9'))) break;
    digits += static_cast<char>(c);
  }
  if (digits.empty()) return std::nullopt;
  char* end = nullptr;
  const double number = std::strtod(digits.c_str(), &end);
  return end == digits.c_str() ? std::nullopt : std::optional<double>(number);
}

// A missing or non-numeric value never counts as zero.
bool IsZero(const Node& node, std::u16string_view property) {
  const std::optional<double> length = LengthOf(StyleValue(node, property));
  return length && *length == 0;
}

// A position of -1000 or less counts as placed off the page.
bool FarOff(const Node& node, std::u16string_view property) {
  const std::optional<double> length = LengthOf(StyleValue(node, property));
  return length && *length <= -1000;
}

// An element hides its content by a "hidden" attribute, aria-hidden "true", display none, opacity
// 0, or overflow hidden with zero width or height.
bool HidesWhatItHolds(const Node& node) {
  return FindAttribute(node, u"hidden") || LowerCaseAscii(AttributeText(node, u"aria-hidden")) == u"true" ||
         LowerCaseAscii(StyleValue(node, u"display")) == u"none" || IsZero(node, u"opacity") ||
         (LowerCaseAscii(StyleValue(node, u"overflow")) == u"hidden" &&
          (IsZero(node, u"width") || IsZero(node, u"height")));
}

}  // namespace

// Looks at inline styles only: the node itself must not have zero width or height nor lie far off
// left or top; then neither it nor any ancestor may hide its content.
bool SeenInTree(const Node& node) {
  if (IsZero(node, u"width") || IsZero(node, u"height") || FarOff(node, u"left") || FarOff(node, u"top"))
    return false;
  bool visibilitySet = false;
  for (const Node* each = &node; each; each = each->parent) {
    if (HidesWhatItHolds(*each)) return false;
    const std::u16string visibility = LowerCaseAscii(StyleValue(*each, u"visibility"));
    // Only the nearest node that sets visibility decides, so a visible child of a hidden parent
    // passes.
    if (!visibilitySet && !visibility.empty()) {
      visibilitySet = true;
      if (visibility == u"hidden" || visibility == u"collapse") return false;
    }
  }
  return true;
}

std::u16string OuterHtml(const Node& node) {
  std::u16string out;
  // Each entry is a node to open, or (closing set) an element whose end tag is due.
  std::vector<std::pair<const Node*, bool>> pending{{&node, false}};
  // Walks depth first with an explicit stack rather than recursion; the closing entry is pushed
  // before the children so the end tag comes after all of them.
  while (!pending.empty()) {
    auto [each, closing] = pending.back();
    pending.pop_back();
    if (closing) {
      out += u"</" + UpperCaseAscii(each->tag) + u">";
      continue;
    }
    if (each->isText) {
      platform::AppendHtmlEscaped(out, each->text, platform::HtmlPlace::Text);
      continue;
    }
    AppendOpenTag(out, *each);
    // Void elements get no end tag, and any children they hold are not written.
    if (IsVoid(each->tag)) continue;
    pending.emplace_back(each, true);
    for (auto it = each->children.rbegin(); it != each->children.rend(); ++it)
      pending.emplace_back(*it, false);
  }
  return out;
}

std::u16string ResolveAddress(std::u16string_view reference, const std::u16string& pageUrl) {
  std::u16string action = Trim(reference);
  if (action.empty()) return action;
  if (action.find(u"://") != std::u16string::npos) return action;
  std::size_t schemeEnd = pageUrl.find(u"://");
  std::size_t hostEnd =
      schemeEnd == std::u16string::npos ? std::u16string::npos : pageUrl.find(u'/', schemeEnd + 3);
  std::u16string origin = hostEnd == std::u16string::npos ? pageUrl : pageUrl.substr(0, hostEnd);
  if (action.front() == u'/') return origin + action;
  std::u16string path = pageUrl.substr(0, pageUrl.find_first_of(u"?#"));
  std::size_t lastSlash = path.rfind(u'/');
  // A page address with no path after the host, or no "://", has no directory to keep, so the
  // reference follows the origin and a slash.
  if (hostEnd == std::u16string::npos || lastSlash == std::u16string::npos || lastSlash < hostEnd) {
    return origin + u"/" + action;
  }
  return path.substr(0, lastSlash + 1) + action;
}

// An empty or missing action submits to the page's own address.
std::u16string FormTarget(const Node& form, const std::u16string& pageUrl) {
  std::u16string action = ResolveAddress(AttributeText(form, u"action"), pageUrl);
  return action.empty() ? pageUrl : action;
}

std::vector<std::u16string> FrameAddresses(const DocumentTree& tree) {
  std::vector<std::u16string> addresses;
  for (const Node* node : tree.elements()) {
    if (node->tag != u"frame" && node->tag != u"iframe") continue;
    std::u16string address = ResolveAddress(AttributeText(*node, u"src"), tree.url());
    // Frames with no or empty src are left out.
    if (!address.empty()) addresses.push_back(std::move(address));
  }
  return addresses;
}

// Picks from a document-ordered List as item() does: a numeric Name is a position; a text Name
// takes the list's elements whose name or id matches, and then a numeric Index picks one of them,
// a single match is returned alone, and several are returned together. Any other Name gives
// E_INVALIDARG.
ItemChoice ChooseItem(const DocumentTree& tree, const std::vector<Node*>& list, const VARIANT& name,
                      const VARIANT& index) {
  ItemChoice choice;
  LONG position = 0;
  if (AsPosition(name, position)) {
    choice.one = At(list, position);
    return choice;
  }
  Variant text;
  if ((name.vt & ~VT_BYREF) != VT_BSTR || FAILED(VariantChangeType(text.get(), &name, 0, VT_BSTR))) {
    choice.result = E_INVALIDARG;
    return choice;
  }
  // The tree's elements of the name that the list holds, found by their place in it;
  // only those between its first and last are looked at.
  std::vector<Node*> matches;
  const auto earlier = [](const Node* a, const Node* b) { return a->order < b->order; };
  if (!list.empty()) {
    for (Node* each : tree.Named(text.StringValue(), list.front()->order, list.back()->order)) {
      // binary_search by order relies on List being sorted in document order.
      if (std::binary_search(list.begin(), list.end(), each, earlier)) matches.push_back(each);
    }
  }
  if (AsPosition(index, position)) {
    choice.one = At(matches, position);
  } else if (matches.size() == 1) {
    choice.one = matches.front();
  } else if (matches.size() > 1) {
    choice.several = std::move(matches);
  }
  return choice;
}

}  // namespace platform::browser
