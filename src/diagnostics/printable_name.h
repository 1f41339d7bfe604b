// PrintableName: how a message quotes a name (a file's path, an argument) so that no byte of it
// acts on the terminal or the log it is shown in. It lives here, below every folder that writes
// messages, because the event log's own stderr lines quote the log's name too; shell/text_format
// offers it to everything above.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace orvo {

// A name (a file's path, an argument) as a message may quote it to a terminal or a log: valid
// UTF-8 passes as it is (Cyrillic names stay readable), but no byte of it can act on the
// terminal. A backslash becomes "\\", the C0 controls and DEL "\xHH" (ESC is "\x1b"), the C1
// controls U+0080..U+009F "\u0080".."\u009f", and every byte that is not part of valid UTF-8
// (a stray continuation byte, an overlong form, a surrogate, beyond U+10FFFF, a cut sequence)
// "\xHH". The escaped text reads back to the same bytes, so two names never look alike.
std::string PrintableName(std::string_view Name);
std::string PrintableName(const std::filesystem::path& Name);
inline std::string PrintableName(const std::string& Name) {
  return PrintableName(std::string_view(Name));
}
inline std::string PrintableName(const char* Name) {
  return PrintableName(std::string_view(Name));
}

}  // namespace orvo
