#include "export_issue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "export_html.h"
#include "format/article.h"
#include "format/cp437.h"
#include "format/description.h"
#include "format/file_io.h"
#include "format/issue_file.h"
#include "format/issue_files.h"
#include "format/playable_module.h"
#include "format/source_error.h"
#include "format/text_byte_offset.h"
#include "reader_tour.h"
#include "screen_png.h"
#include "staged_dir.h"

namespace magkit {

namespace {

std::vector<std::uint8_t> readIssueFile(const fs::path& dir, std::string_view name,
                                        std::uint64_t maxBytes) {
  const mag::OpenedIssueFile opened = mag::openIssueFile(dir, name);
  if (opened.fault != mag::IssueFileFault::None) return {};
  return opened.file.readStart(maxBytes, opened.path.string());
}

// The last name of dir's path, "issue/" and "issue/." alike.
std::string folderNameOf(const fs::path& dir) {
  const fs::path folder = fs::absolute(dir).lexically_normal();
  return folder.filename().empty() ? folder.parent_path().filename().string()
                                   : folder.filename().string();
}

// The issue's own name: the title its module carries in its first 20 bytes (the sample's
// "Bitwelle 1/96"), else the folder's name.
std::string issueName(const fs::path& dir) {
  std::string title;
  for (const std::uint8_t b : readIssueFile(dir, mag::kModuleFile, 20)) {
    if (b == 0) break;
    title += b >= 0x20 && b < 0x7F ? static_cast<char>(b) : ' ';
  }
  const auto first = title.find_first_not_of(' ');
  if (first == std::string::npos) return folderNameOf(dir);
  return title.substr(first, title.find_last_not_of(' ') + 1 - first);
}

std::string trimmedUtf8(const mag::ArticleLine& line) {
  std::size_t end = line.size();
  while (end > 0 && line[end - 1] == ' ') --end;
  return mag::cp437ToUtf8(std::span(line).first(end));
}

// As the reader finds it: an index entry, a record there, its characters. The tour has
// already read every one of these the way the reader does, so they are all there.
std::string descriptionOf(const std::vector<std::uint8_t>& file, int item) {
  std::vector<std::uint8_t> codes;
  for (std::uint8_t b : mag::recordOf(file, item).stored) codes.push_back(mag::decodeTextByte(b));
  return mag::cp437ToUtf8(codes);
}

// The web reader's files, and the names they take beside the pages: its page becomes
// read.html, since index.html is the export's own way in.
struct WebReaderFile {
  std::string_view kit, out;
};
constexpr std::array<WebReaderFile, 5> kWebReaderFiles = {{{"index.html", "read.html"},
                                                           {"issue_path.js", "issue_path.js"},
                                                           {"issue_files.js", "issue_files.js"},
                                                           {"magreader.js", "magreader.js"},
                                                           {"magreader.wasm", "magreader.wasm"}}};
// Where an issue's own files go for the live reader, inside the issue's folder.
constexpr std::string_view kLiveFolder = "live";

void copyWebReader(const fs::path& kit, const fs::path& out) {
  for (const WebReaderFile& f : kWebReaderFiles) {
    const fs::path from = kit / f.kit;
    std::error_code ec;
    if (!fs::is_regular_file(from, ec))
      throw mag::SourceError(from.string(), "no web reader here: build it with scripts/web.sh");
    fs::copy_file(from, out / f.out, fs::copy_options::overwrite_existing, ec);
    if (ec) throw mag::SourceError(from.string(), "cannot copy it: " + ec.message());
  }
}

// The issue's files under the names the reader asks for (found as the reader finds them, case
// aside), for the page to fetch. A file the issue lacks stays missing: the live reader says
// so in its own words, as the reader does.
void copyIssueFiles(const fs::path& dir, const fs::path& to) {
  for (const std::string& name : mag::issueFileNames()) {
    const mag::OpenedIssueFile opened = mag::openIssueFile(dir, name);
    if (opened.fault != mag::IssueFileFault::None) continue;
    // The page takes no file larger than the largest module the reader plays.
    if (opened.file.size() > mag::kModuleMaxBytes)
      throw mag::SourceError(opened.path.string(), "larger than the web reader takes (16 MiB)");
    mag::writeFileBytes(to / name, opened.file.read(0, static_cast<std::size_t>(opened.file.size()),
                                                    opened.path.string()));
  }
}

// The live reader's address for an issue, relative to the folder of the page that links it.
std::string liveHref(const std::string& pageToRoot, const std::string& issueFolder) {
  const std::string issue =
      (issueFolder.empty() ? "" : issueFolder + "/") + std::string(kLiveFolder) + "/";
  return pageToRoot + "read.html?issue=" + issue;
}

struct IssueJob {
  fs::path dir;
  std::string folder;               // inside OUT; empty when OUT is the issue's folder
  std::vector<ScreenInfo> screens;  // what the tour will show, in its order
  std::vector<ScreenImages> files;  // one per screen
  IssueExport page;
};

std::string screenStem(const ScreenInfo& s) {
  switch (s.kind) {
    case TourScreen::Kind::Title: return "title";
    case TourScreen::Kind::Menu: return "menu";
    case TourScreen::Kind::Description: return "description-" + mag::articleStem(s.letter);
    case TourScreen::Kind::Article:
      return "article-" + mag::articleStem(s.letter) + "-" + std::to_string(s.screen + 1);
  }
  return "screen";
}

// Everything but the pictures: names, texts, the module, the pages.
void describeIssue(IssueJob& job, const StagedDir& staged) {
  const fs::path folder = staged.path() / job.folder;
  job.page.name = issueName(job.dir);
  for (const ScreenInfo& s : job.screens) {
    const std::string stem = "screens/" + screenStem(s);
    job.files.push_back({stem + ".png", stem + "-large.png"});
  }
  const auto descriptions =
      readIssueFile(job.dir, mag::kDescriptionFileName, mag::kDescriptionReadableBytes);
  for (int item : mag::kArticleItems) {
    ArticleExport a;
    a.letter = mag::articleLetter(item);
    a.item = item;
    a.description = descriptionOf(descriptions, item);
    const auto bytes =
        readIssueFile(job.dir, mag::articleFileName(a.letter), mag::kArticleReadableBytes);
    std::vector<mag::ArticleLine> lines;
    if (!bytes.empty() && bytes.size() % mag::kArticleLineLength == 0)
      lines = mag::decodeArticle(bytes, mag::articleFileName(a.letter));
    for (const auto& line : lines) {
      if (std::string t = trimmedUtf8(line); t.find_first_not_of(' ') != std::string::npos) {
        a.title = t.substr(t.find_first_not_of(' '));
        break;
      }
    }
    for (std::size_t i = 0; i < job.screens.size(); ++i) {
      const ScreenInfo& s = job.screens[i];
      if (s.letter != a.letter) continue;
      if (s.kind == TourScreen::Kind::Description) a.descriptionScreen = job.files[i];
      if (s.kind != TourScreen::Kind::Article) continue;
      ArticleScreenPage screen{job.files[i], {}};
      for (int l = s.firstLine; l < s.firstLine + s.lineCount && l < static_cast<int>(lines.size());
           ++l) {
        screen.lines.push_back(trimmedUtf8(lines[static_cast<std::size_t>(l)]));
      }
      a.screens.push_back(std::move(screen));
    }
    job.page.articles.push_back(std::move(a));
  }
  for (std::size_t i = 0; i < job.screens.size(); ++i) {
    if (job.screens[i].kind == TourScreen::Kind::Title) job.page.title = job.files[i];
    if (job.screens[i].kind == TourScreen::Kind::Menu) job.page.menu = job.files[i];
  }

  staged.makeFolder(fs::path(job.folder) / "screens");
  staged.makeFolder(fs::path(job.folder) / "articles");
  if (const auto module = readIssueFile(job.dir, mag::kModuleFile, mag::kModuleMaxBytes);
      !module.empty()) {
    job.page.module = std::string(mag::kModuleFile);
    mag::writeFileBytes(folder / job.page.module, module);
  }
  const auto writeText = [](const fs::path& path, const std::string& text) {
    mag::writeFileBytes(path,
                        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  };
  writeText(folder / "index.html", indexHtml(job.page));
  for (std::size_t i = 0; i < job.page.articles.size(); ++i) {
    if (!job.page.articles[i].screens.empty()) {
      writeText(folder / articlePageName(job.page.articles[i].letter), articleHtml(job.page, i));
    }
  }
}

// Runs fn(0 .. count-1) on `jobs` threads; the first exception is thrown again here.
void parallelFor(std::size_t count, unsigned jobs, const std::function<void(std::size_t)>& fn) {
  std::atomic<std::size_t> next{0};
  std::exception_ptr failure;
  std::mutex failureLock;
  const auto worker = [&] {
    for (std::size_t i; (i = next++) < count;) {
      try {
        fn(i);
      } catch (...) {
        const std::lock_guard lock(failureLock);
        if (!failure) failure = std::current_exception();
        next = count;
      }
    }
  };
  std::vector<std::thread> threads;
  const unsigned n = static_cast<unsigned>(std::min<std::size_t>(jobs, count));
  for (unsigned t = 1; t < n; ++t) threads.emplace_back(worker);
  worker();
  for (auto& t : threads) t.join();
  if (failure) std::rethrow_exception(failure);
}

class ProgressBar {
 public:
  ProgressBar(std::ostream* out, int total)
      : out_(out), total_(total), tty_(::isatty(STDERR_FILENO) != 0) {}
  void step() {
    const std::lock_guard lock(lock_);
    ++done_;
    if (tty_ || done_ == total_) draw();
  }

 private:
  void draw() {
    if (out_ == nullptr) return;
    constexpr int kWidth = 30;
    const int filled = total_ == 0 ? kWidth : done_ * kWidth / total_;
    *out_ << "\rmagkit export: [" << std::string(static_cast<std::size_t>(filled), '#')
          << std::string(static_cast<std::size_t>(kWidth - filled), '.') << "] " << done_ << "/"
          << total_ << " screens" << (done_ == total_ ? "\n" : "") << std::flush;
  }

  std::ostream* out_;
  int total_;
  bool tty_;
  int done_ = 0;
  std::mutex lock_;
};

// Only ever called on a folder whose entries are all regular files and folders; the open still
// refuses anything else, in case index.html changed kind since it was looked at.
bool isEarlierExport(const fs::path& dir) {
  const int fd =
      ::open((dir / "index.html").c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  std::string head(400, '\0');
  ssize_t got = -1;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) got = ::read(fd, head.data(), head.size());
  ::close(fd);
  if (got <= 0) return false;
  head.resize(static_cast<std::size_t>(got));
  return head.find("<meta name=\"generator\" content=\"magkit export\">") != std::string::npos;
}

std::string folderName(const fs::path& dir, std::set<std::string>& taken) {
  std::string name = folderNameOf(dir);
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') c = '_';
  }
  if (name.empty() || name[0] == '.') name = "issue" + name;
  std::string unique = name;
  for (int n = 2; !taken.insert(unique).second; ++n) unique = name + "-" + std::to_string(n);
  return unique;
}

// A screen the reader has shown, on its way to the encoders.
struct ShownScreen {
  IssueJob* issue;
  std::size_t index;
  std::unique_ptr<TourScreen> screen;
};

// Thrown into a tour when the encoders have stopped on an error of their own.
struct EncodingStopped : std::exception {};

// Screens between the tours and the encoders, a few at a time: what the export holds does not
// grow with the number of screens. The first failure on either side stops both.
class ScreenQueue {
 public:
  explicit ScreenQueue(std::size_t capacity) : capacity_(capacity) {}

  // False when the queue has stopped taking screens.
  bool push(ShownScreen&& screen) {
    std::unique_lock lock(lock_);
    room_.wait(lock, [&] { return items_.size() < capacity_ || closed_; });
    if (closed_) return false;
    items_.push_back(std::move(screen));
    ready_.notify_one();
    return true;
  }
  // nullopt once the queue is closed and empty, or has failed.
  std::optional<ShownScreen> pop() {
    std::unique_lock lock(lock_);
    ready_.wait(lock, [&] { return !items_.empty() || closed_; });
    if (items_.empty() || failure_) return std::nullopt;
    ShownScreen screen = std::move(items_.front());
    items_.pop_front();
    room_.notify_one();
    return screen;
  }
  void close() {
    const std::lock_guard lock(lock_);
    closed_ = true;
    ready_.notify_all();
    room_.notify_all();
  }
  void fail(std::exception_ptr failure) {
    const std::lock_guard lock(lock_);
    if (!failure_) {
      try {
        std::rethrow_exception(failure);
      } catch (const EncodingStopped&) {
        // Only the echo of an encoder's failure, which is already kept.
      } catch (...) {
        failure_ = failure;
      }
    }
    closed_ = true;
    ready_.notify_all();
    room_.notify_all();
  }
  void rethrow() {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  std::size_t capacity_;
  std::deque<ShownScreen> items_;
  bool closed_ = false;
  std::exception_ptr failure_;
  std::mutex lock_;
  std::condition_variable ready_, room_;
};

}  // namespace

ExportSummary exportIssues(const std::vector<fs::path>& issueDirs, const fs::path& out,
                           const ExportOptions& options) {
  for (const fs::path& dir : issueDirs) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) throw mag::SourceError(dir.string(), "not a directory");
  }
  StagedDir staged(out, isEarlierExport, "an earlier export", options.notes);
  const unsigned jobs =
      options.jobs != 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
  const bool several = issueDirs.size() > 1;

  // The pages need only what each screen is, which the tour's plan gives before the reader
  // runs; the pictures then go to disk one by one as the reader shows them.
  std::vector<IssueJob> issues(issueDirs.size());
  std::set<std::string> taken;
  const bool web = !options.webReader.empty();
  int total = 0;
  for (std::size_t i = 0; i < issues.size(); ++i) {
    issues[i].dir = issueDirs[i];
    if (several) issues[i].folder = folderName(issueDirs[i], taken);
    issues[i].screens = planReaderTour(issues[i].dir);
    if (web) issues[i].page.live = liveHref(several ? "../" : "", issues[i].folder);
    describeIssue(issues[i], staged);
    if (web)
      copyIssueFiles(issues[i].dir, staged.makeFolder(fs::path(issues[i].folder) / kLiveFolder));
    total += static_cast<int>(issues[i].screens.size());
  }
  if (web) copyWebReader(options.webReader, staged.path());

  ProgressBar bar(options.progress, total);
  ScreenQueue queue(2 * static_cast<std::size_t>(jobs));
  std::vector<std::thread> encoders;
  for (unsigned e = 0; e < jobs; ++e) {
    encoders.emplace_back([&] {
      LargeScreenEncoder large;
      while (std::optional<ShownScreen> shown = queue.pop()) {
        try {
          const fs::path folder = staged.path() / shown->issue->folder;
          const ScreenImages& names = shown->issue->files[shown->index];
          mag::writeFileBytes(folder / names.small, encodeScreenPng(*shown->screen));
          mag::writeFileBytes(folder / names.large, large.encode(*shown->screen));
          bar.step();
        } catch (...) {
          queue.fail(std::current_exception());
        }
      }
    });
  }
  // The tours, one issue after another (several at once when there are several issues and
  // threads to spare); each waits while the encoders are a queue's length behind.
  try {
    parallelFor(issues.size(), std::max(1u, jobs / 2), [&](std::size_t i) {
      IssueJob& issue = issues[i];
      streamReaderTour(issue.dir, [&](std::size_t index, TourScreen&& screen) {
        if (index >= issue.files.size())
          throw std::runtime_error("the tour showed more screens than planned");
        if (!queue.push({&issue, index, std::make_unique<TourScreen>(std::move(screen))}))
          throw EncodingStopped();
      });
    });
  } catch (...) {
    queue.fail(std::current_exception());
  }
  queue.close();
  for (auto& t : encoders) t.join();
  queue.rethrow();

  if (several) {
    std::vector<IssueLink> links;
    for (const IssueJob& issue : issues) {
      int articles = 0;
      for (const auto& a : issue.page.articles) articles += a.screens.empty() ? 0 : 1;
      links.push_back({issue.folder, issue.page.name, issue.folder + "/" + issue.page.title.large,
                       articles, web ? liveHref("", issue.folder) : ""});
    }
    const std::string html = collectionHtml(links);
    mag::writeFileBytes(staged.path() / "index.html",
                        std::span(reinterpret_cast<const std::uint8_t*>(html.data()), html.size()));
  }
  staged.commit();
  return {static_cast<int>(issues.size()), total};
}

}  // namespace magkit
