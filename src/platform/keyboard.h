// The BIOS keyboard buffer: 15 keystrokes, each a scan code and a character.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace mag {

struct KeyStroke {
  std::uint8_t scan = 0;
  std::uint8_t character = 0;  // 0 for an extended key
  std::uint16_t word() const { return static_cast<std::uint16_t>((scan << 8) | character); }
  friend bool operator==(const KeyStroke&, const KeyStroke&) = default;
};

class KeyboardBuffer {
 public:
  static constexpr int kCapacity = 15;

  // False when the buffer is full: the key is dropped, as the BIOS does.
  bool push(KeyStroke key);
  std::optional<KeyStroke> peek() const;
  std::optional<KeyStroke> take();
  int size() const { return count_; }
  bool empty() const { return count_ == 0; }

 private:
  std::array<KeyStroke, kCapacity> keys_{};
  int head_ = 0;
  int count_ = 0;
};

}  // namespace mag
