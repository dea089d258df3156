/*
 * Tests TIniFileW and the UTF-8 conversion functions. Text is stored as UTF-8 on an NT-family
 * system and through the ANSI code page on the 9x family, which is decided when the object is
 * made. Section and key names fold case only for ASCII letters. Empty names are refused, and
 * values are limited by their stored bytes. The conversions replace malformed input and stop at a
 * NUL.
 */
#include "support/wide_ini.h"

#include <gtest/gtest.h>

#include <string>

#include "common/test_env.h"
#include "platform/kernel/version.h"

namespace wide_ini_test {

namespace {

using pellix_test::ReadBytes;
using pellix_test::TempDir;

TEST(WideIni, NonLatinTextRoundTripsAndTheFileHoldsItsUtf8Bytes) {
  TempDir dir;
  TIniFileW ini((dir / "pxcfg.ini").string());
  ASSERT_TRUE(ini.IsNT);
  const std::u16string value = u"Пароль 密码 \U0001F511 café";
  ini.WriteString(u"APP", u"Identität", value);
  // "APP" would match "app", but the key differs from the stored one in a non-ASCII letter that is
  // not folded, so the lookup misses and the empty default comes back.
  EXPECT_EQ(ini.ReadString(u"app", u"IDENTITÄT", u""), u"") << "case folding is for ASCII letters only";
  EXPECT_EQ(ini.ReadString(u"APP", u"Identität", u""), value);
  // The file holds the section header, key and value as UTF-8 with CRLF line ends and nothing
  // before the '[', so no byte-order mark is written.
  EXPECT_EQ(
      ReadBytes(dir / "pxcfg.ini"),
      "[APP]\r\nIdentit\xC3\xA4t=\xD0\x9F\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C \xE5\xAF\x86\xE7\xA0\x81 "
      "\xF0\x9F\x94\x91 caf\xC3\xA9\r\n");
  // A default for a missing key is returned unchanged, non-ASCII characters included.
  EXPECT_EQ(ini.ReadString(u"APP", u"missing", u"Standard ✓"), u"Standard ✓");
}

TEST(WideIni, EmptySectionOrKeyReadsEmptyAndWritesNothing) {
  TempDir dir;
  TIniFileW ini((dir / "e.ini").string());
  // An empty section or key gives an empty result, not the default.
  EXPECT_EQ(ini.ReadString(u"", u"k", u"default"), u"");
  EXPECT_EQ(ini.ReadString(u"S", u"", u"default"), u"");
  ini.WriteString(u"", u"k", u"v");
  ini.WriteString(u"S", u"", u"v");
  // Neither write put a byte into the file.
  EXPECT_EQ(ReadBytes(dir / "e.ini"), "");
}

TEST(WideIni, ValuesAreLimitedByTheirStoredBytes) {
  TempDir dir;
  TIniFileW ini((dir / "l.ini").string());
  // The test brackets the limit: 682 × 3 = 2046 bytes are stored, and 683 × 3 = 2049 bytes throw.
  const std::u16string fits(682, u'€');  // 3 bytes each: 2046 bytes
  ini.WriteString(u"S", u"k", fits);
  EXPECT_EQ(ini.ReadString(u"S", u"k", u""), fits);
  const std::u16string tooLong(683, u'€');  // 2049 bytes
  EXPECT_THROW(ini.WriteString(u"S", u"k", tooLong), EIniFileException);
  // The failed write left the earlier value in place rather than a shortened one.
  EXPECT_EQ(ini.ReadString(u"S", u"k", u""), fits) << "nothing was cut and stored";

  // A longer value from elsewhere is cut to 2047 bytes, which here splits a character.
  pellix_test::WriteBytes(dir / "l.ini", "[S]\r\nk=" + std::string(2046, 'a') + "\xE2\x82\xAC\r\n");
  // 2046 'a' plus a three-byte character make 2049 bytes. The cut at 2047 keeps one byte of that
  // sequence, and that byte decodes to a single replacement character.
  const std::u16string cut = ini.ReadString(u"S", u"k", u"");
  EXPECT_EQ(cut.substr(0, 2046), std::u16string(2046, u'a'));
  EXPECT_EQ(cut.size(), 2047u) << "the broken tail becomes one replacement character";
}

TEST(WideIni, OnThe9xFamilyTextGoesThroughTheAnsiCodePage) {
  TempDir dir;
  // The reported version is restored right after construction, so later tests see the real one and
  // the object shows it kept what it saw when made.
  const platform::ReportedVersion saved = platform::GetReportedVersion();
  platform::ReportedVersion windows98 = saved;
  windows98.platformId = VER_PLATFORM_WIN32_WINDOWS;
  windows98.major = 4;
  windows98.minor = 10;
  platform::SetReportedVersion(windows98);
  TIniFileW ini((dir / "a.ini").string());
  platform::SetReportedVersion(saved);
  ASSERT_FALSE(ini.IsNT) << "fixed when the object was made";
  ini.WriteString(u"S", u"k", u"café €");
  // Each character takes one byte on disk here, so the value after "k=" is six bytes long.
  EXPECT_EQ(ReadBytes(dir / "a.ini"), "[S]\r\nk=caf\xE9 \x80\r\n");
  EXPECT_EQ(ini.ReadString(u"S", u"k", u""), u"café €");
}

struct ConversionCase {
  std::string utf8;
  std::u16string wide;
};

class Utf8Conversions : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(Utf8Conversions, BothWays) {
  EXPECT_EQ(UTF8ToWideStr(GetParam().utf8), GetParam().wide);
  EXPECT_EQ(WideStrToUTF8(GetParam().wide), GetParam().utf8);
}

// The cases cover empty text, ASCII, two- and three-byte sequences, and a four-byte sequence that
// becomes a surrogate pair of two char16_t.
INSTANTIATE_TEST_SUITE_P(WideIni, Utf8Conversions,
                         ::testing::Values(ConversionCase{"", u""}, ConversionCase{"abc", u"abc"},
                                           ConversionCase{"\xC3\xA4\xE2\x82\xAC", u"ä€"},
                                           ConversionCase{"\xF0\x9F\x94\x91", u"\U0001F511"}));

TEST(WideIni, MalformedInputGivesTheSystemsAnswer) {
  // The literal is split because "\xFFb" would read 'b' as one more hex digit of the escape.
  EXPECT_EQ(UTF8ToWideStr("a\xFF"
                          "b"),
            u"a\uFFFDb");
  EXPECT_EQ(UTF8ToWideStr("\xE2\x82"), u"\uFFFD");
  // Conversion stops at the embedded NUL, so "cd" is never reached.
  EXPECT_EQ(UTF8ToWideStr(std::string("ab\0cd", 5)), u"ab");
  // A lone high surrogate is replaced by a three-byte sequence rather than dropped.
  EXPECT_EQ(WideStrToUTF8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

}  // namespace

}  // namespace wide_ini_test
