// The tree of one loaded page, built from its HTML by gumbo into the model's own
// mutable nodes. The structure is fixed once built (pages are replaced whole on
// navigation); attributes, values, selection and inline style change. One lock per
// document guards every node of it; the element objects take it around each call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/base/thread_annotations.h"
#include "platform/browser/mshtml.h"

namespace platform::browser {

enum class ElementKind { Other, Form, Input, Select, Option };

struct Attribute {
  std::u16string name;  // as written (parsed names are lower-case)
  platform::com::Variant value;
};

struct StyleProperty {
  std::u16string name;  // lower-case
  std::u16string value;
};

struct Node {
  bool isText = false;
  std::u16string text;  // text nodes only
  std::u16string tag;   // lower-case
  ElementKind kind = ElementKind::Other;
  std::vector<Attribute> attributes;
  std::vector<Node*> children;  // elements and text, in order
  Node* parent = nullptr;       // null for the root element
  std::size_t order = 0;        // position among the document's elements
  std::size_t end = 0;          // one past the position of the last element inside
  // Form controls: the form that owns the control, as the parser associated it (the
  // form open in the source when the control's tag came, also where the tree builder
  // moved the form away, as it does with a form inside a table), else the nearest
  // form around it; null for none.
  Node* form = nullptr;
  // Inputs: the value the user or the program set, once set ("dirty").
  std::u16string value;
  bool valueDirty = false;
  // Options: the selectedness.
  bool selected = false;
  std::vector<StyleProperty> style;
  // The program's marks (program_element.h): never among the page's attributes.
  std::vector<Attribute> marks;
  // Form controls shown by another browser: whether a person can see them, as that
  // browser's layout tells when it was last asked (PageHost::Look); unset where the
  // tree alone tells (SeenInTree).
  std::optional<bool> seen;
  // The element's object (one per element, so identity follows the element).
  platform::com::ComPtr<IHTMLElement> object;
  // Elements of a page another browser shows: the number the page gives the element
  // for the life of its document (0: none), the same in every copy of the document.
  std::int64_t key = 0;
  // Elements of a page another browser shows: what the program last sent there of
  // them, forgotten when the program does not know what that browser holds since.
  struct Told {
    std::optional<std::u16string> attributes;  // each name and value after its length
    std::vector<Attribute> marks;              // those sent, each as it was sent
    std::optional<std::u16string> value;       // an input's value
  };
  Told told;
};

class DocumentTree;

// What a document needs of the browser that shows it.
class PageHost {
 public:
  virtual ~PageHost() = default;
  // The program sent a form (submit()): the browser sends it to Target, the form's
  // address (asynchronously, on the browser's thread).
  virtual void SubmitForm(const Node& form, const std::u16string& target) = 0;
  // The program changed an element's attributes, value, selection or style; a browser
  // that shows the page in another process applies the change there. Called under the
  // document's lock; it must not wait.
  virtual void Changed(const DocumentTree&, Node&) {}
  // Whether a person sees the tree's controls is asked: a browser that shows the page
  // in another process and has not told it since the tree was last brought up to date
  // tells it now (Node::seen). Called without the document's lock.
  virtual void Look(const DocumentTree&) {}
};

class DocumentTree {
 public:
  // Parses HTML text (UTF-8; invalid bytes become U+FFFD).
  static std::shared_ptr<DocumentTree> Parse(std::string_view html, std::u16string url);
  // An empty tree to be built node by node from a page another browser parsed: the
  // nodes come in document order (each after its parent; the first element is the
  // root), then Finish.
  static std::shared_ptr<DocumentTree> Empty(std::u16string url);
  Node* AddElement(Node* parent, std::u16string tag);
  Node* AddText(Node* parent, std::u16string text);
  // Sets each element's range and applies the selection rule of single selects.
  void Finish();

  DocumentTree(const DocumentTree&) = delete;
  DocumentTree& operator=(const DocumentTree&) = delete;

  platform::Mutex& lock() RETURN_CAPABILITY(lock_) { return lock_; }
  const std::u16string& url() const { return url_; }
  // Every element in document order; the first is the root element.
  const std::vector<Node*>& elements() const { return elements_; }
  // The elements inside Node, in document order (a view of elements()).
  std::span<Node* const> Descendants(const Node& node) const;
  Node* Root() const { return elements_.empty() ? nullptr : elements_.front(); }
  // The first element with the tag (lower-case), or null.
  Node* FirstWithTag(std::u16string_view tag) const;

  // The form controls that Form owns, in document order. Worked out for every form in
  // one pass and kept until FormsChanged, since a page's form is asked for its controls
  // one index at a time. Callers hold the tree's lock.
  std::vector<Node*> ControlsOf(const Node& form) const;
  // Controls may own other forms now (a page's new state was applied).
  void FormsChanged() { controlsKnown_ = false; }

  // The elements whose name or id is Name, ASCII letter case aside, in document order.
  // Worked out for every element in one pass and kept until NamesChanged, since a
  // form's fields are looked up by name one after another. Callers hold the tree's lock.
  std::vector<Node*> Named(std::u16string_view name) const;
  // The same among the elements whose order is First to Last: a form's among the
  // page's, the others of the name not read.
  std::vector<Node*> Named(std::u16string_view name, std::size_t first, std::size_t last) const;
  // An element's name or id may differ now (written, removed, or a page's new state
  // was applied): the next lookup by name works the elements out again.
  void NamesChanged() { namesKnown_ = false; }

  void SetHost(std::weak_ptr<PageHost> host) { host_ = std::move(host); }
  std::shared_ptr<PageHost> Host() const { return host_.lock(); }

 private:
  DocumentTree() = default;
  Node* NewNode();

  platform::Mutex lock_;
  std::u16string url_;
  std::vector<std::unique_ptr<Node>> storage_;
  std::vector<Node*> elements_;
  std::weak_ptr<PageHost> host_;
  mutable bool controlsKnown_ = false;
  mutable std::unordered_map<const Node*, std::vector<Node*>> controls_;
  // The elements by the hashes of their names and ids (NameHashesOf), those of one hash
  // in document order.
  mutable bool namesKnown_ = false;
  mutable std::vector<std::pair<std::uint64_t, Node*>> named_;
};

}  // namespace platform::browser
