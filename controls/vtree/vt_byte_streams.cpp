/*
 * Implements the two tree streams. TNodeWriteBuffer starts staged: Write and Extend fill the
 * staging array, and Flush appends it to memory_ whenever it is full. The first Read, moving Seek
 * or SetSize calls MakePlain, after which data_ points into memory_ and Grow doubles it on demand.
 * Write, Extend and Patch reach a byte through base_, so they work in either mode. CopyTo writes
 * every byte out after a flush, while TakeBytes and TakeMemory hand memory_ on and leave the
 * buffer empty and staged. TNodeReadView only moves its position, and its Seek refuses any target
 * outside its bytes.
 */
#include "controls/vtree/vt_byte_streams.h"

#include <limits>

#include "platform/classlib/streams.h"

namespace {

// The position `offset` from `origin`, or -1 when that lies before the start.
std::int64_t Target(std::int64_t offset, TSeekOrigin origin, std::size_t position, std::size_t size) {
  // soCurrent counts from the position and soEnd from the size; any other origin counts from 0.
  const auto base = static_cast<std::int64_t>(origin == soCurrent ? position : origin == soEnd ? size : 0);
  std::int64_t target = 0;
  // A sum that overflows or falls before 0 gives -1. For example, offset -120 from soEnd on 100
  // bytes would be -20, so the result is -1.
  if (__builtin_add_overflow(base, offset, &target) || target < 0) return -1;
  return target;
}

}  // namespace

TNodeWriteBuffer::TNodeWriteBuffer(std::size_t capacity, std::vector<std::uint8_t> memory)
    : memory_(std::move(memory)) {
  // Pointing data_ at the staging array makes Staged() true, with base_ 0 and limit_ kStagingSize
  // from their initialisers.
  data_ = staging_.data();
  // Clearing drops the old bytes but keeps their allocation, so reserve only allocates when
  // capacity exceeds what the vector already holds.
  memory_.clear();
  ChangeStreamMemory([&] { memory_.reserve(capacity); });
}

std::int32_t TNodeWriteBuffer::Read(void* buffer, std::int32_t count) {
  // An empty read, or one at the end, returns 0 without turning a staged buffer plain.
  if (count <= 0 || position_ == size_) return 0;
  MakePlain();
  const std::size_t done = std::min<std::size_t>(static_cast<std::size_t>(count), size_ - position_);
  std::memcpy(buffer, data_ + position_, done);
  position_ += done;
  return static_cast<std::int32_t>(done);
}

std::int32_t TNodeWriteBuffer::Write(const void* buffer, std::int32_t count) {
  if (count <= 0) return 0;
  const auto bytes = static_cast<std::size_t>(count);
  const std::size_t end = position_ + bytes;
  // A staged buffer's position is always its size. For example, with base_ 0 and 100 bytes staged,
  // writing 20000 bytes flushes the 100 and appends the 20000 directly, with no copy through
  // staging.
  if (Staged() && end > limit_) {
    // More than the staging area holds goes to the memory at once.
    Flush();
    const auto* from = static_cast<const std::uint8_t*>(buffer);
    ChangeStreamMemory([&] { memory_.insert(memory_.end(), from, from + bytes); });
    // Staging is empty again from the new end, and limit_ leaves it a full kStagingSize of room.
    base_ = size_ = position_ = end;
    limit_ = base_ + kStagingSize;
    return count;
  }
  // Only a plain buffer gets here past limit_, since the staged case returned above.
  if (end > limit_) Grow(end);
  std::memcpy(data_ + (position_ - base_), buffer, bytes);
  position_ = end;
  size_ = std::max(size_, end);
  return count;
}

// A position beyond the end fills the gap with zeros at once, as a write there would.
std::int64_t TNodeWriteBuffer::Seek(std::int64_t offset, TSeekOrigin origin) {
  const std::int64_t target = Target(offset, origin, position_, size_);
  if (target < 0) return -1;
  // A seek that does not move, such as Seek(0, soCurrent), keeps a staged buffer staged.
  if (static_cast<std::size_t>(target) == position_) return target;
  MakePlain();
  // SetSize zero-fills from the old size up to the target.
  if (static_cast<std::size_t>(target) > size_) SetSize(target);
  position_ = static_cast<std::size_t>(target);
  return target;
}

void TNodeWriteBuffer::SetSize(std::int64_t newSize) {
  MakePlain();
  // A negative size becomes 0.
  const auto size = static_cast<std::size_t>(std::max<std::int64_t>(newSize, 0));
  if (size > limit_) Grow(size);
  if (size > size_) std::memset(data_ + size_, 0, size - size_);
  size_ = size;
  position_ = std::min(position_, size_);
}

void TNodeWriteBuffer::Truncate(std::size_t size) {
  // A cut at or after base_ only drops staged bytes, so the buffer stays staged. A cut into bytes
  // already flushed needs them in plain memory.
  if (size < base_) MakePlain();
  size_ = std::min(size_, size);
  position_ = std::min(position_, size_);
}

void TNodeWriteBuffer::CopyTo(TStream& target) {
  // After this, memory_ holds all size_ bytes. A plain buffer already keeps them there.
  if (Staged()) Flush();
  constexpr std::size_t kLargestWrite = std::numeric_limits<std::int32_t>::max();
  for (std::size_t done = 0; done < size_;) {
    // WriteBuffer takes an int32 count, so larger contents go out in pieces of at most INT32_MAX
    // bytes.
    const std::size_t count = std::min(size_ - done, kLargestWrite);
    target.WriteBuffer(memory_.data() + done, static_cast<std::int32_t>(count));
    done += count;
  }
}

std::vector<std::uint8_t> TNodeWriteBuffer::TakeMemory() {
  std::vector<std::uint8_t> memory = std::move(memory_);
  memory_.clear();
  data_ = staging_.data();
  base_ = size_ = position_ = 0;
  limit_ = kStagingSize;
  return memory;
}

std::vector<std::uint8_t> TNodeWriteBuffer::TakeBytes() {
  // A flush leaves memory_ exactly size_ long. A plain buffer's memory_ is as long as its
  // capacity, so it is cut down to size_.
  if (Staged()) {
    Flush();
  } else {
    // Smaller: the memory stays where it is.
    memory_.resize(size_);
  }
  return TakeMemory();
}

void TNodeWriteBuffer::MakeRoom(std::size_t count) {
  if (!Staged()) {
    // A plain buffer only needs its memory grown to cover the new bytes.
    Grow(position_ + count);
    return;
  }
  // Count never exceeds kStagingSize because of Extend's static_assert. The emptied staging area,
  // with limit_ at size_ + kStagingSize, therefore has room for it.
  Flush();
}

void TNodeWriteBuffer::Flush() {
  ChangeStreamMemory(
      [&] { memory_.insert(memory_.end(), staging_.data(), staging_.data() + (size_ - base_)); });
  base_ = size_;
  limit_ = base_ + kStagingSize;
}

void TNodeWriteBuffer::MakePlain() {
  if (!Staged()) return;
  Flush();
  // Sizing memory_ to its capacity uses what was already reserved, so turning plain allocates only
  // when size_ exceeds that capacity.
  ChangeStreamMemory([&] { memory_.resize(std::max(memory_.capacity(), size_)); });
  // From here data_ follows memory_, and Grow re-points it after each resize.
  data_ = memory_.data();
  base_ = 0;
  limit_ = memory_.size();
}

void TNodeWriteBuffer::Grow(std::size_t needed) {
  // Doubling keeps regrowth rare. For example, limit_ 16384 needing 16400 resizes to 32768.
  ChangeStreamMemory([&] { memory_.resize(std::max(needed, limit_ * 2)); });
  data_ = memory_.data();
  limit_ = memory_.size();
}

std::int64_t TNodeReadView::Seek(std::int64_t offset, TSeekOrigin origin) {
  const std::int64_t target = Target(offset, origin, position_, size_);
  // Unlike the writer, the view cannot extend its bytes, so a target past the end fails.
  if (target < 0 || static_cast<std::size_t>(target) > size_) return -1;
  position_ = static_cast<std::size_t>(target);
  return target;
}
