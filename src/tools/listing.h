// The text listing of a menu file, written by `quarcfg show` and read by
// `quarcfg new`: one line for the title, one for each entry.
//
//   *|title
//   A|description|command          (letters A to P)
//
// Pure: no I/O. Both directions keep to the same rules, so that formatting
// a record and parsing the listing gives the record's texts byte for byte:
// - A text is what the rest of the system reads of its field: up to its NUL,
//   or the field's width less one when it has none.
// - Characters are the PC character set shown as UTF-8 through the code
//   page table, all 256 codes; the control codes appear as their glyphs, so
//   a listing holds no byte that a terminal acts on.
// - "\|" stands for a "|" (always written so in a description, the field a
//   "|" would end) and "\\" for a "\" where a "|" or "\" follows; any other
//   "\" is itself. In the last field of a line a bare "|" is a character.
// - On reading, blank lines and lines beginning with "#" are skipped and a
//   CR before a line's end is dropped. A listing from elsewhere may hold
//   ASCII control bytes too; CR, ^Z and NUL cannot be stored.
#pragma once

#include <string>
#include <string_view>

#include "config/config.h"

// The listing of `record`'s title and sixteen entries.
std::string listing_format(const MenuConfig& record);

// Fills the texts of `record` (cleared first, marker set) from a listing.
// On error returns false and sets `error` to a message naming the line.
bool listing_parse(std::string_view text, MenuConfig& record, std::string& error);
