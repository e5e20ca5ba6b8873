// Between the host's UTF-8 and the PC's code page 437: typed text goes in as code page 437
// bytes, and text left on the emulated screen comes out as UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mag::cp437 {

// The code page 437 byte (20h..FFh) that shows c, if there is one.
std::optional<std::uint8_t> fromUnicode(char32_t c);

// Decodes UTF-8; malformed bytes come out as U+FFFD.
std::u32string decodeUtf8(std::string_view text);

// Code page 437 bytes as UTF-8, each byte as the character the VGA draws for it (00h as a space).
std::string toUtf8(std::string_view bytes);

}  // namespace mag::cp437
