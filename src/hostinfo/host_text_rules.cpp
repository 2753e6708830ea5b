/*
 * String helpers for reading host facts: splitting with trimming, lower-casing, an int test, the
 * search for a version token in a release line, and interface names from /proc/net/dev.
 * FindVersionToken builds on SplitText and ReadsAsInt, and ReadInterfaceNamesFrom runs
 * ParseInterfaceName over each data line.
 */
#include "hostinfo/host_text_rules.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <locale>
#include <sstream>

#include "support/unique_handles.h"

namespace hostinfo {
namespace {

constexpr char kWhiteSpace[] = " \t\n\v\f\r";
// One /proc/net/dev read holds at most 511 characters.
constexpr int kProcLineBufferSize = 512;

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(kWhiteSpace);
  return text.substr(first, last - first + 1);
}

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

std::vector<std::string> SplitText(const std::string& text, const std::string& separator) {
  std::vector<std::string> pieces;
  auto keep = [&pieces](const std::string& raw) {
    std::string piece = Trim(raw);
    if (!piece.empty()) pieces.push_back(std::move(piece));
  };
  // An empty separator is found at the start position every time, so the loop below would never
  // advance.
  if (separator.empty()) {
    keep(text);
    return pieces;
  }
  size_t start = 0;
  for (size_t at = text.find(separator); at != std::string::npos;
       at = text.find(separator, start)) {
    // With "." the text "a..b " yields "a", "" and "b", and the empty piece is dropped.
    keep(text.substr(start, at - start));
    start = at + separator.size();
  }
  keep(text.substr(start));
  return pieces;
}

std::string ToLowerBytes(std::string text) {
  // The unsigned char cast keeps bytes above 127 from reaching tolower as negative values, which
  // it does not accept.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool ReadsAsInt(const std::string& text) {
  std::istringstream in(text);
  // The classic locale keeps the reading independent of the process locale: "12abc" reads, while
  // "abc" and "99999999999" do not.
  in.imbue(std::locale::classic());
  int value = 0;
  in >> value;
  return !in.fail();
}

std::string FindVersionToken(const std::string& lower_line, bool neokylin_rule) {
  for (const std::string& token : SplitText(lower_line, " ")) {
    if (neokylin_rule) {
      const size_t first = token.find_first_not_of(' ');
      if (first == std::string::npos) continue;
      const std::string rest = token.substr(first);
      // Under this rule "v7.0" matches, while "v7" is too short and "version" lacks the digit.
      if (rest.size() >= 3 && rest[0] == 'v' && IsDigit(rest[1])) return token;
    } else {
      // For "centos release 6.10 (final)" the token "6.10" is found, as its first piece "6" reads
      // as an int.
      const std::vector<std::string> pieces = SplitText(token, ".");
      if (!pieces.empty() && ReadsAsInt(pieces.front())) return token;
    }
  }
  return std::string();
}

// "  eth0: 12 ..." gives "eth0", "eth0:1: 5 ..." gives "eth0:1", and "eth0:1 5" gives "eth0".
std::string ParseInterfaceName(const char* line) {
  const char* p = line;
  while (*p != '\0' && IsSpace(*p)) ++p;
  const char* begin = p;
  while (*p != '\0' && !IsSpace(*p)) {
    if (*p == ':') {
      const char* q = p + 1;
      while (IsDigit(*q)) ++q;
      if (q == p + 1 || *q != ':') break;  // plain "name:" ends the name here
      p = q;                               // alias: ":<digits>" belongs to the name
      break;
    }
    ++p;
  }
  return std::string(begin, p);
}

int ReadInterfaceNamesFrom(const char* path, std::set<std::string>& names) {
  UniqueFile file(std::fopen(path, "re"));
  if (!file) return -1;
  char line[kProcLineBufferSize];
  // The first two lines are column headers; a file shorter than that is a failure.
  for (int header = 0; header < 2; ++header) {
    if (std::fgets(line, sizeof(line), file.get()) == nullptr) return -1;
  }
  while (std::fgets(line, sizeof(line), file.get()) != nullptr) {
    std::string name = ParseInterfaceName(line);
    // A blank line names nothing; asking the kernel about "" could only fail.
    if (!name.empty()) names.insert(std::move(name));
  }
  // fgets answers null both at the end and on error; ferror tells the two apart.
  return std::ferror(file.get()) ? -1 : 0;
}

}  // namespace hostinfo
