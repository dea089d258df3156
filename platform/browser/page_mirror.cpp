#include "platform/browser/page_mirror.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "platform/base/text.h"
#include "platform/base/thread_annotations.h"
#include "platform/browser/html_element.h"
#include "platform/browser/html_rules.h"

namespace platform::browser {

using platform::com::ComPtr;
using platform::com::Variant;

namespace {

// Appends Text (UTF-8) as a JSON string.
void AppendJsonText(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char each : text) {
    const auto code = static_cast<unsigned char>(each);
    if (each == '"' || each == '\\') {
      out += '\\';
      out += each;
    } else if (code < 0x20) {
      out += "\\u00";
      out += kHex[code >> 4];
      out += kHex[code & 15];
    } else {
      out += each;
    }
  }
  out += '"';
}

void AppendNumber(std::string& out, std::size_t number) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}

// The program's marks as the isolated world keeps them: name, type and text each.
std::vector<Attribute> MarksOf(const Json& entry) {
  std::vector<Attribute> marks;
  const Json& kept = ObjectField(entry, "m");
  if (!kept.is_array()) return marks;
  for (const Json& mark : kept) {
    if (!mark.is_array() || mark.size() != 3 || !mark[0].is_string() || !mark[1].is_number_unsigned() ||
        !mark[2].is_string()) {
      continue;
    }
    Variant value;
    Variant text = Variant::Text(Utf8ToWide(mark[2].get<std::string>()));
    if (FAILED(VariantChangeType(value.get(), text.get(), 0, static_cast<VARTYPE>(mark[1].get<unsigned>()))))
      continue;
    marks.push_back({Utf8ToWide(mark[0].get<std::string>()), std::move(value)});
  }
  return marks;
}

// Sets an element's state from its snapshot entry. An attribute whose text did not
// change keeps the value the program wrote, with its type.
void ApplyEntry(const Json& entry, Node& node, const std::vector<Node*>& elements) {
  std::vector<Attribute> attributes;
  const Json& written = ObjectField(entry, "a");
  if (written.is_array()) {
    for (const Json& pair : written) {
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) continue;
      std::u16string name = Utf8ToWide(pair[0].get<std::string>());
      std::u16string value = Utf8ToWide(pair[1].get<std::string>());
      const Attribute* old = FindAttribute(node, name);
      if (old && old->value.AsText() == value) {
        attributes.push_back(*old);
      } else {
        attributes.push_back({std::move(name), Variant::Text(value)});
      }
    }
  }
  node.attributes = std::move(attributes);
  // The page may hold others than the program last sent: the next change sends them.
  node.told = {};
  node.marks = MarksOf(entry);
  node.style.clear();
  LoadParsedState(node);
  if (node.kind == ElementKind::Input) {
    node.value = Utf8ToWide(TextField(entry, "v"));
    node.valueDirty = BoolField(entry, "d");
  }
  if (node.kind == ElementKind::Option) node.selected = BoolField(entry, "s");
  if (IsFormControl(node)) {
    std::int64_t owner = IntField(entry, "f", -1);
    bool known = owner >= 0 && static_cast<std::size_t>(owner) < elements.size() &&
                 elements[owner]->kind == ElementKind::Form;
    node.form = known ? elements[owner] : nullptr;
  }
}

// Whether a person sees each control, as a snapshot that looked tells; unknown after
// one that did not (nothing is kept from an older look: the page may have hidden a
// control since without a sign the page script hears).
void ApplySeen(const Json& snapshot, Mirror& mirror) {
  const Json& unseen = ObjectField(snapshot, "h");
  mirror.looked = unseen.is_array();
  const std::vector<Node*>& nodes = *mirror.nodes;
  for (Node* node : nodes) {
    if (IsFormControl(*node)) node->seen = mirror.looked ? std::optional<bool>(true) : std::nullopt;
  }
  if (!mirror.looked) return;
  for (const Json& at : unseen) {
    if (!at.is_number_unsigned() || at.get<std::uint64_t>() >= nodes.size()) continue;
    Node& node = *nodes[at.get<std::size_t>()];
    if (IsFormControl(node)) node.seen = false;
  }
}

// The page's numbers of its elements ("k": [entry, number] pairs) and of its document.
void ApplyKeys(const Json& snapshot, Mirror& mirror) {
  mirror.documentKey = IntField(snapshot, "o", 0);
  const Json& keys = ObjectField(snapshot, "k");
  if (mirror.documentKey <= 0 || !keys.is_array()) return;
  const std::vector<Node*>& nodes = *mirror.nodes;
  for (const Json& pair : keys) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_number_integer() || !pair[1].is_number_integer())
      continue;
    const auto at = pair[0].get<std::int64_t>(), key = pair[1].get<std::int64_t>();
    if (at < 0 || static_cast<std::size_t>(at) >= nodes.size() || key <= 0) continue;
    if (Node* node = nodes[static_cast<std::size_t>(at)]; !node->isText) node->key = key;
  }
}

// A snapshot's entry of an element, with the program's state of it over it as the page
// script applies that state.
Json WithState(Json entry, const Json& state) {
  entry["a"] = state["a"];
  if (!state["m"].empty()) entry["m"] = state["m"];
  if (state.contains("v")) {
    entry["v"] = state["v"];
    entry["d"] = true;
  }
  if (state.contains("s")) entry["s"] = state["s"];
  return entry;
}

}  // namespace

std::optional<Mirror> BuildMirror(const Json& snapshot, const std::weak_ptr<PageHost>& host) {
  const Json& entries = ObjectField(snapshot, "n");
  if (!entries.is_array()) return std::nullopt;
  std::shared_ptr<DocumentTree> tree = DocumentTree::Empty(Utf8ToWide(TextField(snapshot, "u")));
  Mirror mirror;
  std::vector<Node*> nodes, elements;
  for (const Json& entry : entries) {
    std::int64_t up = IntField(entry, "p", -1);
    Node* parent = up >= 0 && static_cast<std::size_t>(up) < elements.size() ? elements[up] : nullptr;
    if (entry.is_object() && entry.contains("x")) {
      if (!parent) return std::nullopt;
      nodes.push_back(tree->AddText(parent, Utf8ToWide(TextField(entry, "x"))));
      continue;
    }
    std::string tag = TextField(entry, "e");
    if (tag.empty() || (!elements.empty() && !parent)) return std::nullopt;
    elements.push_back(tree->AddElement(parent, LowerCaseAscii(Utf8ToWide(tag))));
    nodes.push_back(elements.back());
  }
  std::size_t element = 0;
  for (const Json& entry : entries) {
    if (!entry.contains("x")) ApplyEntry(entry, *elements[element++], elements);
  }
  tree->Finish();
  mirror.nodes = std::make_shared<const std::vector<Node*>>(std::move(nodes));
  ApplySeen(snapshot, mirror);
  ApplyKeys(snapshot, mirror);
  tree->SetHost(host);
  mirror.generation = IntField(snapshot, "g", -1);
  mirror.number = IntField(snapshot, "s", -1);
  mirror.document = HtmlDocument::Adopt(std::move(tree));
  return mirror;
}

void KeepListeners(const Mirror& before, const Mirror& after) {
  if (!before.document || before.documentKey <= 0 || before.documentKey != after.documentKey) return;
  std::unordered_map<std::int64_t, const Node*> earlier;
  for (const Node* node : *before.nodes) {
    if (node->key > 0) earlier.emplace(node->key, node);
  }
  for (const Node* node : *after.nodes) {
    auto found = node->key > 0 ? earlier.find(node->key) : earlier.end();
    if (found != earlier.end()) HtmlElement::Of(node)->TakeEventsOf(*HtmlElement::Of(found->second));
  }
}

bool IsPartialSnapshot(const Json& snapshot) { return snapshot.is_object() && snapshot.contains("d"); }

bool FollowsMirror(const Json& snapshot, const Mirror& mirror) {
  if (!mirror.document || IntField(snapshot, "g", -2) != mirror.generation ||
      mirror.document->tree()->url() != Utf8ToWide(TextField(snapshot, "u"))) {
    return false;
  }
  return !IsPartialSnapshot(snapshot) || IntField(snapshot, "b", -2) == mirror.number;
}

ComPtr<HtmlDocument> DocumentFromSnapshot(const Json& snapshot) {
  std::optional<Mirror> built = BuildMirror(snapshot, {});
  return built ? built->document : ComPtr<HtmlDocument>();
}

void StateTexts::Append(std::string& out, std::u16string_view text) {
  auto found = numbers_.find(text);
  if (found == numbers_.end()) {
    found = numbers_.emplace(std::u16string(text), numbers_.size()).first;
    if (list_.size() > 1) list_ += ',';
    AppendJsonText(list_, WideToUtf8(text));
  }
  AppendNumber(out, found->second);
}

namespace {

// What a change leaves out of an element's state: what the page was told as it is.
struct Omitted {
  bool attributes = false;
  std::vector<bool> marks;  // by the mark's place; none when empty
  bool value = false;
};

// An element's attributes as one text, each name and value after its length, so that
// no two lists read alike whatever characters their values hold.
std::u16string AttributesKey(const Node& node) {
  std::u16string key, scratch;
  const auto add = [&key](std::u16string_view text) {
    key.push_back(static_cast<char16_t>(text.size() & 0xFFFF));
    key.push_back(static_cast<char16_t>(text.size() >> 16));
    key.append(text);
  };
  for (const Attribute& each : node.attributes) {
    add(each.name);
    add(ValueText(each, scratch));
  }
  return key;
}

// Whether two marks of one name hold what the page takes as the same: type and text.
bool SameValue(const Attribute& one, const Attribute& other) {
  std::u16string scratch, otherScratch;
  return one.value.type() == other.value.type() && ValueText(one, scratch) == ValueText(other, otherScratch);
}

// Notes what the page is told of Node (the text StateTextOf writes with the answer)
// and answers what of it the page was told as it is.
Omitted Tell(Node& node) {
  Omitted omitted;
  std::u16string attributes = AttributesKey(node);
  omitted.attributes = attributes == node.told.attributes;
  if (!omitted.attributes) node.told.attributes = std::move(attributes);
  for (const Attribute& mark : node.marks) {
    auto before = std::find_if(node.told.marks.begin(), node.told.marks.end(),
                               [&mark](const Attribute& each) { return each.name == mark.name; });
    omitted.marks.push_back(before != node.told.marks.end() && SameValue(*before, mark));
    if (before == node.told.marks.end()) {
      node.told.marks.push_back(mark);
    } else if (!omitted.marks.back()) {
      *before = mark;
    }
  }
  if (node.kind == ElementKind::Input && node.valueDirty) {
    omitted.value = node.value == node.told.value;
    node.told.value = node.value;
  } else {
    node.told.value.reset();
  }
  return omitted;
}

// The state's text (see StateText), leaving out what the page holds as it is.
std::string StateTextOf(const DocumentTree& tree, const Node& node, StateTexts* texts,
                        const Omitted& omitted) {
  // Written as text at once: a fill of many fields sends the state of each, and
  // building JSON objects first would cost the program more than the page takes.
  std::string text = "{";
  const auto append = [&text, texts](std::u16string_view each) {
    if (texts) {
      texts->Append(text, each);
    } else {
      AppendJsonText(text, WideToUtf8(each));
    }
  };
  // Attributes as [name, value], marks as [name, type, value].
  const auto appendList = [&text, &append](const std::vector<Attribute>& list, bool typed,
                                           const std::vector<bool>& left) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i < left.size() && left[i]) continue;
      if (text.back() != '[') text += ',';
      text += '[';
      append(list[i].name);
      text += ',';
      if (typed) {
        AppendNumber(text, list[i].value.type());
        text += ',';
      }
      std::u16string scratch;
      append(ValueText(list[i], scratch));
      text += ']';
    }
    text += ']';
  };
  if (!omitted.attributes) {
    text += "\"a\":[";
    appendList(node.attributes, false, {});
    text += ',';
  }
  text += "\"m\":[";
  appendList(node.marks, true, omitted.marks);
  if (node.kind == ElementKind::Input && node.valueDirty) {
    text += ",\"v\":";
    if (omitted.value) {
      text += "-1";
    } else {
      append(node.value);
    }
  }
  if (node.kind == ElementKind::Option) text += node.selected ? ",\"s\":true" : ",\"s\":false";
  if (node.kind == ElementKind::Select) {
    std::vector<Node*> options = SelectOptions(tree, node);
    auto chosen =
        std::find_if(options.begin(), options.end(), [](const Node* each) { return each->selected; });
    text += ",\"x\":" + std::to_string(chosen == options.end() ? -1 : chosen - options.begin());
  }
  return text + '}';
}

}  // namespace

std::string StateText(const DocumentTree& tree, const Node& node) {
  return StateTextOf(tree, node, nullptr, {});
}

std::string ChangeText(const DocumentTree& tree, Node& node, StateTexts& texts) {
  return StateTextOf(tree, node, &texts, Tell(node));
}

void UpdateMirror(const Json& snapshot, Mirror& mirror,
                  const std::function<std::set<const Node*>()>& unseen) {
  const bool partial = IsPartialSnapshot(snapshot);
  const Json& entries = ObjectField(snapshot, partial ? "d" : "n");
  const std::shared_ptr<DocumentTree>& tree = mirror.document->tree();
  const std::vector<Node*>& nodes = *mirror.nodes;
  if (!entries.is_array() || (!partial && entries.size() != nodes.size())) return;
  const platform::MutexLock guard(tree->lock());
  std::map<const Node*, Json> kept;
  for (const Node* node : unseen()) kept[node] = Json::parse(StateText(*tree, *node));
  const auto take = [&](const Json& entry, Node& node) {
    auto own = kept.find(&node);
    if (node.isText) {
      node.text = Utf8ToWide(TextField(entry, "x"));
      return;
    }
    // The page may rename its fields between two reads of the program. Hashes tell
    // enough: a name of the same hash leaves the element where the index files it.
    const NameHashes names = NameHashesOf(node);
    ApplyEntry(own == kept.end() ? entry : WithState(entry, own->second), node, tree->elements());
    if (NameHashesOf(node) != names) tree->NamesChanged();
  };
  if (partial) {
    for (const Json& pair : entries) {
      if (pair.is_array() && pair.size() == 2 && pair[0].is_number_unsigned() &&
          pair[0].get<std::uint64_t>() < nodes.size()) {
        take(pair[1], *nodes[pair[0].get<std::size_t>()]);
      }
    }
  } else {
    for (std::size_t i = 0; i < entries.size(); ++i) take(entries[i], *nodes[i]);
  }
  // A select keeps the option the program chose, which comes after it.
  for (const auto& [select, state] : kept) {
    if (!state.contains("x")) continue;
    const std::int64_t chosen = IntField(state, "x", -1);
    std::vector<Node*> options = SelectOptions(*tree, *select);
    for (std::size_t i = 0; i < options.size(); ++i)
      options[i]->selected = chosen == static_cast<std::int64_t>(i);
  }
  ApplySeen(snapshot, mirror);
  tree->FormsChanged();
  for (Node* node : tree->elements()) {
    if (node->kind == ElementKind::Select) NormaliseSelection(*tree, *node);
  }
  mirror.number = IntField(snapshot, "s", -1);
}

}  // namespace platform::browser
