/*
 * Reads and writes text values in one fixed section of the settings store, and keeps a font there
 * as a single line of text. SaveFont joins six fields with a bar and hands them to WriteSetting;
 * LoadFont gets them back through ReadSetting and takes the size with Val, so both must keep the
 * same field order.
 */
#include "shell/settings.h"

#include "platform/settings_store.h"

#include <QFont>
#include <QStringList>

namespace kestrel {

QString ReadSetting(const char* key, const QString& defaultValue)
{
    return GetSetting(QLatin1String(keys::Section), QLatin1String(key), defaultValue);
}

void WriteSetting(const char* key, const QString& value)
{
    SaveSetting(QLatin1String(keys::Section), QLatin1String(key), value);
}

// Reads as far as the number goes and drops the rest: "12.5.3" stops at the second point and gives
// 12.5, "1e3" gives 1.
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
        // isDigit also accepts digits of other scripts; the range check ends the number there.
        if (c.isDigit() && c.unicode() < 128)
            digits = true;
        else if (c == QLatin1Char('.') && !point)
            point = true;
        else
            break;
    }
    if (!digits)
        return 0;
    return QStringView(text).mid(start, i - start).toDouble();
}

void SaveFont(const QFont& font, const char* key)
{
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    // A font sized in pixels has point size -1 and is stored as "-1.00", which LoadFont skips.
    const QStringList fields{font.family(), QString::number(font.pointSizeF(), 'f', 2),
                             flag(font.bold()), flag(font.italic()), flag(font.strikeOut()), flag(font.underline())};
    WriteSetting(key, fields.join(QLatin1Char('|')));
}

void LoadFont(QFont& font, const char* key)
{
    const QString stored = ReadSetting(key);
    if (stored.isEmpty())
        return;
    const QStringList f = stored.split(QLatin1Char('|'));
    if (f.size() > 0 && !f[0].trimmed().isEmpty())
        font.setFamily(f[0].trimmed());
    if (f.size() > 1) {
        const double size = Val(f[1]);
        if (size > 0)
            font.setPointSizeF(size);
    }
    if (f.size() > 2)
        font.setBold(f[2] == QLatin1String("1"));
    if (f.size() > 3)
        font.setItalic(f[3] == QLatin1String("1"));
    if (f.size() > 4)
        font.setStrikeOut(f[4] == QLatin1String("1"));
    if (f.size() > 5)
        font.setUnderline(f[5] == QLatin1String("1"));
}

} // namespace kestrel
