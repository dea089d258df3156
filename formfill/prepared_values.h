// Values the program prepares for a page (stored and generated passwords, values of
// stored forms and identities) never sit in the page, where any script can read
// attributes. The element's mark "Pellix_Value" (a mark of the program, which the
// page does not see) holds an opaque token instead: "PXV_"
// and eight hexadecimal digits, naming an entry of this table. Entries belong to one
// document of one browser window (the watcher's window id, "PXID_..."), and are found
// only for that window and document, so a token copied into the next page of the
// window names nothing there. A document is told apart by a random mark of the
// program on the element at the top of its tree, written with its first value: the
// page keeps it on that element when the program's copy of a page whose structure
// changed is built anew, so values prepared before still fill. A window's entries are
// dropped when its page changes and when it closes; a closed window gets no new
// entries (a pass over its last page may still be running). A token that is unknown,
// of another window or document, or not text counts as no value. The table is shared
// by the threads of the page side and guarded by its own lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/base/thread_annotations.h"
#include "platform/browser/mshtml.h"

namespace formfill {

inline constexpr char16_t kPreparedValueMark[] = u"Pellix_Value";
inline constexpr char16_t kDocumentMark[] = u"Pellix_Document";

class PreparedValues {
 public:
  static PreparedValues& Instance();

  // Keeps Value for the window's document (as DocumentOf names it) and answers its new
  // token (never one in use); empty (nothing kept) for a closed window or without a
  // document. Previous is the token the field held: one of the same window and document
  // is answered again for the same value and dropped for another, so that a field
  // filled again and again keeps one entry.
  std::u16string Add(std::u16string_view windowId, std::u16string_view document, std::u16string_view value,
                     std::u16string_view previous = {});
  // The value of a token of the window's document; false for any other token.
  bool Find(std::u16string_view windowId, std::u16string_view document, std::u16string_view token,
            std::u16string& value) const;
  // Drops every value of the window (its page changed).
  void DropWindow(std::u16string_view windowId);
  // Drops every value of the window and refuses new ones (the window is gone).
  void CloseWindow(std::u16string_view windowId);
  std::size_t Count() const;

 private:
  struct Entry {
    std::u16string windowId;
    std::u16string document;
    std::u16string value;
  };
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::u16string_view text) const { return std::hash<std::u16string_view>{}(text); }
  };
  using TextSet = std::unordered_set<std::u16string, TextHash, std::equal_to<>>;
  mutable platform::Mutex lock_;
  // By the number a token spells, and each window's numbers: a page's fill adds one
  // entry per field, and a window's page change drops its entries alone.
  std::unordered_map<std::uint32_t, Entry> entries_ GUARDED_BY(lock_);
  std::unordered_map<std::u16string, std::unordered_set<std::uint32_t>, TextHash, std::equal_to<>>
      window_tokens_ GUARDED_BY(lock_);
  TextSet closed_ GUARDED_BY(lock_);  // window ids are never used again
};

// The document an element belongs to, as the table tells documents apart: the
// "Pellix_Document" mark of the element at the top of its tree, written first (a
// random text, never a page's) when Mark is set; empty for no element, or for an
// unmarked document when Mark is not set.
std::u16string DocumentOf(IHTMLElement* element, bool mark = false);

// Writes Value into the element's "Pellix_Value" mark as a token of the window and the
// element's document (the token it holds, when it names that value there already);
// E_ACCESSDENIED (nothing written) when the table refuses it.
HRESULT WritePreparedValue(IHTMLElement* element, std::u16string_view windowId, std::u16string_view value);
// The same with the element's document (DocumentOf, marked) known: a filler writes
// many fields of one document.
HRESULT WritePreparedValue(IHTMLElement* element, std::u16string_view document, std::u16string_view windowId,
                           std::u16string_view value);
// The value the element's "Pellix_Value" mark stands for; false (and empty) when the
// mark is missing, not a wide string, or not a token of the window and the element's
// document.
bool ReadPreparedValue(IHTMLElement* element, std::u16string_view windowId, std::u16string& value);

}  // namespace formfill
