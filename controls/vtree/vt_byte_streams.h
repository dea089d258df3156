// The two memory streams a tree stream is made and read with. A tree writes and reads
// a few fixed-size fields for every node, so the tree works on these concrete types
// with inline appends and takes instead of a virtual call and a copy per field;
// handlers and derived trees see them as ordinary streams.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/classlib/streams.h"

// The bytes of a tree stream while they are made: appended at the end, chunk sizes
// patched in place once the chunk is written, then handed to the target stream in
// one write, or to an empty memory stream as they are. The newest bytes gather in a
// small staging area that stays in the cache and is moved to the memory in large
// pieces, so the memory is written once, in order, and never zero-filled first. A
// handler that moves about in what was written (a seek, a read, a new size) turns
// the buffer into a plain one over its memory for the rest of the save. The memory
// can be handed on to the next buffer: a tree saved again writes into memory it
// already has instead of new pages the system must map.
class TNodeWriteBuffer final : public TStream {
 public:
  // An empty buffer with room for `capacity` bytes, in `memory` (whose bytes are
  // not kept) when that is large enough. Raises as SetSize.
  explicit TNodeWriteBuffer(std::size_t capacity = 0, std::vector<std::uint8_t> memory = {});
  TNodeWriteBuffer(const TNodeWriteBuffer&) = delete;
  TNodeWriteBuffer& operator=(const TNodeWriteBuffer&) = delete;

  std::int32_t Read(void* buffer, std::int32_t count) override;
  std::int32_t Write(const void* buffer, std::int32_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override { return static_cast<std::int64_t>(size_); }
  // Raises EStreamError when memory runs out.
  void SetSize(std::int64_t newSize) override;

  std::size_t At() const { return position_; }
  // `Count` bytes at the position; a compile-time count becomes a few stores.
  template <std::size_t Count>
  void Append(const void* bytes) {
    std::memcpy(Extend<Count>(), bytes, Count);
  }
  // Room for `Count` bytes at the position, which moves past them, for the caller to
  // fill field by field (before anything else is appended): no copy through a
  // staging record, whose wide loads of narrow stores would stall.
  template <std::size_t Count>
  std::uint8_t* Extend() {
    static_assert(Count <= kStagingSize);
    if (position_ + Count > limit_) MakeRoom(Count);
    std::uint8_t* room = data_ + (position_ - base_);
    position_ += Count;
    size_ = std::max(size_, position_);
    return room;
  }
  // Drops everything from `size` on; the position moves back with it.
  void Truncate(std::size_t size);
  // The 32-bit word at `at`, inside what was written by one Append or Extend.
  void Patch(std::size_t at, std::uint32_t value) {
    std::uint8_t* word = at >= base_ ? data_ + (at - base_) : memory_.data() + at;
    std::memcpy(word, &value, sizeof value);
  }
  // Writes everything to the target in as few writes as it takes; raises as WriteBuffer.
  void CopyTo(TStream& target);
  // The memory, for another buffer; this one is empty afterwards.
  std::vector<std::uint8_t> TakeMemory();
  // The bytes written, in the buffer's own memory; this one is empty afterwards.
  std::vector<std::uint8_t> TakeBytes();

 private:
  static constexpr std::size_t kStagingSize = 16384;

  bool Staged() const { return data_ == staging_.data(); }
  // Room for `count` more bytes at the position.
  void MakeRoom(std::size_t count);
  // Moves the staged bytes to the memory.
  void Flush();
  // From now on the bytes are all in the memory, which is as large as its capacity.
  void MakePlain();
  // Room for `needed` bytes at least in a plain buffer, kept bytes and all; raises
  // as SetSize.
  void Grow(std::size_t needed);

  // Staged: the bytes before base_ are the memory's elements, those from base_ to
  // size_ lie at data_ (the staging area), and the position is at the end. Plain:
  // base_ is 0 and data_ the memory's, whose size is the capacity (limit_).
  std::vector<std::uint8_t> memory_;
  std::uint8_t* data_ = nullptr;
  std::size_t base_ = 0;
  std::size_t limit_ = kStagingSize;
  std::size_t size_ = 0;
  std::size_t position_ = 0;
  std::array<std::uint8_t, kStagingSize> staging_;
};

// A read-only stream over bytes it does not own; positions stay inside them.
class TNodeReadView final : public TStream {
 public:
  TNodeReadView(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::int32_t Read(void* buffer, std::int32_t count) override {
    const std::size_t done = count > 0 ? std::min<std::size_t>(static_cast<std::size_t>(count), Left()) : 0;
    if (done > 0) std::memcpy(buffer, data_ + position_, done);
    position_ += done;
    return static_cast<std::int32_t>(done);
  }
  std::int32_t Write(const void*, std::int32_t) override { return 0; }
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override { return static_cast<std::int64_t>(size_); }

  std::size_t At() const { return position_; }
  std::size_t End() const { return size_; }
  std::size_t Left() const { return size_ - position_; }
  // Moves to a position inside the bytes (the caller has checked it).
  void MoveTo(std::size_t position) { position_ = position; }
  // The bytes from the position on, for a caller that has checked how many are there.
  const std::uint8_t* Here() const { return data_ + position_; }
  // `Count` bytes from the position; the caller has checked that they are there.
  template <std::size_t Count>
  void Take(void* out) {
    std::memcpy(out, data_ + position_, Count);
    position_ += Count;
  }
  // The `size` bytes from the position on, as a stream of their own.
  TNodeReadView Part(std::size_t size) const { return TNodeReadView(data_ + position_, size); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};
