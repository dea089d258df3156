/*
 * Answers the document interfaces of one page by reading its DocumentTree. Each query takes the
 * tree's lock, picks nodes, and hands out the element objects that Adopt made beforehand, either
 * alone or gathered into a new collection. The document holds the tree through a shared pointer,
 * while each element object holds it only weakly, so the page stays alive as long as the document
 * or one of its collections does.
 */
#include "platform/browser/html_document.h"

#include "platform/base/thread_annotations.h"
#include "platform/browser/html_element.h"
#include "platform/browser/html_rules.h"

namespace platform::browser {

using platform::com::ComPtr;
using platform::com::ToText;

ComPtr<HtmlDocument> HtmlDocument::Load(std::string_view html, std::u16string url) {
  return Adopt(DocumentTree::Parse(html, std::move(url)));
}

// The element objects must exist before the document answers anything, because every lookup
// returns the object stored in the node rather than making a new one.
ComPtr<HtmlDocument> HtmlDocument::Adopt(std::shared_ptr<DocumentTree> tree) {
  CreateElementObjects(tree);
  return platform::com::MakeComObject<HtmlDocument>(std::move(tree));
}

// The collection is a snapshot: it holds the nodes that passed Filter when it was made, in
// document order.
HRESULT HtmlDocument::Collect(IHTMLElementCollection** out, const std::function<bool(const Node&)>& filter) {
  if (out == nullptr) return E_POINTER;
  const platform::MutexLock guard(tree_->lock());
  *out = CollectElements(tree_, tree_->elements(), filter).Detach();
  return S_OK;
}

// Callers hold the tree's lock. A null node gives a null element with S_OK, so "not found" is not
// reported as a failure.
HRESULT HtmlDocument::ReturnNode(const Node* node, IHTMLElement** out) {
  if (out == nullptr) return E_POINTER;
  *out = node ? static_cast<IHTMLElement*>(HtmlElement::Of(node)) : nullptr;
  if (*out) (*out)->AddRef();
  return S_OK;
}

HRESULT HtmlDocument::get_all(IHTMLElementCollection** all) {
  return Collect(all, [](const Node&) { return true; });
}

HRESULT HtmlDocument::get_body(IHTMLElement** body) {
  const platform::MutexLock guard(tree_->lock());
  return ReturnNode(tree_->FirstWithTag(u"body"), body);
}

HRESULT HtmlDocument::get_forms(IHTMLElementCollection** forms) {
  return Collect(forms, [](const Node& node) { return node.kind == ElementKind::Form; });
}

HRESULT HtmlDocument::get_title(BSTR* title) {
  const platform::MutexLock guard(tree_->lock());
  const Node* found = tree_->FirstWithTag(u"title");
  return ReturnText(found ? TextContent(*found) : std::u16string(), title);
}

HRESULT HtmlDocument::get_URL(BSTR* url) { return ReturnText(tree_->url(), url); }

HRESULT HtmlDocument::get_readyState(BSTR* state) { return ReturnText(u"complete", state); }

HRESULT HtmlDocument::getElementsByName(BSTR name, IHTMLElementCollection** elements) {
  if (elements == nullptr) return E_POINTER;
  const platform::MutexLock guard(tree_->lock());
  *elements = CollectElements(tree_, tree_->Named(ToText(name)), [](const Node&) { return true; }).Detach();
  return S_OK;
}

HRESULT HtmlDocument::getElementsByTagName(BSTR tag, IHTMLElementCollection** elements) {
  std::u16string wanted = ToText(tag);
  return Collect(elements, [&](const Node& node) { return TagMatches(node, wanted); });
}

// Scans in document order and returns the first exact, case-sensitive match. An empty id matches
// nothing, even an element written with id="".
HRESULT HtmlDocument::getElementById(BSTR id, IHTMLElement** element) {
  std::u16string wanted = ToText(id);
  const platform::MutexLock guard(tree_->lock());
  for (const Node* node : tree_->elements()) {
    const Attribute* own = FindAttribute(*node, u"id");
    if (own && own->value.AsText() == wanted && !wanted.empty()) return ReturnNode(node, element);
  }
  return ReturnNode(nullptr, element);
}

HRESULT HtmlDocument::get_documentElement(IHTMLElement** root) {
  const platform::MutexLock guard(tree_->lock());
  return ReturnNode(tree_->Root(), root);
}

}  // namespace platform::browser
