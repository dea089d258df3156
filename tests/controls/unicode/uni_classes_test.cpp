/*
 * Checks the wide string list against its files, streams, sorting, name-value lines, objects,
 * events and ANSI view. Each test builds lists through the small helpers and reads them back as
 * plain vectors, so a single EXPECT_EQ compares whole contents. The file tests write through a
 * temporary folder and read raw bytes back. Faults are injected into single system calls to check
 * what failing saves leave behind. A child process shows how file sharing holds between processes.
 */
#include "controls/unicode/uni_classes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <vector>

#include "common/test_env.h"
#include "controls/unicode/uni_system.h"
#include "platform/base/errors.h"
#include "platform/base/faults.h"
#include "platform/base/text.h"
#include "platform/classlib/exceptions.h"

namespace uni_classes_test {

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::u16string>;

// Copies through Count and Strings, so the result shows the list's own order, including any
// sorting.
Lines LinesOf(const TUniStrings& list) {
  Lines lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list.Strings(i));
  return lines;
}

// Uses Add, so a sorted list places each line and may drop duplicates, depending on its Duplicates
// setting.
void Fill(TUniStringList& list, const Lines& lines) {
  for (const auto& line : lines) list.Add(line);
}

// Takes ints so bytes above 0x7F can be written as plain numbers; each is narrowed to char.
std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes.push_back(static_cast<char>(v));
  return bytes;
}

// ---- loading and saving ----

TEST(UniStringsFiles, SaveWritesUtf16LeWithMarkAndCrLfAndLoadsBack) {
  pellix_test::TempDir dir;
  const std::u16string name = (dir / "list.txt").u16string();
  TUniStringList list;
  Fill(list, {u"ab", u"\u00E9", u"\xD800"});  // a lone surrogate travels as it is
  list.SaveToFile(name);
  EXPECT_EQ(
      pellix_test::ReadBytes(dir / "list.txt"),
      Bytes({0xFF, 0xFE, 'a', 0, 'b', 0, 13, 0, 10, 0, 0xE9, 0, 13, 0, 10, 0, 0x00, 0xD8, 13, 0, 10, 0}));
  TUniStringList back;
  // Preset to a different value so the check below proves that loading set the character set.
  back.LastFileCharSet = csAnsi;
  back.LoadFromFile(name);
  EXPECT_EQ(LinesOf(back), LinesOf(list));
  EXPECT_EQ(back.LastFileCharSet, csUnicode);
  // Saving again replaces the file whole, whatever was loaded.
  back.Clear();
  // A cleared list writes only the mark, so the file shrinks to two bytes rather than keeping its
  // old tail.
  back.SaveToFile(name);
  EXPECT_EQ(pellix_test::ReadBytes(dir / "list.txt"), Bytes({0xFF, 0xFE}));
}

// Each case is loaded into a list that already holds "old", so every expectation also shows that a
// load replaces the old contents. An empty file loads nothing and reports csAnsi. An odd trailing
// byte after a UTF-16 mark is dropped. A NUL stays inside its line. Malformed UTF-8 turns into
// U+FFFD. Too few bytes for a mark fall back to 8-bit text. In that 8-bit case, LF, a lone CR and
// CR LF each end a line.
TEST(UniStringsFiles, EveryMarkAndNoMark) {
  const struct {
    const char* what;
    std::string bytes;
    Lines lines;
    TTextCharSet charSet;
  } cases[] = {
      {"empty", "", {}, csAnsi},
      {"mark only", Bytes({0xFF, 0xFE}), {}, csUnicode},
      {"little-endian, odd last byte",
       Bytes({0xFF, 0xFE, 'a', 0, 10, 0, 'b', 0, 'c'}),
       {u"a", u"b"},
       csUnicode},
      {"big-endian",
       Bytes({0xFE, 0xFF, 0, 'a', 0, 13, 0, 10, 0x20, 0xAC}),
       {u"a", u"\u20AC"},
       csUnicodeSwapped},
      {"big-endian with NUL",
       Bytes({0xFE, 0xFF, 0, 'a', 0, 0, 0, 'b'}),
       {std::u16string(u"a\0b", 3)},
       csUnicodeSwapped},
      {"big-endian mark only, odd", Bytes({0xFE, 0xFF, 0}), {}, csUnicodeSwapped},
      {"UTF-8", Bytes({0xEF, 0xBB, 0xBF, 'c', 0xC3, 0xA9, 13, 10, 'x', 13, 10}), {u"c\u00E9", u"x"}, csUtf8},
      {"UTF-8 malformed", Bytes({0xEF, 0xBB, 0xBF, 0xC3, 'a', 0xFF}), {u"\uFFFDa\uFFFD"}, csUtf8},
      {"half a UTF-8 mark", Bytes({0xEF, 0xBB}), {u"\u00EF\u00BB"}, csAnsi},
      {"one byte", Bytes({0xFF}), {u"\u00FF"}, csAnsi},
      {"8-bit", "caf\xE9\n\x80\r\r\n", {u"caf\u00E9", u"\u20AC", u""}, csAnsi},
  };
  pellix_test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pellix_test::WriteBytes(dir / "in.txt", c.bytes);
    TUniStringList list;
    list.Add(u"old");
    list.LoadFromFile((dir / "in.txt").u16string());
    EXPECT_EQ(LinesOf(list), c.lines);
    EXPECT_EQ(list.LastFileCharSet, c.charSet);
  }
}

TEST(UniStringsStreams, WithoutMarkDetectionTheTextIsUtf16Le) {
  TMemoryStream stream;
  const std::string bytes = Bytes({0xEF, 0xBB, 'x', 0, 'y', 0});
  stream.WriteBuffer(bytes.data(), 6);
  stream.SetPosition(2);
  TUniStringList list;
  // With mark detection off, the two bytes at position 2 and on are read as little-endian UTF-16,
  // giving "xy".
  list.LoadFromStreamWithBom(stream, false);
  EXPECT_EQ(LinesOf(list), (Lines{u"xy"}));
  TMemoryStream out;
  list.SaveToStreamWithBom(out, false);
  // 8 bytes are "xy" plus CR LF, four UTF-16 units with no mark.
  EXPECT_EQ(out.Size(), 8);
  // Detection starts at the stream's position, not at its start.
  stream.SetPosition(0);
  // This overwrites the first five bytes. The sixth byte, left from the first write, becomes an
  // odd trailing byte after the mark read from position 1, and it is dropped.
  stream.WriteBuffer(
      "\x01\xFF\xFE"
      "a\0",
      5);
  stream.SetPosition(1);
  list.LoadFromStream(stream);
  EXPECT_EQ(LinesOf(list), (Lines{u"a"}));
}

TEST(UniStringsFiles, AFailedSaveLeavesTheOldFileWholeAndNoLeftovers) {
  pellix_test::TempDir dir;
  const std::u16string name = (dir / "list.txt").u16string();
  TUniStringList list;
  Fill(list, {u"first"});
  list.SaveToFile(name);
  const std::string before = pellix_test::ReadBytes(dir / "list.txt");
  list.Add(u"second");
  // Each injected fault hits one step of the save: the write, the flush, then the move into place.
  // After all three failures the old file's bytes are unchanged, and the folder holds only that
  // one file.
  platform::faults::FailNext("WriteFile", 1, ERROR_DISK_FULL);
  EXPECT_THROW(list.SaveToFile(name), EWriteError);
  platform::faults::FailNext("FlushFileBuffers", 1, ERROR_DISK_FULL);
  EXPECT_THROW(list.SaveToFile(name), EWriteError);
  platform::faults::FailNext("MoveFileExW", 1, ERROR_ACCESS_DENIED);
  EXPECT_EQ(pellix_test::MessageOf<EFCreateError>([&] { list.SaveToFile(name); }),
            "Cannot create file \"" + (dir / "list.txt").string() + "\". Access is denied.\r\n");
  EXPECT_EQ(pellix_test::ReadBytes(dir / "list.txt"), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  // The same list saves normally once the faults are used up, so a failed save does not leave the
  // list unable to save.
  list.SaveToFile(name);
  TUniStringList back;
  back.LoadFromFile(name);
  EXPECT_EQ(LinesOf(back), (Lines{u"first", u"second"}));
}

TEST(UniStringsFiles, OpenAndCreateErrorsCarryTheFullNameAndTheSystemText) {
  pellix_test::TempDir dir;
  TUniStringList list;
  const std::u16string missing = (dir / "missing.txt").u16string();
  EXPECT_EQ(pellix_test::MessageOf<EFOpenError>([&] { list.LoadFromFile(missing); }),
            "Cannot open file \"" + (dir / "missing.txt").string() +
                "\". The system cannot find the file specified.\r\n");
  const fs::path noFolder = dir / "none" / "x.txt";
  EXPECT_EQ(
      pellix_test::MessageOf<EFCreateError>([&] { list.SaveToFile(noFolder.u16string()); }),
      "Cannot create file \"" + noFolder.string() + "\". The system cannot find the path specified.\r\n");
}

TEST(UniStringsFiles, AFileHeldWithoutSharingCannotBeLoadedOrSaved) {
  pellix_test::TempDir dir;
  const std::u16string name = (dir / "held.txt").u16string();
  TUniStringList list;
  Fill(list, {u"keep"});
  list.SaveToFile(name);
  const std::string before = pellix_test::ReadBytes(dir / "held.txt");
  {
    // The exclusive holder makes both the load and the save fail to open. The save fails as a
    // create error.
    TUniFileStream holder(name, fmOpenReadWrite | fmShareExclusive);
    const std::string busy =
        "The process cannot access the file because it is being used by another process.\r\n";
    EXPECT_EQ(pellix_test::MessageOf<EFOpenError>([&] { list.LoadFromFile(name); }),
              "Cannot open file \"" + (dir / "held.txt").string() + "\". " + busy);
    EXPECT_THROW(list.SaveToFile(name), EFCreateError);
  }
  EXPECT_EQ(pellix_test::ReadBytes(dir / "held.txt"), before);
  // Readers share with readers.
  TUniFileStream reader(name, fmOpenRead | fmShareDenyWrite);
  list.LoadFromFile(name);
  EXPECT_EQ(LinesOf(list), (Lines{u"keep"}));
}

// Loads a file in a child process: 0 when it loaded "keep", 2 when it was busy.
const bool kLoadRole = pellix_test::RegisterChildRole("uni-load", [](const std::vector<std::string>& args) {
  TUniStringList list;
  try {
    // The path arrives as UTF-8 on the command line and is widened back to the name LoadFromFile
    // takes.
    list.LoadFromFile(platform::Utf8ToWide(args.at(0)));
  } catch (const EFOpenError& e) {
    // 1 is any other open error and 3 is a load with unexpected contents, so the parent can tell
    // these apart from "busy".
    return e.Message().find("being used by another process") != std::string::npos ? 2 : 1;
  }
  return list.Count() == 1 && list.Strings(0) == u"keep" ? 0 : 3;
});

TEST(UniStringsFiles, SharingHoldsBetweenProcesses) {
  pellix_test::TempDir dir;
  const std::u16string name = (dir / "shared.txt").u16string();
  TUniStringList list;
  Fill(list, {u"keep"});
  list.SaveToFile(name);
  {
    TUniFileStream writer(name, fmOpenWrite | fmShareDenyNone);
    // While another handle may write, the child's load fails as busy (2), even though that writer
    // shares everything. Loading therefore refuses to share with writers.
    EXPECT_EQ(pellix_test::RunChild("uni-load", {(dir / "shared.txt").string()}), 2);
  }
  TUniFileStream reader(name, fmOpenRead | fmShareDenyNone);
  EXPECT_EQ(pellix_test::RunChild("uni-load", {(dir / "shared.txt").string()}), 0);
}

// ---- the list ----

TEST(UniStringList, SortedListsKeepOrderAndHandleDuplicates) {
  TUniStringList list;
  Fill(list, {u"pear", u"Apple", u"banana", u"apple"});
  // The default comparison ignores case, so "apple" and "Apple" sit next to each other.
  list.SetSorted(true);  // sorted at once
  EXPECT_EQ(LinesOf(list), (Lines{u"apple", u"Apple", u"banana", u"pear"}));
  // The default duplicate rule ignores the new string and returns the index of the equal string.
  // The count stays at 4.
  EXPECT_EQ(list.Add(u"BANANA"), 2);  // ignored: the index of the equal string
  EXPECT_EQ(list.Count(), 4);
  list.Duplicates = dupError;
  EXPECT_EQ(pellix_test::MessageOf<EStringListError>([&] { list.Add(u"Pear"); }),
            "String list does not allow duplicates");
  list.Duplicates = dupAccept;
  list.Add(u"Pear");
  EXPECT_EQ(list.Count(), 5);
  // The list is apple, Apple, banana, pear, Pear, so "cherry" goes in at 3.
  EXPECT_EQ(list.Add(u"cherry"), 3);
  int index = -1;
  // A failed Find still sets index to the insertion point: "coconut" falls between cherry (3) and
  // pear, so 4.
  EXPECT_FALSE(list.Find(u"coconut", index));
  EXPECT_EQ(index, 4);
  EXPECT_EQ(list.IndexOf(u"CHERRY"), 3);
  EXPECT_EQ(list.IndexOf(u"kiwi"), -1);
  EXPECT_EQ(pellix_test::MessageOf<EStringListError>([&] { list.Insert(0, u"x"); }),
            "Operation not allowed on sorted list");
  EXPECT_EQ(pellix_test::MessageOf<EStringListError>([&] { list.Put(0, u"x"); }),
            "Operation not allowed on sorted list");
}

TEST(UniStringList, FindAnswersTheFirstOfEqualItems) {
  TUniStringList list;
  list.SetSorted(true);
  list.Duplicates = dupAccept;
  // Sorted without regard to case, this gives a, b, b, B, b, c. Find must report 1, the first of
  // the four equal items, not any hit of a binary search.
  Fill(list, {u"b", u"a", u"b", u"B", u"c", u"b"});
  int index = -1;
  EXPECT_TRUE(list.Find(u"b", index));
  EXPECT_EQ(index, 1);
}

TEST(UniStringList, CaseSensitivityChangesTheOrderOfASortedList) {
  TUniStringList list;
  list.SetSorted(true);
  list.Duplicates = dupAccept;
  Fill(list, {u"b", u"A", u"a", u"B"});
  // Switching to case-sensitive re-sorts at once, with each lowercase letter before its capital.
  // Lookups and the duplicate check then tell "A" from "a".
  list.SetCaseSensitive(true);
  EXPECT_EQ(LinesOf(list), (Lines{u"a", u"A", u"b", u"B"}));
  EXPECT_EQ(list.IndexOf(u"B"), 3);
  EXPECT_EQ(list.IndexOf(u"b"), 2);
  list.Duplicates = dupIgnore;
  EXPECT_EQ(list.Add(u"A"), 1);
}

TEST(UniStringList, IndexErrorsNameTheIndex) {
  TUniStringList list;
  Fill(list, {u"a"});
  EXPECT_EQ(pellix_test::MessageOf<EStringListError>([&] { list.Get(1); }), "List index out of bounds (1)");
  EXPECT_EQ(pellix_test::MessageOf<EStringListError>([&] { list.Delete(-1); }),
            "List index out of bounds (-1)");
  EXPECT_EQ(pellix_test::MessageOf<EStringListError>([&] { list.Insert(2, u"x"); }),
            "List index out of bounds (2)");
  EXPECT_EQ(pellix_test::MessageOf<EStringListError>([&] { list.Exchange(0, 1); }),
            "List index out of bounds (1)");
  EXPECT_EQ(pellix_test::MessageOf<EStringListError>([&] { list.PutObject(3, nullptr); }),
            "List index out of bounds (3)");
  list.Insert(1, u"b");  // the end is a place to insert
  EXPECT_EQ(LinesOf(list), (Lines{u"a", u"b"}));
  EXPECT_EQ(pellix_test::MessageOf<EStringListError>([&] { list.SetCapacity(1); }),
            "List capacity out of bounds (1)");
}

TEST(UniStringList, NameValueLinesInSortedAndUnsortedLists) {
  for (bool sorted : {false, true}) {
    SCOPED_TRACE(sorted);
    TUniStringList list;
    // "NAMES" and "NAME" check that a name matches whole, not as a prefix. "plain" has no '=' and
    // so no name.
    Fill(list, {u"ZIP=1234", u"CITY=Bern", u"NAME=Ann", u"NAMES=x", u"plain"});
    list.SetSorted(sorted);
    EXPECT_EQ(list.Values(u"name"), u"Ann");
    EXPECT_EQ(list.Values(u"names"), u"x");
    EXPECT_EQ(list.Values(u"NAM"), u"");
    EXPECT_EQ(list.IndexOfName(u"plain"), -1);
    EXPECT_EQ(list.Names(list.IndexOfName(u"zip")), u"ZIP");
    if (!sorted) {
      // Only the unsorted list keeps "CITY=Chur" at index 1. Sorting moves the lines.
      list.SetValues(u"CITY", u"Chur");
      EXPECT_EQ(list.Strings(1), u"CITY=Chur");
    }
    // Setting an empty value removes the line altogether.
    list.SetValues(u"ZIP", u"");
    EXPECT_EQ(list.IndexOfName(u"ZIP"), -1);
    list.SetValues(u"EMAIL", u"a@b");
    EXPECT_EQ(list.Values(u"email"), u"a@b");
  }
}

TEST(UniStringList, ObjectsTravelWithTheirStrings) {
  TObject first, second, third;
  TUniStringList list;
  list.AddObject(u"c", &first);
  list.AddObject(u"a", &second);
  list.AddObject(u"b", &third);
  // The order becomes b(third), a(second), c(first). Sorting then gives a(second), b(third),
  // c(first).
  list.Exchange(0, 2);
  EXPECT_EQ(list.Objects(0), &third);
  list.SetSorted(true);
  EXPECT_EQ(list.Objects(0), &second);
  EXPECT_EQ(list.Objects(2), &first);
  EXPECT_EQ(list.IndexOfObject(&third), 1);
  TUniStringList copy;
  // Assign carries the objects along with the strings.
  copy.Assign(list);
  EXPECT_EQ(copy.Objects(1), &third);
}

TEST(UniStringList, CustomSortAndAHostileComparison) {
  TUniStringList list;
  Fill(list, {u"1", u"3", u"2", u"5", u"4"});
  // The comparison is reversed, giving a descending order.
  list.CustomSort([](TUniStringList& l, int a, int b) { return l.Strings(b).compare(l.Strings(a)); });
  EXPECT_EQ(LinesOf(list), (Lines{u"5", u"4", u"3", u"2", u"1"}));
  std::mt19937 random(7);
  for (int i = 0; i < 200; ++i) list.Add(u"x");
  // The comparison answers -1, 0 or 1 at random. This checks that the sort ends with no item lost
  // or duplicated.
  list.CustomSort([&](TUniStringList&, int, int) { return static_cast<int>(random() % 3) - 1; });
  EXPECT_EQ(list.Count(), 205);  // an inconsistent order may shuffle, never lose or overrun
  list.SetSorted(true);
  // On a sorted list CustomSort does not call the comparison; if it did, the throw would fail the
  // test.
  list.CustomSort([](TUniStringList&, int, int) -> int { throw std::logic_error("not called"); });
}

TEST(UniStringList, CapacityGrowsInSteps) {
  TUniStringList list;
  std::vector<int> capacities;
  for (int i = 0; i < 100; ++i) {
    list.Add(u"x");
    if (capacities.empty() || capacities.back() != list.GetCapacity())
      capacities.push_back(list.GetCapacity());
  }
  // The expected steps grow by 4 up to 12, then by 16 up to 76, then by a quarter of the capacity:
  // 76 + 19 = 95 and 95 + 23 = 118.
  EXPECT_EQ(capacities, (std::vector<int>{4, 8, 12, 28, 44, 60, 76, 95, 118}));
  list.Clear();
  // Clear releases the storage, not just the count.
  EXPECT_EQ(list.GetCapacity(), 0);
}

TEST(UniStringList, ChangeEventsAndUpdates) {
  TUniStringList list;
  std::vector<std::string> seen;
  list.OnChanging = [&](TObject* sender) {
    EXPECT_EQ(sender, &list);
    seen.push_back("changing");
  };
  list.OnChange = [&](TObject*) { seen.push_back("change"); };
  list.Add(u"a");
  EXPECT_EQ(seen, (std::vector<std::string>{"changing", "change"}));
  seen.clear();
  list.Clear();
  list.Clear();  // an empty list does not change
  // Only the first Clear adds the changing and change entries.
  EXPECT_EQ(seen.size(), 2u);
  seen.clear();
  list.SetText(u"a\r\nb\r\nc");  // one update: one change at its end
  EXPECT_EQ(seen, (std::vector<std::string>{"change"}));
}

TEST(UniStringList, AnsiViewConvertsThroughTheCodePage) {
  TUniStringList list;
  Fill(list, {u"caf\u00E9", u"\u4E2D"});
  TAnsiStrings& ansi = list.AnsiStrings();
  EXPECT_EQ(ansi.Count(), 2);
  // The expectations assume an ANSI code page like Windows-1252: é maps to 0xE9, the CJK character
  // becomes "?", and 0x80 reads back as the euro sign.
  EXPECT_EQ(ansi.Strings(0), "caf\xE9");
  EXPECT_EQ(ansi.Strings(1), "?");
  // Writes through the ANSI view reach the wide list, converted back through the same code page.
  ansi.Add("\x80uro");
  EXPECT_EQ(list.Strings(2), u"\u20ACuro");
  ansi.Put(0, "x");
  EXPECT_EQ(list.Strings(0), u"x");
  TMemoryStream stream;
  ansi.SaveToStreamEx(stream, CP_UTF8);
  // The pieces add up as 3 + 3 + 2 + 3 + 5 = 16 bytes.
  EXPECT_EQ(stream.Size(), 16);  // "x\r\n", a 3-byte CJK character, "\r\n", a 3-byte euro, "uro\r\n"
  stream.SetPosition(0);
  TUniStringList other;
  other.AnsiStrings().LoadFromStreamEx(stream, CP_UTF8);
  EXPECT_EQ(LinesOf(other), LinesOf(list));
  stream.SetPosition(0);
  // Loading with the UTF-7 code page is refused with EUniGeneralError.
  EXPECT_THROW(other.AnsiStrings().LoadFromStreamEx(stream, CP_UTF7), EUniGeneralError);
  EXPECT_EQ(LinesOf(other), LinesOf(list));  // a failed load changes nothing
  TUniStringList source;
  Fill(source, {u"one"});
  // Assigning another list's ANSI view replaces the whole contents.
  list.SetAnsiStrings(source.AnsiStrings());
  EXPECT_EQ(LinesOf(list), (Lines{u"one"}));
}

}  // namespace

}  // namespace uni_classes_test
