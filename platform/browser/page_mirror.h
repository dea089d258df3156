// The program's copy of a page that Chromium shows, kept from the page script's
// snapshots (page_script.js): the page's elements and texts in document order, with
// attributes, values, selection, form owners and the program's marks. A snapshot
// either lists every entry ("n") or, asked by the holder of the one before it, only
// the entries that changed since ("d", with the number of the one it follows in "b").
// One that looked at the page tells which controls a person does not see ("h", by their
// entries); after one that did not, no control's copy tells whether it is seen.
// Snapshots are outside input: any JSON gives a sound document or none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/browser/devtools_pipe.h"
#include "platform/browser/document_tree.h"
#include "platform/browser/html_document.h"

namespace platform::browser {

// A page's tree as the snapshots give it: the document, the page's number for its
// document (0: none told), its generation (counted up by the page script whenever the
// structure changed), the number of the last snapshot taken into it and whether that
// one looked, and its nodes in the snapshots' order.
struct Mirror {
  platform::com::ComPtr<HtmlDocument> document;
  std::int64_t documentKey = 0;
  std::int64_t generation = -1;
  std::int64_t number = -1;
  bool looked = false;
  // The page's entries in order; shared with the copy each read works on.
  std::shared_ptr<const std::vector<Node*>> nodes = std::make_shared<const std::vector<Node*>>();
};

// Builds a new tree from a snapshot that lists every entry; nothing when the snapshot
// is not one.
std::optional<Mirror> BuildMirror(const Json& snapshot, const std::weak_ptr<PageHost>& host);

// A new copy of a document replaces Before (its structure changed): each element of
// After that the page numbers as one of Before takes over the sinks of that one's
// events, so that what the program listens to still hears the page (a form the person
// submits, a field the person right-clicks). Copies of two documents share nothing.
void KeepListeners(const Mirror& before, const Mirror& after);

// Whether a snapshot lists only what changed since the one numbered in its "b".
bool IsPartialSnapshot(const Json& snapshot);

// Whether a snapshot can be taken into Mirror: of its generation and address, and, when
// it lists only changes, taken just after the one Mirror holds.
bool FollowsMirror(const Json& snapshot, const Mirror& mirror);

// Brings a tree of the same structure up to date with a snapshot that follows it.
// Unseen (asked under the tree's lock) gives the elements the program changed after
// the page took the snapshot: the page is still to apply the program's state of them,
// which they keep.
void UpdateMirror(const Json& snapshot, Mirror& mirror, const std::function<std::set<const Node*>()>& unseen);

// The texts of the states sent to the page in one batch, each once: a state names them
// by their numbers, for a batch of many fields repeats the same names and values (an
// attribute's, a mark's) many times, and each byte of a message costs Chromium time.
class StateTexts {
 public:
  // Appends the number of Text, listing it (as UTF-8) when it is new. Found by the
  // wide text itself: a text seen before costs neither a copy nor a conversion.
  void Append(std::string& out, std::u16string_view text);
  // The texts listed, as a JSON array.
  std::string List() const { return list_ + ']'; }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::u16string_view text) const { return std::hash<std::u16string_view>{}(text); }
  };
  std::unordered_map<std::u16string, std::size_t, Hash, std::equal_to<>> numbers_;
  std::string list_ = "[";
};

// The state of an element the program changed, as the page script applies it: JSON
// text (the program's texts are UTF-8 of any wide text, so it is always sound JSON).
std::string StateText(const DocumentTree& tree, const Node& node);

// The state of an element the program changed, as it is sent to the page: StateText
// with each text (an attribute's or a mark's name and value, an input's value) as its
// number in Texts, leaving out what the page was told last as it is (Node::told, which
// it becomes): the attributes, each mark, the value (-1 in its place). A fill writes
// each field's value and marks but seldom its attributes, a fill again mostly the
// same value and marks, and each byte sent costs.
std::string ChangeText(const DocumentTree& tree, Node& node, StateTexts& texts);

// The document a full snapshot describes, or null when it describes none.
platform::com::ComPtr<HtmlDocument> DocumentFromSnapshot(const Json& snapshot);

}  // namespace platform::browser
