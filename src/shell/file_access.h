// The one way files are written and the bounded way outside files are read. A file is written
// whole into a new temporary file beside it (created exclusively, so no symbolic link planted
// there is followed), then renamed over its name: a reader sees the old file or the new one,
// never half of one, and a link at the name is replaced, never written through. A file is read
// only when it is a regular file no larger than the reader's limit, with every read checked.
#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvo {

// A file that could not be written: "Cannot write file <name>", the name as PrintableName shows it.
class EOutputFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes Bytes as the file's whole new content. Throws EOutputFileError naming the file.
void WriteFileAtomically(const std::filesystem::path& FileName, std::string_view Bytes);

// Appends Bytes to the end of a regular file (created when missing) without following a
// symbolic link. Throws EOutputFileError naming the file.
void AppendToFile(const std::filesystem::path& FileName, std::string_view Bytes);

// Reads the whole file into Bytes. False, with Reason saying why ("not a regular file", "larger
// than 1 MiB", the system's error text), when it is missing, not a regular file (a folder, a
// FIFO, a device), larger than Limit bytes or cannot be read to its end. A FIFO never blocks.
bool ReadBoundedFile(const std::filesystem::path& FileName, std::size_t Limit, std::string& Bytes,
                     std::string& Reason);

// At most the first 40 characters of a text quoted in an error message, "..." after a longer one.
constexpr std::size_t kMaxQuotedCharacters = 40;
std::string QuotedExcerpt(std::string_view Text);

}  // namespace orvo
