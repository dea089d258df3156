/*
 * Tests typed binary streams: writers and readers over a TStream that store values little-endian
 * at fixed widths and strings behind a four-byte length, and that report every failure as false.
 * Memory variants own a TMemoryStream reached through Memory(), while a plain TStreamReader
 * borrows a stream pointer, and both must give the same answers and positions. File readers and
 * writers open through CreateFileA and retry while the file is locked. Here they run against a
 * frozen clock and injected faults, so waits and failures can be checked exactly.
 */
#include "support/typed_streams.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "common/test_env.h"
#include "platform/base/clock.h"
#include "platform/base/errors.h"
#include "platform/base/faults.h"
#include "platform/base/handles.h"
#include "platform/fs/files.h"

namespace typed_streams_test {

namespace {

// Rewinds and reads the whole stream, then shrinks the result to the count actually read.
std::string Bytes(TStream& stream) {
  std::string bytes(static_cast<std::size_t>(stream.Size()), '\0');
  stream.SetPosition(0);
  bytes.resize(static_cast<std::size_t>(stream.Read(bytes.data(), static_cast<std::int32_t>(bytes.size()))));
  return bytes;
}

// Each typed write produces exactly these bytes, and reading them back gives the value.
TEST(TypedStreamsTest, EveryTypedWriteHasItsGoldenBytes) {
  struct Case {
    const char* what;
    std::function<bool(TStreamWriter&)> write;
    std::string bytes;
    std::function<bool(TStreamReader&)> readsBack;
  };
  const Case cases[] = {
      {"raw string", [](TStreamWriter& w) { return w.WriteRawString("ab\0c"); }, std::string("ab"),
       [](TStreamReader& r) {
         std::string s;
         return r.ReadRawString(s) && s == "ab";
       }},
      {"line", [](TStreamWriter& w) { return w.WriteLine("abc"); }, "abc\r\n",
       [](TStreamReader& r) {
         std::string s = "x";
         // ReadLine replaces the old content and keeps the CR LF.
         return r.ReadLine(s) && s == "abc\r\n";
       }},
      {"string", [](TStreamWriter& w) { return w.WriteString("hi\xE9"); }, std::string("\x03\0\0\0hi\xE9", 7),
       [](TStreamReader& r) {
         std::string s;
         return r.ReadString(s) && s == "hi\xE9";
       }},
      {"empty string", [](TStreamWriter& w) { return w.WriteString(""); }, std::string(4, '\0'),
       [](TStreamReader& r) {
         std::string s = "x";
         // An empty string writes a zero length, and reading it back answers false with the target
         // cleared.
         return !r.ReadString(s) && s.empty();
       }},
      {"integer", [](TStreamWriter& w) { return w.WriteInteger(-2); }, "\xFE\xFF\xFF\xFF",
       [](TStreamReader& r) {
         std::int32_t i;
         return r.ReadInteger(i) && i == -2;
       }},
      {"integer order", [](TStreamWriter& w) { return w.WriteInteger(0x0B324646); }, "FF2\x0B",
       [](TStreamReader& r) {
         std::int32_t i;
         return r.ReadInteger(i) && i == 0x0B324646;
       }},
      {"boolean", [](TStreamWriter& w) { return w.WriteBoolean(true); }, "\x01",
       [](TStreamReader& r) {
         bool b;
         return r.ReadBoolean(b) && b;
       }},
      {"double", [](TStreamWriter& w) { return w.WriteDouble(1.5); }, std::string("\0\0\0\0\0\0\xF8\x3F", 8),
       [](TStreamReader& r) {
         double d;
         return r.ReadDouble(d) && d == 1.5;
       }},
      {"byte", [](TStreamWriter& w) { return w.WriteByte(0xA5); }, "\xA5",
       [](TStreamReader& r) {
         std::uint8_t b;
         return r.ReadByte(b) && b == 0xA5;
       }},
      {"word", [](TStreamWriter& w) { return w.WriteWord(0x1234); }, "\x34\x12",
       [](TStreamReader& r) {
         std::uint16_t v;
         return r.ReadWord(v) && v == 0x1234;
       }},
      {"buffer", [](TStreamWriter& w) { return w.WriteBuffer("xyz", 2); }, "xy",
       [](TStreamReader& r) {
         char b[2];
         return r.ReadBuffer(b, 2) && b[0] == 'x' && b[1] == 'y';
       }},
  };
  for (const Case& c : cases) {
    TMemoryStreamWriter writer;
    ASSERT_TRUE(c.write(writer)) << c.what;
    EXPECT_EQ(Bytes(writer.Memory()), c.bytes) << c.what;
    TMemoryStreamReader reader;
    // The reader's memory is filled and rewound before reading, because Write leaves the position
    // at the end.
    reader.Memory().Write(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size()));
    reader.Memory().SetPosition(0);
    EXPECT_TRUE(c.readsBack(reader)) << c.what;
  }
}

TEST(TypedStreamsTest, ShortReadsAnswerFalseWithZeroedTargets) {
  TMemoryStreamReader reader;
  // Two bytes: too few for an integer (4) or a double (8), one byte left at position 1, and none
  // at position 2.
  reader.Memory().Write("\x01\x02", 2);
  struct Case {
    const char* what;
    std::function<bool(TStreamReader&)> readIsZeroAndFalse;
  };
  const Case cases[] = {
      {"integer",
       [](TStreamReader& r) {
         std::int32_t i = 7;
         return !r.ReadInteger(i) && i == 0;
       }},
      {"double",
       [](TStreamReader& r) {
         double d = 7;
         return !r.ReadDouble(d) && d == 0;
       }},
      {"word of three",
       [](TStreamReader& r) {
         std::uint16_t w = 7;
         r.Stream()->SetPosition(1);
         return !r.ReadWord(w) && w == 0;
       }},
      {"byte at end",
       [](TStreamReader& r) {
         std::uint8_t b = 7;
         r.Stream()->SetPosition(2);
         return !r.ReadByte(b) && b == 0;
       }},
      {"boolean at end",
       [](TStreamReader& r) {
         bool b = true;
         r.Stream()->SetPosition(2);
         return !r.ReadBoolean(b) && !b;
       }},
  };
  for (const Case& c : cases) {
    // Each case starts at position 0 unless it moves the position itself.
    reader.Memory().SetPosition(0);
    EXPECT_TRUE(c.readIsZeroAndFalse(reader)) << c.what;
  }
}

// A memory reader reads its own memory stream directly; a plain reader over a memory
// stream goes through its buffer slot. Cut anywhere, the same bytes give both the same
// answers, values and positions.
TEST(TypedStreamsTest, MemoryAndPlainReadersAgreeAtEveryCut) {
  TMemoryStreamWriter writer;
  // 2 + 8 + 4 + (4 + 4) + 1 + 1 + 4 = 28 bytes in all.
  ASSERT_TRUE(writer.WriteWord(0xBEEF) && writer.WriteDouble(-2.25) && writer.WriteInteger(-7) &&
              writer.WriteString("text") && writer.WriteByte(0x80) && writer.WriteBoolean(true) &&
              writer.WriteInteger(0x7FFFFFFF));
  const std::string whole = Bytes(writer.Memory());
  const auto readAll = [](TStreamReader& r) {
    std::uint16_t w = 1;
    double d = 1;
    std::int32_t i = 1, j = 1;
    std::string s = "x";
    std::uint8_t b = 1;
    bool flag = false;
    std::ostringstream out;
    // Since C++17 a << chain is evaluated left to right, so the reads happen in this order and
    // each value is printed after its read.
    out << r.ReadWord(w) << ' ' << w << ' ' << r.ReadDouble(d) << ' ' << d << ' ' << r.ReadInteger(i) << ' '
        << i << ' ' << r.ReadString(s) << ' ' << s << ' ' << r.ReadByte(b) << ' ' << int{b} << ' '
        << r.ReadBoolean(flag) << ' ' << flag << ' ' << r.ReadInteger(j) << ' ' << j << " at "
        << r.Stream()->Position();
    return out.str();
  };
  // Every prefix length from 0 through 28 is tried, so each read also meets its own short-stream
  // case.
  for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
    TMemoryStreamReader memory;
    memory.Memory().Write(whole.data(), static_cast<std::int32_t>(cut));
    memory.Memory().SetPosition(0);
    TMemoryStream stream;
    stream.Write(whole.data(), static_cast<std::int32_t>(cut));
    stream.SetPosition(0);
    TStreamReader plain(&stream);
    const std::string answers = readAll(memory);
    EXPECT_EQ(answers, readAll(plain)) << cut;
    if (cut == whole.size()) {
      EXPECT_EQ(answers, "1 48879 1 -2.25 1 -7 1 text 1 128 1 1 1 2147483647 at 28");
    }
  }
}

// A damaged length prefix must never make the reader allocate or read past the end.
// The memory reader, which reads its memory directly, leaves the position where a
// plain reader over the same bytes does.
TEST(TypedStreamsTest, ReadStringRejectsLengthsTheStreamCannotHold) {
  struct Case {
    const char* what;
    std::string bytes;
    std::int64_t start;
  };
  // Lengths 0x7FFFFFFF, -2, 0 and 4 against 3 remaining bytes, a length cut to 2 bytes, and starts
  // at the end, 4 past it and 3 before the start.
  const Case cases[] = {
      {"huge",
       std::string("\xFF\xFF\xFF\x7F"
                   "abc",
                   7),
       0},
      {"negative",
       std::string("\xFE\xFF\xFF\xFF"
                   "abc",
                   7),
       0},
      {"zero",
       std::string("\0\0\0\0"
                   "abc",
                   7),
       0},
      {"one more than remains",
       std::string("\x04\0\0\0"
                   "abc",
                   7),
       0},
      {"prefix cut short", std::string("\x03\0", 2), 0},
      {"at the end", std::string("\x01\0\0\0x", 5), 5},
      {"past the end", std::string("\x01\0\0\0x", 5), 9},
      {"before the start", std::string("\x01\0\0\0x", 5), -3},
  };
  for (const Case& c : cases) {
    TMemoryStreamReader reader;
    reader.Memory().Write(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size()));
    reader.Memory().SetPosition(c.start);
    std::string s = "old";
    EXPECT_FALSE(reader.ReadString(s)) << c.what;
    // Every rejected read leaves the target empty.
    EXPECT_EQ(s, "") << c.what;

    TMemoryStream stream;
    stream.Write(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size()));
    stream.SetPosition(c.start);
    TStreamReader plain(&stream);
    std::string t = "old";
    EXPECT_FALSE(plain.ReadString(t)) << c.what;
    // Both readers stop at the same position after a rejected length.
    EXPECT_EQ(reader.Memory().Position(), stream.Position()) << c.what;
  }
}

TEST(TypedStreamsTest, WithoutAStreamEverythingAnswersFalse) {
  TStreamWriter writer;
  TStreamReader reader;
  std::int32_t i = 5;
  std::string s = "x";
  TMemoryStream other;
  // GetSize answers -1 when there is no stream.
  EXPECT_EQ(writer.GetSize(), -1);
  EXPECT_FALSE(writer.HasStream());
  EXPECT_FALSE(writer.WriteInteger(1));
  EXPECT_FALSE(writer.WriteStream(other));
  EXPECT_FALSE(reader.ReadInteger(i));
  EXPECT_FALSE(reader.ReadString(s));
  EXPECT_FALSE(reader.ReadToStream(other));
  TFileWriter file;
  EXPECT_FALSE(file.Flush());
  // Closing a writer that was never opened is harmless.
  file.Close();
}

TEST(TypedStreamsTest, StreamsMoveWholeAndRemainders) {
  TMemoryStreamWriter writer;
  writer.WriteRawString("head");
  TMemoryStream source;
  source.Write("body", 4);
  // Both calls append all four source bytes even though Write left the source position at its end.
  EXPECT_TRUE(writer.WriteStream(source));
  EXPECT_TRUE(writer.CopyFromStream(source));
  EXPECT_EQ(Bytes(writer.Memory()), "headbodybody");

  TMemoryStreamReader reader;
  reader.Memory().Write("0123456", 7);
  reader.Memory().SetPosition(3);
  TMemoryStream rest;
  // ReadToStream copies from the current position (3) to the end.
  EXPECT_TRUE(reader.ReadToStream(rest));
  EXPECT_EQ(Bytes(rest), "3456");
  TMemoryStream none;
  // At the end nothing is left to copy, and the call still succeeds.
  EXPECT_TRUE(reader.ReadToStream(none));
  EXPECT_EQ(none.Size(), 0);
  TMemoryStream whole;
  // CopyToStream copies the whole stream from its start.
  EXPECT_TRUE(reader.CopyToStream(whole));
  EXPECT_EQ(Bytes(whole), "0123456");
}

// Room asked for ahead is only room: what is written lands at the start, not after it.
TEST(TypedStreamsTest, RoomReservedAheadLeavesTheStreamEmpty) {
  TMemoryStreamWriter writer;
  // Asks for 1 MiB of capacity.
  EXPECT_TRUE(writer.Reserve(1 << 20));
  EXPECT_EQ(writer.Memory().Size(), 0);
  EXPECT_GE(writer.Memory().Memory().capacity(), std::size_t{1} << 20);
  EXPECT_TRUE(writer.WriteRawString("list"));
  EXPECT_EQ(Bytes(writer.Memory()), "list");
}

TEST(TypedStreamsTest, FileWriterCreatesFoldersAppendsAndFileReaderReadsBack) {
  pellix_test::TempDir dir;
  // Neither a nor b exists yet.
  const std::string path = (dir / "a/b/list.pxd").string();
  {
    TFileWriter writer;
    ASSERT_TRUE(writer.Open(path));
    // 0x41424344 is stored low byte first, so the file starts "DCBA".
    EXPECT_TRUE(writer.WriteInteger(0x41424344));
    EXPECT_TRUE(writer.Flush());
  }
  {
    TFileWriter writer;
    // Append makes the second Open add to the file instead of replacing it.
    writer.Append = true;
    ASSERT_TRUE(writer.Open(path));
    EXPECT_TRUE(writer.WriteRawString("tail"));
    writer.Close();
    EXPECT_EQ(writer.Handle, INVALID_HANDLE_VALUE);
    // After Close the handle is invalid and every write fails.
    EXPECT_FALSE(writer.WriteByte(1));
  }
  EXPECT_EQ(pellix_test::ReadBytes(path), "DCBAtail");
  // Folders made by Open give access to the owner only (rwx------).
  EXPECT_EQ(std::filesystem::status(dir / "a/b").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);

  TFileReader reader;
  ASSERT_TRUE(reader.Open(path));
  TMemoryStreamReader memory;
  ASSERT_TRUE(reader.ReadToStream(memory.Memory()));
  // Rewinds the copy before reading it as typed values.
  memory.Memory().SetPosition(0);
  std::int32_t magic = 0;
  EXPECT_TRUE(memory.ReadInteger(magic));
  EXPECT_EQ(magic, 0x41424344);
}

TEST(TypedStreamsTest, MissingFileFailsAtOnceWithoutRetrying) {
  pellix_test::TempDir dir;
  platform::test_clock::Freeze(1000, 45000.0);
  TFileReader reader;
  EXPECT_FALSE(reader.Open((dir / "missing.pxd").string()));
  // The clock did not move, so a missing file is not waited on.
  EXPECT_EQ(GetTickCount(), 1000u);
  EXPECT_EQ(reader.Handle, INVALID_HANDLE_VALUE);
  platform::test_clock::Release();
}

// A file locked by another handle is retried every 100 ms; access denied and sharing
// and lock violations all count as locked.
TEST(TypedStreamsTest, LockedFilesAreRetriedThenGivenUp) {
  pellix_test::TempDir dir;
  const std::string path = (dir / "locked.pxd").string();
  pellix_test::WriteBytes(path, "data");
  for (DWORD error : {ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION}) {
    platform::test_clock::Freeze(0, 45000.0);
    // The next three opens fail with this error; at 100 ms per retry the fourth succeeds at tick
    // 300.
    platform::faults::FailNext("CreateFileA", 3, error);
    TFileReader reader;
    EXPECT_TRUE(reader.Open(path)) << error;
    EXPECT_EQ(GetTickCount(), 300u) << error;
    platform::test_clock::Release();
  }

  platform::test_clock::Freeze(0, 45000.0);
  HANDLE holder =
      CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  TFileWriter writer;
  EXPECT_FALSE(writer.Open(path));
  // The writer gives up after 800 ms on the frozen clock.
  EXPECT_EQ(GetTickCount(), 800u);
  CloseHandle(holder);
  // With the holder closed, the same Open succeeds.
  EXPECT_TRUE(writer.Open(path));
  platform::test_clock::Release();
  platform::faults::ClearAll();
}

TEST(TypedStreamsTest, FailedWritesAndFlushesAreReported) {
  pellix_test::TempDir dir;
  TFileWriter writer;
  ASSERT_TRUE(writer.Open((dir / "full.pxd").string()));
  // A failed WriteFile makes the typed write answer false, and a failed FlushFileBuffers makes
  // Flush answer false.
  platform::faults::FailNext("WriteFile", 1, ERROR_DISK_FULL);
  EXPECT_FALSE(writer.WriteInteger(1));
  platform::faults::FailNext("FlushFileBuffers", 1, ERROR_WRITE_FAULT);
  EXPECT_FALSE(writer.Flush());
  platform::faults::ClearAll();
}

}  // namespace

}  // namespace typed_streams_test
