// Whole-file reads, bounded by what the format allows, and writes; failures name the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mag {

// What a read takes when its caller names no bound of its own.
inline constexpr std::uint64_t kDefaultReadLimit = std::uint64_t{16} << 20;

// The whole file, which must be a regular file of at most maxBytes. Anything else throws
// SourceError naming the file and, for one too large, its size, the bound and `what` it was
// read as ("an article text"). Nothing larger than the bound is ever held in memory.
std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path,
                                        std::uint64_t maxBytes = kDefaultReadLimit,
                                        std::string_view what = {});
std::string readFileText(const std::filesystem::path& path,
                         std::uint64_t maxBytes = kDefaultReadLimit, std::string_view what = {});
// A text source as an author wrote it: as readFileText, without a leading UTF-8 byte-order mark,
// every line end (CR LF, LF, or CR alone as classic Mac files have it) one LF.
std::string readSourceText(const std::filesystem::path& path, std::uint64_t maxBytes,
                           std::string_view what);

// Text with CR LF and lone CR turned into LF, so that every reader of sources splits lines the
// same way.
std::string withLfLineEnds(std::string_view text);

void writeFileBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace mag
