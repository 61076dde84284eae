/*
 * Converts between Windows-1252 bytes and Unicode text. Decoding is one table lookup per byte,
 * while encoding passes the ranges shared with Latin-1 straight through and searches the 32
 * special positions for the rest. Both directions draw on kHighControls, so a change there alters
 * them together and keeps them inverse.
 */
#include "import/win1252.h"

#include <array>

namespace kestrel {

namespace {

// 0x80-0x9F; the rest of the code page equals Latin-1. The undefined bytes
// keep their own value (C1 controls) so no byte is lost.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98-9F
};

constexpr std::array<char16_t, 256> makeTable()
{
    // The identity fill must come first, since the second loop overwrites 0x80 to 0x9F: byte 0x80
    // ends as 0x20AC, while 0xE9 stays 0x00E9.
    std::array<char16_t, 256> table{};
    for (int b = 0; b < 256; ++b)
        table[b] = char16_t(b);
    for (int i = 0; i < 32; ++i)
        table[0x80 + i] = kHighControls[i];
    return table;
}

constexpr std::array<char16_t, 256> kTable = makeTable();

// Byte for a character outside Latin-1 (or a C1 position), or -1.
int encodeSpecial(char16_t c)
{
    // The index gives the byte: 0x2019 sits at index 18, so the result is 0x92. An undefined
    // position such as 0x81 finds itself.
    for (int i = 0; i < 32; ++i)
        if (kHighControls[i] == c)
            return 0x80 + i;
    return -1;
}

} // namespace

char16_t Windows1252ToUnicode(unsigned char byte)
{
    return kTable[byte];
}

void DecodeWindows1252(QByteArrayView bytes, QString& out)
{
    const qsizetype n = bytes.size();
    // One byte becomes exactly one UTF-16 unit, so this size is final and the old content of out
    // is overwritten.
    out.resize(n);
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    const auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
    for (qsizetype i = 0; i < n; ++i)
        dst[i] = kTable[src[i]];
}

QString DecodeWindows1252(QByteArrayView bytes)
{
    QString out;
    DecodeWindows1252(bytes, out);
    return out;
}

QByteArray EncodeWindows1252(QStringView text, bool* exact)
{
    // The buffer starts uninitialised, so each branch below must write its slot. Work goes by
    // UTF-16 unit, so a surrogate pair becomes two question marks.
    QByteArray out(text.size(), Qt::Uninitialized);
    char* dst = out.data();
    bool allExact = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            dst[i] = char(c);
            continue;
        }
        // Characters 0x80 to 0x9F come here too, because most of those byte values stand for other
        // characters.
        const int b = encodeSpecial(c);
        if (b >= 0) {
            dst[i] = char(b);
        } else {
            dst[i] = '?';
            allExact = false;
        }
    }
    if (exact)
        *exact = allExact;
    return out;
}

bool AppendUtf8AsWindows1252(std::string& out, std::string_view utf8)
{
    bool exact = true;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        // The run of ASCII bytes, copied in one go.
        const auto* run = p;
        while (p < end && *p < 0x80)
            ++p;
        if (p > run)
            out.append(reinterpret_cast<const char*>(run), std::size_t(p - run));
        if (p >= end)
            break;
        char32_t c = 0;
        int more = 0;
        if ((*p & 0xE0) == 0xC0) {
            c = *p & 0x1F;
            more = 1;
        } else if ((*p & 0xF0) == 0xE0) {
            c = *p & 0x0F;
            more = 2;
        } else if ((*p & 0xF8) == 0xF0) {
            c = *p & 0x07;
            more = 3;
        } else {
            more = -1;
        }
        // The lead byte is consumed even when invalid, so the loop moves forward on malformed
        // input.
        ++p;
        for (int i = 0; i < more; ++i) {
            // The byte that breaks a sequence is not consumed but read again as a new start: C3 41
            // gives "?A".
            if (p >= end || (*p & 0xC0) != 0x80) {
                more = -1;
                break;
            }
            // Each continuation byte adds six bits: E2 80 99 grows from 0x02 to 0x80 to 0x2019,
            // which encodeSpecial turns into 0x92.
            c = (c << 6) | (*p++ & 0x3F);
        }
        // A character above 0xFFFF keeps -1 and yields a single question mark.
        int byte = -1;
        if (more >= 0) {
            if (c >= 0xA0 && c <= 0xFF)
                byte = int(c);
            else if (c <= 0xFFFF)
                byte = encodeSpecial(char16_t(c));
        }
        if (byte < 0) {
            out.push_back('?');
            exact = false;
        } else {
            out.push_back(char(byte));
        }
    }
    return exact;
}

} // namespace kestrel
