/*
 * Splits a text into words in one left-to-right pass and, in the other direction, wraps one word
 * so that the splitter gives it back unchanged.
 */
#include "shell/shell_words.h"

#include <stdexcept>

namespace orvo {

std::vector<std::string> ShellWords(const std::string& Text) {
  std::vector<std::string> Words;
  std::string Word;
  // Tracks whether a word has begun apart from its length, so that a quoted empty word counts: a
  // '' b gives three words.
  bool InWord = false;
  for (size_t i = 0; i < Text.size(); ++i) {
    const char Ch = Text[i];
    if (Ch == ' ' || Ch == '\t' || Ch == '\n') {
      if (InWord) Words.push_back(Word);
      Word.clear();
      InWord = false;
      continue;
    }
    InWord = true;
    if (Ch == '\\') {
      if (++i == Text.size()) throw std::invalid_argument("a backslash at the end");
      if (Text[i] != '\n') Word += Text[i];  // backslash-newline joins the lines
    } else if (Ch == '\'') {
      const size_t Close = Text.find('\'', i + 1);
      if (Close == std::string::npos) throw std::invalid_argument("a single quote not closed");
      Word += Text.substr(i + 1, Close - i - 1);
      i = Close;
    } else if (Ch == '"') {
      for (++i;; ++i) {
        if (i == Text.size()) throw std::invalid_argument("a double quote not closed");
        if (Text[i] == '"') break;
        // Before other characters the backslash stays: "\d" gives both characters.
        if (Text[i] == '\\' && i + 1 < Text.size() &&
            std::string("$`\"\\\n").find(Text[i + 1]) != std::string::npos) {
          if (Text[++i] != '\n') Word += Text[i];
        } else {
          Word += Text[i];
        }
      }
    } else {
      Word += Ch;
    }
  }
  if (InWord) Words.push_back(Word);
  return Words;
}

std::string ShellQuoted(const std::string& Word) {
  std::string Q = "'";
  // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
  for (char Ch : Word) Q += Ch == '\'' ? std::string("'\\''") : std::string(1, Ch);
  return Q + "'";
}

}  // namespace orvo
