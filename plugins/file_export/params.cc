/*
 * Reads the "saveAs" arguments from the channel map, builds the name the panel proposes, and
 * counts the bytes that a pending save is charged against the shared budget.
 */
#include "plugins/file_export/params.h"

#include "platform/flutter/argument_reader.h"

namespace file_export {

Params Params::fromMap(const flutter::ValueMap& map) {
  const flutter::ArgumentReader args(&map);
  Params params;
  params.fileName = args.string("name");
  // "bytes" that is present but not typed data sets the flag, so the plugin can refuse the call
  // before any panel opens.
  if (args.has("bytes")) {
    if (auto raw = args.bytes("bytes")) {
      params.bytes.emplace(raw->begin(), raw->end());
    } else {
      params.bytesOfAnotherType = true;
    }
  }
  params.sourcePath = args.string("sourcePath");
  params.fileExtension = args.string("fileExtension");
  // Defaults to true when absent or not a boolean.
  params.includeExtension = args.boolean("includeExtension").value_or(true);
  return params;
}

std::string Params::proposedFileName() const {
  std::string name = fileName.value_or("file");
  if (includeExtension && fileExtension && !fileExtension->empty()) {
    // "pdf" and ".pdf" both give "report.pdf"; an empty extension adds nothing.
    if (fileExtension->front() != '.') name += ".";
    name += *fileExtension;
  }
  return name;
}

size_t Params::keptBytes() const {
  auto size = [](const std::optional<std::string>& text) { return text ? text->size() : 0; };
  // Counts the content bytes plus the string lengths. For example, 3 bytes and the name "report"
  // give 9.
  return (bytes ? bytes->size() : 0) + size(fileName) + size(sourcePath) + size(fileExtension);
}

}  // namespace file_export
