/*
 * A ring of kCapacity keystrokes: head_ is the oldest, and a push lands at (head_ + count_) mod
 * 15. With head_ 14 and count_ 3, that is slot 2.
 */
#include "platform/keyboard.h"

namespace mag {

bool KeyboardBuffer::push(KeyStroke key) {
  if (count_ == kCapacity) return false;
  keys_[(head_ + count_) % kCapacity] = key;
  ++count_;
  return true;
}

std::optional<KeyStroke> KeyboardBuffer::peek() const {
  if (count_ == 0) return std::nullopt;
  return keys_[head_];
}

std::optional<KeyStroke> KeyboardBuffer::take() {
  if (count_ == 0) return std::nullopt;
  const KeyStroke key = keys_[head_];
  head_ = (head_ + 1) % kCapacity;
  --count_;
  return key;
}

}  // namespace mag
