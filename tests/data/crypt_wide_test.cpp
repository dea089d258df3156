/*
 * Tests TWideCrypt, a bag of name/value pairs that a key seals into Base64 text, along with the
 * helpers it is built on: escaping, checksum, Base64 and byte/wide conversion. Names are matched
 * in any case, and SetValue replaces an existing pair rather than adding one. Encode appends a
 * clock-based RANDOMIZER pair and returns nothing when there is no key. Decode either takes a
 * whole, authentic text or leaves the bag exactly as it was. EncryptString and DecryptString seal
 * a single string, and the same key and text always give the same result.
 */
#include "data/crypt_wide.h"

#include <gtest/gtest.h>

#include "platform/base/clock.h"

namespace crypt_wide_test {

namespace {

// These values hit the record's own separators (CR, TAB), look-alikes of the escape form,
// surrogate pairs, Base64 characters and a fake checksum header, and the empty string is included.
const std::u16string kHostile[] = {
    u"",
    u"plain",
    u"line\r\nbreaks\r\n\r\n",
    u"\ttabs\t\tand\rCR",
    u"\n1\n2\n3 escapes look-alikes \n",
    u"\U0001F510 non-BMP \U00020000 and \u00e9",
    u"=+/ base64 chars _CRC\t12",
};

// Mirrors SetKey, which keeps only the low byte of each character, so this key matches what SetKey
// would build from the same text.
TCryptKey KeyOf(std::u16string_view text) {
  TCryptKey key;
  for (char16_t c : text) key.push_back(static_cast<std::uint8_t>(c & 0xFF));
  return key;
}

TEST(WideCryptTest, EncodeDecodeRoundTripsHostileValuesWithUpperCasedNames) {
  TWideCrypt source(true);
  for (std::size_t i = 0; i < std::size(kHostile); ++i) {
    source.SetValue(u"name" + std::u16string(1, u'a' + i), kHostile[i]);
  }
  std::string text = source.Encode();
  ASSERT_FALSE(text.empty());

  TWideCrypt target(true);
  ASSERT_TRUE(target.Decode(text));
  EXPECT_TRUE(target.Valid());
  for (std::size_t i = 0; i < std::size(kHostile); ++i) {
    std::u16string name = u"NAME" + std::u16string(1, u'A' + i);
    ASSERT_GE(target.IndexOfName(name), 0);
    EXPECT_EQ(target.GetValue(name), kHostile[i]) << i;
  }
  // There is one pair per hostile value plus the RANDOMIZER that Encode adds last, so 7 + 1 = 8.
  EXPECT_EQ(target.Params().size(), std::size(kHostile) + 1);
  EXPECT_EQ(target.Params().back().first, u"RANDOMIZER");
  // Encode also stores the RANDOMIZER in the source bag, so the decoded value equals the one the
  // source holds.
  EXPECT_EQ(target.GetValue(u"randomizer"), source.GetValue(u"RANDOMIZER"));
}

TEST(WideCryptTest, NamesAreFoundInAnyCaseAndSetValueReplaces) {
  TWideCrypt bag(false);
  bag.SetValue(u"Url", u"one");
  // Names compare without case, so this replaces the "Url" pair; caption is the second pair.
  bag.SetValue(u"URL", u"two");
  bag.SetValue(u"caption", u"three");
  EXPECT_EQ(bag.Params().size(), 2u);
  EXPECT_EQ(bag.IndexOfName(u"uRl"), 0);
  EXPECT_EQ(bag.GetValue(u"url"), u"two");
  EXPECT_EQ(bag.GetValue(u"missing"), u"");
  EXPECT_EQ(bag.IndexOfName(u"missing"), -1);
  // Taking a value moves it out; the name stays, with nothing left to take.
  EXPECT_EQ(bag.TakeValue(u"Url"), u"two");
  EXPECT_EQ(bag.GetValue(u"URL"), u"");
  // The name is still present after the first take, but its value is now empty.
  EXPECT_EQ(bag.TakeValue(u"URL"), u"");
  EXPECT_EQ(bag.TakeValue(u"missing"), u"");
  EXPECT_EQ(bag.Params().size(), 2u);
  bag.ClearParams();
  EXPECT_TRUE(bag.Params().empty());
}

TEST(WideCryptTest, TwoEncodingsOfOneBagDifferAndBothDecode) {
  // The randomizer follows the frozen clock's first value, so a one-step Advance is enough to
  // change the encoded text.
  platform::test_clock::Freeze(5000, 45000.0);
  TWideCrypt bag(true);
  bag.SetValue(u"A", u"same");
  std::string first = bag.Encode();
  platform::test_clock::Advance(1);
  std::string second = bag.Encode();
  platform::test_clock::Release();
  EXPECT_NE(first, second);
  TWideCrypt check(true);
  EXPECT_TRUE(check.Decode(first));
  EXPECT_TRUE(check.Decode(second));
  // Decode replaces pairs it finds, so after the second decode RANDOMIZER holds 5001, the clock
  // value after Advance(1).
  EXPECT_EQ(check.GetValue(u"RANDOMIZER"), u"5001");
}

// Every way an enciphered text can be wrong must fail as a wrong key does: Decode
// answers false, the bag keeps exactly what it held, DecryptString answers empty.
TEST(WideCryptTest, DamagedOrForeignTextIsRejectedWithTheBagUnchanged) {
  TWideCrypt source(true);
  source.SetValue(u"SECRET", u"value");
  const std::string good = source.Encode();
  TWideCrypt single(true);
  const std::string goodString = single.EncryptString(u"a password");
  ASSERT_EQ(single.DecryptString(goodString), u"a password");
  ASSERT_TRUE(single.Deciphers(goodString));
  // Deciphers accepts the same text given as narrow or as wide characters.
  ASSERT_TRUE(single.Deciphers(std::u16string(goodString.begin(), goodString.end())));

  // This flips one bit at a byte offset of the decoded binary. Offset 0 is the version, 5 falls in
  // the nonce, 30 in the body, and the last byte in the tag.
  auto flipByte = [](const std::string& text, std::size_t at) {
    std::string bytes = Base64Decode(text);
    bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
    return Base64Encode(bytes);
  };
  auto setVersion = [](const std::string& text, char version) {
    std::string bytes = Base64Decode(text);
    bytes[0] = version;
    return Base64Encode(bytes);
  };
  struct Case {
    const char* what;
    std::string bag;
    std::string single;
    bool otherKey = false;
  };
  const Case cases[] = {
      {"other key", good, goodString, true},
      {"flipped version byte", setVersion(good, 2), setVersion(goodString, 2)},
      {"flipped nonce byte", flipByte(good, 5), flipByte(goodString, 5)},
      {"flipped body byte", flipByte(good, 30), flipByte(goodString, 30)},
      {"flipped tag byte", flipByte(good, Base64Decode(good).size() - 1),
       flipByte(goodString, Base64Decode(goodString).size() - 1)},
      {"one Base64 group cut", good.substr(0, good.size() - 4), goodString.substr(0, goodString.size() - 4)},
      {"one character cut", good.substr(0, good.size() - 1), goodString.substr(0, goodString.size() - 1)},
      {"only the header left", good.substr(0, 32), goodString.substr(0, 32)},
      {"character outside the alphabet", "!" + good.substr(1), "!" + goodString.substr(1)},
      {"empty", "", ""},
      {"five characters", "abcde", "abcde"},
  };
  for (const Case& c : cases) {
    TWideCrypt bag(true);
    // With a different key, authentic text must fail exactly as damaged text does.
    if (c.otherKey) bag.SetKey(u"some other key");
    // This pair is the marker checked after each failed Decode to show the bag kept what it held.
    bag.SetValue(u"KEPT", u"before");
    EXPECT_FALSE(bag.Decode(c.bag)) << c.what;
    EXPECT_FALSE(bag.Valid()) << c.what;
    ASSERT_EQ(bag.Params().size(), 1u) << c.what;
    EXPECT_EQ(bag.GetValue(u"KEPT"), u"before") << c.what;
    EXPECT_EQ(bag.DecryptString(c.single), u"") << c.what;
    EXPECT_FALSE(bag.Deciphers(c.single)) << c.what;
    EXPECT_FALSE(bag.Deciphers(std::u16string(c.single.begin(), c.single.end()))) << c.what;
  }
}

TEST(WideCryptTest, WideTextOutsideAsciiIsRejected) {
  TWideCrypt bag(true);
  bag.SetValue(u"A", u"b");
  std::string text = bag.Encode();
  std::u16string wide(text.begin(), text.end());
  TWideCrypt target(true);
  EXPECT_TRUE(target.Decode(wide));
  wide[3] = u'\u0141';
  EXPECT_FALSE(target.Decode(wide));
  EXPECT_FALSE(target.Valid());
  // A character whose low byte is a Base64 digit is still none.
  const std::string single = bag.EncryptString(u"word");
  std::u16string wideSingle(single.begin(), single.end());
  EXPECT_TRUE(bag.Deciphers(wideSingle));
  // The low byte is still the original Base64 digit, but the set high byte makes the character
  // invalid, so wide input is not cut down to low bytes here.
  wideSingle[3] = static_cast<char16_t>(0x4100 | single[3]);
  EXPECT_FALSE(bag.Deciphers(wideSingle));
}

// Plain texts that decipher correctly but are not a well-formed bag.
TEST(WideCryptTest, AuthenticPlainTextMustCarryAMatchingChecksum) {
  const std::u16string keyText = u"bag key";
  struct Case {
    std::u16string plain;
    bool accepted;
    std::size_t pairs;
  };
  // The checksum is 13 + 65 + 9 + 66 = 153.
  const std::u16string body = u"\rA\tB";
  const std::u16string sum = u"153";  // CR, A, TAB, B
  // Rejected are a wrong sum (154), a lower-case header, a non-digit sum, a missing sum and an
  // empty text. "\rAB" sums to 13 + 65 + 66 = 144 and gives one pair named AB. The trailing CR
  // adds 13 to 153, giving 166.
  const Case cases[] = {
      {u"_CRC\t" + sum + body, true, 1},
      {u"_CRC\t154" + body, false, 0},
      {u"_crc\t" + sum + body, false, 0},
      {u"_CRC\t15x" + body, false, 0},
      {u"_CRC\t" + body, false, 0},
      {u"_CRC\t0", true, 0},
      {u"_CRC\t0\r", true, 0},
      // A separator after the last pair starts one more, with an empty name.
      {u"_CRC\t166\rA\tB\r", true, 2},
      {u"_CRC\t144\rAB", true, 1},
      {u"", false, 0},
  };
  for (const Case& c : cases) {
    std::string sealed;
    // EncipherWithKey seals the little-endian bytes of a hand-built plain text, bypassing Encode
    // so the checksum header can be chosen freely.
    ASSERT_TRUE(EncipherWithKey(WideToBytes(c.plain), KeyOf(keyText), sealed));
    TWideCrypt bag(false);
    bag.SetKey(keyText);
    EXPECT_EQ(bag.Decode(Base64Encode(sealed)), c.accepted);
    EXPECT_EQ(bag.Params().size(), c.pairs);
  }
  // An odd last byte is a code unit of its own.
  std::string sealed;
  // The plain bytes have odd length, and the lone final "B" byte becomes the code unit u'B', so
  // the sum still comes to 153.
  ASSERT_TRUE(EncipherWithKey(WideToBytes(u"_CRC\t153\rA\t") + "B", KeyOf(keyText), sealed));
  TWideCrypt bag(false);
  bag.SetKey(keyText);
  EXPECT_TRUE(bag.Decode(Base64Encode(sealed)));
  EXPECT_EQ(bag.GetValue(u"A"), u"B");
}

// One bag decodes record after record, as a list does: a shorter text after a longer
// one leaves nothing of it behind.
TEST(WideCryptTest, OneBagDecodesTextsOfAnyLengthInTurn) {
  TWideCrypt source(true);
  source.SetValue(u"V", std::u16string(500, u'x') + u"\r\n" + std::u16string(300, u'y'));
  const std::string longText = source.Encode();
  source.SetValue(u"V", u"short");
  const std::string shortText = source.Encode();
  TWideCrypt bag(true);
  for (int round = 0; round < 2; ++round) {
    bag.ClearParams();
    ASSERT_TRUE(bag.Decode(longText));
    EXPECT_EQ(bag.GetValue(u"V"), std::u16string(500, u'x') + u"\r\n" + std::u16string(300, u'y'));
    bag.ClearParams();
    ASSERT_TRUE(bag.Decode(shortText));
    EXPECT_EQ(bag.GetValue(u"V"), u"short");
    // V plus RANDOMIZER. ClearParams before each Decode is what drops earlier pairs, since Decode
    // keeps pairs the text does not set.
    EXPECT_EQ(bag.Params().size(), 2u);
  }
}

TEST(WideCryptTest, DecodeKeepsPairsTheTextDoesNotSet) {
  TWideCrypt source(true);
  source.SetValue(u"URL", u"new");
  std::string text = source.Encode();
  TWideCrypt target(true);
  target.SetValue(u"URL", u"old");
  target.SetValue(u"OTHER", u"kept");
  ASSERT_TRUE(target.Decode(text));
  EXPECT_EQ(target.GetValue(u"URL"), u"new");
  EXPECT_EQ(target.GetValue(u"OTHER"), u"kept");
}

TEST(WideCryptTest, AnEmptyKeyNeverEnciphers) {
  TWideCrypt keyed(true);
  keyed.SetValue(u"A", u"b");
  const std::string text = keyed.Encode();
  const std::string single = keyed.EncryptString(u"word");

  // A bag built with false has no key until SetKey, so it neither seals nor opens anything.
  TWideCrypt bag(false);
  bag.SetValue(u"A", u"b");
  EXPECT_EQ(bag.Encode(), "");
  EXPECT_EQ(bag.EncryptString(u"word"), "");
  EXPECT_FALSE(bag.Decode(text));
  EXPECT_EQ(bag.DecryptString(single), u"");

  // Setting an empty key counts as no key, just as ClearKey does.
  keyed.SetKey(u"");
  EXPECT_EQ(keyed.EncryptString(u"word"), "");
  keyed.SetKey(u"k");
  keyed.ClearKey();
  EXPECT_EQ(keyed.Encode(), "");
}

TEST(WideCryptTest, EncryptStringIsDeterministicPerKeyAndRoundTrips) {
  TWideCrypt a(false), b(false);
  a.SetKey(u"first key");
  b.SetKey(u"second key");
  for (const std::u16string& text : kHostile) {
    // There is no randomizer here, so sealing is repeatable; empty text gives empty output.
    std::string sealed = a.EncryptString(text);
    if (text.empty()) {
      EXPECT_EQ(sealed, "");
      continue;
    }
    EXPECT_EQ(sealed, a.EncryptString(text));
    EXPECT_NE(sealed, b.EncryptString(text));
    EXPECT_EQ(a.DecryptString(sealed), text);
    // A wrong key gives an empty result rather than garbage.
    EXPECT_EQ(b.DecryptString(sealed), u"");
  }
  EXPECT_NE(a.EncryptString(u"one"), a.EncryptString(u"two"));
}

TEST(WideCryptTest, SetKeyKeepsTheLowByteOfEachCharacter) {
  TWideCrypt low(false), wide(false);
  low.SetKey(u"\u0041\u0042");
  // 0x0141 keeps 0x41 and 0xFF42 keeps 0x42, so both keys are the bytes "AB".
  wide.SetKey(u"\u0141\uFF42");
  std::string sealed = low.EncryptString(u"text");
  EXPECT_EQ(wide.DecryptString(sealed), u"text");
}

// Code units are added with the carry folded back in: 0xFFFF + 0x0002 = 0x10001, which folds to 2.
// Three 0xFFFF units fold to 0xFFFF, and an empty text sums to 0.
TEST(WideCryptTest, ChecksumAddsCodeUnitsAndWrapsAbove65535) {
  EXPECT_EQ(TWideCrypt::Checksum(u"\rA\tB"), 153);
  EXPECT_EQ(TWideCrypt::Checksum(u""), 0);
  EXPECT_EQ(TWideCrypt::Checksum(u"\uFFFF"), 65535);
  EXPECT_EQ(TWideCrypt::Checksum(u"\uFFFF\u0002"), 2);
  EXPECT_EQ(TWideCrypt::Checksum(u"\uFFFF\uFFFF\uFFFF"), 65535);
}

TEST(WideCryptTest, EscapesAreExactAndUndone) {
  struct Case {
    std::u16string value, escaped;
  };
  // A newline is escaped as \n1, a TAB as \n2 and a CR as \n3. A literal newline is escaped too,
  // so "\n2" cannot be mistaken for an escaped TAB.
  const Case cases[] = {
      {u"a\nb", u"a\n1b"}, {u"a\rb", u"a\n3b"},       {u"a\tb", u"a\n2b"},
      {u"\n2", u"\n12"},   {u"\r\n\t", u"\n3\n1\n2"}, {u"plain", u"plain"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeValue(c.value), c.escaped);
    EXPECT_EQ(UnescapeValue(c.escaped), c.value);
  }
}

// Text that no escaping made (a damaged or foreign record) is undone where it holds an
// escape and kept as it stands elsewhere, up to its last character.
TEST(WideCryptTest, UnescapingKeepsWhatIsNoEscape) {
  struct Case {
    std::u16string text, value;
  };
  // A \n followed by a non-digit, by an unknown digit such as 4, or ending the text is kept as it
  // stands. In "\n\n1" only the second pair is an escape.
  const Case cases[] = {
      {u"", u""},
      {u"\n", u"\n"},
      {u"a\n", u"a\n"},
      {u"\n\n1", u"\n\n"},
      {u"\n4x", u"\n4x"},
      {u"\n1\n", u"\n\n"},
      {u"x\n3\n2y\n", u"x\r\ty\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(UnescapeValue(c.text), c.value);
}

TEST(WideCryptTest, Base64FollowsTheStandardAlphabetAndPadding) {
  struct Case {
    std::string bytes, text;
  };
  const Case cases[] = {
      {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xFB\xFF", "+/8="},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Base64Encode(c.bytes), c.text);
    EXPECT_EQ(Base64Decode(c.text), c.bytes);
  }
  EXPECT_EQ(Base64Encode(""), "");
  // Each of these yields empty: a length that is not a multiple of four, too much padding, padding
  // before the end, a character outside the alphabet, or "=" inside a group.
  for (const char* bad : {"", "Zg=", "Z===", "====", "Zg==Zg==", "Zm9v!A==", "Zm=v"}) {
    EXPECT_EQ(Base64Decode(bad), "") << bad;
  }
}

TEST(WideCryptTest, BytesAndWideTextConvertAsLittleEndian) {
  EXPECT_EQ(WideToBytes(u"A\u0142"), std::string("A\0\x42\x01", 4));
  EXPECT_EQ(BytesToWide(std::string("A\0\x42\x01", 4)), u"A\u0142");
  // An odd trailing byte becomes a code unit of its own.
  EXPECT_EQ(BytesToWide(std::string("A\0B", 3)), u"AB");
}

TEST(WideCryptTest, NextTokenWalksSeparatorsWithOneBasedPositions) {
  std::u16string text = u"ab\rc\r\rd";
  int pos = 0;
  std::vector<std::u16string> tokens;
  while (pos >= 0) tokens.push_back(NextToken(text, pos, u'\r'));
  EXPECT_EQ(tokens, (std::vector<std::u16string>{u"ab", u"c", u"", u"d"}));

  std::u16string name, value;
  // Only the first separator splits the text, and text without one becomes the name with an empty
  // value.
  SplitNameValue(u"N\tv\tw", u'\t', name, value);
  EXPECT_EQ(name, u"N");
  EXPECT_EQ(value, u"v\tw");
  SplitNameValue(u"alone", u'\t', name, value);
  EXPECT_EQ(name, u"alone");
  EXPECT_EQ(value, u"");
}

}  // namespace

}  // namespace crypt_wide_test
