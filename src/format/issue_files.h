// The files of an issue directory, named in lower case as the reader asks for them, and which
// menu items are articles.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/picture.h"

namespace mag {

inline constexpr std::string_view kTitlePictureFile = "disk.pac";
inline constexpr std::string_view kFontSheetFile = "magalpha.pac";
inline constexpr std::string_view kArticlePictureFile = "mag3.pac";
inline constexpr std::string_view kMenuPictureFile = "mag2.pac";
inline constexpr std::string_view kDescriptionFileName = "sprkg.pac";
inline constexpr std::string_view kOverlayFile = "GoldPlay.ovl";
inline constexpr std::string_view kModuleFile = "magissu1.mod";

inline constexpr std::array<std::string_view, 4> kPictureFiles = {
    kTitlePictureFile, kFontSheetFile, kArticlePictureFile, kMenuPictureFile};

// The menu's article cells; an item's letter is 'A' + item.
inline constexpr std::array<int, 15> kArticleItems = {0,  1,  2,  3,  4,  7,  8, 11,
                                                      12, 15, 16, 18, 19, 20, 23};

constexpr char articleLetter(int item) { return static_cast<char>('A' + item); }
constexpr bool isArticleItem(int item) {
  for (int a : kArticleItems) {
    if (a == item) return true;
  }
  return false;
}
inline std::string articleFileName(char letter) { return std::string("spr") + letter + ".pac"; }
// The letter in lower case, as magkit names an article's sources and pages ("articles/a.txt").
inline std::string articleStem(char letter) {
  return std::string(1, static_cast<char>(letter - 'A' + 'a'));
}

// Every file a complete issue holds.
inline std::vector<std::string> issueFileNames() {
  std::vector<std::string> names(kPictureFiles.begin(), kPictureFiles.end());
  names.emplace_back(kDescriptionFileName);
  for (int item : kArticleItems) names.push_back(articleFileName(articleLetter(item)));
  names.emplace_back(kOverlayFile);
  names.emplace_back(kModuleFile);
  return names;
}

// Stands in for the player overlay, which the reader only needs to find: it plays the module
// with its own player.
inline constexpr std::string_view kOverlayPlaceholder =
    "magkit player overlay placeholder: the reader plays the module itself.\r\n\x1A";

// The reader's DOS heap: conventional memory above DOS and the program. A run takes two blocks
// from it, the player overlay whole and then the picture buffer (one picture file); blocks
// are whole paragraphs of 16 bytes.
inline constexpr std::uint32_t kReaderHeapBytes = 0xA0000 - 0x10000;
constexpr std::uint64_t heapBlockBytes(std::uint64_t bytes) {
  return bytes == 0 ? 16 : (bytes + 15) / 16 * 16;
}
// What the heap must hold for an overlay of this size; more than kReaderHeapBytes and the run
// stops with a heap overflow.
constexpr std::uint64_t heapNeededWithOverlay(std::uint64_t overlayBytes) {
  return heapBlockBytes(overlayBytes) + heapBlockBytes(kPictureFileSize);
}
// The largest overlay a run has room for.
inline constexpr std::uint64_t kOverlayMaxBytes =
    kReaderHeapBytes - heapBlockBytes(kPictureFileSize);
static_assert(heapNeededWithOverlay(kOverlayMaxBytes) == kReaderHeapBytes);

}  // namespace mag
