/*
 * Builds lines of CSV or tab-separated text: a record joins its fields with the format's
 * separator, makes each one fit that format, and ends with a line feed.
 */
#include "cli/delimited.h"

namespace kestrel {

void AppendDelimitedField(std::string& out, std::string_view field, ListFormat format)
{
    // Tabs and line breaks become spaces, so the original characters are lost.
    if (format == ListFormat::Tsv) {
        for (const char c : field)
            out.push_back(c == '\t' || c == '\r' || c == '\n' ? ' ' : c);
        return;
    }
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        out.append(field);
        return;
    }
    out.push_back('"');
    // Inner quotes are doubled: a"b becomes "a""b".
    for (const char c : field) {
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

std::string DelimitedRecord(const std::vector<std::string_view>& fields, ListFormat format)
{
    std::string out;
    const char separator = format == ListFormat::Tsv ? '\t' : ',';
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out.push_back(separator);
        AppendDelimitedField(out, fields[i], format);
    }
    out.push_back('\n');
    return out;
}

} // namespace kestrel
