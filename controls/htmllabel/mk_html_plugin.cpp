/*
 * Keeps the plug-in side of filtering: each plug-in holds its own filter words per piece kind and
 * per tag family, plus per-tag tables, and asks its parser to recompute whenever one of them
 * changes. The parser calls CallHook for the pieces a plug-in asked for, which dispatches to the
 * overridable On… hooks. The character-set plug-in reads a charset from META Content-Type tags and
 * XML declarations, looks the name up in a shared table and switches the parser's read methods,
 * after an optional handler may change or veto the choice.
 */
#include "controls/htmllabel/mk_html_plugin.h"

#include <cstring>

#include "controls/htmllabel/mk_handlers.h"
#include "controls/htmllabel/mk_html_names.h"
#include "controls/htmllabel/mk_utils.h"

namespace {

// Read-method records live in the character-set table as raw 24-byte items.
void ZeroItem(void* item) { std::memset(item, 0, sizeof(TMkUnicodeReadMethods)); }

}  // namespace

// Both statics are built on the first call; the handler comes first because the table keeps its
// address. Items are sized to one TMkUnicodeReadMethods record and start zeroed.
TMkHash& MkCharSetTable() {
  static TMkItemHandler& handler = *[] {
    auto* h = new TMkItemHandler;
    h->SetItemSize(static_cast<std::int32_t>(sizeof(TMkUnicodeReadMethods)));
    h->SetOnInitItem(ZeroItem);
    return h;
  }();
  static TMkHash table(&handler, MkWideStringCIKeyHandler());
  return table;
}

// Starts every word at "hide". For a tag family, the hide code is placed in byte 0 (start tags)
// and byte 1 (end tags), and the pair is copied into bytes 2 and 3. With code c, the word is c |
// c<<8 | c<<16 | c<<24.
TMkHtmlParserPlugin::TMkHtmlParserPlugin() {
  for (int f = 0; f < kMkTagFamilyCount; ++f) {
    auto family = static_cast<TMkTagFamily>(f);
    // A change to a family filter reaches this plug-in through TagFamilyChanged. Registering as a
    // user of the per-tag list routes its changes to TagFilterChanged.
    tagFilters_[f] = std::make_unique<TMkTagFilter>([this, family] { TagFamilyChanged(family); });
    tagLists_[f] = std::make_unique<TMkTagFilters>();
    tagLists_[f]->AddUser(this);
    tagTables_[f] = std::make_unique<TMkCardinalHash>(MkCardinalKeyHandler());
    const std::uint32_t m = kMkParserFilterCodes[fiHide] | (kMkParserFilterCodes[fiHide] << 8);
    words_[kMkFamilyKinds[f]] = m | (m << 16);
  }
  // Index 0 (pkNone) is skipped. Non-tag kinds carry the plug-in code only in bits 16 and up.
  for (int k = 1; k < kMkPieceKindCount; ++k) {
    if (k != pkCustomTag && k != pkHtmlTag && k != pkSsiTag) words_[k] = kMkPluginFilterCodes[fiHide] << 16;
  }
}

// Leaves the parser before leaving the lists, so the parser can recompute while the plug-in's
// filters are still whole.
TMkHtmlParserPlugin::~TMkHtmlParserPlugin() {
  if (parser_ != nullptr) parser_->Detach(this);
  for (auto& list : tagLists_) list->RemoveUser(this);
}

void TMkHtmlParserPlugin::SetHtmlParser(TMkHtmlParser* parser) {
  if (parser == parser_) return;
  if (parser_ != nullptr) parser_->Detach(this);
  if (parser != nullptr) parser->Attach(this);
}

// The parser's combination only counts enabled plug-ins, so every kind is recomputed.
void TMkHtmlParserPlugin::SetEnabled(bool value) {
  if (value == enabled_) return;
  enabled_ = value;
  if (parser_ != nullptr) parser_->RecomputeAll();
}

void TMkHtmlParserPlugin::SetFilter(TMkPieceKind kind, TMkFilter value) {
  // pkNone and out-of-range kinds are ignored.
  if (kind == pkNone || kind >= kMkPieceKindCount) return;
  for (int f = 0; f < kMkTagFamilyCount; ++f) {
    // Tag kinds have no entry in filters_. The value is set on the family's filter, for start and
    // end tags alike.
    if (kMkFamilyKinds[f] == kind) {
      tagFilters_[f]->Set(value, value);
      return;
    }
  }
  filters_[kind] = value;
  words_[kind] = kMkPluginFilterCodes[value] << 16;
  if (parser_ != nullptr) parser_->RecomputeKind(kind);
}

void TMkHtmlParserPlugin::TagFamilyChanged(TMkTagFamily family) {
  std::uint32_t m = kMkParserFilterCodes[tagFilters_[family]->StartTags()] |
                    (kMkParserFilterCodes[tagFilters_[family]->EndTags()] << 8);
  std::uint32_t& word = words_[kMkFamilyKinds[family]];
  // Keeps the top bit of each byte of the old word and replaces the rest with the new start/end
  // pair, in both halves.
  word = (word & 0x80808080u) | m | (m << 16);
  if (parser_ != nullptr) parser_->RecomputeFamily(family);
}

std::uint32_t TMkHtmlParserPlugin::TagWord(TMkTagFamily family, std::uint32_t tagId) const {
  const void* item = tagTables_[family]->Find(&tagId);
  return item != nullptr ? MkCardinalAt(item) : words_[kMkFamilyKinds[family]];
}

void TMkHtmlParserPlugin::TagFilterChanged(TMkTagFilters* list, std::uint32_t tagId) {
  // A detached or disabled plug-in does not take part, and RecomputeAll on enabling covers any
  // changes made meanwhile.
  if (parser_ == nullptr || !enabled_) return;
  for (int f = 0; f < kMkTagFamilyCount; ++f) {
    // The list is matched to its family by pointer.
    if (tagLists_[f].get() == list) parser_->RecomputeTag(static_cast<TMkTagFamily>(f), tagId);
  }
}

void TMkHtmlParserPlugin::TagFiltersDestroyed(TMkTagFilters*) {
  // The plug-in's lists end with the plug-in itself, after it has left its parser.
}

void TMkHtmlParserPlugin::CallHook(TMkPieceKind kind, bool& deliver) {
  switch (kind) {
    case pkASP:
      OnASP(deliver);
      break;
    case pkCDataSection:
      OnCDataSection(deliver);
      break;
    case pkComment:
      OnComment(deliver);
      break;
    case pkCustomTag:
      OnCustomTag(deliver);
      break;
    case pkDTD:
      OnDTD(deliver);
      break;
    case pkExclamationMarkup:
      OnExclamationMarkup(deliver);
      break;
    case pkHtmlPI:
      OnHtmlPI(deliver);
      break;
    case pkHtmlTag:
      OnHtmlTag(deliver);
      break;
    case pkPHP:
      OnPHP(deliver);
      break;
    case pkScript:
      OnScript(deliver);
      break;
    case pkSsiTag:
      OnSsiTag(deliver);
      break;
    case pkStyle:
      OnStyle(deliver);
      break;
    case pkText:
      OnText(deliver);
      break;
    case pkTitle:
      OnTitle(deliver);
      break;
    case pkXmlPI:
      OnXmlPI(deliver);
      break;
    case pkNone:
      break;
  }
}

void TMkHtmlParserPlugin::OnASP(bool&) {}
void TMkHtmlParserPlugin::OnCDataSection(bool&) {}
void TMkHtmlParserPlugin::OnComment(bool&) {}
void TMkHtmlParserPlugin::OnCustomTag(bool&) {}
void TMkHtmlParserPlugin::OnDTD(bool&) {}
void TMkHtmlParserPlugin::OnExclamationMarkup(bool&) {}
void TMkHtmlParserPlugin::OnHtmlPI(bool&) {}
void TMkHtmlParserPlugin::OnPHP(bool&) {}
void TMkHtmlParserPlugin::OnScript(bool&) {}
void TMkHtmlParserPlugin::OnSsiTag(bool&) {}
void TMkHtmlParserPlugin::OnStyle(bool&) {}
void TMkHtmlParserPlugin::OnHtmlTag(bool&) {}
void TMkHtmlParserPlugin::OnText(bool&) {}
void TMkHtmlParserPlugin::OnTitle(bool&) {}
void TMkHtmlParserPlugin::OnXmlPI(bool&) {}
void TMkHtmlParserPlugin::OnAttach() {}

// ---------------------------------------------------------------- character set

TMkHtmlCharSetPlugin::TMkHtmlCharSetPlugin() {
  // Asks for META tags and XML declarations, so that OnHtmlTag and OnXmlPI are called for them.
  TagFilters(tfHtml).SetFilter(kMkTagMeta, fiShowLocal);
  SetFilter(pkXmlPI, fiShowLocal);
}

void TMkHtmlCharSetPlugin::OnAttach() {
  TMkHtmlParserPlugin::OnAttach();
  // Each attach starts the parser on the default read methods.
  HtmlParser()->SetReadMethods(defaultReadMethods_);
}

void TMkHtmlCharSetPlugin::OnHtmlTag(bool&) {
  const TMkTag* tag = HtmlParser()->Tag();
  if (tag == nullptr || tag->ID != kMkTagMeta || tag->TagType == kMkEndTag) return;
  const std::u16string content = tag->AttributeValue(kMkAttrContent);
  if (!TextEqualsNoCase(tag->AttributeValue(kMkAttrHttpEquiv), u"Content-Type") || content.empty()) return;
  // TextPosNoCase is 1-based, and 0 means not found. For "text/html; charset=utf-8", at is 12, so
  // i = 11 + 7 = 18, which is the "="; the name then starts at 19 and runs while CharIsNameChar
  // holds.
  std::int32_t at = TextPosNoCase(u"charset", content, 1);
  if (at == 0) return;
  std::size_t i = static_cast<std::size_t>(at - 1) + 7;
  while (i < content.size() && CharIsSpace(content[i])) ++i;
  if (i >= content.size() || content[i] != u'=') return;
  ++i;
  while (i < content.size() && CharIsSpace(content[i])) ++i;
  std::size_t end = i;
  while (end < content.size() && CharIsNameChar(content[end])) ++end;
  ChangeCharSet(content.substr(i, end - i));
}

void TMkHtmlCharSetPlugin::OnXmlPI(bool&) {
  // The declaration's data read as the attributes of a tag.
  TMkHtmlParser reader;
  // A separate parser reads the declaration's data as the attributes of a start tag. The source is
  // a wide string, hence the UTF-16LE read methods; only HTML start tags are shown, so the first
  // piece delivered is that tag.
  reader.SetSourceWideString(u"<XML " + HtmlParser()->PieceText());
  reader.SetReadMethods(kMkUtf16LEReadMethods);
  reader.FilterHtmlTags().SetStartTags(fiShowLocal);
  if (!reader.ReadNextPiece() || reader.Tag() == nullptr) return;
  std::u16string name = reader.Tag()->AttributeValue(41);
  if (!name.empty()) ChangeCharSet(name);
}

void TMkHtmlCharSetPlugin::ChangeCharSet(const std::u16string& name) {
  // Names not in the table keep the default methods; a found item is copied byte for byte.
  TMkUnicodeReadMethods methods = defaultReadMethods_;
  const void* found = MkCharSetTable().FindByBuffer(name.data(), static_cast<std::int32_t>(name.size()));
  if (found != nullptr) std::memcpy(&methods, found, sizeof methods);
  if (onCharSetChange_) {
    bool allowChange = true;
    // The handler may replace the methods or set allowChange to false, which leaves the parser's
    // reader as it was.
    onCharSetChange_(*this, name, methods, allowChange);
    if (!allowChange) return;
  }
  HtmlParser()->SetReadMethods(methods);
}
