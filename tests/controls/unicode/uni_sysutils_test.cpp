/*
 * Tests the wide string and system helpers. The cases cover replacement with whole-word, case and
 * replace-all options, character classes and the last-delimiter search, hot-key parsing and
 * caption comparison, system and module error texts, and opening wide file names under the share
 * modes. File tests work in a temporary directory removed with its TempDir.
 */
#include "controls/unicode/uni_sysutils.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/test_env.h"
#include "platform/base/errors.h"
#include "platform/base/handles.h"
#include "platform/base/text.h"
#include "platform/classlib/exceptions.h"
#include "platform/classlib/streams.h"
#include "platform/fs/files.h"

namespace uni_sysutils_test {

namespace {

namespace fs = std::filesystem;

TEST(WideStringReplace, WordsCaseAndCount) {
  const struct {
    std::u16string text, pattern, replacement;
    bool wholeWord;
    int flags;
    std::u16string expected;
  } cases[] = {
      {u"cat concat cat.", u"cat", u"dog", true, rfReplaceAll, u"dog concat dog."},
      {u"cat concat cat.", u"cat", u"dog", false, rfReplaceAll, u"dog condog dog."},
      {u"cat concat cat.", u"cat", u"dog", false, 0, u"dog concat cat."},
      {u"concat cat", u"cat", u"dog", true, 0, u"concat dog"},  // the first whole word
      {u"Hello HELLO", u"hello", u"x", false, rfReplaceAll | rfIgnoreCase, u"x x"},
      {u"aXbxc", u"x", u"-", false, rfReplaceAll | rfIgnoreCase, u"a-b-c"},
      {u"aXbxc", u"x", u"-", false, rfReplaceAll, u"aXb-c"},
      {u"abc", u"", u"x", false, rfReplaceAll, u"abc"},  // an empty pattern never matches
      {u"", u"a", u"x", false, rfReplaceAll, u""},
      {u"aaa", u"a", u"aa", false, rfReplaceAll, u"aaaaaa"},  // replacements are not searched again
      {u"(cat)-cat2 cat_", u"cat", u"dog", true, rfReplaceAll, u"(dog)-cat2 dog_"},
      {u"\u00E9t\u00C9", u"\u00C9", u"e", false, rfReplaceAll | rfIgnoreCase, u"ete"},
  };
  // The "(cat)-cat2 cat_" case shows '(' ')' and '_' count as word boundaries while a digit does
  // not. Case-insensitive matching also folds accented letters.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(WideStringReplace(c.text, c.pattern, c.replacement, c.wholeWord, c.flags), c.expected);
  }
}

TEST(CharacterTypes, DelimitersAndLastDelimiter) {
  for (char16_t c : {u'\0', u' ', u'\t', u'.', u',', u'(', u'\u3000', u'\u00BF'}) {
    EXPECT_TRUE(IsWideWordDelimiter(c)) << int(c);
  }
  for (char16_t c : {u'a', u'Z', u'0', u'\u00E9', u'\u4E2D'}) EXPECT_FALSE(IsWideWordDelimiter(c)) << int(c);
  EXPECT_TRUE(IsWideCharSpace(u' '));
  EXPECT_FALSE(IsWideCharSpace(u'.'));
  EXPECT_TRUE(IsWideCharPunct(u'.'));
  // Gives the 1-based position of the last character found in the set: the final '/' is at 6. 0
  // means none was found.
  EXPECT_EQ(WideLastDelimiter(u"\\/.", u"a/b.c/d"), 6);
  EXPECT_EQ(WideLastDelimiter(u"x", u"abc"), 0);
  EXPECT_EQ(WideLastDelimiter(std::u16string(1, u'\0'), std::u16string(u"a\0b", 3)), 0);  // NUL never matches
  // Asking for this character-type class is expected to raise EOSError.
  EXPECT_THROW(GetWideCharType(u'a', CT_CTYPE2), EOSError);
}

TEST(HotKeys, PositionKeyAndStripping) {
  const struct {
    std::u16string caption;
    int position;
    std::u16string key, stripped;
  } cases[] = {
      {u"&File", 2, u"F", u"File"},
      {u"Save &As", 7, u"A", u"Save As"},
      {u"Fish && Chips", 0, u"", u"Fish & Chips"},
      {u"&a&b", 4, u"b", u"ab"},  // the last one wins
      {u"end&", 0, u"", u"end"},
      {u"&&&x", 4, u"x", u"&x"},
      {u"", 0, u"", u""},
  };
  // The position is 1-based and points at the character after the last single '&'. "&&" stands for
  // a literal '&', and a trailing '&' gives no key.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.caption.begin(), c.caption.end()));
    EXPECT_EQ(WideGetHotKeyPos(c.caption), c.position);
    EXPECT_EQ(WideGetHotKey(c.caption), c.key);
    EXPECT_EQ(WideStripHotKey(c.caption), c.stripped);
  }
  // WideSameCaption ignores both the hot-key marker and case. WideSameCaptionStr ignores the
  // marker but not case.
  EXPECT_TRUE(WideSameCaption(u"&Open", u"oPEN"));
  EXPECT_FALSE(WideSameCaptionStr(u"&Open", u"open"));
  EXPECT_TRUE(WideSameCaptionStr(u"&Open", u"Op&en"));
}

TEST(ErrorText, SystemTextOrUnspecified) {
  EXPECT_EQ(WideSysErrorMessage(ERROR_FILE_NOT_FOUND), u"The system cannot find the file specified.\r\n");
  // A code the system has no text for falls back to a fixed sentence with the number.
  EXPECT_EQ(WideSysErrorMessage(987654), u"Unspecified error (987654) from system.");
  // For a module, its name takes the place of "system".
  EXPECT_EQ(WideModuleErrorMessage(u"mylib", 4, 4242), u"Unspecified error (4242) from mylib.");
}

TEST(WideFiles, CreateOpenAndExpand) {
  pellix_test::TempDir dir;
  const std::u16string name = (dir / "w\u00E9.txt").u16string();
  HANDLE created = WideFileCreate(name);
  ASSERT_NE(created, INVALID_HANDLE_VALUE);
  // Created shared with nobody.
  EXPECT_EQ(WideFileOpen(name, fmOpenRead | fmShareDenyNone), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  CloseHandle(created);
  // A reader that denies writing lets a second reader in but keeps writers out.
  HANDLE reader = WideFileOpen(name, fmOpenRead | fmShareDenyWrite);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  EXPECT_NE(WideFileOpen(name, fmOpenRead | fmShareDenyNone), INVALID_HANDLE_VALUE);
  EXPECT_EQ(WideFileOpen(name, fmOpenWrite | fmShareDenyNone), INVALID_HANDLE_VALUE);
  CloseHandle(reader);
  // An access-mode value outside the known ones is rejected with ERROR_INVALID_PARAMETER.
  EXPECT_EQ(WideFileOpen(name, 0x0003), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(WideFileOpen(name + u"x", fmOpenRead), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(WideFiles, ExpandBeyondTheUsualLimit) {
  const std::u16string longName = u"/" + std::u16string(300, u'a') + u"/./b/../c";
  // A 300-unit segment is kept whole, "." is dropped, and "b/.." cancels out. Backslashes become
  // '/'.
  EXPECT_EQ(WideExpandFileName(longName), u"/" + std::u16string(300, u'a') + u"/c");
  EXPECT_EQ(WideExpandFileName(u"/x\\y"), u"/x/y");
}

}  // namespace

}  // namespace uni_sysutils_test
