// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ini_file.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/file_system.h"
#include "storage/file_io.h"

namespace ionlog {
namespace {

// Returns a view into the caller's text, not a copy; a string of blanks only becomes empty.
std::string_view Trim(std::string_view s) {
  auto is_blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// The bytes are taken as unsigned char because std::tolower is undefined for negative values.
// Different lengths never match.
bool SameName(std::string_view a, std::string_view b) {
  return std::ranges::equal(
      a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace

// Rejects nothing: a line that is neither a section nor a key is kept as text, so that Text()
// writes it back.
IniFile IniFile::Parse(std::string_view text) {
  IniFile ini;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    // The last line may lack a newline; then the whole rest is consumed, which ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);

    const std::string_view line = Trim(raw);
    if (line.empty()) continue;  // blank lines are regenerated between sections
    // Needs both brackets, so the line has at least two characters and size() - 2 can't wrap; "[]"
    // gives an empty name.
    if (line.front() == '[' && line.back() == ']') {
      ini.sections_.push_back({std::string(Trim(line.substr(1, line.size() - 2))), {}});
      continue;
    }
    const std::size_t eq = line.find('=');
    Line entry;
    // Splits at the first '=': "a = b=c" gives key "a" and value "b=c". Comments, lines without
    // '=' and lines starting with it keep an empty key, which Get and Set skip.
    if (line.front() != ';' && eq != std::string_view::npos && eq > 0) {
      entry.key = Trim(line.substr(0, eq));
      entry.value = Trim(line.substr(eq + 1));
    } else {
      entry.value = line;
    }
    // Lines before the first section are kept as plain text, out of reach of Get and Set.
    if (ini.sections_.empty()) {
      ini.preamble_.push_back(entry.key.empty() ? entry.value : entry.key + "=" + entry.value);
    } else {
      ini.sections_.back().lines.push_back(std::move(entry));
    }
  }
  return ini;
}

// Returns sections_.size() when there is no match; of sections with the same name, the first is
// found.
std::size_t IniFile::FindSection(std::string_view name) const {
  auto it =
      std::ranges::find_if(sections_, [&](const Section& s) { return SameName(s.name, name); });
  return static_cast<std::size_t>(it - sections_.begin());
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
  const std::size_t index = FindSection(section);
  if (index == sections_.size()) return std::nullopt;
  for (const Line& line : sections_[index].lines) {
    if (!line.key.empty() && SameName(line.key, key)) return line.value;
  }
  return std::nullopt;
}

// A key already there keeps its place and spelling, and only its value changes; a new key goes to
// the end of its section.
void IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
  const std::size_t index = FindSection(section);
  // Done before the reference to lines is taken, since push_back may move the sections; index then
  // points at the new one.
  if (index == sections_.size()) sections_.push_back({std::string(section), {}});
  std::vector<Line>& lines = sections_[index].lines;
  for (Line& line : lines) {
    if (!line.key.empty() && SameName(line.key, key)) {
      line.value = value;
      return;
    }
  }
  lines.push_back({std::string(key), std::string(value)});
}

// Line ends become CRLF and one blank line separates sections, whatever the parsed text had.
std::string IniFile::Text() const {
  std::string out;
  auto put = [&out](std::string_view line) {
    out += line;
    out += "\r\n";
  };
  for (const std::string& line : preamble_) put(line);
  for (std::size_t i = 0; i < sections_.size(); ++i) {
    if (i > 0) put("");
    put("[" + sections_[i].name + "]");
    for (const Line& line : sections_[i].lines) {
      put(line.key.empty() ? line.value : line.key + "=" + line.value);
    }
  }
  return out;
}

// A file that can't be opened reads as an empty IniFile, not as an error.
IniFile ReadIniFile(const std::string& path) {
  std::ifstream in(FileSystemPath(path), std::ios::binary);
  if (!in) return IniFile::Parse("");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return IniFile::Parse(text);
}

// An IoError is rethrown with the path added to its message.
void WriteIniFile(const std::string& path, const IniFile& ini) {
  try {
    ReplaceFileWith(path, ini.Text());
  } catch (const IoError& e) {
    throw std::runtime_error("Unable to write file \"" + path + "\"\n" + e.what());
  }
}

}  // namespace ionlog
