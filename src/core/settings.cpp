/*
 * Gives typed and defaulted access to the per-user settings store. Reads and writes funnel through
 * ReadSettingIn and WriteSettingIn, which hand the section and key to the platform store; the
 * shorter forms fix the section to "Settings". A separate path supplies defaults:
 * SettingsCatalogue builds the full table of keys, SettingDefault searches it, and
 * ReadSettingOrDefault turns to it when the store yields nothing. Nothing is cached here, so each
 * call sees the store, the date and the palette as they are then. Fonts are packed into one text
 * value, and their size is read back through Val.
 */
#include "core/settings.h"

#include "core/app_state.h"
#include "core/text.h"
#include "platform/settings_store.h"

#include <QDate>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QStringList>

namespace kestrel {

namespace {

QString text(const char* value) { return QString::fromLatin1(value); }
QString number(int value) { return QString::number(value); }

// The grid background when the user never chose one: the desktop's window
// background, white without a desktop (tools, tests without a GUI).
QString systemBackground()
{
    // The palette belongs to QGuiApplication, so the cast must succeed before it is asked for. It
    // also fails when no application object exists at all, and the result is then "16777215", the
    // decimal text of 0xFFFFFF.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QString::number(0xFFFFFF);
    return QString::number(ToWinColour(QGuiApplication::palette().color(QPalette::Base)));
}

} // namespace

// Builds the table anew on each call, in a fixed order: window and listing keys, the numbered
// colours, the remaining keys, the numbered presets, then the legacy keys. An entry with {} as its
// fallback has no default to substitute.
std::vector<SettingInfo> SettingsCatalogue()
{
    using namespace keys;
    const char* S = Section;
    // Taken once per build, so the four From and To entries agree even if midnight passes
    // meanwhile. Keeping the finished table between calls would freeze this date in a program left
    // running overnight.
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    std::vector<SettingInfo> all = {
        {S, text(MainWinTop), {}},
        {S, text(MainWinLeft), {}},
        {S, text(MainWinHeight), number(defaults::MainWinHeight)},
        {S, text(MainWinWidth), number(defaults::MainWinWidth)},
        {S, text(Descend), text(defaults::Descend)},
        {S, text(Sort), number(defaults::Sort)},
        {S, text(Range), {}},
        {S, text(Start), {}},
        {S, text(End), {}},
        {S, text(Days), text(defaults::Days)},
        {S, text(ColWidths), {}},
        {S, text(LogName), text(defaults::LogName)},
        {S, text(LogFont), {}},
        {S, text(Colour), text(defaults::Colour)},
    };
    // Group colours without a stored value keep the built-in colour table.
    for (int i = 0; i < defaults::ColourGroups; ++i)
        all.push_back({S, text(ColourN) + number(i), {}});
    // A second list, because the loop above has to put its numbered keys between the two.
    const std::vector<SettingInfo> rest = {
        {S, text(BGColour), systemBackground()},
        {S, text(Severity), text(defaults::Severity)},
        {S, text(CountryColumn), text(defaults::CountryColumn)},
        {S, text(NetworkColumn), text(defaults::NetworkColumn)},
        {S, text(GMT), {}},
        {S, text(ExternalWhois), {}},
        {S, text(ExternalApp), text(defaults::ExternalApp)},
        {S, text(Whois), {}},
        {S, text(AlternateLog), {}},
        {S, text(FollowLogs), {}},
        {S, text(TrackingWinTop), {}},
        {S, text(TrackingWinLeft), {}},
        {S, text(TaggedWinTop), {}},
        {S, text(TaggedWinLeft), {}},
        {S, text(StatsWinTop), {}},
        {S, text(StatsWinLeft), {}},
        {S, text(StatsWinWidth), {}},
        {S, text(StatsWinHeight), {}},
        {S, text(StatColWidths), {}},
        {S, text(AOneHit), {}},
        {S, text(ActAnTop), {}},
        {S, text(ActAnLeft), {}},
        {S, text(ActAnWidth), {}},
        {S, text(ActAnHeight), {}},
        {S, text(ActAnColWidths), {}},
        {S, text(ActAnScope), text(defaults::ActAnScope)},
        {S, text(ActAnFrom), today},
        {S, text(ActAnTo), today},
        {S, text(ActAnExc), text(defaults::ActAnExc)},
        {S, text(ActAnFriendly), text(defaults::ActAnFriendly)},
        {S, text(ActAnHits), text(defaults::ActAnHits)},
        {S, text(ActAnTF), text(defaults::ActAnTF)},
        {S, text(ScanTop), {}},
        {S, text(ScanLeft), {}},
        {S, text(ScanWidth), {}},
        {S, text(ScanHeight), {}},
        {S, text(ScanColWidths), {}},
        {S, text(ScanScope), text(defaults::ScanScope)},
        {S, text(ScanFrom), today},
        {S, text(ScanTo), today},
        {S, text(ScanGap), text(defaults::ScanGap)},
        {S, text(ScanPorts), text(defaults::ScanPorts)},
        {S, text(ScanHosts), text(defaults::ScanHosts)},
        {S, text(ScanSlowGap), text(defaults::ScanSlowGap)},
        {S, text(ScanSlowPorts), text(defaults::ScanSlowPorts)},
        {S, text(ScanFriendly), text(defaults::ScanFriendly)},
        {S, text(HomePage), text(defaults::HomePage)},
        {S, text(SupportMail), text(defaults::SupportMail)},
        {S, text(LocationDatabase), text(defaults::LocationDatabase)},
        {S, text(RdapService), text(defaults::RdapService)},
        {S, text(RdapWaitUntil), {}},
        {TrackingSection, text(WarnOn), text(defaults::WarnOn)},
        {WhoisSection, text(WhoisCount), {}},
        {WhoisSection, text(WhoisSelected), text(defaults::WhoisSelected)},
        {WhoisSection, text(HexillionHost), text(defaults::HexillionHost)},
        {WhoisSection, text(GeekToolsHost), text(defaults::GeekToolsHost)},
        {WhoisSection, text(SamSpadeHost), text(defaults::SamSpadeHost)},
        {EmailSection, text(EmailLast), {}},
        {EmailSection, text(AbuseMailboxExample), text(defaults::AbuseMailboxExample)},
    };
    all.insert(all.end(), rest.begin(), rest.end());
    for (int i = 0; i < defaults::EmailPresets; ++i)
        all.push_back({EmailSection, text(PresetN) + number(i), {}});
    // The final true marks these as legacy; their fallback stays empty, so a missing old key reads
    // as empty text and not as an invented value.
    for (const char* old : {legacy::LogLoc, legacy::AutoImport, legacy::AutoUpdate, legacy::UpdateInterval,
                            legacy::EmptyLog, legacy::Client, legacy::WinVer, legacy::DNSTimeout})
        all.push_back({S, text(old), {}, true});
    for (const char* old : {legacy::FirstNew, legacy::LastNew})
        all.push_back({TrackingSection, text(old), {}, true});
    return all;
}

// Both section and key must match exactly, including case. Each call builds the whole catalogue
// before searching it, so a loop over many keys does better to fetch the catalogue once.
QString SettingDefault(const char* section, const QString& key)
{
    for (const SettingInfo& info : SettingsCatalogue()) {
        // The sections are plain C strings: qstrcmp compares their characters, where == would
        // compare only pointers.
        if (qstrcmp(info.section, section) == 0 && info.key == key)
            return info.fallback;
    }
    return QString();
}

// Does not consult the catalogue: with no defaultValue given, a missing key comes back empty even
// if the catalogue lists a default for it.
QString ReadSetting(const char* key, const QString& defaultValue)
{
    return ReadSettingIn(keys::Section, QLatin1String(key), defaultValue);
}

void WriteSetting(const char* key, const QString& value)
{
    WriteSettingIn(keys::Section, QLatin1String(key), value);
}

QString ReadSettingIn(const char* section, const QString& key, const QString& defaultValue)
{
    return GetSetting(QLatin1String(section), key, defaultValue);
}

void WriteSettingIn(const char* section, const QString& key, const QString& value)
{
    SaveSetting(QLatin1String(section), key, value);
}

QString ReadSettingOrDefault(const char* section, const QString& key)
{
    const QString stored = ReadSettingIn(section, key);
    // Storing an empty text therefore cannot override a default: "Days" stored as "" still reads
    // as "2".
    return stored.isEmpty() ? SettingDefault(section, key) : stored;
}

double Val(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
        ++i;
    const qsizetype start = i;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        ++i;
    bool digits = false, point = false;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (IsAsciiDigit(c))
            digits = true;
        else if (c == QLatin1Char('.') && !point)
            point = true;
        else
            break;
    }
    // A sign or point alone, such as "-" or ".", is no number.
    if (!digits)
        return 0;
    return QStringView(text).mid(start, i - start).toDouble();
}

// The order of the fields is the stored format: LoadFont picks them by position, so a new field
// can only go at the end. A font sized in pixels has a pointSizeF of -1, which LoadFont ignores.
void SaveFont(const QFont& font, const char* key)
{
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    // QString::number never uses the locale's decimal comma, and 'g' drops
    // trailing zeros, so 8.25 stays "8.25" and 10 is "10".
    const QStringList fields{font.family(), QString::number(font.pointSizeF(), 'g', 6),
                             flag(font.bold()), flag(font.italic()), flag(font.strikeOut()), flag(font.underline())};
    WriteSetting(key, fields.join(QLatin1Char('|')));
}

void LoadFont(QFont& font, const char* key)
{
    const QString stored = ReadSetting(key);
    if (stored.isEmpty())
        return;
    const QStringList f = stored.split(QLatin1Char('|'));
    // Short or older values are allowed: an index past the end reads as empty text instead of
    // running off the list. "Arial|10|1" sets the family, the size and bold, and clears the other
    // three flags.
    const auto field = [&f](int i) { return i < f.size() ? f[i] : QString(); };
    if (!field(0).trimmed().isEmpty())
        font.setFamily(field(0).trimmed());
    // An empty or unreadable size gives 0 and leaves the font's own size alone; setPointSizeF
    // accepts only sizes above zero.
    const double size = Val(field(1));
    if (size > 0)
        font.setPointSizeF(size);
    // A flag field that is missing or anything but "1" clears the flag.
    const auto set = [&field](int i) { return field(i) == QLatin1String("1"); };
    font.setBold(set(2));
    font.setItalic(set(3));
    font.setStrikeOut(set(4));
    font.setUnderline(set(5));
}

} // namespace kestrel
