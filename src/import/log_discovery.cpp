/*
 * Builds a ranked list of places to import firewall logs from, together with advice on the
 * firewall's own logging. Each usual place is probed by looking at a bounded sample of its
 * content, and a place with an access problem is listed without being opened. The offers are then
 * sorted, and the firewall's settings file is read separately, so the advice doesn't depend on
 * what the probes found. Nothing is kept between calls.
 */
#include "import/log_discovery.h"

#include "import/journal_import.h"
#include "import/log_format.h"
#include "import/log_places.h"
#include "import/log_reader.h"
#include "import/netfilter_message.h"
#include "platform/journal_reader.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace kestrel {

namespace {

QString discoveryRoot()
{
    const QString root = qEnvironmentVariable("KESTREL_SYSTEM_ROOT");
    return root.isEmpty() ? QStringLiteral("/") : root;
}

// KEY=VALUE of a shell-style settings file (ufw.conf, firewalld.conf),
// quotes and spaces taken off; empty when absent or unreadable.
QString settingOf(const QString& path, QLatin1StringView key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QString value;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine(4096)).trimmed();
        // The key must be followed by an equals sign, spaces allowed, so a longer key that merely
        // begins with this one is passed over.
        if (line.startsWith(u'#') || !line.startsWith(key) || !line.mid(key.size()).trimmed().startsWith(u'='))
            continue;
        // No break here: when a key is set twice, the last line wins. LOGLEVEL = "low" ends up as
        // low.
        value = line.mid(line.indexOf(u'=') + 1).trimmed();
        value.remove(u'"').remove(u'\'');
    }
    return value;
}

FirewallLogging firewallLogging()
{
    const QDir root(discoveryRoot());
    FirewallLogging f;
    // Relative on purpose: with a leading slash QDir would take the path as absolute and ignore
    // the root.
    const QString ufwConf = root.absoluteFilePath(QStringLiteral("etc/ufw/ufw.conf"));
    const QString firewalldConf = root.absoluteFilePath(QStringLiteral("etc/firewalld/firewalld.conf"));
    // Judged by the settings file being present, not by a running service; where both files exist,
    // ufw is the one reported.
    if (QFile::exists(ufwConf)) {
        f.firewall = FirewallLogging::Firewall::Ufw;
        const QString level = settingOf(ufwConf, QLatin1StringView("LOGLEVEL"));
        if (!level.isEmpty())
            f.setting = QStringLiteral("LOGLEVEL=") + level;
        // Unlike firewalld below, a missing level doesn't count as off.
        f.logsNothing = level.compare(QStringLiteral("off"), Qt::CaseInsensitive) == 0;
        f.turnOn = QStringLiteral("sudo ufw logging low");
    } else if (QFile::exists(firewalldConf)) {
        f.firewall = FirewallLogging::Firewall::Firewalld;
        const QString denied = settingOf(firewalldConf, QLatin1StringView("LogDenied"));
        if (!denied.isEmpty())
            f.setting = QStringLiteral("LogDenied=") + denied;
        // firewalld's default, when the line is missing, is off.
        f.logsNothing = denied.isEmpty() || denied.compare(QStringLiteral("off"), Qt::CaseInsensitive) == 0;
        f.turnOn = QStringLiteral("sudo firewall-cmd --set-log-denied=all");
    }
    return f;
}

bool fileShowsEntries(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Only the first 64 KiB are looked at, so entries that begin further down don't count.
    const QByteArray head = file.read(64 * 1024);
    const LogFormat format = DetectLogFormat(head);
    // A kernel log is read as such whether or not a packet line is in it
    // yet: only one with the packet fields counts as showing entries.
    if (format == LogFormat::Netfilter)
        return head.contains(" SRC=") && head.contains(" PROTO=");
    return format == LogFormat::Pfirewall;
}

bool journalShowsEntries(const DiscoveryPlaces& places)
{
    QString error;
    const auto reader = JournalReader::open(places.journal, &error);
    if (!reader)
        return false;
    reader->startAfter(QString(), 0);
    JournalEntry je;
    LogEntry entry;
    LineProblem problem = LineProblem::None;
    // The message is parsed only for its verdict. The stamp is a fixed filler, and the entry built
    // with it is dropped.
    const LogStamp stamp{QDate(2000, 1, 1), QTime(0, 0), QString()};
    // The limit is tested before next(), so no entry beyond it is read; the first firewall entry
    // ends the search.
    for (int i = 0; i < places.journalEntriesLooked && reader->next(je); ++i)
        if (ReadNetfilterMessage(je.message, stamp, entry, problem) == NetfilterLine::Entry)
            return true;
    return false;
}

} // namespace

QString UfwSampleNote()
{
    return QStringLiteral("ufw logs at most 3 lines a minute per rule (bursts of 10), so the counts of a ufw log are a "
                          "sample of the packets, not all of them.");
}

LogDiscovery DiscoverLogSources(const DiscoveryPlaces& places)
{
    LogDiscovery d;
    for (const UsualLogPlace& place : UsualLogPlaces()) {
        LogSourceOffer offer{place.path, place.title, place.accessProblem, false};
        if (IsJournalLocation(place.path)) {
            if (!places.journal.isEmpty())
                continue;   // the journal named below stands for it
            // The access test comes first, so a journal this user may not read is never opened.
            offer.showsEntries = offer.accessProblem.isEmpty() && journalShowsEntries(places);
        } else {
            offer.showsEntries = offer.accessProblem.isEmpty() && fileShowsEntries(place.path);
        }
        d.sources.push_back(offer);
    }
    if (!places.journal.isEmpty()) {
        const QString location = kJournalLocationPrefix + places.journal;
        d.sources.push_back({location, QStringLiteral("the systemd journal's kernel firewall entries"),
                             LogAccessProblem(location), journalShowsEntries(places)});
    }
    // Best first: one that shows entries, then one that can be read; the
    // usual order (ufw's own log first) within each.
    std::stable_sort(d.sources.begin(), d.sources.end(), [](const LogSourceOffer& a, const LogSourceOffer& b) {
        // Offers that are blocked, readable but empty of entries, and showing entries rank 2, 1
        // and 0, so they come out in reverse. Seen entries outrank an access problem.
        const auto rank = [](const LogSourceOffer& o) { return o.showsEntries ? 0 : o.accessProblem.isEmpty() ? 1 : 2; };
        return rank(a) < rank(b);
    });

    d.logging = firewallLogging();
    QStringList advice;
    if (d.logging.logsNothing) {
        const QString name = d.logging.firewall == FirewallLogging::Firewall::Ufw ? QStringLiteral("ufw")
                                                                                  : QStringLiteral("firewalld");
        // "its default" can only appear for firewalld: ufw counts as silent only when a level was
        // read, which also fills the setting.
        advice << QStringLiteral("%1 logs no packets (%2). To have it log them, run: %3")
                      .arg(name, d.logging.setting.isEmpty() ? QStringLiteral("its default") : d.logging.setting,
                           d.logging.turnOn);
    }
    // Added even when ufw logs nothing, so LOGLEVEL=off gives two lines of advice. With neither
    // settings file the advice stays empty.
    if (d.logging.firewall == FirewallLogging::Firewall::Ufw)
        advice << UfwSampleNote();
    d.advice = advice.join(u'\n');
    return d;
}

} // namespace kestrel
