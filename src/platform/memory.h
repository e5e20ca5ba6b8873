// Conventional memory and the heap. Heap blocks live in the emulated 1 MB address space, so
// a block's address can travel in ES:DX to the BIOS as it did on the PC.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace mag {

struct FarPtr {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  std::uint32_t linear() const { return (std::uint32_t{segment} << 4) + offset; }
  bool isNull() const { return segment == 0 && offset == 0; }
  friend bool operator==(const FarPtr&, const FarPtr&) = default;
};

class Memory {
 public:
  static constexpr std::uint32_t kSize = 0xA0000;        // 640 KB
  static constexpr std::uint16_t kHeapSegment = 0x1000;  // below it: DOS and the program
  static constexpr std::uint32_t kHeapBytes = kSize - (std::uint32_t{kHeapSegment} << 4);

  Memory();

  // Heap of at most `bytes` (rounded down to paragraphs, at most kHeapBytes). Only while no
  // block is allocated.
  void setHeapLimit(std::uint32_t bytes);
  std::uint32_t heapLimit() const { return heapParagraphs_ * 16; }
  // First fit; nullopt-like null pointer when no free span is large enough.
  FarPtr allocate(std::uint32_t bytes);
  // False when p and bytes do not name a block allocated before.
  bool release(FarPtr p, std::uint32_t bytes);
  std::uint32_t bytesInUse() const;

  // size bytes from p; the span is cut at the end of conventional memory.
  std::span<std::uint8_t> bytes(FarPtr p, std::uint32_t size);
  std::span<const std::uint8_t> bytes(FarPtr p, std::uint32_t size) const;

 private:
  std::vector<std::uint8_t> ram_;
  std::uint32_t heapParagraphs_ = kHeapBytes / 16;
  std::map<std::uint32_t, std::uint32_t> used_;  // first paragraph -> paragraphs
};

}  // namespace mag
