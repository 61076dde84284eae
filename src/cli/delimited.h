#pragma once

// Records of the delimited text `list` writes, from UTF-8 fields.

#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

enum class ListFormat { Csv, Tsv };

// Appends one field to `out`. CSV: a field holding a comma, a double quote,
// a CR or an LF goes between double quotes with its double quotes doubled
// (RFC 4180). TSV has no quoting, so a TAB, CR or LF inside a field becomes
// a blank, as the grid shows it.
void AppendDelimitedField(std::string& out, std::string_view field, ListFormat format);

// The fields joined by the format's separator, ended by a line feed.
std::string DelimitedRecord(const std::vector<std::string_view>& fields, ListFormat format);

} // namespace kestrel
