#include "import/win1252.h"

#include <QSet>

#include <gtest/gtest.h>

namespace kestrel {
namespace {

TEST(Windows1252, EveryByteSurvivesARoundTrip)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = DecodeWindows1252(all);
    ASSERT_EQ(text.size(), 256);
    bool exact = false;
    EXPECT_EQ(EncodeWindows1252(text, &exact), all);
    EXPECT_TRUE(exact);
    // No two bytes share a character, or a round trip could not hold.
    EXPECT_EQ(QSet<QChar>(text.begin(), text.end()).size(), 256);
}

TEST(Windows1252, CharactersOfTheCodePage)
{
    struct Case { unsigned char byte; char16_t expected; };
    const Case cases[] = {
        {0x00, 0x0000}, {0x41, u'A'}, {0x7F, 0x007F},
        {0x80, 0x20AC}, // euro sign
        {0x85, 0x2026}, {0x92, 0x2019}, {0x96, 0x2013}, {0x9F, 0x0178},
        // undefined in the code page: kept as the C1 control of that value
        {0x81, 0x0081}, {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x9D, 0x009D},
        {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Windows1252ToUnicode(c.byte), c.expected) << "byte " << int(c.byte);
}

TEST(Windows1252, CharactersOutsideTheCodePageAreMarked)
{
    bool exact = true;
    EXPECT_EQ(EncodeWindows1252(u"a\u0080b\u4E2D", &exact), QByteArray("a?b?"));
    EXPECT_FALSE(exact);
}

TEST(Windows1252, Utf8TextEncodesAsTheDecoderReadsIt)
{
    const struct {
        const char* utf8;
        const char* bytes;
        bool exact;
    } cases[] = {
        {"plain ASCII, with\ttab", "plain ASCII, with\ttab", true},
        {"caf\xc3\xa9 \xe2\x82\xac" "5 \xe2\x80\x9cq\xe2\x80\x9d", "caf\xe9 \x80" "5 \x93q\x94", true},
        {"\xc2\x81\xc2\x9d", "\x81\x9d", true},            // the undefined bytes come back
        {"\xe4\xb8\xad!", "?!", false},                       // not in the code page
        {"\xf0\x9f\x98\x80", "?", false},                     // nor beyond 16 bits
        {"bad \xc3 end", "bad ? end", false},                  // a cut sequence
        {"\xff", "?", false},
    };
    for (const auto& c : cases) {
        std::string out = "x";
        EXPECT_EQ(AppendUtf8AsWindows1252(out, c.utf8), c.exact) << c.utf8;
        EXPECT_EQ(out, std::string("x") + c.bytes) << c.utf8;
    }
    // Every byte survives decode, UTF-8 and back.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QByteArray utf8 = DecodeWindows1252(all).toUtf8();
    std::string back;
    EXPECT_TRUE(AppendUtf8AsWindows1252(back, std::string_view(utf8.constData(), std::size_t(utf8.size()))));
    EXPECT_EQ(QByteArray(back.data(), qsizetype(back.size())), all);
}

TEST(Windows1252, DecodingReusesAndResizesTheTarget)
{
    QString out = QStringLiteral("a much longer previous line");
    DecodeWindows1252(QByteArrayView("x\x80y"), out);
    EXPECT_EQ(out, QString::fromUtf16(u"x\u20ACy"));
    DecodeWindows1252(QByteArrayView(), out);
    EXPECT_TRUE(out.isEmpty());
}

} // namespace
} // namespace kestrel
