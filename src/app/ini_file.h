// SPDX-License-Identifier: GPL-3.0-or-later
// An INI text file kept whole in memory: sections, keys and comment lines stay
// in their order when values change, and the text is written back with CR LF.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ionlog {

class IniFile {
 public:
  // Reads the text of an INI file (lines may end in LF or CR LF).
  static IniFile Parse(std::string_view text);

  // The value of key in section; names compare without regard to ASCII case.
  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  // A key that exists keeps its place; a new key goes to the end of its
  // section, a new section to the end of the file.
  void Set(std::string_view section, std::string_view key, std::string_view value);

  // Lines end in CR LF; a blank line separates sections, none follows the last.
  std::string Text() const;

 private:
  struct Line {
    std::string key;    // empty for a line that is not an entry (a comment)
    std::string value;  // the whole line when key is empty
  };
  struct Section {
    std::string name;
    std::vector<Line> lines;
  };

  // Index into sections_, or sections_.size() when there is no such section.
  std::size_t FindSection(std::string_view name) const;

  std::vector<std::string> preamble_;  // comments above the first section
  std::vector<Section> sections_;
};

// The INI file at path; an empty one when there is none.
IniFile ReadIniFile(const std::string& path);
// Replaces the file at path (ReplaceFileWith), so a failed write never leaves
// half a file and a written one lasts through a power cut. Throws
// std::runtime_error "Unable to write file "<path>"" with the reason on a
// second line.
void WriteIniFile(const std::string& path, const IniFile& ini);

}  // namespace ionlog
