#include "import/log_rotations.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <map>

namespace kestrel {

namespace {

const QString kGz = QStringLiteral(".gz");
// What logrotate's other compressors leave.
const char* const kOtherPacking[] = {".xz", ".bz2", ".zst", ".lz4", ".Z"};

bool rotationDigits(QStringView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// How a name beside the log ranks among its rotations: the older, the
// smaller. Dates (dateext) before numbers, as one log uses one scheme and a
// switch from dates to numbers is the rarer; .old before both.
struct RotationRank {
    int scheme = 0;        // 0 .old, 1 a date, 2 a number
    qint64 number = 0;     // negated for numbers: ufw.log.4 is older than .1
    QString date;
    bool operator<(const RotationRank& o) const
    {
        if (scheme != o.scheme)
            return scheme < o.scheme;
        if (date != o.date)
            return date < o.date;
        return number < o.number;
    }
};

// The rank of `name` as a rotation of `base`, or false.
bool rotationRank(const QString& base, const QString& name, RotationRank* rank, bool* compressed)
{
    if (name.size() <= base.size() || !name.startsWith(base))
        return false;
    QStringView rest = QStringView(name).mid(base.size());
    *compressed = rest.endsWith(kGz);
    if (*compressed)
        rest.chop(kGz.size());
    if (rest == u".old" && !*compressed) {
        rank->scheme = 0;
        return true;
    }
    if (rest.size() >= 2 && rest.front() == u'.' && rotationDigits(rest.mid(1)) && rest.size() <= 10) {
        rank->scheme = 2;
        rank->number = -rest.mid(1).toLongLong();
        return true;
    }
    // -20270103, -2027010312, -20270103-1735895838 (logrotate's dateformat
    // choices): compared as text, which orders them in time.
    if (rest.size() >= 9 && rest.front() == u'-') {
        const QStringView stamp = rest.mid(1);
        const qsizetype dash = stamp.indexOf(u'-');
        const bool digits = dash < 0 ? rotationDigits(stamp) : rotationDigits(stamp.left(dash)) && rotationDigits(stamp.mid(dash + 1));
        if (digits && stamp.size() >= 8) {
            rank->scheme = 1;
            rank->date = stamp.toString();
            return true;
        }
    }
    return false;
}

struct RotationFiles {
    QString plain;
    QString compressed;
};

std::map<RotationRank, RotationFiles> rotationsOf(const QString& location)
{
    std::map<RotationRank, RotationFiles> found;
    const QFileInfo info(location);
    const QString base = info.fileName();
    if (base.isEmpty())
        return found;
    const QDir dir = info.dir();
    // The rotator's names all begin with the log's own; a name filter would
    // read brackets or stars in it as patterns, so names are compared.
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        RotationRank rank;
        bool compressed = false;
        if (!rotationRank(base, name, &rank, &compressed))
            continue;
        const QString path = dir.filePath(name);
        if (!QFileInfo(path).isFile())
            continue;
        RotationFiles& slot = found[rank];
        (compressed ? slot.compressed : slot.plain) = path;
    }
    return found;
}

} // namespace

QStringList UnreadableRotations(const QString& location)
{
    QStringList found;
    const QFileInfo info(location);
    const QString base = info.fileName();
    if (location.isEmpty() || base.isEmpty())
        return found;
    const QDir dir = info.dir();
    std::map<RotationRank, QString> ranked;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        for (const char* suffix : kOtherPacking) {
            const QLatin1String packing(suffix);
            if (!name.endsWith(packing))
                continue;
            RotationRank rank;
            bool compressed = false;
            if (rotationRank(base, name.chopped(packing.size()), &rank, &compressed) && !compressed)
                ranked[rank] = dir.filePath(name);
        }
    }
    const std::map<RotationRank, RotationFiles> readable = rotationsOf(location);
    for (const auto& [rank, path] : ranked) {
        if (readable.empty() || readable.rbegin()->first < rank)
            found << path;
    }
    return found;
}

QStringList LogRotationSet(const QString& location)
{
    QStringList set;
    if (location.isEmpty())
        return set;
    for (const auto& [rank, files] : rotationsOf(location))
        set << (files.plain.isEmpty() ? files.compressed : files.plain);
    if (QFileInfo(location).isFile())
        set << location;
    return set;
}

bool HasRotations(const QString& location) { return !location.isEmpty() && !rotationsOf(location).empty(); }

} // namespace kestrel
