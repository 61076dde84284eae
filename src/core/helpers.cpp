#include "core/helpers.h"

#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/ip_address.h"
#include "core/text.h"
#include "core/window_host.h"
#include "platform/modal.h"
#include "platform/recordset.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

#include <array>
#include <optional>

namespace kestrel {

QStringView CleanField(QStringView field)
{
    if (field.size() >= 2 && IndexOfChar(field, QLatin1Char('"')) >= 0)
        field = field.mid(1, field.size() - 2);
    qsizetype a = 0, b = field.size();
    while (a < b && field.at(a) == QLatin1Char(' '))
        ++a;
    while (b > a && field.at(b - 1) == QLatin1Char(' '))
        --b;
    return field.mid(a, b - a);
}

QStringView GetFieldView(QStringView text, int n, QStringView delimiter)
{
    if (n < 1)
        return {};
    const QChar delim = delimiter.isEmpty() ? QChar() : delimiter.at(0);
    qsizetype start = 0;
    if (n > 1) {
        if (delimiter.isEmpty())
            return {};
        // Skip to just past the (n-1)-th delimiter.
        for (int i = 1; i < n; ++i) {
            const qsizetype pos = IndexOfChar(text, delim, start);
            if (pos < 0)
                return {};
            start = pos + 1;
        }
    }
    qsizetype end = delimiter.isEmpty() ? -1 : IndexOfChar(text, delim, start);
    if (end < 0)
        end = text.size();
    return CleanField(text.mid(start, end - start));
}

QString GetField(const QString& text, int n, const QString& delimiter)
{
    return GetFieldView(text, n, delimiter).toString();
}

QString FindDelimiter(const QString& line)
{
    const qsizetype examined = std::min<qsizetype>(15, line.size() - 1);
    for (qsizetype i = 0; i < examined; ++i) {
        const QChar c = line.at(i).toUpper();
        const bool passOver = (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char(' ');
        if (!passOver)
            return QString(line.at(i));
    }
    return QString();
}

namespace {

// A whole number of decimal digits with optional surrounding spaces.
std::optional<qint64> wholeNumber(QStringView part)
{
    // Trimmed as QStringView::trimmed() does, without its call into the
    // library: the import reads eight of these for every entry.
    while (!part.isEmpty() && part.front().isSpace())
        part = part.sliced(1);
    while (!part.isEmpty() && part.back().isSpace())
        part.chop(1);
    if (part.isEmpty() || part.size() > 10)
        return std::nullopt;
    qint64 value = 0;
    for (QChar c : part) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

// The four octets of a dotted address; nullopt unless there are at least
// four parts and the first four are 0-255. Parts beyond the fourth are
// checked too, as the address test requires every part to be an octet.
std::optional<std::array<quint32, 4>> octets(const QString& text, bool checkAllParts)
{
    const auto parts = QStringView(text).split(QLatin1Char('.'));
    if (parts.size() < 4)
        return std::nullopt;
    std::array<quint32, 4> out{};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i >= 4 && !checkAllParts)
            break;
        const auto v = wholeNumber(parts[i]);
        if (!v || *v > 255)
            return std::nullopt;
        if (i < 4)
            out[size_t(i)] = quint32(*v);
    }
    return out;
}

} // namespace

bool IsIPAddress(const QString& text)
{
    if (IndexOfChar(text, QLatin1Char(':')) >= 0)
        return ParseIPAddress(text).has_value();
    return octets(text, true).has_value();
}

double IPToDouble(QStringView text)
{
    if (IndexOfChar(text, QLatin1Char('.')) < 0)
        return 0;
    // Parts in order; a missing part counts 0 and anything after a fourth
    // dot is ignored, so odd texts give some number and never fail. Read in
    // place: the import works this out for two addresses of every entry.
    double sum = 0;
    double weight = 16777216.0;
    qsizetype from = 0;
    for (int k = 0; k < 4; ++k, weight /= 256.0) {
        const qsizetype dot = IndexOfChar(text, QLatin1Char('.'), from);
        const auto v = wholeNumber(text.sliced(from, (dot < 0 ? text.size() : dot) - from));
        if (!v)
            return 0;
        sum += double(*v) * weight;
        if (dot < 0)
            break;
        from = dot + 1;
    }
    return sum;
}

std::int32_t PackIPAddress(const QString& text)
{
    const auto o = octets(text, false);
    if (!o)
        return 0;
    // Network byte order in memory, read as a little-endian signed integer.
    const quint32 packed = (*o)[0] | ((*o)[1] << 8) | ((*o)[2] << 16) | ((*o)[3] << 24);
    return std::int32_t(packed);
}

std::int32_t HexToLong(const QString& text)
{
    quint32 value = 0;
    for (QChar c : text) {
        const char16_t u = c.toUpper().unicode();
        quint32 digit;
        if (IsAsciiDigit(u))
            digit = u - '0';
        else if (u >= 'A' && u <= 'F')
            digit = u - 'A' + 10;
        else
            continue;
        value = (value << 4) | digit;
    }
    return std::int32_t(value);
}

QString GetFolder(const QString& path)
{
    const qsizetype pos = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return pos < 0 ? QString() : path.left(pos + 1);
}

bool HasRecords(Recordset* recordset)
{
    if (!recordset)
        return false;
    try {
        recordset->moveLast();
        recordset->moveFirst();
        return true;
    } catch (...) {
        return false;
    }
}

QString BrowseForFolder(QWidget* owner, const QString& prompt)
{
    try {
        FileRequest request;
        request.kind = FileRequest::Folder;
        request.title = prompt;
        return Modal::file(owner, request);
    } catch (const std::exception& e) {
        ReportOptions options;
        options.writeLog = false;
        ReportError(QStringLiteral("BrowseForFolder"), e, options);
        return QString();
    }
}

namespace {
bool s_busy = false;
}

void SetBusy(bool on)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    if (on && !s_busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else if (!on && s_busy)
        QGuiApplication::restoreOverrideCursor();
    s_busy = on;
    if (WindowHost* host = Host())
        host->setInputEnabled(!on);
}

bool IsBusy()
{
    return s_busy;
}

void YieldEvents(int count)
{
    for (int i = 0; i < count; ++i)
        QCoreApplication::processEvents();
}

} // namespace kestrel
