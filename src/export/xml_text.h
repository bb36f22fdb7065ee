// SPDX-License-Identifier: GPL-3.0-or-later
// The one place where texts become XML character data for the spreadsheet
// documents, so that no field value can break them.
#pragma once

#include <string>
#include <string_view>

namespace ionlog {

// Appends text to out as XML 1.0 character data:
// - "&", "<" and ">" become "&amp;", "&lt;" and "&gt;";
// - LF and CR become "&#10;" and "&#13;", so a line break inside a value survives
//   a parser's line-end normalisation and the document keeps its CR-only line ends;
// - each maximal ill-formed UTF-8 subsequence (a foreign byte, a character cut
//   short at the end of a fixed-width field, an overlong form, a surrogate)
//   becomes one U+FFFD, and so does each character XML 1.0 forbids (C0 controls
//   other than TAB, LF and CR; U+FFFE; U+FFFF);
// - everything else, TAB included, is copied unchanged.
void AppendXmlText(std::string& out, std::string_view text);
// The same for a writer that escapes markup itself (the .xlsx library): only
// the ill-formed and forbidden parts are replaced, "&", "<", ">", LF and CR
// are copied as they are.
void AppendXmlCharacters(std::string& out, std::string_view text);

}  // namespace ionlog
