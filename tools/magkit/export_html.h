// The pages of an exported issue: index.html (cover, the menu as an image map, every article
// with its description and screens, the module) and one page per article with its screens
// and, beside each, the lines it shows as text. Plain HTML and CSS: no script, no web fonts,
// nothing from outside the folder. With the web reader beside them, a link reads it live.
#pragma once

#include <string>
#include <vector>

namespace magkit {

struct ScreenImages {
  std::string small;  // 320x200, relative to the issue folder
  std::string large;  // 1280x960
};

struct ArticleScreenPage {
  ScreenImages images;
  std::vector<std::string> lines;  // UTF-8, trailing spaces dropped
};

struct ArticleExport {
  char letter = 'A';
  int item = 0;             // its menu cell
  std::string title;        // its first line with text
  std::string description;  // UTF-8; line feeds as the panel breaks them
  ScreenImages descriptionScreen;
  std::vector<ArticleScreenPage> screens;  // none when the reader cannot open it
};

struct IssueExport {
  std::string name;
  ScreenImages title, menu;
  std::string module;  // file name for download; empty when there is none
  std::string live;    // the web reader's page for this issue, relative to its folder; or none
  std::vector<ArticleExport> articles;
};

// "articles/a.html".
std::string articlePageName(char letter);
std::string indexHtml(const IssueExport& issue);
std::string articleHtml(const IssueExport& issue, std::size_t article);
// The page above several exported issues: each issue's cover linking to its folder.
struct IssueLink {
  std::string folder;
  std::string name;
  std::string cover;  // relative to the collection
  int articles = 0;
  std::string live;  // the web reader's page for this issue, relative to the collection
};
std::string collectionHtml(const std::vector<IssueLink>& issues);

// HTML text for UTF-8: &, <, >, " escaped; control characters shown as control pictures
// (the reader draws a glyph for them too, so they must not vanish).
std::string escapeHtml(const std::string& utf8);

}  // namespace magkit
