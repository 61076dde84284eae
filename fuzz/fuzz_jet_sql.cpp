// The Jet SQL translation over any text: no crash, and the content of every
// single-quoted string literal comes out unchanged (a LIKE pattern aside,
// whose wildcards are rewritten on purpose).
#include "fuzz_support.h"
#include "platform/db_error.h"
#include "platform/jet_sql.h"

#include <QStringList>

using namespace kestrel;

namespace {

// The single-quoted literals of a text, by a scanner of our own: '' inside
// a literal is one quote. Double-quoted texts are left out (they become
// single-quoted literals, and their quotes are doubled then), and so are
// quoted names.
QStringList literals(const QString& sql, bool& terminated)
{
    QStringList found;
    terminated = true;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        // Names quoted with [] or `` may hold quotes of any kind.
        if (sql[i] == u'"' || sql[i] == u'[' || sql[i] == u'`') {
            const qsizetype end = sql.indexOf(sql[i] == u'[' ? u']' : sql[i], i + 1);
            if (end < 0)
                break;
            i = end;
            continue;
        }
        if (sql[i] != u'\'')
            continue;
        QString text;
        qsizetype j = i + 1;
        terminated = false;
        for (; j < sql.size(); ++j) {
            if (sql[j] == u'\'') {
                if (j + 1 < sql.size() && sql[j + 1] == u'\'') {
                    text += u'\'';
                    ++j;
                    continue;
                }
                terminated = true;
                break;
            }
            text += sql[j];
        }
        if (!terminated)
            break;
        found << text;
        i = j;
    }
    return found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString jet = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    QString sqlite;
    try {
        sqlite = TranslateJetSql(jet);
    } catch (const DbError&) {
        return 0;   // refused: malformed date literal or unterminated string
    }
    // Literals that are LIKE patterns or that sit inside # dates are
    // rewritten on purpose; only inputs without those are compared.
    if (jet.contains(QLatin1String("like"), Qt::CaseInsensitive) || jet.contains(u'#') || jet.contains(u'"'))
        return 0;
    bool inTerminated = false;
    bool outTerminated = false;
    const QStringList before = literals(jet, inTerminated);
    const QStringList after = literals(sqlite, outTerminated);
    fuzz::Check(outTerminated, QStringLiteral("the translation left a string open"));
    for (const QString& literal : before)
        fuzz::Check(after.contains(literal), QStringLiteral("literal changed: ") + literal);
    return 0;
}
