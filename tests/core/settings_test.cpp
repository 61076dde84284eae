/*
 * Checks that the settings catalogue, the stored settings and the saved-font text work together.
 * The catalogue names each setting by section and key and gives the fallback that
 * ReadSettingOrDefault returns while no text is stored. Tests that touch the store create a
 * TestHome first, because the default and missing-key cases depend on starting with nothing
 * stored. A font travels through one setting as fields joined by bars, written by SaveFont and
 * taken apart by LoadFont. Val is tested on its own and needs no store.
 */
#include "core/settings.h"
#include "platform/settings_store.h"
#include "support/qt_text.h"
#include "support/test_env.h"

#include <QDate>
#include <QFont>

#include <gtest/gtest.h>

#include <set>
#include <utility>

using namespace kestrel;

namespace {

} // namespace

TEST(SettingsCatalogue, EachKeyListedOnce)
{
    std::set<std::pair<std::string, std::string>> seen;
    for (const SettingInfo& info : SettingsCatalogue()) {
        // Identity is the pair of section and key, so the same key name may appear in two sections
        // without counting as a duplicate.
        const auto id = std::make_pair(std::string(info.section), info.key.toStdString());
        EXPECT_TRUE(seen.insert(id).second) << info.section << "\\" << id.second;
    }
    // An empty catalogue would pass the duplicate check above, so each section must also have at
    // least one entry.
    for (const char* section : {keys::Section, keys::TrackingSection, keys::WhoisSection, keys::EmailSection}) {
        const bool any = std::any_of(seen.begin(), seen.end(), [&](const auto& id) { return id.first == section; });
        EXPECT_TRUE(any) << section;
    }
}

TEST(SettingsCatalogue, FirstStartGivesEveryDefault)
{
    test::TestHome home;
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    // The expected values are spelled out here instead of being taken from the catalogue, so a
    // changed default has to be changed here as well. A null QString stands for a setting whose
    // default is no text.
    const struct {
        const char* section;
        const char* key;
        QString expected;
    } cases[] = {
        {keys::Section, keys::MainWinHeight, s("7680")},
        {keys::Section, keys::MainWinWidth, s("9240")},
        {keys::Section, keys::Descend, s("False")},
        {keys::Section, keys::Sort, s("3")},
        {keys::Section, keys::Days, s("2")},
        {keys::Section, keys::LogName, s("Kestrel")},
        {keys::Section, keys::Colour, s("0")},
        {keys::Section, keys::Severity, s("0")},
        {keys::Section, keys::CountryColumn, s("0")},
        {keys::Section, keys::NetworkColumn, s("0")},
        {keys::Section, keys::ExternalApp, s("0")},
        {keys::Section, keys::ActAnScope, s("0")},
        {keys::Section, keys::ActAnFrom, today},
        {keys::Section, keys::ActAnTo, today},
        {keys::Section, keys::ActAnExc, s("000000")},
        {keys::Section, keys::ActAnFriendly, s("0")},
        {keys::Section, keys::ActAnHits, s("3")},
        {keys::Section, keys::ActAnTF, s("5")},
        {keys::Section, keys::MainWinTop, QString()},
        {keys::Section, keys::ExternalWhois, QString()},
        {keys::TrackingSection, keys::WarnOn, s("False")},
        {keys::WhoisSection, keys::WhoisCount, QString()},
        {keys::WhoisSection, keys::HexillionHost, s("www.hexillion.com")},
        {keys::WhoisSection, keys::GeekToolsHost, s("www.geektools.com")},
        {keys::WhoisSection, keys::SamSpadeHost, s("www.samspade.org")},
        {keys::EmailSection, "Preset3", QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadSettingOrDefault(c.section, s(c.key)).toStdString(), c.expected.toStdString()) << c.key;

    // The background default is a colour value, whatever the desktop's.
    bool numeric = false;
    // Only the form can be checked, as the value depends on the desktop; toUInt clears the flag
    // for empty, negative or non-numeric text.
    ReadSettingOrDefault(keys::Section, s(keys::BGColour)).toUInt(&numeric);
    EXPECT_TRUE(numeric);

    // Every listed default is what a reader of the empty store gets.
    for (const SettingInfo& info : SettingsCatalogue())
        EXPECT_EQ(ReadSettingOrDefault(info.section, info.key), info.fallback) << info.key.toStdString();
}

TEST(SettingsCatalogue, EmptyTextCountsAsMissingAndAStoredValueWins)
{
    test::TestHome home;
    // Storing a null text must act like removing the setting: the read falls back to "3" although
    // a write took place.
    WriteSetting(keys::Sort, QString());
    EXPECT_EQ(ReadSettingOrDefault(keys::Section, s(keys::Sort)), s("3"));
    WriteSetting(keys::Sort, s("7"));
    EXPECT_EQ(ReadSettingOrDefault(keys::Section, s(keys::Sort)), s("7"));
    WriteSettingIn(keys::EmailSection, s("Preset0"), s("/tmp/a.txt"));
    EXPECT_EQ(ReadSettingIn(keys::EmailSection, s("Preset0")), s("/tmp/a.txt"));
    // GetSetting has to find the value that WriteSettingIn stored, so both must reach the same
    // section and key.
    EXPECT_EQ(GetSetting(s("Email"), s("Preset0")), s("/tmp/a.txt"));
}

TEST(SettingsCatalogue, OlderVersionsKeysAreMarked)
{
    // The whole set is compared, so a key that gains the legacy mark fails this test just as one
    // that loses it does.
    std::set<std::string> legacy;
    for (const SettingInfo& info : SettingsCatalogue()) {
        if (info.legacy)
            legacy.insert(std::string(info.section) + "\\" + info.key.toStdString());
    }
    const std::set<std::string> expected{"Settings\\LogLoc", "Settings\\AutoImport", "Settings\\AutoUpdate",
                                         "Settings\\UpdateInterval", "Settings\\EmptyLog", "Settings\\Client",
                                         "Settings\\WinVer", "Settings\\DNSTimeout", "Tracking\\FirstNew",
                                         "Tracking\\LastNew"};
    EXPECT_EQ(legacy, expected);
}

TEST(SavedFont, WritesSixFieldsWithAPointDecimal)
{
    test::TestHome home;
    // The bars separate family, size, bold, italic, strike-out and underline, in that order. Whole
    // sizes are written without a decimal part, so 10 gives "10" while 8.25 keeps its fraction.
    const struct {
        const char* family;
        double size;
        bool bold, italic, strike, underline;
        const char* expected;
    } cases[] = {
        {"Arial", 10, true, false, false, false, "Arial|10|1|0|0|0"},
        {"MS Sans Serif", 8.25, false, false, false, false, "MS Sans Serif|8.25|0|0|0|0"},
        {"Courier", 9.5, false, true, true, true, "Courier|9.5|0|1|1|1"},
    };
    for (const auto& c : cases) {
        QFont font;
        font.setFamily(s(c.family));
        font.setPointSizeF(c.size);
        font.setBold(c.bold);
        font.setItalic(c.italic);
        font.setStrikeOut(c.strike);
        font.setUnderline(c.underline);
        SaveFont(font, keys::LogFont);
        // The text is checked before it is read back; a round trip alone would miss a change of
        // format made in both SaveFont and LoadFont.
        EXPECT_EQ(ReadSetting(keys::LogFont).toStdString(), std::string(c.expected));

        // A fresh font is used so that what the checks below find comes from the stored text, not
        // from the font that was saved.
        QFont back;
        LoadFont(back, keys::LogFont);
        EXPECT_EQ(back.family(), font.family());
        EXPECT_DOUBLE_EQ(back.pointSizeF(), c.size);
        EXPECT_EQ(back.bold(), c.bold);
        EXPECT_EQ(back.italic(), c.italic);
        EXPECT_EQ(back.strikeOut(), c.strike);
        EXPECT_EQ(back.underline(), c.underline);
    }
}

TEST(SavedFont, EachFieldAppliedOnItsOwn)
{
    test::TestHome home;
    // Every flag starts switched on and the size is 12, which makes a cleared flag distinguishable
    // from one that was left alone.
    const auto startFont = [] {
        QFont f(s("Serif"));
        f.setPointSize(12);
        f.setBold(true);
        f.setItalic(true);
        f.setStrikeOut(true);
        f.setUnderline(true);
        return f;
    };

    // A missing key changes nothing.
    QFont untouched = startFont();
    // No text at all differs from a short text: here the flags survive, while "Arial|10" in the
    // table below clears all four.
    LoadFont(untouched, keys::LogFont);
    EXPECT_EQ(untouched, startFont());

    // Traced for "Arial|big|1|yes|2|1": "big" is no number, so 12 stays; "1" sets bold; "yes" and
    // "2" clear italic and strike-out; the last "1" sets underline. In "|0|0|1|0|0" the empty
    // family keeps Serif and the size 0 keeps 12.
    const struct {
        const char* stored;
        const char* family;   // expected
        double size;
        bool bold, italic, strike, underline;
    } cases[] = {
        // Two fields: name and size, every flag cleared.
        {"Arial|10", "Arial", 10, false, false, false, false},
        // An unreadable size keeps the old one; only "1" sets a flag.
        {"Arial|big|1|yes|2|1", "Arial", 12, true, false, false, true},
        {"|0|0|1|0|0", "Serif", 12, false, true, false, false},
        {"Mono|7.5|1|1|1|1", "Mono", 7.5, true, true, true, true},
    };
    for (const auto& c : cases) {
        WriteSetting(keys::LogFont, s(c.stored));
        // Built anew for each row, so no field can carry over from the row before.
        QFont font = startFont();
        LoadFont(font, keys::LogFont);
        EXPECT_EQ(font.family(), s(c.family)) << c.stored;
        EXPECT_DOUBLE_EQ(font.pointSizeF(), c.size) << c.stored;
        EXPECT_EQ(font.bold(), c.bold) << c.stored;
        EXPECT_EQ(font.italic(), c.italic) << c.stored;
        EXPECT_EQ(font.strikeOut(), c.strike) << c.stored;
        EXPECT_EQ(font.underline(), c.underline) << c.stored;
    }
}

TEST(Val, TakesTheLeadingNumber)
{
    // Reading skips leading blanks and tabs, accepts a sign and stops at the first character that
    // cannot continue the number. So "1.2.3" ends at the second point and gives 1.2, and "2 3"
    // ends at the inner blank and gives 2. Text without any leading digits gives 0 instead of an
    // error.
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"12abc", 12}, {" 3.5", 3.5}, {"", 0}, {"abc", 0}, {"-1", -1}, {"+4", 4},
        {"1.2.3", 1.2}, {".", 0}, {"0", 0}, {"\t7 ", 7}, {"2 3", 2},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Val(s(c.text)), c.expected) << c.text;
}
