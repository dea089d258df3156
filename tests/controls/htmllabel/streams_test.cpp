// Binary filer: byte-exact values, refusals, damaged and truncated streams, and
// round trips of every container kind.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "controls/htmllabel/mk_handlers.h"
#include "controls/htmllabel/mk_streams.h"
#include "controls/htmllabel/mk_typed_containers.h"

namespace streams_test {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Runs write against a fresh writer over a memory stream and returns every byte it produced. The
// writer lives in an inner scope and is flushed before Memory() is copied, so bytes it still holds
// cannot be missing from the result.
template <typename Write>
Bytes Written(Write write) {
  TMemoryStream stream;
  {
    TMkBinaryWriter writer(&stream, 16);
    write(writer);
    writer.Flush();
  }
  return stream.Memory();
}

// Copies the bytes into a new memory stream and rewinds it to 0, so a reader built on it starts at
// the first byte; an empty vector gives an empty stream.
TMemoryStream StreamOf(const Bytes& bytes) {
  TMemoryStream stream;
  stream.Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  stream.SetPosition(0);
  return stream;
}

// Each value must come out as one type byte followed by the fewest value bytes, low byte first,
// and must read back unchanged. For example 256 needs two bytes and is written 0, 1, while 255
// still fits in one byte, under a different type byte than 127.
TEST(MkWriter, IntegersUseTheFewestBytes) {
  struct Case {
    std::int32_t value;
    Bytes bytes;
  };
  const Case cases[] = {
      {0, {2, 0}},
      {127, {2, 127}},
      {128, {3, 128}},
      {255, {3, 255}},
      {256, {5, 0, 1}},
      {-1, {1, 0xFF}},
      {-128, {1, 0x80}},
      {-129, {4, 0x7F, 0xFF}},
      {32767, {5, 0xFF, 0x7F}},
      {INT32_MIN, {10, 0, 0, 0, 0x80}},
      {INT32_MAX, {11, 0xFF, 0xFF, 0xFF, 0x7F}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Written([&](TMkBinaryWriter& w) { w.WriteInteger(c.value); }), c.bytes) << c.value;
    TMemoryStream in = StreamOf(c.bytes);
    TMkBinaryReader reader(&in, 16);
    EXPECT_EQ(reader.ReadInteger(), c.value);
  }
  // The largest cardinal takes four 0xFF value bytes under its own type byte, and the next test
  // feeds exactly this element to both readers.
  EXPECT_EQ(Written([](TMkBinaryWriter& w) { w.WriteCardinal(4294967295u); }),
            (Bytes{12, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Written([](TMkBinaryWriter& w) { w.WriteByte(1); }), (Bytes{3, 1}));
}

// ReadInteger must refuse the cardinal element for 4294967295, which has no int32 value, while
// ReadCardinal accepts the same bytes.
TEST(MkReader, RefusesTypesItDoesNotAccept) {
  Bytes big = {12, 0xFF, 0xFF, 0xFF, 0xFF};
  {
    TMemoryStream in = StreamOf(big);
    TMkBinaryReader reader(&in, 16);
    try {
      reader.ReadInteger();
      ADD_FAILURE();
    } catch (const EReadError& e) {
      EXPECT_STREQ(e.what(), "Invalid Element Type");
    }
  }
  TMemoryStream in = StreamOf(big);
  TMkBinaryReader reader(&in, 16);
  EXPECT_EQ(reader.ReadCardinal(), 4294967295u);
  // Each refused type byte is followed by eight zero bytes, so the refusal comes from the type
  // itself and not from running out of data.
  for (std::uint8_t type : {0, 1, 4, 13, 25, 29, 39, 255}) {
    TMemoryStream s = StreamOf({type, 0, 0, 0, 0, 0, 0, 0, 0});
    TMkBinaryReader r(&s, 16);
    EXPECT_THROW(r.ReadCardinal(), EReadError) << int(type);
  }
}

TEST(MkStrings, WideAndEightBitElements) {
  // An empty wide string is a single type byte with no length; "abc" carries its length in bytes,
  // 6, then the UTF-16 code units low byte first.
  EXPECT_EQ(Written([](TMkBinaryWriter& w) { w.WriteWideString(u""); }), (Bytes{34}));
  EXPECT_EQ(Written([](TMkBinaryWriter& w) { w.WriteWideString(u"abc"); }),
            (Bytes{35, 6, 'a', 0, 'b', 0, 'c', 0}));
  // An 8-bit element: type 31, the two length bytes 3 and 0, then three characters that the reader
  // widens.
  TMemoryStream ansi = StreamOf({31, 3, 0, 'x', 0xE9, 0x80});
  TMkBinaryReader reader(&ansi, 16);
  EXPECT_EQ(reader.ReadWideString(), u"x\u00E9\u20AC");  // through code page 1252
  std::u16string long_text(5000, u'\u4E2D');
  Bytes bytes = Written([&](TMkBinaryWriter& w) { w.WriteWideString(long_text); });
  // 5000 UTF-16 characters are 10000 bytes, more than one length byte can hold, so the element
  // with two length bytes is chosen.
  EXPECT_EQ(bytes[0], 36);  // two length bytes
  TMemoryStream in = StreamOf(bytes);
  TMkBinaryReader back(&in, 16);
  EXPECT_EQ(back.ReadWideString(), long_text);
}

// Each stream promises more bytes than it has, or a count UTF-16 cannot have. A reader that
// trusted such a length before checking the stream would allocate up to about 4 GiB, so it must
// fail with EReadError first.
TEST(MkStrings, DamagedLengthsFailWithoutHugeAllocations) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  const Case cases[] = {
      {"odd UTF-16 byte length", {35, 3, 'a', 0, 'b'}},
      {"length beyond the stream", {38, 0xFE, 0xFF, 0xFF, 0x7F, 'a', 0}},
      {"8-bit length beyond the stream", {33, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}},
      {"truncated length", {37, 0x10}},
      {"empty stream", {}},
  };
  for (const Case& c : cases) {
    TMemoryStream in = StreamOf(c.bytes);
    TMkBinaryReader reader(&in, 16);
    EXPECT_THROW(reader.ReadWideString(), EReadError) << c.what;
  }
}

TEST(MkReader, GivesBackUnreadBytes) {
  Bytes bytes = Written([](TMkBinaryWriter& w) {
    w.WriteInteger(1);
    w.WriteInteger(2);
  });
  TMemoryStream in = StreamOf(bytes);
  {
    TMkBinaryReader reader(&in, 4096);
    EXPECT_EQ(reader.ReadInteger(), 1);
  }
  // The reader may have taken in both values, but once destroyed it must leave the stream just
  // past the first value's two bytes, so a later reader sees the second.
  EXPECT_EQ(in.Position(), 2);
}

// A stream whose writes fail, to see that a save reports the failed flush.
class FailingStream : public TMemoryStream {
 public:
  // Reports zero bytes written for every request, so whatever the writer flushes comes back short.
  std::int32_t Write(const void*, std::int32_t) override { return 0; }
};

TEST(MkSave, AFailedFlushIsReported) {
  TMkWideStringVector v;
  v.Add(u"x");
  FailingStream stream;
  // SaveToStream must turn the short write into EWriteError rather than return as if the item were
  // stored.
  EXPECT_THROW(v.SaveToStream(&stream, kAllStreamOptions, 0), EWriteError);
}

TEST(MkRoundTrip, EveryContainerKind) {
  TMkWideString2CardinalVector pairs;
  pairs.Add(u"name", u"value", 7);
  pairs.Add(u"", u"\u00E9\u4E2D", 0xFFFFFFFFu);
  TMemoryStream stream;
  pairs.SaveToStream(&stream, kAllStreamOptions, 0);
  const Bytes& raw = stream.Memory();
  // After the four magic characters the header values are integer elements like those in the first
  // test: raw[6] and raw[7] are a type byte and the value 12.
  EXPECT_EQ(std::string(raw.begin(), raw.begin() + 4), "MKVC");
  EXPECT_EQ(raw[4], 2);  // version 1
  EXPECT_EQ(raw[5], 1);  // version value
  EXPECT_EQ(raw[6], 2);  // logical item size 12
  EXPECT_EQ(raw[7], 12);
  stream.SetPosition(0);
  TMkWideString2CardinalVector pairsBack;
  pairsBack.LoadFromStream(&stream, kAllStreamOptions, 0);
  ASSERT_EQ(pairsBack.Count(), 2);
  EXPECT_EQ(pairsBack.ValueAt(1), u"\u00E9\u4E2D");
  // 0xFFFFFFFF survives only because the data field goes through the cardinal encoding;
  // ReadInteger would refuse it.
  EXPECT_EQ(pairsBack.DataAt(1), 0xFFFFFFFFu);

  TMkList list(MkWideStringItemHandler());
  MkSetStringAt(list.InsertLast(), u"one");
  MkSetStringAt(list.InsertLast(), u"two");
  stream.Clear();
  list.SaveToStream(&stream, kAllStreamOptions, 0);
  stream.SetPosition(0);
  TMkList listBack(MkWideStringItemHandler());
  listBack.LoadFromStream(&stream, kAllStreamOptions, 0);
  EXPECT_EQ(MkStringAt(listBack.Last()), u"two");

  TMkTree tree(MkCardinalItemHandler());
  void* a = tree.InsertLast();
  MkSetCardinalAt(a, 1);
  // AddChild(a) makes an item whose value is never set, and the grandchild under it gets 3; the
  // next InsertLast adds 4 as a second top-level item.
  MkSetCardinalAt(tree.AddChild(tree.AddChild(a)), 3);
  MkSetCardinalAt(tree.InsertLast(), 4);
  stream.Clear();
  tree.SaveToStream(&stream, kAllStreamOptions, 0);
  stream.SetPosition(0);
  TMkTree treeBack(MkCardinalItemHandler());
  treeBack.LoadFromStream(&stream, kAllStreamOptions, 0);
  std::vector<std::uint32_t> order;
  treeBack.Iterate([&](void* item) { order.push_back(MkCardinalAt(item)); });
  // Iterate visits each parent before its children, so the loaded tree reads 1, the unset child as
  // 0, the grandchild 3, then the top-level 4.
  EXPECT_EQ(order, (std::vector<std::uint32_t>{1, 0, 3, 4}));
  EXPECT_EQ(treeBack.Parent(treeBack.Last()), nullptr);
  EXPECT_EQ(MkCardinalAt(treeBack.FirstChild(treeBack.FirstChild(treeBack.First()))), 3u);
  // A null parent stands for the top level, which holds items 1 and 4.
  EXPECT_EQ(treeBack.ChildCount(nullptr), 2);
}

TEST(MkRoundTrip, HashAfterDeletionsHoldsOnlyLiveEntries) {
  TMkCardinalHash hash(MkWideStringCIKeyHandler());
  for (int i = 0; i < 20; ++i)
    hash.SetValue(u"key" + std::u16string(1, char16_t(u'A' + i)), static_cast<std::uint32_t>(i));
  // Of keyA to keyT, every third one (i = 0, 3, …, 18) is deleted: 7 go and 13 stay, and only
  // those 13 may be saved.
  for (int i = 0; i < 20; i += 3) {
    std::u16string k = u"key" + std::u16string(1, char16_t(u'A' + i));
    hash.Delete(MkStringKey(k).Ptr());
  }
  TMemoryStream stream;
  hash.SaveToStream(&stream, kAllStreamOptions, 0);
  stream.SetPosition(0);
  TMkCardinalHash back(MkWideStringCIKeyHandler());
  back.LoadFromStream(&stream, kAllStreamOptions, 0);
  EXPECT_EQ(back.Count(), hash.Count());
  for (int i = 0; i < 20; ++i) {
    // Lookups use the opposite case in both parts of the key, so the loaded hash must still fold
    // case.
    std::u16string k = u"KEY" + std::u16string(1, char16_t(u'a' + i));
    EXPECT_EQ(back.Find(MkStringKey(k).Ptr()) != nullptr, i % 3 != 0) << i;
    if (i % 3 != 0) {
      EXPECT_EQ(back.ValueOf(k), std::uint32_t(i));
    }
  }
}

TEST(MkLoad, WrongMagicVersionOrItemSizeIsRefused) {
  TMkWideStringVector v;
  v.Add(u"x");
  TMemoryStream stream;
  v.SaveToStream(&stream, kAllStreamOptions, 0);
  stream.SetPosition(0);
  TMkList list(MkWideStringItemHandler());
  try {
    // A vector's stream has valid magic, but it belongs to another class, and the list refuses it
    // with its own class name in the message.
    list.LoadFromStream(&stream, kAllStreamOptions, 0);
    ADD_FAILURE();
  } catch (const EMkContainerError& e) {
    EXPECT_STREQ(e.what(), "Class TMkList: Invalid stream format");
  }
  stream.SetPosition(0);
  TMkWideString2CardinalVector pairs;
  try {
    // With only these two options the reader takes the first bytes, "MKVC", as the version element
    // and fails on them.
    pairs.LoadFromStream(&stream, StreamVersion | StreamHeader, 0);
    ADD_FAILURE();
  } catch (const EReadError&) {
    // "MKVC" read as a version: an invalid element type
  }
  // This is the header of a saved pair vector with item size 4 in place of 12, which the item
  // handler refuses.
  Bytes wrongSize = {'M', 'K', 'V', 'C', 2, 1, 2, 4, 2, 0};
  TMemoryStream s = StreamOf(wrongSize);
  try {
    pairs.LoadFromStream(&s, kAllStreamOptions, 0);
    ADD_FAILURE();
  } catch (const EMkContainerError& e) {
    EXPECT_STREQ(e.what(), "Class TMkItemHandler: Invalid ItemSize (4)");
  }
  // A null stream is refused with a container error before anything is read.
  EXPECT_THROW(v.LoadFromStream(nullptr, 0, 0), EMkContainerError);
}

TEST(MkLoad, TruncatedAndHostileStreamsLeaveUsableContainers) {
  // Every prefix of a valid hash stream fails cleanly or loads; the hash stays usable.
  TMkCardinalHash hash(MkWideStringCSKeyHandler());
  for (int i = 0; i < 30; ++i)
    hash.SetValue(u"n" + std::u16string(1, char16_t(u'A' + i)), static_cast<std::uint32_t>(i));
  TMemoryStream full;
  hash.SaveToStream(&full, kAllStreamOptions, 0);
  const Bytes bytes = full.Memory();
  // Every cut, from 0 bytes up to one byte short of the full stream, must throw, and the hash that
  // failed to load must still take and return a new value.
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    TMemoryStream s = StreamOf(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(cut)));
    TMkCardinalHash back(MkWideStringCSKeyHandler());
    EXPECT_THROW(back.LoadFromStream(&s, kAllStreamOptions, 0), EStreamError) << cut;
    back.SetValue(u"after", 1);
    EXPECT_EQ(back.ValueOf(u"after"), 1u);
  }
  // A tree stream nested 200000 levels deep (one child each) loads without recursion.
  Bytes deep = {2, 1};
  // 200000 repeats between the opening and closing bytes make the chain; a loader that recursed
  // once per level would need 200000 nested calls.
  for (int i = 0; i < 200000; ++i) deep.insert(deep.end(), {2, 1, 2, 0});
  deep.insert(deep.end(), {2, 0, 2, 0});
  TMemoryStream s = StreamOf(deep);
  TMkTree tree(MkCardinalItemHandler());
  // The stream has no magic or header, so it is loaded with options 0.
  tree.LoadFromStream(&s, 0, 0);
  // One top item plus 200000 nested levels.
  EXPECT_EQ(tree.Count(), 200001);
}

// The component streaming hook: one binary property named after the class, stored
// only when the container holds items, that saves and loads with every option.
class RecordingFiler : public TFiler {
 public:
  // Keeps the latest call's name, flag and both callbacks, each call overwriting the last, so the
  // test sees what the most recent DefineProperties passed.
  void DefineBinaryProperty(const std::string& name, const std::function<void(TStream&)>& read,
                            const std::function<void(TStream&)>& write, bool hasData) override {
    this->name = name;
    this->hasData = hasData;
    reader = read;
    writer = write;
  }
  std::string name;
  bool hasData = false;
  std::function<void(TStream&)> reader, writer;
};

TEST(MkDefineProperties, BinaryPropertyNamedAfterTheClass) {
  TMkList empty(MkWideStringItemHandler());
  RecordingFiler filer;
  // An empty container still defines the property, but with hasData false, so a filer would store
  // nothing.
  empty.DefineProperties(filer);
  EXPECT_EQ(filer.name, "TMkList");
  EXPECT_FALSE(filer.hasData);
  TMkWideStringVector v;
  v.Add(u"kept");
  v.DefineProperties(filer);
  EXPECT_EQ(filer.name, "TMkWideStringVector");
  EXPECT_TRUE(filer.hasData);
  TMemoryStream stream;
  // Runs v's write callback; the bytes are a full container stream starting with the magic.
  filer.writer(stream);
  EXPECT_EQ(std::string(stream.Memory().begin(), stream.Memory().begin() + 4), "MKVC");
  stream.SetPosition(0);
  TMkWideStringVector back;
  // Defining again with back replaces the recorded callbacks, so the read callback below loads
  // into back and not into v.
  back.DefineProperties(filer);
  filer.reader(stream);
  EXPECT_EQ(back.StringAt(0), u"kept");
}

}  // namespace

}  // namespace streams_test
