// The one way files are written and the bounded way outside files are read. What stands at an
// output's name decides how it is written: a regular file (or a name where nothing stands yet)
// is written whole into a new temporary file beside it (created exclusively) and renamed over
// it, so a reader sees the old file or the new one, never half of one; a symbolic link is
// followed and its target replaced that way, the link kept; a FIFO or a character device
// (/dev/null, a terminal) is opened and written through, never renamed over; "-" and a name
// that leads to a descriptor of this process (/dev/stdout, /dev/fd/2) are written to that
// descriptor; a folder, a socket or a block device is refused. A file is read only when it is
// a regular file no larger than the reader's limit, with every read checked.
#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvo {

// A file that could not be written: "Cannot write file <name>: <why>", the name as PrintableName
// shows it, the reason the system's error text or what stands at the name.
class EOutputFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "-" as an output's name: the standard output.
constexpr std::string_view kStandardOutputName = "-";

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is not open, so that no file the
// program opens later takes its number: with the standard output closed, the first file opened
// (the event log, a frame) would be descriptor 1 and receive what is written to "-" and printed.
// Called first thing in main. /dev/null is opened the other way round (for reading on 1 and 2),
// so what is printed there fails as on the closed descriptor, and "-" (or /dev/stdout) for it
// is refused as "not open when the program started".
void ReserveStandardDescriptors();

// How long a write into a FIFO waits for a process to open it for reading.
constexpr int kFifoReaderWaitMs = 2000;

// Writes Bytes as the file's whole new content, in the way what stands at its name allows (see
// above). Throws EOutputFileError naming the file: it cannot be written, it is a folder, a
// socket or a block device, a write through failed (a full device, a pipe nobody reads, a FIFO
// no process opened within kFifoReaderWaitMs).
void WriteFileAtomically(const std::filesystem::path& FileName, std::string_view Bytes);

// Checks before any work that WriteFileAtomically may write at FileName: throws the
// EOutputFileError it would throw for a folder, a socket, a block device or a loop of links
// standing there. Opens nothing: a FIFO's reader sees no end of file from the check.
void CheckOutputFile(const std::filesystem::path& FileName);

// Checks before any work that files can be written into Dir: it is a folder (or a link to
// one), or it is missing and its nearest existing ancestor is a folder. Throws EOutputFileError
// "Cannot write into folder <name>: ..." otherwise.
void CheckOutputFolder(const std::filesystem::path& Dir);

// Makes Dir, with the folders above it as needed, for an output's files to be written into.
// Throws EOutputFileError "Cannot write into folder <name>: <why>" when it cannot be made (a
// read-only file system, no permission, a file standing on its path).
void MakeOutputFolder(const std::filesystem::path& Dir);

// Takes away the plain file an earlier run wrote at FileName where this run writes none (its
// alarms table, a channel's picture it did not make), so that it does not stand among this
// run's outputs as one of them. Anything else there (a link, a folder) is left alone. Throws
// EOutputFileError "Cannot remove the earlier run's <name>: <why>" when it cannot be removed.
void RemoveEarlierOutput(const std::filesystem::path& FileName);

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
