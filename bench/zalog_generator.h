#pragma once

// Writes firewall logs as they are met in the wild, for benchmarks and for
// tests that read a large log: every entry type, the messy real-world
// shapes, several header variants, comma or tab delimiters (optionally
// switching half-way), zone texts, empty lines and a share of lines that
// must end up as problem lines. A fixed seed gives the same file on every
// run, and the generator counts what a correct reader must make of it.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kestrel::bench {

struct GeneratorOptions {
    std::uint64_t seed = 20030102;
    long long lines = 1000000;        // entry and problem lines, not counting header or empty lines
    bool tab = false;                 // tab instead of comma
    bool switchDelimiter = false;     // change comma <-> tab half-way through
    int problemPerMille = 20;         // share of problem lines
    int emptyPerMille = 5;            // empty lines between entries
    enum class Header { None, ClientAndColumns, Columns, RepeatedTagged, TabSevenColumns };
    Header header = Header::ClientAndColumns;
    const char* lineEnd = "\r\n";
    // Entries in the order a firewall writes them, 30 seconds apart from
    // the start of 2003 on, instead of any day and time of that year.
    bool inDateOrder = false;
};

struct GeneratorCounts {
    long long entries = 0;            // lines a reader must store
    long long problems = 0;           // lines a reader must set aside
    long long emptyLines = 0;
    long long bytes = 0;
    long long perType[10] = {};       // by kTypes below
};

inline constexpr const char* kTypes[10] = {"FWIN", "FWOUT", "PE", "ACCESS", "LOCK", "MS", "FWROUTE", "FWIN_OK", "ZLUpdate", "PE"};

class ZaLogGenerator {
public:
    explicit ZaLogGenerator(GeneratorOptions options) : m_o(options), m_state(options.seed) {}

    // Writes the whole log to `out`; false when writing failed.
    bool write(std::FILE* out)
    {
        m_out = out;
        m_delim = m_o.tab ? '\t' : ',';
        writeHeader();
        // The first entry is always a plain six-field one: a seventh field
        // there would refuse the whole file.
        emitEntry(0, true);
        for (long long i = 1; i < m_o.lines; ++i) {
            if (m_o.switchDelimiter && i == m_o.lines / 2) {
                m_delim = m_delim == ',' ? '\t' : ',';
                // The first line in the new delimiter is how a reader finds
                // it, by the first character that is no letter, digit or
                // space: a type such as FWIN_OK would offer its '_' instead
                // and the line would rightly be a problem line.
                emitEntry(0, true);
                continue;
            }
            if (below(1000) < unsigned(m_o.emptyPerMille)) {
                put("");
                ++m_counts.emptyLines;
            }
            if (below(1000) < unsigned(m_o.problemPerMille))
                emitProblem();
            else
                emitEntry(int(below(10)), false);
        }
        flush();
        return m_ok;
    }

    const GeneratorCounts& counts() const { return m_counts; }

private:
    // splitmix64: small, fast, and the same sequence with every compiler
    // (the standard distributions are not).
    std::uint64_t nextRandom()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    unsigned below(unsigned n) { return unsigned(nextRandom() % n); }
    template <size_t N>
    const char* pick(const char* const (&items)[N]) { return items[below(N)]; }

    void put(const std::string& line)
    {
        m_buffer += line;
        m_buffer += m_o.lineEnd;
        if (m_buffer.size() > (1u << 20))
            flush();
    }
    void flush()
    {
        if (!m_buffer.empty() && std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_out) != m_buffer.size())
            m_ok = false;
        m_counts.bytes += (long long)m_buffer.size();
        m_buffer.clear();
    }

    std::string join(std::initializer_list<std::string> fields)
    {
        std::string line;
        bool firstField = true;
        for (const std::string& f : fields) {
            if (!firstField)
                line += m_delim;
            line += f;
            firstField = false;
        }
        return line;
    }

    // The column headers' line in the current delimiter. Appended name by
    // name: gcc 12 warns falsely of an overflow in an inlined chain of +.
    std::string columnsLine() const
    {
        std::string line = "type";
        for (const char* name : {"date", "time", "source", "destination", "transport"}) {
            line += m_delim;
            line += name;
        }
        return line;
    }

    void writeHeader()
    {
        using H = GeneratorOptions::Header;
        const std::string columns = columnsLine();
        switch (m_o.header) {
        case H::None:
            break;
        case H::ClientAndColumns:
            put("");
            put("ZoneAlarm Logging Client v2.6.362");
            put("Windows 98-4.10.2222-A-SP");
            put("");
            put(columns);
            break;
        case H::Columns:
            put(columns);
            break;
        case H::RepeatedTagged:
            // Only the first is a header; the others are read as entries and
            // fail on their date.
            put(columns + " [ZoneAlarm]");
            put(columns + " [ZoneAlarm Pro]");
            put(columns + " [ZoneAlarm Plus]");
            m_counts.problems += 2;
            break;
        case H::TabSevenColumns:
            m_delim = '\t';
            put("type\tdate\ttime\tsource\tdestination\ttransport\tdirection");
            break;
        }
    }

    std::string date()
    {
        char text[32];
        const char sep = below(4) == 0 ? '.' : '/';
        if (m_o.inDateOrder) {
            // Months of 28 days, as the other dates use: every one valid.
            m_seconds += 30;
            const unsigned day = unsigned(m_seconds / 86400);
            std::snprintf(text, sizeof text, "%u%c%02u%c%02u", 2003 + day / 336, sep, 1 + day / 28 % 12, sep, 1 + day % 28);
            return text;
        }
        std::snprintf(text, sizeof text, "2003%c%02u%c%02u", sep, 1 + below(12), sep, 1 + below(28));
        return text;
    }

    std::string timeAndZone()
    {
        static const char* const zones[] = {" -5:00 GMT", " +2:00 GMT", " -5:00 GMTGMT", " GMT", " +10:00 GMT", ""};
        char text[16];
        if (m_o.inDateOrder) {
            const unsigned inDay = unsigned(m_seconds % 86400);
            std::snprintf(text, sizeof text, "%02u:%02u:%02u", inDay / 3600, inDay / 60 % 60, inDay % 60);
            return text + std::string(pick(zones));
        }
        const unsigned hour = below(24);
        if (hour < 10 && below(2) == 0)
            std::snprintf(text, sizeof text, "%u:%02u:%02u", hour, below(60), below(60));
        else
            std::snprintf(text, sizeof text, "%02u:%02u:%02u", hour, below(60), below(60));
        return text + std::string(pick(zones));
    }

    std::string address()
    {
        return std::to_string(1 + below(223)) + "." + std::to_string(below(256)) + "." + std::to_string(below(256)) + "."
            + std::to_string(1 + below(254));
    }
    std::string port() { return std::to_string(below(4) == 0 ? 1 + below(1024) : 1024 + below(64000)); }

    std::string program()
    {
        static const char* const programs[] = {
            "C:\\Program Files\\Internet Explorer\\IEXPLORE.EXE",
            "C:\\Program Files\\Outlook Express\\msimn.exe",
            "D:\\Games\\Some Game 2\\game launcher.exe",
            "C:\\WINDOWS\\SYSTEM\\RPCSS.EXE",
        };
        return pick(programs);
    }

    void emitEntry(int kind, bool first)
    {
        static const char* const transports[] = {"TCP", "UDP", "ICMP", "TCP (flags:S)", "N/A"};
        static const char* const sentences[] = {
            "The firewall has blocked Internet access to your computer [NetBIOS Session] from 10.0.0.2 [TCP Port 1038]",
            "Microsoft Outlook was prevented from connecting: access denied; see (Programs) settings",
            "Internet Lock engaged [Pass-Lock]: all traffic stopped",
        };
        static const char* const descriptions[] = {"Internet Explorer", "Outlook Express", "Remote Procedure Call"};
        static const char* const attachments[] = {"virus.pif", "party invitation.doc.scr", "readme.exe"};
        const std::string d = date(), t = timeAndZone();
        std::string line;
        switch (first ? 0 : kind) {
        case 0: // incoming probe
            line = join({"FWIN", d, t, address() + ":" + port(), address() + ":" + port(), pick(transports)});
            break;
        case 1:
            line = join({"FWOUT", d, t, address() + ":" + port(), address() + ":" + port(), "UDP"});
            break;
        case 2: { // a program before it had permission: five, six or seven fields
            const unsigned shape = below(3);
            if (shape == 0)
                line = join({"PE", d, t, program(), address() + ":" + port(), "N/A"});
            else if (shape == 1)
                line = join({"PE", d, t, pick(descriptions), program()});
            else
                line = join({"PE", d, t, pick(descriptions), program(), address() + ":" + port(), "N/A"});
            break;
        }
        case 3: // a whole sentence as the source
            line = join({"ACCESS", d, t, pick(sentences), "N/A", "N/A"});
            break;
        case 4:
            line = join({"LOCK", d, t, address() + ":" + port(), address() + ":" + port(), "TCP"});
            break;
        case 5: // a quarantined attachment: four or five fields
            line = below(2) ? join({"MS", d, t, pick(attachments)}) : join({"MS", d, t, pick(attachments), ""});
            break;
        case 6:
            line = join({"FWROUTE", d, t, address(), "", ""});
            break;
        case 7:
            line = join({"FWIN_OK", d, t, address() + ":" + port(), "", ""});
            break;
        case 8:
            line = join({"ZLUpdate", d, t, "", "", ""});
            break;
        default: // another program path as the source, with a port-like tail
            line = join({"PE", d, t, program(), address() + ":" + port(), "TCP"});
            break;
        }
        put(line);
        ++m_counts.entries;
        ++m_counts.perType[first ? 0 : kind];
    }

    void emitProblem()
    {
        const std::string d = date(), t = timeAndZone();
        std::string line;
        switch (below(6)) {
        case 0:
            line = join({"FWIN", "2003/13/45", t, address() + ":" + port(), address() + ":" + port(), "TCP"});
            break;
        case 1:
            line = join({"FWIN", d, "25:61:00 GMT", address() + ":" + port(), address() + ":" + port(), "TCP"});
            break;
        case 2:
            line = columnsLine() + " [ZoneAlarm]";
            break;
        case 3:
            line = std::string(1 + below(8), ' ');
            break;
        case 4:
            line = join({"FWIN", d, t, address() + ":99999999999", address() + ":80", "TCP"});
            break;
        default: {
            // Binary damage: no line ends, no delimiter a reader could take
            // for the file's own, and no digits, so no date can be read.
            const unsigned length = 20 + below(60);
            for (unsigned i = 0; i < length; ++i) {
                char c;
                do
                    c = char(below(256));
                while (c == '\r' || c == '\n' || c == ',' || c == '\t' || (c >= '0' && c <= '9'));
                line += c;
            }
            break;
        }
        }
        put(line);
        ++m_counts.problems;
    }

    GeneratorOptions m_o;
    std::uint64_t m_state;
    long long m_seconds = 0;     // inDateOrder: since the start of 2003
    std::FILE* m_out = nullptr;
    std::string m_buffer;
    char m_delim = ',';
    bool m_ok = true;
    GeneratorCounts m_counts;
};

} // namespace kestrel::bench
