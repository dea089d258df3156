// The program's copy of a page that Chromium shows, built anew after the page changed
// its structure: what listened to an element of the copy before hears the element that
// stands for it in the new copy, and only that one. A change sent to the page carries
// what of the element the page may hold otherwise.
#include "platform/browser/page_mirror.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "backends.h"
#include "model_helpers.h"
#include "platform/browser/html_element.h"
#include "platform/browser/html_rules.h"

namespace page_mirror_test {

namespace {

using namespace browser_test;
using platform::browser::BuildMirror;
using platform::browser::HtmlElement;
using platform::browser::Json;
using platform::browser::Mirror;
using platform::com::BString;

// A snapshot listing every entry of a page whose body holds Before (entries of the
// body's children) and then a form with a field, with the page's
// document number Document and its numbers of elements Keys.
Json Snapshot(const Json& before, std::int64_t document, const Json& keys) {
  Json entries = Json::array({{{"e", "html"}, {"p", -1}}, {{"e", "body"}, {"p", 0}}});
  std::int64_t form = 2;  // the form's place among the elements
  for (const Json& each : before) {
    entries.push_back(each);
    if (each.contains("e")) ++form;
  }
  entries.push_back({{"e", "form"}, {"p", 1}, {"a", Json::array({Json::array({"id", "f"})})}});
  entries.push_back({{"e", "input"}, {"p", form}, {"a", Json::array({Json::array({"id", "pw"})})}});
  return {{"g", 1},   {"u", "http://site.test/page.html"}, {"s", 1}, {"o", document}, {"n", entries},
          {"k", keys}};
}

HtmlElement* Form(const Mirror& mirror) {
  for (auto* node : *mirror.nodes) {
    if (!node->isText && node->tag == u"form") return HtmlElement::Of(node);
  }
  return nullptr;
}

TEST(PageMirror, ListenersFollowTheirElementIntoANewCopyOfTheSameDocumentOnly) {
  const Json added = Json::array({{{"e", "p"}, {"p", 1}}, {{"x", "now"}, {"p", 1}}});
  const struct {
    const char* name;
    Json after;
    bool heard;
  } kCopies[] = {
      {"structure changed before the form", Snapshot(added, 5, {{4, 1}, {5, 2}}), true},
      {"another document", Snapshot(added, 6, {{4, 1}, {5, 2}}), false},
      {"another form in its place", Snapshot(added, 5, {{4, 3}, {5, 4}}), false},
      {"no numbers told", Snapshot(added, 0, Json::array()), false},
      // Numbers the copy cannot take are passed over: not arrays, not numbers, a text's
      // entry, entries that do not exist.
      {"damaged numbers",
       Snapshot(added, 5, {"x", {4}, {4, "1"}, {3, 1}, {-4, 1}, {99, 1}, {0.5, 1}, {4, 0}}), false},
  };
  for (const auto& copy : kCopies) {
    SCOPED_TRACE(copy.name);
    std::optional<Mirror> before = BuildMirror(Snapshot(Json::array(), 5, {{2, 1}, {3, 2}}), {});
    std::optional<Mirror> after = BuildMirror(copy.after, {});
    ASSERT_TRUE(before && after);
    Recorder recorder;
    auto sink = recorder.Sink(DIID_HTMLFormElementEvents2, {DISPID_HTMLFORMELEMENTEVENTS2_ONSUBMIT});
    Advise(static_cast<IHTMLElement*>(Form(*before)), DIID_HTMLFormElementEvents2, sink.get());

    platform::browser::KeepListeners(*before, *after);
    Form(*after)->FireEvent(DISPID_HTMLFORMELEMENTEVENTS2_ONSUBMIT, u"submit", false);
    EXPECT_EQ(recorder.Ids().size(), copy.heard ? 1u : 0u);
  }
}

// What a change sends of an element: whether it carries the attributes, the names of
// the marks it carries, and the value it carries ("-1": as the page was told it;
// "none": no value).
struct Sent {
  bool attributes;
  std::vector<std::string> marks;
  std::string value;
  bool operator==(const Sent&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Sent& sent) {
  out << (sent.attributes ? "attributes, marks" : "marks");
  for (const std::string& each : sent.marks) out << ' ' << each;
  return out << ", value " << sent.value;
}

Sent Change(Mirror& mirror, platform::browser::Node& node) {
  platform::browser::StateTexts texts;
  const platform::MutexLock guard(mirror.document->tree()->lock());
  const Json state = Json::parse(ChangeText(*mirror.document->tree(), node, texts));
  const Json list = Json::parse(texts.List());
  Sent sent{state.contains("a"), {}, "none"};
  for (const Json& mark : state.at("m")) sent.marks.push_back(list.at(mark.at(0).get<std::size_t>()));
  if (state.contains("v")) {
    const std::int64_t value = state.at("v");
    sent.value = value < 0 ? "-1" : list.at(value).get<std::string>();
  }
  return sent;
}

// A change leaves out what the page was told as it is, by the last change the program
// sent: not before the first, not after a write that changed it, not after a snapshot
// told of the element (the page may have changed it: a write that puts back what the
// program told before must reach it). Attributes go as a whole, marks each alone.
TEST(PageMirror, AChangeCarriesWhatThePageWasNotToldAsItIs) {
  std::optional<Mirror> mirror = BuildMirror(Snapshot(Json::array(), 5, Json::array()), {});
  ASSERT_TRUE(mirror);
  platform::browser::Node& field = *mirror->nodes->back();
  ComPtr<IHTMLElement> element(static_cast<IHTMLElement*>(HtmlElement::Of(&field)));
  const auto mark = [&](const char16_t* name, Variant value) {
    ASSERT_EQ(HtmlElement::Of(&field)->SetMark(BString(name).get(), *value.get()), S_OK);
  };
  const auto told = [&](const std::string& value) {
    const Json entry = {
        {"e", "input"}, {"p", 3}, {"a", Json::array({Json::array({"id", "pw"})})}, {"v", value}};
    UpdateMirror({{"g", 1},
                  {"u", "http://site.test/page.html"},
                  {"s", 2},
                  {"b", 1},
                  {"d", Json::array({Json::array({mirror->nodes->size() - 1, entry})})}},
                 *mirror, [] { return std::set<const platform::browser::Node*>(); });
  };
  const struct {
    const char* step;
    std::function<void()> write;
    Sent sent;
  } kSteps[] = {
      {"the first change", [] {}, {true, {}, "none"}},
      {"nothing changed since", [] {}, {false, {}, "none"}},
      {"an attribute added",
       [&] { SetAttribute(element.get(), u"title", Variant::Text(u"one")); },
       {true, {}, "none"}},
      {"the same attribute written again",
       [&] { SetAttribute(element.get(), u"title", Variant::Text(u"one")); },
       {false, {}, "none"}},
      {"a value and two marks written",
       [&] {
         PutValue(element.get(), u"secret");
         mark(u"Key", Variant::Text(u"VALUE"));
         mark(u"Colored", Variant::Byte(1));
       },
       {false, {"Key", "Colored"}, "secret"}},
      {"the same value and marks again",
       [&] {
         PutValue(element.get(), u"secret");
         mark(u"Key", Variant::Text(u"VALUE"));
         mark(u"Colored", Variant::Byte(1));
       },
       {false, {}, "-1"}},
      {"one mark changed", [&] { mark(u"Key", Variant::Text(u"OTHER")); }, {false, {"Key"}, "-1"}},
      {"a mark of the same text and another type",
       [&] { mark(u"Colored", Variant::Text(u"1")); },
       {false, {"Colored"}, "-1"}},
      {"a value changed", [&] { PutValue(element.get(), u"new"); }, {false, {}, "new"}},
      // The page took the title away and holds another value: all of it goes again.
      {"written back as last told after a snapshot told of the element",
       [&] {
         told("page");
         ASSERT_EQ(platform::browser::FindAttribute(field, u"title"), nullptr);
         SetAttribute(element.get(), u"title", Variant::Text(u"one"));
         mark(u"Key", Variant::Text(u"OTHER"));
         PutValue(element.get(), u"new");
       },
       {true, {"Key"}, "new"}},
      {"nothing changed since that", [] {}, {false, {}, "-1"}},
      // A value holding nulls and the names and values after it: told as one list,
      // they are not the list of two attributes that reads alike.
      {"an attribute value with nulls",
       [&] {
         SetAttribute(element.get(), u"title", Variant::Text(std::u16string(u"one\0data-x\0three", 16)));
       },
       {true, {}, "-1"}},
      {"another list that reads alike",
       [&] {
         SetAttribute(element.get(), u"title", Variant::Text(u"one"));
         SetAttribute(element.get(), u"data-x", Variant::Text(u"three"));
       },
       {true, {}, "-1"}},
  };
  for (const auto& step : kSteps) {
    SCOPED_TRACE(step.step);
    step.write();
    EXPECT_EQ(Change(*mirror, field), step.sent);
  }
}

// The old copy going (its element with it) leaves the events with the new copy's element.
TEST(PageMirror, ListenersStayWhenTheCopyBeforeGoes) {
  const Json keys = {{2, 1}, {3, 2}};
  std::optional<Mirror> before = BuildMirror(Snapshot(Json::array(), 5, keys), {});
  std::optional<Mirror> after = BuildMirror(Snapshot(Json::array(), 5, keys), {});
  ASSERT_TRUE(before && after);
  Recorder recorder;
  auto sink = recorder.Sink(DIID_HTMLFormElementEvents2, {DISPID_HTMLFORMELEMENTEVENTS2_ONSUBMIT});
  Advise(static_cast<IHTMLElement*>(Form(*before)), DIID_HTMLFormElementEvents2, sink.get());
  platform::browser::KeepListeners(*before, *after);
  before.reset();

  HtmlElement* form = Form(*after);
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(form->FindConnectionPoint(DIID_HTMLFormElementEvents2, point.Put()), S_OK);
  ComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(point->GetConnectionPointContainer(container.Put()), S_OK);
  EXPECT_TRUE(platform::com::IsSameObject(container.get(), static_cast<IHTMLElement*>(form)));
  form->FireEvent(DISPID_HTMLFORMELEMENTEVENTS2_ONSUBMIT, u"submit", false);
  EXPECT_EQ(recorder.Ids().size(), 1u);
}

}  // namespace

}  // namespace page_mirror_test
