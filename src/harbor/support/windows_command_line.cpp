#include "harbor/support/windows_command_line.h"

namespace harbor::support {

std::string quote_windows_argument(std::string_view argument) {
  const bool wrap = argument.empty() || argument.find_first_of(" \t/") != std::string_view::npos;
  std::string out;
  if (wrap) out += '"';
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') backslashes = backslashes * 2 + 1;  // doubled, plus one for the quote
    out.append(backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(wrap ? backslashes * 2 : backslashes, '\\');
  if (wrap) out += '"';
  return out;
}

std::string escape_msi_property_argument(std::string_view argument) {
  if (argument.empty()) return "\"\"\"\"";
  if (argument.find_first_of(" \"") == std::string_view::npos) return std::string(argument);
  std::string escaped;
  for (char c : argument) {
    if (c == '"') escaped += "\"\"\"\"";
    else escaped += c;
  }
  if (escaped.starts_with('-')) {
    if (auto eq = escaped.find('='); eq != std::string::npos)
      return escaped.substr(0, eq) + "=\"\"" + escaped.substr(eq + 1) + "\"\"";
  }
  return "\"\"" + escaped + "\"\"";
}

}  // namespace harbor::support
