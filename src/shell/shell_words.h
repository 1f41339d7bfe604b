// Words of a text split as a POSIX shell splits a command line, without running one: blanks
// separate words, single quotes keep everything up to the next one, double quotes keep all but
// a backslash before $ ` " \ or a newline, a backslash outside quotes keeps the next character.
// Nothing is expanded: a $, a * or a ` stands as itself.
#pragma once

#include <string>
#include <vector>

namespace orvo {

// The words of Text; throws std::invalid_argument saying what is wrong for an unclosed quote or
// a backslash at the end.
std::vector<std::string> ShellWords(const std::string& Text);

// A word as the shell reads it back unchanged: in single quotes.
std::string ShellQuoted(const std::string& Word);

}  // namespace orvo
