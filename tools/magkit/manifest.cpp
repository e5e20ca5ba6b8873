/*
 * Reads an issue directory's issue.toml into a Manifest. The text is size-limited, then
 * pre-scanned by checkShape for key depth, nesting, non-ASCII bytes and malformed headers before
 * toml++ parses it. Reader then checks each table, key, colour and path, and turns every problem
 * into a mag::SourceError naming the file, with line and column where they are known. Source paths
 * must resolve, after following links, to regular files inside the source directory. Articles come
 * out sorted by letter.
 */
#include "manifest.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "checked_toml.h"
#include "format/file_io.h"
#include "format/issue_files.h"
#include "format/source_error.h"

namespace magkit {

namespace {

// The sample's manifest is 2 KB; a manifest larger than this is no manifest.
constexpr std::uint64_t kManifestMaxBytes = 64 * 1024;
// The manifest needs keys of three parts at most ([articles] A.text); toml++ descends once
// per part and per nesting level, so deeper ones are refused before they reach it.
constexpr int kMaxKeyParts = 8;
// Both limits are checked in checkShape, which runs before toml::parse.
constexpr std::size_t kMaxNesting = 8;

bool isInside(const fs::path& path, const fs::path& dir) {
  const auto [end, rest] = std::mismatch(dir.begin(), dir.end(), path.begin(), path.end());
  return end == dir.end() && rest != path.end();
}

// Walks the manifest as TOML's grammar cuts it (keys, table headers, strings, comments,
// arrays and inline tables) just far enough to count key parts and nesting.
void checkShape(std::string_view text, const std::string& fileName) {
  // Key: reading a key at the start of a line or inside an inline table; Header: inside a [..] or
  // [[..]] header; Value: after '=' or after a header's closing ']'.
  enum class Where { Key, Header, Value };
  Where where = Where::Key;
  bool lineBlank = true;  // nothing but blanks yet on this line: a '[' opens a table header
  // Counts the dotted parts of the key being read; it is reset by newKey.
  int parts = 1;
  std::vector<char> open;  // '[' and '{' of the value being read
  int line = 1;
  int column = 1;
  std::size_t i = 0;
  const auto fail = [&](const std::string& message) {
    throw mag::SourceError(fileName, line, column, message);
  };
  // Advances up to n bytes and keeps line and column for error messages. Column grows once per
  // UTF-8 lead byte and not for 10xxxxxx continuation bytes, so it counts characters.
  const auto step = [&](std::size_t n) {
    for (std::size_t k = 0; k < n && i < text.size(); ++k, ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c == '\n') {
        ++line;
        column = 1;
      } else if ((c & 0xC0) != 0x80) {
        ++column;
      }
    }
  };
  // Called at each line start outside brackets, at a table header, when an inline table opens, and
  // after each comma inside one.
  const auto newKey = [&](Where w) {
    where = w;
    parts = 1;
  };
  // A byte-order mark is welcome at the start of every text source.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '#') {
      while (i < text.size() && text[i] != '\n') step(1);
      continue;
    }
    if (c == '"' || c == '\'') {
      // A string, or a quoted key: its content counts for nothing here.
      const std::string_view triple = c == '"' ? "\"\"\"" : "\'\'\'";
      const bool multi = text.substr(i, 3) == triple;
      step(multi ? 3 : 1);
      while (i < text.size()) {
        // Only double-quoted strings have escapes; skipping two bytes keeps \" from ending the
        // string. Single-quoted strings end at the first matching quote.
        if (c == '"' && text[i] == '\\') {
          step(2);
        } else if (multi ? text.substr(i, 3) == triple : text[i] == c) {
          step(multi ? 3 : 1);
          break;
        } else if (!multi && text[i] == '\n') {
          // An unterminated single-line string stops here and leaves the newline to the newline
          // branch below.
          break;
        } else {
          step(1);
        }
      }
      lineBlank = false;
      continue;
    }
    if (c == '\n') {
      // A newline ends a key only outside brackets, so a multi-line array stays in Value.
      if (open.empty()) newKey(Where::Key);
      lineBlank = true;
      step(1);
      continue;
    }
    // TOML allows nothing but ASCII outside strings and comments; said here in the words of
    // someone writing a manifest, before toml++ says it in a parser's.
    if (static_cast<unsigned char>(c) >= 0x80) {
      fail("a character that is not ASCII outside a string or comment (write it inside quotes)");
    }
    // Dots count only outside values, so 1.5 adds no key part. For a.b.c.d.e.f.g.h.i the eighth
    // dot takes parts to 9 > 8, and the error points at that dot.
    if (c == '.' && where != Where::Value && ++parts > kMaxKeyParts) {
      fail("a key of more than " + std::to_string(kMaxKeyParts) +
           " dotted parts; the manifest needs at most 3");
    }
    // A '[' opens a header only in key position at the start of a line; anywhere else it belongs
    // to a value.
    if (where == Where::Key && c == '[' && lineBlank && open.empty()) {
      newKey(Where::Header);
      // toml++ 3.3 takes whatever follows "[" or "[[" to begin a key and only its checked
      // assumption stops it, without a line: a header must begin with a key or be empty.
      std::size_t k = i + 1;
      // For "[ .x]" the scan skips the '[' and the blank, and finds '.'. That is neither bare nor
      // a quote nor ']', so the position advances to it and the scan fails there. "[]" passes as
      // an empty header.
      if (k < text.size() && text[k] == '[') ++k;
      while (k < text.size() && (text[k] == ' ' || text[k] == '\t')) ++k;
      const char first = k < text.size() ? text[k] : '\n';
      const bool bare =
          std::isalnum(static_cast<unsigned char>(first)) != 0 || first == '_' || first == '-';
      if (!bare && first != '"' && first != '\'' && first != ']') {
        step(k - i);
        fail("a table header that does not begin with a key");
      }
    } else if ((where == Where::Key || where == Where::Header) && (c == '=' || c == ']')) {
      where = Where::Value;
    } else if (where == Where::Key && c == '}' && !open.empty()) {
      open.pop_back();
      where = Where::Value;
    } else if (where == Where::Value && (c == '[' || c == '{')) {
      // For v = [[[[[[[[[1]]]]]]]]] the ninth '[' makes the size 9 > 8 and fails.
      open.push_back(c);
      if (open.size() > kMaxNesting)
        fail("values nested more than " + std::to_string(kMaxNesting) + " deep");
      if (c == '{') newKey(Where::Key);
    } else if (where == Where::Value && (c == ']' || c == '}') && !open.empty()) {
      open.pop_back();
    } else if (where == Where::Value && c == ',' && !open.empty() && open.back() == '{') {
      // A comma starts a new key only inside an inline table; array elements stay values.
      newKey(Where::Key);
    }
    if (c != ' ' && c != '\t' && c != '\r') lineBlank = false;
    step(1);
  }
}

class Reader {
 public:
  explicit Reader(std::string fileName) : file_(std::move(fileName)) {}

  // Takes the start of the region as line and column. Because it is noreturn, callers may rely on
  // the lines after a failed check never running.
  [[noreturn]] void fail(const toml::source_region& where, const std::string& message) const {
    throw mag::SourceError(file_, static_cast<int>(where.begin.line),
                           static_cast<int>(where.begin.column), message);
  }

  // Unknown keys are most likely typos; saying so beats ignoring them.
  void onlyKeys(const toml::table& table, std::initializer_list<std::string_view> allowed,
                const std::string& where) const {
    // Fails at the first unknown key in table order. The error points at the key itself and lists
    // the allowed names, separated by commas.
    for (const auto& [key, value] : table) {
      if (std::find(allowed.begin(), allowed.end(), key.str()) == allowed.end()) {
        std::string list;
        for (auto a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
        fail(key.source(), "unknown key \"" + std::string(key.str()) + "\" in " + where +
                               " (known: " + list + ")");
      }
    }
  }

  // A missing table is reported at the parent's region. The where text is appended directly after
  // the brackets; every caller here passes "".
  const toml::table& table(const toml::table& parent, std::string_view key,
                           const std::string& where) const {
    const toml::node* node = parent.get(key);
    if (node == nullptr) fail(parent.source(), "missing table [" + std::string(key) + "]" + where);
    if (!node->is_table()) fail(node->source(), "\"" + std::string(key) + "\" must be a table");
    return *node->as_table();
  }

  // A missing key is reported at the parent table and a non-string value at the value itself.
  std::string string(const toml::table& parent, std::string_view key,
                     const std::string& where) const {
    const toml::node* node = parent.get(key);
    if (node == nullptr)
      fail(parent.source(), "missing key \"" + std::string(key) + "\" in " + where);
    if (!node->is_string()) fail(node->source(), "\"" + std::string(key) + "\" must be a string");
    return node->as_string()->get();
  }

  // A source path: relative, and inside SRC once every symbolic link is followed, so a
  // manifest can never pull in a file from elsewhere on the machine.
  fs::path path(const fs::path& dir, const toml::table& parent, std::string_view key,
                const std::string& where) const {
    // The checks run in order: NUL, empty, absolute, existence through canonical (which also
    // follows links), containment, then regular file. Each error points at the value.
    const std::string value = string(parent, key, where);
    const toml::source_region& at = parent.get(key)->source();
    if (value.find('\0') != std::string::npos) fail(at, "a path may not contain a NUL character");
    if (value.empty()) fail(at, "the path is empty");
    const fs::path written(value);
    if (written.is_absolute())
      fail(at, "\"" + value + "\" is an absolute path; paths are relative to the source directory");
    const fs::path full = dir / written;
    std::error_code ec;
    const fs::path resolved = fs::canonical(full, ec);
    if (ec) fail(at, "no file \"" + value + "\" (" + full.string() + ": " + ec.message() + ")");
    // Both sides are canonical, so a link inside the directory that leads out of it is caught. A
    // value naming the directory itself is refused by isInside.
    if (!isInside(resolved, fs::canonical(dir))) {
      fail(at, "\"" + value + "\" lies outside the source directory (it leads to " +
                   resolved.string() + ")");
    }
    if (!fs::is_regular_file(resolved, ec))
      fail(at, "\"" + value + "\" is not a file (" + full.string() + ")");
    // Returns the directory joined with the path as written, not the canonical one.
    return full;
  }

  mag::Rgb6 colour(const toml::node& node) const {
    const auto* s = node.as_string();
    const auto hexDigit = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    // Accepts exactly '#' and six hex digits, in either case.
    if (s == nullptr || s->get().size() != 7 || s->get()[0] != '#' ||
        !std::all_of(s->get().begin() + 1, s->get().end(), hexDigit)) {
      fail(node.source(), "a colour is written \"#RRGGBB\"");
    }
    const auto component = [&](std::size_t at) {
      // Each pair of digits is read in base 16: "#FF8000" gives 255, 128 and 0, and each goes to
      // mag::eightBitToDac.
      return mag::eightBitToDac(
          static_cast<std::uint8_t>(std::stoi(s->get().substr(at, 2), nullptr, 16)));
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
  std::error_code ec;
  // Must be a regular file; the error code keeps an unreadable directory from throwing here.
  if (!fs::is_regular_file(m.file, ec)) throw mag::SourceError(fileName, "no issue manifest here");
  const std::string manifest = mag::readFileText(m.file, kManifestMaxBytes, "an issue manifest");
  // Runs before toml::parse, so over-deep keys or nesting never reach the parser.
  checkShape(manifest, fileName);
  toml::table root;
  try {
    root = toml::parse(manifest, fileName);
  } catch (const toml::parse_error& e) {
    throw mag::SourceError(fileName, static_cast<int>(e.source().begin.line),
                           static_cast<int>(e.source().begin.column), std::string(e.description()));
  } catch (const BrokenTomlAssumption&) {
    // BrokenTomlAssumption carries no position, so this error names only the file.
    throw mag::SourceError(fileName,
                           "not TOML: a bracket, quote or value is out of place (the parser cannot "
                           "tell on which line)");
  }
  const Reader r(fileName);
  // Only these six top-level keys are allowed. Below, palette, pictures, font, music and articles
  // are required and text is optional.
  r.onlyKeys(root, {"palette", "pictures", "font", "music", "articles", "text"}, "the manifest");

  const auto& palette = r.table(root, "palette", "");
  r.onlyKeys(palette, {"fixed", "indexed"}, "[palette]");
  const toml::node* fixed = palette.get("fixed");
  // indexed = true rules out fixed; without indexed pictures, fixed must be a non-empty array.
  if (const toml::node* indexed = palette.get("indexed")) {
    if (!indexed->is_boolean()) r.fail(indexed->source(), "\"indexed\" must be true or false");
    m.indexedPictures = indexed->as_boolean()->get();
    if (m.indexedPictures && fixed != nullptr) {
      r.fail(fixed->source(),
             "indexed pictures bring their own palettes; \"fixed\" has no place beside them");
    }
  }
  if (m.indexedPictures) {
    // The pictures' own registers hold every colour, the font's digits included.
  } else if (fixed == nullptr || !fixed->is_array() || fixed->as_array()->empty()) {
    r.fail(fixed != nullptr ? fixed->source() : palette.source(),
           "[palette] needs \"fixed\", a list of colours for registers 0, 1, ... (the font's and "
           "pointer's digits)");
  }
  if (!m.indexedPictures) {
    // Reached only when fixed is a non-empty array, since the check above fails otherwise.
    if (fixed->as_array()->size() > mag::kPaletteEntries)
      r.fail(fixed->source(), "at most 255 fixed colours");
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
  // The sheet is optional; glyphs and pointer are required.
  if (font.contains("sheet")) m.fontSheet = r.path(sourceDir, font, "sheet", "[font]");

  const auto& music = r.table(root, "music", "");
  r.onlyKeys(music, {"module", "score", "overlay"}, "[music]");
  if (music.contains("overlay")) m.overlay = r.path(sourceDir, music, "overlay", "[music]");
  // Fails when both keys are present or neither is.
  if (music.contains("module") == music.contains("score")) {
    r.fail(music.source(), "[music] needs exactly one of \"module\" (a .mod file) and \"score\"");
  }
  if (music.contains("module")) m.module = r.path(sourceDir, music, "module", "[music]");
  if (music.contains("score")) m.score = r.path(sourceDir, music, "score", "[music]");

  const auto& articles = r.table(root, "articles", "");
  for (const auto& [key, value] : articles) {
    const std::string_view letter = key.str();
    // letter[0] - 'A' maps "C" to 2 for mag::isArticleItem. Keys longer than one character fail
    // whatever they hold.
    if (letter.size() != 1 || !mag::isArticleItem(letter[0] - 'A')) {
      r.fail(key.source(), "\"" + std::string(letter) +
                               "\" is not an article letter (A B C D E H I L M P Q S T U X)");
    }
    if (!value.is_table())
      r.fail(value.source(), "an article is { text = \"...\", description = \"...\" }");
    const std::string where = "[articles] " + std::string(letter);
    r.onlyKeys(*value.as_table(), {"text", "description", "prewrapped"}, where);
    // Both text and description are required paths; prewrapped is optional.
    m.articles.push_back({letter[0], r.path(sourceDir, *value.as_table(), "text", where),
                          r.path(sourceDir, *value.as_table(), "description", where)});
    if (const toml::node* kept = value.as_table()->get("prewrapped")) {
      if (!kept->is_boolean()) r.fail(kept->source(), "\"prewrapped\" must be true or false");
      m.articles.back().prewrapped = kept->as_boolean()->get();
    }
  }

  if (const toml::node* text = root.get("text")) {
    if (!text->is_table()) r.fail(text->source(), "\"text\" must be a table");
    r.onlyKeys(*text->as_table(), {"offset"}, "[text]");
    if (const toml::node* offset = text->as_table()->get("offset")) {
      const auto value = offset->value<std::int64_t>();
      // is_integer is checked as well as value<std::int64_t>, and the 0..255 range makes the cast
      // below exact.
      if (!offset->is_integer() || !value || *value < 0 || *value > 255) {
        r.fail(offset->source(),
               "\"offset\" is the number added to each stored text character, 0..255");
      }
      m.textOffset = static_cast<std::uint8_t>(*value);
    }
  }
  // Sorting by letter makes the article order independent of the order in which the table is
  // iterated.
  std::sort(m.articles.begin(), m.articles.end(),
            [](const auto& a, const auto& b) { return a.letter < b.letter; });
  return m;
}

}  // namespace magkit
