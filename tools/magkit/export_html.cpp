/*
 * Builds the HTML pages of an exported issue as strings. Every page starts with head(), which
 * carries the shared stylesheet and the generator tag. indexHtml lays out the cover, the menu as
 * an image map and the article list. articleHtml builds one page per article, with previous and
 * next links and each screen's lines beside its picture. collectionHtml builds the page over
 * several issues. Article pages sit one folder down, so their links to the index, to images and to
 * other articles start with "../".
 */
#include "export_html.h"

#include "app/menu.h"
#include "format/issue_files.h"

namespace magkit {

namespace {

// Screens are shown at 640x480: half the large picture, so it stays sharp on dense displays,
// and the 4:3 the monitor gave them.
constexpr int kShownWidth = 640;
// 640 is 320 * 2 and 480 is 200 * 12 / 5, the same factors the menu map uses below.
constexpr int kShownHeight = 480;

// Inlined into every page, so no page needs a stylesheet file.
constexpr const char* kStyle = R"(<style>
body { font-family: sans-serif; background: #1c1c24; color: #e8e8e0; margin: 1.5em; }
a { color: #9cc8ff; }
img { display: block; border: 0; }
nav { margin: 1em 0; }
nav a { margin-right: 1em; }
.screen { display: flex; flex-wrap: wrap; gap: 1.5em; align-items: flex-start; margin-bottom: 2em; }
pre { font-size: 15px; line-height: 1.35; background: #000028; color: #fcfce0; padding: 0.8em 1em; margin: 0; }
.description { white-space: pre-wrap; max-width: 40em; }
ul.screens { list-style: none; padding: 0; display: inline; }
ul.screens li { display: inline; margin-right: 0.6em; }
.issues { display: flex; flex-wrap: wrap; gap: 2em; }
</style>
)";

std::string head(const std::string& title) {
  // isEarlierExport in export_issue.cpp searches the first 400 bytes of index.html for this exact
  // generator line. Changing its text, or moving it far down the head, means a folder of a later
  // export is no longer recognised as one.
  return "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"generator\" content=\"magkit export\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         escapeHtml(title) + "</title>\n" + kStyle + "</head>\n<body>\n";
}

std::string image(const std::string& prefix, const ScreenImages& images, const std::string& alt,
                  const std::string& extra = {}) {
  // The picture is scaled to 640x480 and links to the same large file at full size. The prefix is
  // "" on the index and "../" on article pages.
  return "<a href=\"" + prefix + images.large + "\"><img src=\"" + prefix + images.large +
         "\" width=\"" + std::to_string(kShownWidth) + "\" height=\"" +
         std::to_string(kShownHeight) + "\" alt=\"" + escapeHtml(alt) + "\"" + extra + "></a>\n";
}

std::string screenName(std::size_t i, std::size_t count) {
  return "Bildschirm " + std::to_string(i + 1) + " von " + std::to_string(count);
}

std::string articleHeading(const ArticleExport& a) {
  // The letter alone when there is no title, else "B: title".
  return std::string(1, a.letter) + (a.title.empty() ? "" : ": " + a.title);
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  // Every line ends in a line feed, the last one included, so the pre block ends with a line
  // break.
  for (const auto& line : lines) text += escapeHtml(line) + "\n";
  return text;
}

}  // namespace

std::string escapeHtml(const std::string& utf8) {
  std::string out;
  for (const char ch : utf8) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      // Kept as it is, before the control-character branch below, which would otherwise turn a
      // line feed into a picture too.
      case '\n': out += '\n'; break;
      default:
        // Bytes of 0x80 and above go to the else branch unchanged, so multi-byte UTF-8 sequences
        // pass through whole.
        if (c < 0x20 || c == 0x7F) {
          // U+2400 + c, the control picture of c (U+2421 for delete).
          const unsigned cp = c == 0x7F ? 0x2421 : 0x2400 + c;
          // Three-byte UTF-8 for code points from U+2400 to U+2421. For example, 0x09 gives
          // U+2409, which is E2 90 89.
          out += static_cast<char>(0xE0 | (cp >> 12));
          out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
          out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
          out += ch;
        }
    }
  }
  return out;
}

std::string articlePageName(char letter) {
  return "articles/" + mag::articleStem(letter) + ".html";
}

namespace {
std::string liveLink(const std::string& href) {
  return "<p class=\"live\"><a href=\"" + escapeHtml(href) +
         "\">Live lesen: die Ausgabe im Reader, hier im Browser</a></p>\n";
}
}  // namespace

std::string indexHtml(const IssueExport& issue) {
  std::string html = head(issue.name);
  html += "<h1>" + escapeHtml(issue.name) + "</h1>\n";
  html += "<nav><a href=\"#menu\">Menü</a><a href=\"#articles\">Artikel</a>";
  // The file name is escaped in the visible text only. The href takes it as it is.
  if (!issue.module.empty())
    html +=
        "<a href=\"" + issue.module + "\" download>Musik (" + escapeHtml(issue.module) + ")</a>";
  html += "</nav>\n";
  if (!issue.live.empty()) html += liveLink(issue.live);
  html +=
      "<h2 id=\"cover\">Titelbild</h2>\n" + image("", issue.title, "Titelbild von " + issue.name);

  html += "<h2 id=\"menu\">Menü</h2>\n<p>Ein Klick auf ein Feld öffnet den Artikel.</p>\n";
  html += "<img src=\"" + issue.menu.large + "\" width=\"" + std::to_string(kShownWidth) +
          "\" height=\"" + std::to_string(kShownHeight) +
          "\" usemap=\"#menu-map\" alt=\"Menü\">\n<map name=\"menu-map\">\n";
  for (const ArticleExport& a : issue.articles) {
    // An article without screens gets no clickable area. Its page is not written either, so the
    // map never links to a missing page.
    if (a.screens.empty()) continue;
    // Menu cells in the shown picture's pixels: twice across, 2.4 times down.
    const int column = a.item % mag::kMenuColumns;
    const int row = a.item / mag::kMenuColumns;
    // Multiplying before dividing by 5 keeps the 2.4 factor, rounded down. With cells 64 wide and
    // 40 high, the item in column 1, row 2 spans x 128..255 and y 192..287.
    const int x1 = column * mag::kCellWidth * 2;
    const int x2 = (column + 1) * mag::kCellWidth * 2 - 1;
    const int y1 = row * mag::kCellHeight * 12 / 5;
    const int y2 = (row + 1) * mag::kCellHeight * 12 / 5 - 1;
    html += "<area shape=\"rect\" coords=\"" + std::to_string(x1) + "," + std::to_string(y1) + "," +
            std::to_string(x2) + "," + std::to_string(y2) + "\" href=\"" +
            articlePageName(a.letter) + "\" alt=\"" + escapeHtml(articleHeading(a)) + "\">\n";
  }
  html += "</map>\n";

  html += "<h2 id=\"articles\">Artikel</h2>\n";
  for (const ArticleExport& a : issue.articles) {
    html += "<section id=\"article-" + std::string(1, a.letter) + "\">\n<h3>";
    // An article without screens is still listed with its description, under a heading that links
    // nowhere.
    if (a.screens.empty()) {
      html += escapeHtml(articleHeading(a)) + " (nicht vorhanden)</h3>\n";
    } else {
      html += "<a href=\"" + articlePageName(a.letter) + "\">" + escapeHtml(articleHeading(a)) +
              "</a></h3>\n";
    }
    html += "<p class=\"description\">" + escapeHtml(a.description) + "</p>\n";
    if (!a.screens.empty()) {
      html += "<ul class=\"screens\">";
      // Each link targets the screen-N section id that articleHtml writes for that screen, counted
      // from 1.
      for (std::size_t s = 0; s < a.screens.size(); ++s) {
        html += "<li><a href=\"" + articlePageName(a.letter) + "#screen-" + std::to_string(s + 1) +
                "\">" + screenName(s, a.screens.size()) + "</a></li>";
      }
      html += "</ul>\n";
    }
    html += "<p><a href=\"" + a.descriptionScreen.large +
            "\">Menü mit dieser Beschreibung</a></p>\n</section>\n";
  }
  html += "</body>\n</html>\n";
  return html;
}

std::string articleHtml(const IssueExport& issue, std::size_t index) {
  const ArticleExport& a = issue.articles[index];
  std::string html = head(articleHeading(a) + " - " + issue.name);
  html += "<nav><a href=\"../index.html\">" + escapeHtml(issue.name) + "</a>";
  // Counting down with i-- > 0 visits index-1 down to 0 without unsigned wrap-around. The first
  // article found that has screens becomes the previous link, so articles without pages are
  // skipped.
  for (std::size_t i = index; i-- > 0;) {
    if (issue.articles[i].screens.empty()) continue;
    html += "<a href=\"../" + articlePageName(issue.articles[i].letter) + "\">voriger Artikel</a>";
    break;
  }
  // The same search forward for the next article that has a page.
  for (std::size_t i = index + 1; i < issue.articles.size(); ++i) {
    if (issue.articles[i].screens.empty()) continue;
    html += "<a href=\"../" + articlePageName(issue.articles[i].letter) + "\">nächster Artikel</a>";
    break;
  }
  html += "</nav>\n<h1>" + escapeHtml(articleHeading(a)) + "</h1>\n";
  html += "<p class=\"description\">" + escapeHtml(a.description) + "</p>\n<nav>";
  // Numbered jump links, one per screen, matching the section ids written below.
  for (std::size_t s = 0; s < a.screens.size(); ++s) {
    html += "<a href=\"#screen-" + std::to_string(s + 1) + "\">" + std::to_string(s + 1) + "</a>";
  }
  html += "</nav>\n";
  for (std::size_t s = 0; s < a.screens.size(); ++s) {
    const ArticleScreenPage& screen = a.screens[s];
    html += "<section id=\"screen-" + std::to_string(s + 1) + "\">\n<h2>" +
            screenName(s, a.screens.size()) + "</h2>\n";
    html += "<div class=\"screen\">\n" +
            image("../", screen.images, screenName(s, a.screens.size())) + "<pre class=\"text\">" +
            joinLines(screen.lines) + "</pre>\n</div>\n</section>\n";
  }
  html += "</body>\n</html>\n";
  return html;
}

std::string collectionHtml(const std::vector<IssueLink>& issues) {
  std::string html = head("Ausgaben");
  html += "<h1>Ausgaben</h1>\n<div class=\"issues\">\n";
  // Links are relative to the collection's folder. The cover is shown at 320x240, half the size
  // used inside the issue pages. The live link appears only when the caller set one.
  for (const IssueLink& i : issues) {
    html += "<div><h2><a href=\"" + i.folder + "/index.html\">" + escapeHtml(i.name) +
            "</a></h2>\n<a href=\"" + i.folder + "/index.html\"><img src=\"" + i.cover +
            "\" width=\"320\" height=\"240\" alt=\"Titelbild von " + escapeHtml(i.name) +
            "\"></a>\n<p>" + std::to_string(i.articles) + " Artikel</p>\n" +
            (i.live.empty() ? "" : liveLink(i.live)) + "</div>\n";
  }
  html += "</div>\n</body>\n</html>\n";
  return html;
}

}  // namespace magkit
