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
    QByteArray out(text.size(), Qt::Uninitialized);
    char* dst = out.data();
    bool allExact = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            dst[i] = char(c);
            continue;
        }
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

} // namespace kestrel
