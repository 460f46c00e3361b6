/*
 * Turns a navigation source (a request, an HTML string or a file) into LoadedContent. A request is
 * answered from ServedResponses, and HTML is used as given. A file is only checked and described
 * here; readPageContent opens and parses it later, and applyPageContentRead folds what it found,
 * document or error, back into the content. File reads everywhere in the process wait while
 * holdPageFileReads holds them.
 */
#include "platform/webkit/internal/web_view_navigation.h"

#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/foundation/ascii_case.h"
#include "platform/foundation/ns_url.h"
#include "platform/webkit/internal/web_kit_errors.h"
#include "platform/foundation/ns_http_url_response.h"
#include "platform/webkit/wk_error.h"

namespace webkit {
namespace {

// The URL of HTML given without a base URL.
constexpr const char* kBlankPage = "about:blank";
// A page file larger than this is refused rather than read into memory.
constexpr uint64_t kLargestPageFile = uint64_t{64} << 20;

std::shared_ptr<const NSURL> urlObject(const std::string& text) {
  return std::make_shared<const NSURL>(text);
}

// Extensions name a type without regard to case, as the platform reads them: INDEX.HTML is HTML.
std::string mimeTypeForExtension(const std::string& extension) {
  static const std::map<std::string, std::string> kTypes = {
      {"html", "text/html"},    {"htm", "text/html"},      {"txt", "text/plain"},
      {"css", "text/css"},      {"js", "text/javascript"}, {"json", "application/json"},
      {"png", "image/png"},     {"jpg", "image/jpeg"},     {"jpeg", "image/jpeg"},
      {"svg", "image/svg+xml"},
  };
  auto found = kTypes.find(foundation::asciiLowercased(extension));
  return found != kTypes.end() ? found->second : "application/octet-stream";
}

// Content with only a URL and an error: no response, type or body.
LoadedContent failed(int64_t code, const std::string& description, const std::string& url) {
  LoadedContent content;
  content.url = urlObject(url);
  content.error = urlLoadingError(code, description, url);
  return content;
}

LoadedContent loadRequest(const URLRequest& request) {
  std::string text = request.url ? request.url->absoluteString() : std::string();
  auto parsed = NSURL::URLWithString(text);
  // A URL that does not parse, or a relative one with no scheme, fails as a bad URL.
  if (!parsed || !parsed->scheme()) return failed(NSURLErrorBadURL, "bad URL", text);
  LoadedContent content;
  // The request's own URL object when it reads the same, so that the page and its history entry
  // share it.
  content.url =
      parsed->absoluteString() == text ? request.url : urlObject(parsed->absoluteString());
  // A blank page gets an HTML response and no body.
  if (isBlankPage(*parsed)) {
    content.response = makeObject<NSURLResponse>(content.url, "text/html");
    content.mimeType = "text/html";
    return content;
  }
  // A request never reads a file. Files load only as a FileSource, through loadFile, where the
  // folder they may be read from is known.
  if (parsed->isFileURL()) {
    return failed(NSURLErrorNoPermissionsToReadFile,
                  "The file couldn't be opened because you don't have permission to view it.",
                  text);
  }
  // Looked up by the parsed absolute string. ServedResponses normalizes the fragment and the case
  // of scheme and host itself.
  auto served = ServedResponses::shared().responseFor(parsed->absoluteString());
  if (!served) {
    return failed(NSURLErrorCannotFindHost,
                  "A server with the specified hostname could not be found.", text);
  }
  content.response = makeObject<NSHTTPURLResponse>(content.url, served->statusCode,
                                                               served->headerFields);
  // A type is the same type whatever the case a server writes it in.
  content.mimeType = foundation::asciiLowercased(served->mimeType);
  content.body = std::make_shared<const std::string>(served->body);
  // Handed on so that the page can be held back until the credentials are given.
  content.requiredCredentials = served->requiredCredentials;
  return content;
}

LoadedContent loadFile(const FileSource& source) {
  std::string text = source.url ? source.url->absoluteString() : std::string();
  auto file_url = NSURL::URLWithString(text);
  auto access_url = source.readAccessURL
                        ? NSURL::URLWithString(source.readAccessURL->absoluteString())
                        : std::nullopt;
  // A path holding a NUL (encoded as %00) names no file the system could open.
  auto usable = [](const std::optional<NSURL>& url) {
    // Both the decoded path and the percent-encoded text are checked. A missing readAccessURL is
    // nullopt, so a file source without one fails here as an unsupported URL.
    return url && url->isFileURL() && url->path().find('\0') == std::string::npos &&
           url->absoluteString().find("%00") == std::string::npos;
  };
  if (!usable(file_url) || !usable(access_url)) {
    return failed(NSURLErrorUnsupportedURL, "unsupported URL", text);
  }
  // Whether the file is inside the folder is found when it is opened, off the main thread.
  LoadedContent content;
  content.url = urlObject(file_url->absoluteString());
  // The type comes from the extension alone, and one that is unknown gives
  // application/octet-stream. The file itself is not touched here.
  content.mimeType = mimeTypeForExtension(file_url->pathExtension());
  content.response = makeObject<NSURLResponse>(content.url, content.mimeType);
  // The trailing slash path() drops still says the name is a folder's.
  std::string file_path = file_url->path();
  if (file_url->hasDirectoryPath() && !file_path.ends_with('/')) file_path += '/';
  content.pendingFile = PendingFile{std::move(file_path), access_url->path()};
  return content;
}

// Process-wide, as the file system is.
struct ReadHold {
  // While held is true, readPageContent waits on released before it opens any file.
  std::mutex mutex;
  std::condition_variable released;
  bool held = false;
};

ReadHold& readHold() {
  static ReadHold hold;
  return hold;
}

}  // namespace

bool isBlankPage(const NSURL& url) {
  return url.scheme() && foundation::asciiLowercased(*url.scheme()) == "about" && !url.host() &&
         foundation::asciiLowercased(url.percentEncodedPath()) == "blank";
}

bool resubmitsForm(const URLRequest& request) {
  // Only a method of POST, written in any case, counts.
  return request.httpMethod && foundation::asciiLowercased(*request.httpMethod) == "post";
}

void holdPageFileReads(bool hold) {
  auto& gate = readHold();
  {
    std::lock_guard lock(gate.mutex);
    // Reads already past the gate go on. Only those that reach it while held is true wait.
    gate.held = hold;
  }
  // Notified after the lock is let go, which wakes every waiting read to check held again.
  gate.released.notify_all();
}

std::shared_ptr<const NSURL> sourceURL(const NavigationSource& source) {
  if (const auto* request = std::get_if<RequestSource>(&source)) return request->request.url;
  if (const auto* html = std::get_if<HTMLSource>(&source)) {
    return html->baseURL ? html->baseURL : urlObject(kBlankPage);
  }
  return std::get<FileSource>(source).url;
}

// A non-request source gives a plain request that carries only its URL.
URLRequest sourceRequest(const NavigationSource& source) {
  if (const auto* request = std::get_if<RequestSource>(&source)) return request->request;
  URLRequest request;
  request.url = sourceURL(source);
  return request;
}

LoadedContent loadContent(const NavigationSource& source) {
  if (const auto* request = std::get_if<RequestSource>(&source))
    return loadRequest(request->request);
  if (const auto* html = std::get_if<HTMLSource>(&source)) {
    LoadedContent content;
    content.url = sourceURL(source);
    content.mimeType = "text/html";
    content.response = makeObject<NSURLResponse>(content.url, content.mimeType);
    // The HTML string is shared with the source, not copied.
    content.body = html->html;
    return content;
  }
  return loadFile(std::get<FileSource>(source));
}

PageContentRead readPageContent(const std::optional<PendingFile>& pendingFile,
                                const std::shared_ptr<const std::string>& body, bool html,
                                const ReadingStop& stop, Scripting scripting) {
  PageContentRead read;
  if (!pendingFile) {
    // Without a file, only an HTML body is parsed. Any other body leaves the document empty.
    if (body && html) read.document = readHTMLDocument(*body, &stop, scripting);
    return read;
  }
  {
    auto& gate = readHold();
    std::unique_lock lock(gate.mutex);
    gate.released.wait(lock, [&] { return !gate.held; });
  }
  // Checked after the wait, so that a load stopped while reads were held opens no file.
  if (stop.stopped()) return read;
  // readPageFile is handed the folder and the size bound, and reports a file outside the folder or
  // over kLargestPageFile as a PageFileError.
  auto bytes = readPageFile(pendingFile->path, pendingFile->readAccessPath, kLargestPageFile);
  if (auto* error = std::get_if<PageFileError>(&bytes)) {
    read.fileError = *error;
    return read;
  }
  // A file that is not HTML is still read, so that its errors are found, but its bytes are
  // dropped.
  if (html) {
    const auto& page = std::get<std::vector<uint8_t>>(bytes);
    read.document = readHTMLDocument(
        std::string_view(reinterpret_cast<const char*>(page.data()), page.size()), &stop,
        scripting);
  }
  return read;
}

void applyPageContentRead(LoadedContent& content, PageContentRead read) {
  content.document = std::move(read.document);
  // Every read clears the pending file and the body, error or not. An error replaces the response
  // only when a file was actually read.
  bool had_file = content.pendingFile.has_value();
  content.pendingFile.reset();
  // The document is all a page needs of its body from here on.
  content.body = nullptr;
  if (!had_file || !read.fileError) return;
  std::string url = content.url ? content.url->absoluteString() : std::string();
  content.response = nullptr;
  switch (*read.fileError) {
    case PageFileError::kNotFound:
      content.error = urlLoadingError(NSURLErrorFileDoesNotExist,
                                      "The requested URL was not found on this server.", url);
      return;
    case PageFileError::kOutsideFolder:
      content.error = urlLoadingError(
          NSURLErrorNoPermissionsToReadFile,
          "The file couldn't be opened because you don't have permission to view it.", url);
      return;
    case PageFileError::kTooLarge:
      content.error = urlLoadingError(NSURLErrorDataLengthExceedsMaximum,
                                      "The file is larger than a page may be.", url);
      return;
    case PageFileError::kDirectory:
      content.error =
          urlLoadingError(NSURLErrorFileIsDirectory, "The file is a directory.", url);
      return;
    // These two fall through to the general "couldn't be opened" error after the switch, as would
    // any value the switch does not name.
    case PageFileError::kNotRegular:
    case PageFileError::kUnreadable:
      break;
  }
  content.error = urlLoadingError(NSURLErrorNoPermissionsToReadFile,
                                  "The file couldn't be opened.", url);
}

}  // namespace webkit
