// The text rules of host information, kept apart from the files and commands they read so they
// can be checked on plain strings.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace hostinfo {

// Splits at every whole occurrence of `separator`, trims white space (" \t\n\v\f\r") from both
// ends of each piece and drops empty pieces. Text without the separator yields itself, trimmed.
std::vector<std::string> SplitText(const std::string& text, const std::string& separator);

// Byte-wise tolower.
std::string ToLowerBytes(std::string text);

// True when the text starts like a decimal int for formatted input (optional white space, an
// optional sign, at least one digit, anything after). Values out of int range do not read.
bool ReadsAsInt(const std::string& text);

// The version token of a lower-case release line, or empty. Tokens are the line split at " ".
// With the NeoKylin rule it is the first token of at least 3 characters that starts with 'v'
// followed by a digit; otherwise the first token whose first "."-piece reads as an int.
std::string FindVersionToken(const std::string& lower_line, bool neokylin_rule);

// Interface name of one data line of /proc/net/dev: leading white space skipped, the name ends
// at white space, the end or a ':', except that ":<digits>:" keeps ":<digits>" (alias eth0:1).
std::string ParseInterfaceName(const char* line);

// Adds the interface names of a /proc/net/dev style file to `names`. Returns 0, or -1 when the
// file cannot be opened, a header line is missing or the stream reports a read error; names
// read before a failure stay in the set.
int ReadInterfaceNamesFrom(const char* path, std::set<std::string>& names);

}  // namespace hostinfo
