/*
 * Keeps a process-wide table that maps random tokens to prepared values, so a page element holds
 * only a token mark ("PXV_" and eight hex digits) while the value stays in the program. Each entry
 * is tied to a window id and a document name, a random "PXD_" mark kept on the element's topmost
 * ancestor. WritePreparedValue finds or makes that document mark, asks Add for a token and writes
 * it on the element. ReadPreparedValue reads the token back, and Find answers the value only when
 * both the window and the document match. CloseWindow refuses later adds for the window and drops
 * its entries.
 */
#include "formfill/prepared_values.h"

#include <random>
#include <vector>

#include "formfill/browser_access.h"

namespace formfill {
namespace {

using platform::com::ComPtr;
using platform::com::Variant;

constexpr char16_t kTokenPrefix[] = u"PXV_";
constexpr char16_t kTokenHexDigits[] = u"0123456789ABCDEF";
constexpr std::size_t kTokenDigitCount = 8;

constexpr char16_t kDocumentPrefix[] = u"PXD_";
constexpr int kDocumentNumberCount = 4;  // 128 random bits

// Drawn at random, so that a page cannot name the program's entries or documents by
// counting.
std::uint32_t Draw() {
  // Each thread seeds its own generator once, so Draw needs no lock.
  static thread_local std::mt19937 draw{std::random_device{}()};
  return static_cast<std::uint32_t>(draw());
}

void AppendHex(std::u16string& text, std::uint32_t number) {
  // Writes eight digits, most significant first and keeping leading zeros: 0xFF gives "000000FF".
  for (int shift = 28; shift >= 0; shift -= 4) text += kTokenHexDigits[(number >> shift) & 0xF];
}

std::u16string TokenText(std::uint32_t number) {
  std::u16string token = kTokenPrefix;
  AppendHex(token, number);
  return token;
}

std::u16string NewDocumentName() {
  std::u16string name = kDocumentPrefix;
  // Four 32-bit draws give 32 hex digits after the prefix.
  for (int i = 0; i < kDocumentNumberCount; ++i) AppendHex(name, Draw());
  return name;
}

// The number a token spells; false for text that is not "PXV_" and eight upper-case
// hexadecimal digits, as TokenText writes them.
bool TokenNumber(std::u16string_view token, std::uint32_t& number) {
  const std::u16string_view prefix = kTokenPrefix;
  // Only the 12-character form passes. Lower-case digits are not in the digit table, so they fail
  // below.
  if (token.size() != prefix.size() + kTokenDigitCount || !token.starts_with(prefix)) return false;
  number = 0;
  for (char16_t digit : token.substr(prefix.size())) {
    const std::u16string_view digits = kTokenHexDigits;
    const std::size_t value = digits.find(digit);
    if (value == std::u16string_view::npos) return false;
    // For example, "PXV_0000001F" gives 0x1F, which is 31.
    number = number << 4 | static_cast<std::uint32_t>(value);
  }
  return true;
}

}  // namespace

PreparedValues& PreparedValues::Instance() {
  static PreparedValues table;
  return table;
}

std::u16string PreparedValues::Add(std::u16string_view windowId, std::u16string_view document,
                                   std::u16string_view value, std::u16string_view previous) {
  // Declared before the guard, so a dropped entry is destroyed after the lock is released.
  decltype(entries_)::node_type dropped;  // released outside the lock
  const platform::MutexLock guard(lock_);
  // The empty answer is the refusal; WritePreparedValue turns it into E_ACCESSDENIED.
  if (document.empty() || closed_.contains(windowId)) return {};
  auto tokens = window_tokens_.find(windowId);
  if (tokens == window_tokens_.end()) tokens = window_tokens_.try_emplace(std::u16string(windowId)).first;
  std::uint32_t number = 0;
  // The previous token counts only if it belongs to this window and document. An equal value keeps
  // it; another value drops the old entry. A token of another window or document stays untouched,
  // and a new one is drawn.
  if (TokenNumber(previous, number)) {
    auto held = entries_.find(number);
    if (held != entries_.end() && held->second.windowId == windowId && held->second.document == document) {
      if (held->second.value == value) return std::u16string(previous);
      dropped = entries_.extract(held);
      tokens->second.erase(number);
    }
  }
  // Redraws until the number is unused, so no two entries share a token.
  do {
    number = Draw();
  } while (entries_.contains(number));
  entries_.try_emplace(number,
                       Entry{std::u16string(windowId), std::u16string(document), std::u16string(value)});
  tokens->second.insert(number);
  return TokenText(number);
}

bool PreparedValues::Find(std::u16string_view windowId, std::u16string_view document,
                          std::u16string_view token, std::u16string& value) const {
  value.clear();
  std::uint32_t number = 0;
  if (!TokenNumber(token, number)) return false;
  const platform::MutexLock guard(lock_);
  auto found = entries_.find(number);
  // An empty document never matches.
  if (found == entries_.end() || found->second.windowId != windowId || document.empty() ||
      found->second.document != document) {
    return false;
  }
  value = found->second.value;
  return true;
}

void PreparedValues::DropWindow(std::u16string_view windowId) {
  // Collected nodes are destroyed after the guard ends, outside the lock.
  std::vector<decltype(entries_)::node_type> dropped;  // released outside the lock
  const platform::MutexLock guard(lock_);
  auto tokens = window_tokens_.find(windowId);
  if (tokens == window_tokens_.end()) return;
  for (std::uint32_t number : tokens->second) dropped.push_back(entries_.extract(number));
  window_tokens_.erase(tokens);
}

void PreparedValues::CloseWindow(std::u16string_view windowId) {
  {
    const platform::MutexLock guard(lock_);
    // Once the id is in closed_, every later Add for it is refused, so nothing can be added after
    // the drop below.
    closed_.emplace(windowId);
  }
  DropWindow(windowId);
}

std::size_t PreparedValues::Count() const {
  const platform::MutexLock guard(lock_);
  return entries_.size();
}

std::u16string DocumentOf(IHTMLElement* element, bool mark) {
  ComPtr<IHTMLElement> top(element);
  // Climbs the parent chain to the topmost element and stops on a failed call or a null parent.
  for (ComPtr<IHTMLElement> up = top; up;) {
    top = up;
    ComPtr<IHTMLElement> parent;
    if (FAILED(up->get_parentElement(parent.Put()))) break;
    up = parent;
  }
  if (!top) return {};
  std::u16string document = ReadTextMark(top.get(), kDocumentMark);
  if (!document.empty() || !mark) return document;
  // One writer at a time: two threads preparing one document agree on its mark.
  static platform::Mutex marking;
  const platform::MutexLock guard(marking);
  document = ReadTextMark(top.get(), kDocumentMark);
  if (!document.empty()) return document;
  document = NewDocumentName();
  // A failed write gives an empty name, which Add then refuses.
  if (FAILED(WriteMark(top.get(), kDocumentMark, Variant::Text(document)))) return {};
  return document;
}

HRESULT WritePreparedValue(IHTMLElement* element, std::u16string_view windowId, std::u16string_view value) {
  if (element == nullptr) return E_POINTER;
  return WritePreparedValue(element, DocumentOf(element, true), windowId, value);
}

HRESULT WritePreparedValue(IHTMLElement* element, std::u16string_view document, std::u16string_view windowId,
                           std::u16string_view value) {
  if (element == nullptr) return E_POINTER;
  const std::u16string previous = ReadTextMark(element, kPreparedValueMark);
  std::u16string token = PreparedValues::Instance().Add(windowId, document, value, previous);
  if (token.empty()) return E_ACCESSDENIED;
  // A token equal to the previous one is already on the element, so the mark is not rewritten.
  return token == previous ? S_OK : WriteMark(element, kPreparedValueMark, Variant::Text(token));
}

bool ReadPreparedValue(IHTMLElement* element, std::u16string_view windowId, std::u16string& value) {
  value.clear();
  if (element == nullptr) return false;
  const std::u16string token = ReadTextMark(element, kPreparedValueMark);
  if (token.empty()) return false;
  // Reading passes no mark request, so a read never creates a document mark.
  return PreparedValues::Instance().Find(windowId, DocumentOf(element), token, value);
}

}  // namespace formfill
