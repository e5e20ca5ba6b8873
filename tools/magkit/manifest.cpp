#include "manifest.h"

#include <toml++/toml.h>

#include <algorithm>
#include <set>

#include "format/issue_files.h"
#include "format/source_error.h"

namespace magkit {

namespace {

class Reader {
 public:
  explicit Reader(std::string fileName) : file_(std::move(fileName)) {}

  [[noreturn]] void fail(const toml::source_region& where, const std::string& message) const {
    throw mag::SourceError(file_, static_cast<int>(where.begin.line), static_cast<int>(where.begin.column), message);
  }

  // Unknown keys are most likely typos; saying so beats ignoring them.
  void onlyKeys(const toml::table& table, std::initializer_list<std::string_view> allowed, const std::string& where) const {
    for (const auto& [key, value] : table) {
      if (std::find(allowed.begin(), allowed.end(), key.str()) == allowed.end()) {
        std::string list;
        for (auto a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
        fail(key.source(), "unknown key \"" + std::string(key.str()) + "\" in " + where + " (known: " + list + ")");
      }
    }
  }

  const toml::table& table(const toml::table& parent, std::string_view key, const std::string& where) const {
    const toml::node* node = parent.get(key);
    if (node == nullptr) fail(parent.source(), "missing table [" + std::string(key) + "]" + where);
    if (!node->is_table()) fail(node->source(), "\"" + std::string(key) + "\" must be a table");
    return *node->as_table();
  }

  std::string string(const toml::table& parent, std::string_view key, const std::string& where) const {
    const toml::node* node = parent.get(key);
    if (node == nullptr) fail(parent.source(), "missing key \"" + std::string(key) + "\" in " + where);
    if (!node->is_string()) fail(node->source(), "\"" + std::string(key) + "\" must be a string");
    return node->as_string()->get();
  }

  fs::path path(const fs::path& dir, const toml::table& parent, std::string_view key, const std::string& where) const {
    const std::string value = string(parent, key, where);
    const fs::path full = dir / value;
    if (!fs::is_regular_file(full)) fail(parent.get(key)->source(), "no file \"" + value + "\" (" + full.string() + ")");
    return full;
  }

  mag::Rgb6 colour(const toml::node& node) const {
    const auto* s = node.as_string();
    const auto hexDigit = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    if (s == nullptr || s->get().size() != 7 || s->get()[0] != '#' ||
        !std::all_of(s->get().begin() + 1, s->get().end(), hexDigit)) {
      fail(node.source(), "a colour is written \"#RRGGBB\"");
    }
    const auto component = [&](std::size_t at) {
      return mag::eightBitToDac(static_cast<std::uint8_t>(std::stoi(s->get().substr(at, 2), nullptr, 16)));
    };
    return {component(1), component(3), component(5)};
  }

 private:
  std::string file_;
};

}  // namespace

Manifest readManifest(const fs::path& sourceDir) {
  Manifest m;
  m.file = sourceDir / "issue.toml";
  const std::string fileName = m.file.string();
  if (!fs::is_regular_file(m.file)) throw mag::SourceError(fileName, "no issue manifest here");
  toml::table root;
  try {
    root = toml::parse_file(fileName);
  } catch (const toml::parse_error& e) {
    throw mag::SourceError(fileName, static_cast<int>(e.source().begin.line), static_cast<int>(e.source().begin.column),
                           std::string(e.description()));
  }
  const Reader r(fileName);
  r.onlyKeys(root, {"palette", "pictures", "font", "music", "articles", "text"}, "the manifest");

  const auto& palette = r.table(root, "palette", "");
  r.onlyKeys(palette, {"fixed", "indexed"}, "[palette]");
  const toml::node* fixed = palette.get("fixed");
  if (const toml::node* indexed = palette.get("indexed")) {
    if (!indexed->is_boolean()) r.fail(indexed->source(), "\"indexed\" must be true or false");
    m.indexedPictures = indexed->as_boolean()->get();
    if (m.indexedPictures && fixed != nullptr) {
      r.fail(fixed->source(), "indexed pictures bring their own palettes; \"fixed\" has no place beside them");
    }
  }
  if (m.indexedPictures) {
    // The pictures' own registers hold every colour, the font's digits included.
  } else if (fixed == nullptr || !fixed->is_array() || fixed->as_array()->empty()) {
    r.fail(fixed != nullptr ? fixed->source() : palette.source(),
           "[palette] needs \"fixed\", a list of colours for registers 0, 1, ... (the font's and pointer's digits)");
  }
  if (!m.indexedPictures) {
    if (fixed->as_array()->size() > mag::kPaletteEntries) r.fail(fixed->source(), "at most 255 fixed colours");
    for (const auto& c : *fixed->as_array()) m.fixedColours.push_back(r.colour(c));
  }

  const auto& pictures = r.table(root, "pictures", "");
  r.onlyKeys(pictures, {"title", "article", "menu"}, "[pictures]");
  m.titlePicture = r.path(sourceDir, pictures, "title", "[pictures]");
  m.articlePicture = r.path(sourceDir, pictures, "article", "[pictures]");
  m.menuPicture = r.path(sourceDir, pictures, "menu", "[pictures]");

  const auto& font = r.table(root, "font", "");
  r.onlyKeys(font, {"glyphs", "pointer", "sheet"}, "[font]");
  m.glyphs = r.path(sourceDir, font, "glyphs", "[font]");
  m.pointer = r.path(sourceDir, font, "pointer", "[font]");
  if (font.contains("sheet")) m.fontSheet = r.path(sourceDir, font, "sheet", "[font]");

  const auto& music = r.table(root, "music", "");
  r.onlyKeys(music, {"module", "score", "overlay"}, "[music]");
  if (music.contains("overlay")) m.overlay = r.path(sourceDir, music, "overlay", "[music]");
  if (music.contains("module") == music.contains("score")) {
    r.fail(music.source(), "[music] needs exactly one of \"module\" (a .mod file) and \"score\"");
  }
  if (music.contains("module")) m.module = r.path(sourceDir, music, "module", "[music]");
  if (music.contains("score")) m.score = r.path(sourceDir, music, "score", "[music]");

  const auto& articles = r.table(root, "articles", "");
  std::set<char> seen;
  for (const auto& [key, value] : articles) {
    const std::string_view letter = key.str();
    if (letter.size() != 1 || !mag::isArticleItem(letter[0] - 'A')) {
      r.fail(key.source(), "\"" + std::string(letter) +
                               "\" is not an article letter (A B C D E H I L M P Q S T U X)");
    }
    if (!value.is_table()) r.fail(value.source(), "an article is { text = \"...\", description = \"...\" }");
    const std::string where = "[articles] " + std::string(letter);
    r.onlyKeys(*value.as_table(), {"text", "description", "prewrapped"}, where);
    m.articles.push_back({letter[0], r.path(sourceDir, *value.as_table(), "text", where),
                          r.path(sourceDir, *value.as_table(), "description", where)});
    if (const toml::node* kept = value.as_table()->get("prewrapped")) {
      if (!kept->is_boolean()) r.fail(kept->source(), "\"prewrapped\" must be true or false");
      m.articles.back().prewrapped = kept->as_boolean()->get();
    }
    seen.insert(letter[0]);
  }
  std::string missing;
  for (int item : mag::kArticleItems) {
    if (seen.count(mag::articleLetter(item)) == 0) missing += std::string(missing.empty() ? "" : " ") + mag::articleLetter(item);
  }
  if (!missing.empty()) r.fail(articles.source(), "[articles] lacks " + missing + "; an issue has all 15 articles");

  if (const toml::node* text = root.get("text")) {
    if (!text->is_table()) r.fail(text->source(), "\"text\" must be a table");
    r.onlyKeys(*text->as_table(), {"offset"}, "[text]");
    if (const toml::node* offset = text->as_table()->get("offset")) {
      const auto value = offset->value<std::int64_t>();
      if (!offset->is_integer() || !value || *value < 0 || *value > 255) {
        r.fail(offset->source(), "\"offset\" is the number added to each stored text character, 0..255");
      }
      m.textOffset = static_cast<std::uint8_t>(*value);
    }
  }
  std::sort(m.articles.begin(), m.articles.end(), [](const auto& a, const auto& b) { return a.letter < b.letter; });
  return m;
}

}  // namespace magkit
