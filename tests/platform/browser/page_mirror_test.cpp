// The program's copy of a page that Chromium shows, built anew after the page changed
// its structure: what listened to an element of the copy before hears the element that
// stands for it in the new copy, and only that one. A change sent to the page carries
// the element's attributes whenever the page may hold others than they are.
#include "platform/browser/page_mirror.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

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
  for (auto* node : mirror.nodes) {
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

// Attributes go with a change unless the page was told them as they are, by the last
// change the program sent: not before the first, not after a write that changed them,
// not after a snapshot told of the element (the page may have changed them: a write
// that puts back what the program told before must reach it).
TEST(PageMirror, AChangeCarriesTheAttributesUnlessThePageWasToldThemAsTheyAre) {
  std::optional<Mirror> mirror = BuildMirror(Snapshot(Json::array(), 5, Json::array()), {});
  ASSERT_TRUE(mirror);
  platform::browser::Node& field = *mirror->nodes.back();
  const auto carries = [&] {
    platform::browser::StateTexts texts;
    const platform::MutexLock guard(mirror->document->tree()->lock());
    return ChangeText(*mirror->document->tree(), field, texts).find("\"a\":") != std::string::npos;
  };
  ComPtr<IHTMLElement> element(static_cast<IHTMLElement*>(HtmlElement::Of(&field)));
  EXPECT_TRUE(carries()) << "the first change";
  EXPECT_FALSE(carries()) << "nothing changed since";
  SetAttribute(element.get(), u"title", Variant::Text(u"one"));
  EXPECT_TRUE(carries()) << "an attribute added";
  SetAttribute(element.get(), u"title", Variant::Text(u"one"));
  EXPECT_FALSE(carries()) << "the same value written again";
  SetAttribute(element.get(), u"title", Variant::Text(u"two"));
  EXPECT_TRUE(carries()) << "a value changed";
  const Json entry = {{"e", "input"}, {"p", 3}, {"a", Json::array({Json::array({"id", "pw"})})}, {"v", ""}};
  UpdateMirror({{"g", 1},
                {"u", "http://site.test/page.html"},
                {"s", 2},
                {"b", 1},
                {"d", Json::array({Json::array({mirror->nodes.size() - 1, entry})})}},
               *mirror, [] { return std::set<const platform::browser::Node*>(); });
  ASSERT_EQ(platform::browser::FindAttribute(field, u"title"), nullptr) << "the page's attributes taken";
  SetAttribute(element.get(), u"title", Variant::Text(u"two"));
  EXPECT_TRUE(carries()) << "written back as last told, after the page took it away";
  EXPECT_FALSE(carries()) << "nothing changed since";
  // A value holding nulls and the names and values after it: told as one list, they
  // are not the list of two attributes that reads alike.
  SetAttribute(element.get(), u"title", Variant::Text(std::u16string(u"two\0data-x\0three", 16)));
  EXPECT_TRUE(carries());
  SetAttribute(element.get(), u"title", Variant::Text(u"two"));
  SetAttribute(element.get(), u"data-x", Variant::Text(u"three"));
  EXPECT_TRUE(carries()) << "another list that reads alike";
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
