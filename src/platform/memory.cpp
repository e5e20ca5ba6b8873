/*
 * Heap blocks are spans of 16-byte paragraphs inside a 640 KB array. used_ maps each block's first
 * paragraph to its length, kept sorted, so allocation walks the gaps in address order and takes
 * the first that fits. A release must name a block's segment and size exactly.
 */
#include "platform/memory.h"

#include <algorithm>
#include <cassert>

#include "format/issue_files.h"

namespace mag {

// magkit judges overlays against the same heap.
static_assert(Memory::kHeapBytes == kReaderHeapBytes);

namespace {
constexpr std::uint32_t kFirstParagraph = Memory::kHeapSegment;
// Rounds up: 17 bytes take 2 paragraphs.
std::uint32_t paragraphs(std::uint32_t bytes) { return (bytes + 15) / 16; }
}  // namespace

Memory::Memory() : ram_(kSize, 0) {}

void Memory::setHeapLimit(std::uint32_t bytes) {
  assert(used_.empty());
  heapParagraphs_ = std::min(bytes, kHeapBytes) / 16;
}

FarPtr Memory::allocate(std::uint32_t bytes) {
  // A zero-byte request still takes one paragraph, so each block has its own segment.
  const std::uint32_t need = std::max<std::uint32_t>(paragraphs(bytes), 1);
  const std::uint32_t end = kFirstParagraph + heapParagraphs_;
  std::uint32_t candidate = kFirstParagraph;
  for (const auto& [first, count] : used_) {
    // The gap before each used block is tried in order. With blocks at 1000h (4 paragraphs) and
    // 1006h, a request for 2 paragraphs lands at 1004h.
    if (first - candidate >= need) break;
    candidate = first + count;
  }
  // No gap and no room after the last block gives a null pointer.
  if (candidate + need > end) return {};
  used_.emplace(candidate, need);
  return {static_cast<std::uint16_t>(candidate), 0};
}

bool Memory::release(FarPtr p, std::uint32_t bytes) {
  if (p.offset != 0) return false;
  const auto it = used_.find(p.segment);
  // Any size that rounds to the block's paragraph count releases it.
  if (it == used_.end() || it->second != std::max<std::uint32_t>(paragraphs(bytes), 1)) {
    return false;
  }
  used_.erase(it);
  return true;
}

std::uint32_t Memory::bytesInUse() const {
  std::uint32_t total = 0;
  for (const auto& [first, count] : used_) total += count * 16;
  return total;
}

std::span<std::uint8_t> Memory::bytes(FarPtr p, std::uint32_t size) {
  // A start beyond conventional memory is clamped to its end, giving an empty span.
  const std::uint32_t start = std::min(p.linear(), kSize);
  return {ram_.data() + start, std::min(size, kSize - start)};
}

std::span<const std::uint8_t> Memory::bytes(FarPtr p, std::uint32_t size) const {
  const std::uint32_t start = std::min(p.linear(), kSize);
  return {ram_.data() + start, std::min(size, kSize - start)};
}

}  // namespace mag
