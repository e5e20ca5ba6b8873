// Article pages: "spr" + letter + ".pac", whole lines of 47 stored characters, shown 16 lines
// a screen on the article pages 0 and 1. OpenArticle runs the reader until it is left.
#pragma once

#include <cstdint>

#include "format/article.h"
#include "host/host.h"
#include "platform/pc.h"
#include "state/state.h"

namespace mag {

inline constexpr std::int16_t kArticleLineBytes = kArticleLineLength;
inline constexpr std::int16_t kArticlePageBytes = kArticleLineLength * kArticleLinesPerScreen;
// The longest article the reader reads: beyond it ArticleTop and ArticleSize would leave the
// signed 16-bit range, so a longer file is read as its first 681 lines.
inline constexpr std::int32_t kArticleMaxBytes = kArticleLineLength * kArticleMaxLines;

// The text area of the article screen (column 0 keeps the background): cleared on both article
// pages before every screen and when the article is left.
inline constexpr ClearRectRecord kArticleTextArea{1, 319, 42, 170};

// A held mouse button repeats its article command after this long, then at this pace.
inline constexpr Nanos kMouseRepeatDelay = 500'000'000;
inline constexpr Nanos kMouseRepeatInterval = 250'000'000;

// ArticleSize as the reader takes it from a file of this many bytes.
std::int16_t articleSizeOf(std::int32_t fileBytes);

void OpenArticle(Pc& pc, State& st);
void RenderArticlePage(Pc& pc, State& st);

}  // namespace mag
