/*
 * Rewrites Jet SQL as SQLite SQL by cutting the text into tokens and writing them out again with
 * changes. tokenize() takes the delimiters off strings and dates; Translator splits the tokens at
 * semicolons and sends each statement through deleteStatement() or range(), which puts quotes back
 * with SqlQuote(). Because strings, dates and bracketed names are tokens of their own, keywords
 * and semicolons inside them are not acted on. WithoutFinalSortClause() uses the same tokens only
 * to find where to cut the original text. Malformed input leaves by a DbError, so no
 * half-translated text is returned.
 */
#include "platform/jet_sql.h"

#include "platform/db_error.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

#include <vector>

namespace kestrel {

namespace {

// Word is a bare name or keyword. Name is one in brackets or backticks and keeps them in its text,
// so [Order] is never taken for the keyword.
enum class Kind { Space, Word, Name, Number, String, Date, Punct };

struct Token {
    Kind kind;
    QString text; // as written; for String and Date the value inside the delimiters
    int offset = 0; // where the token starts in the statement
};

[[noreturn]] void syntaxError(const QString& what)
{
    throw DbError(ErrSyntax, QStringLiteral("Syntax error: %1").arg(what));
}

bool isWordStart(QChar c) { return c.isLetter() || c == u'_'; }
bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// A quoted text from `i` (at the opening quote); a doubled quote stands for
// one. Jet takes both ' and " as string delimiters.
QString readQuoted(const QString& sql, int& i)
{
    const QChar quote = sql[i];
    QString value;
    int j = i + 1;
    for (;;) {
        // Checked before each read, so a text that ends inside the quotes throws. i is still at
        // the opening quote here, and the message shows the text from there.
        if (j >= sql.size())
            syntaxError(QStringLiteral("string not terminated: %1").arg(sql.mid(i, 40)));
        if (sql[j] == quote) {
            if (j + 1 < sql.size() && sql[j + 1] == quote) {
                value += quote;
                j += 2;
                continue;
            }
            break;
        }
        value += sql[j++];
    }
    // Leaves i just past the closing quote. 'it''s' yields it's, and '' yields an empty text.
    i = j + 1;
    return value;
}

std::vector<Token> tokenize(const QString& sql)
{
    std::vector<Token> tokens;
    int i = 0;
    const int n = int(sql.size());
    while (i < n) {
        const QChar c = sql[i];
        const int start = i;
        if (c.isSpace()) {
            while (i < n && sql[i].isSpace())
                ++i;
            tokens.push_back({Kind::Space, sql.mid(start, i - start)});
        } else if (isWordStart(c)) {
            while (i < n && isWordChar(sql[i]))
                ++i;
            tokens.push_back({Kind::Word, sql.mid(start, i - start)});
        } else if (isDigit(c) || (c == u'.' && i + 1 < n && isDigit(sql[i + 1])
                                  && (tokens.empty() || tokens.back().kind != Kind::Word))) {
            // A leading dot counts as part of a number only when a digit follows and the token
            // before is no word: in T.5 the dot is punctuation, after a blank .5 is one number.
            while (i < n && (isDigit(sql[i]) || sql[i] == u'.'))
                ++i;
            if (i < n && (sql[i] == u'e' || sql[i] == u'E')) {
                // The exponent is taken only when digits follow: 2.5e-3 is one number, while in 2e
                // the e is left to start a word.
                int j = i + 1;
                if (j < n && (sql[j] == u'+' || sql[j] == u'-'))
                    ++j;
                if (j < n && isDigit(sql[j])) {
                    while (j < n && isDigit(sql[j]))
                        ++j;
                    i = j;
                }
            }
            tokens.push_back({Kind::Number, sql.mid(start, i - start)});
        } else if (c == u'\'' || c == u'"') {
            tokens.push_back({Kind::String, readQuoted(sql, i)});
        } else if (c == u'#') {
            const int close = int(sql.indexOf(u'#', i + 1));
            if (close < 0)
                syntaxError(QStringLiteral("date not terminated: %1").arg(sql.mid(i, 40)));
            tokens.push_back({Kind::Date, sql.mid(i + 1, close - i - 1)});
            i = close + 1;
        } else if (c == u'[' || c == u'`') {
            const QChar close = c == u'[' ? u']' : u'`';
            const int end = int(sql.indexOf(close, i + 1));
            if (end < 0)
                syntaxError(QStringLiteral("name not terminated: %1").arg(sql.mid(i, 40)));
            i = end + 1;
            tokens.push_back({Kind::Name, sql.mid(start, i - start)});
        } else {
            static const char* const pairs[] = {"<>", "<=", ">=", "!=", "==", "||"};
            int length = 1;
            for (const char* pair : pairs)
                if (i + 1 < n && c == QLatin1Char(pair[0]) && sql[i + 1] == QLatin1Char(pair[1]))
                    length = 2;
            i += length;
            tokens.push_back({Kind::Punct, sql.mid(start, length)});
        }
        tokens.back().offset = start;
    }
    return tokens;
}

// 29 gives 2029 and 30 gives 1930.
int twoDigitYear(int year) { return year < 30 ? 2000 + year : 1900 + year; }

// The inside of a #...# literal as ISO text: month-first dates (blank, slash
// or dash between the parts; also year-first ISO dates), a time with an
// optional A/AM/P/PM, or a date and a time.
QString dateLiteral(const QString& inside)
{
    // Both halves are optional in the pattern, so a blank literal matches it too; the check for
    // neither half below turns that away.
    static const QRegularExpression shape(
        QStringLiteral("^\\s*(?:(\\d{1,4})[ /-]+(\\d{1,2})[ /-]+(\\d{1,4}))?"
                       "\\s*(?:(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?\\s*(AM|PM|A|P)?)?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const auto bad = [&]() { syntaxError(QStringLiteral("bad date or time #%1#").arg(inside)); };
    const QRegularExpressionMatch m = shape.match(inside);
    if (!m.hasMatch())
        bad();
    const bool hasDate = m.capturedLength(1) > 0;
    const bool hasTime = m.capturedLength(4) > 0;
    if (!hasDate && !hasTime)
        bad();

    QString result;
    if (hasDate) {
        // Month first: 3/7/24 becomes 2024-03-07. A first part of four digits switches to year,
        // month, day.
        int month = m.captured(1).toInt(), day = m.captured(2).toInt(), year = 0;
        const QString yearText = m.captured(3);
        if (m.capturedLength(1) == 4) { // yyyy-mm-dd
            year = m.captured(1).toInt();
            month = m.captured(2).toInt();
            day = yearText.toInt();
            // In the year-first form the third part is the day, so more than two digits is an
            // error.
            if (yearText.size() > 2)
                bad();
        } else if (m.capturedLength(1) > 2) {
            bad();
        } else if (yearText.size() == 2 || yearText.size() == 1) {
            year = twoDigitYear(yearText.toInt());
        } else if (yearText.size() == 4) {
            year = yearText.toInt();
        } else {
            bad();
        }
        // The pattern checks only digit counts; QDate rejects impossible days such as 2/30.
        const QDate date(year, month, day);
        if (!date.isValid())
            bad();
        result = date.toString(QStringLiteral("yyyy-MM-dd"));
    }
    if (hasTime) {
        int hour = m.captured(4).toInt();
        const int minute = m.captured(5).toInt();
        const int second = m.capturedLength(6) ? m.captured(6).toInt() : 0;
        const QString half = m.captured(7).toUpper();
        // With a half of the day given, 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes 13. Hours
        // above 12 are refused here; without a half, QTime below accepts 0 to 23.
        if (!half.isEmpty()) {
            if (hour > 12)
                bad();
            if (half.startsWith(u'A'))
                hour = hour == 12 ? 0 : hour;
            else
                hour = hour == 12 ? 12 : hour + 12;
        }
        const QTime time(hour, minute, second);
        if (!time.isValid())
            bad();
        if (!result.isEmpty())
            result += u' ';
        result += time.toString(QStringLiteral("HH:mm:ss"));
    }
    return result;
}

// Jet's LIKE wildcards (* any run, ? one character) in SQLite's notation;
// SQLite's own wildcards are escaped so they match themselves.
QString likePattern(const QString& jet, bool& needsEscape)
{
    QString out;
    out.reserve(jet.size());
    // Set here first, so the caller's old value does not matter. 50%* becomes 50\%% with
    // needsEscape true; A* becomes A% and needs no ESCAPE clause.
    needsEscape = false;
    for (const QChar c : jet) {
        if (c == u'*') {
            out += u'%';
        } else if (c == u'?') {
            out += u'_';
        } else if (c == u'%' || c == u'_' || c == u'\\') {
            out += u'\\';
            out += c;
            needsEscape = true;
        } else {
            out += c;
        }
    }
    return out;
}

bool isWord(const Token& t, const char* word)
{
    return t.kind == Kind::Word && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}
bool isPunct(const Token& t, const char* p) { return t.kind == Kind::Punct && t.text == QLatin1String(p); }

// Holds the tokens of the whole text and works on index ranges in which end is one past the last
// token of the piece.
class Translator {
public:
    Translator(std::vector<Token> tokens, const QHash<QString, QString>& names) : m_t(std::move(tokens)), m_names(names) {}

    QString run()
    {
        QString out;
        int begin = 0;
        const int n = int(m_t.size());
        // Runs one step past the last token so that the text after the final semicolon, or a text
        // without any, is translated too.
        for (int i = 0; i <= n; ++i) {
            if (i == n || isPunct(m_t[i], ";")) {
                out += statement(begin, i);
                if (i < n)
                    out += u';';
                begin = i + 1;
            }
        }
        return out;
    }

private:
    // Index of the next token that is not blank, from `i`; `end` when none.
    int next(int i, int end) const
    {
        while (i < end && m_t[i].kind == Kind::Space)
            ++i;
        return i;
    }
    int previous(int i, int begin) const
    {
        --i;
        while (i >= begin && m_t[i].kind == Kind::Space)
            --i;
        return i;
    }

    QString statement(int begin, int end)
    {
        const int first = next(begin, end);
        if (first < end && isWord(m_t[first], "DELETE"))
            return deleteStatement(begin, first, end);
        return range(begin, end);
    }

    // DELETE * FROM T ..., DELETE T.* FROM T ..., and the delete of a joined
    // selection, which SQLite does not have: the rows of the named (or first)
    // table whose ID the same selection yields.
    QString deleteStatement(int begin, int del, int end)
    {
        // Steps over * or T.* and remembers T as the target. In DELETE FROM T nothing is stepped
        // over and i is already at FROM.
        int i = next(del + 1, end);
        QString target;
        if (i < end && isPunct(m_t[i], "*")) {
            i = next(i + 1, end);
        } else if (i < end && (m_t[i].kind == Kind::Word || m_t[i].kind == Kind::Name)
                   && !isWord(m_t[i], "FROM")) {
            const int dot = next(i + 1, end);
            const int star = dot < end ? next(dot + 1, end) : end;
            if (dot < end && isPunct(m_t[dot], ".") && star < end && isPunct(m_t[star], "*")) {
                target = m_t[i].text;
                i = next(star + 1, end);
            }
        }
        if (i >= end || !isWord(m_t[i], "FROM"))
            return range(begin, end); // not a shape we rewrite; let SQLite judge it
        const int from = next(i + 1, end);

        // A parenthesis, comma or JOIN between FROM and WHERE marks a joined selection. The scan
        // stops at WHERE, so parentheses in the condition do not count.
        bool joined = false;
        int depth = 0;
        for (int k = from; k < end; ++k) {
            const Token& t = m_t[k];
            if (isPunct(t, "("))
                ++depth;
            else if (isPunct(t, ")"))
                --depth;
            if (depth == 0 && isWord(t, "WHERE"))
                break;
            if (isPunct(t, "(") || isPunct(t, ",") || isWord(t, "JOIN")) {
                joined = true;
                break;
            }
        }
        const QString lead = range(begin, del);
        if (!joined)
            return lead + QStringLiteral("DELETE FROM ") + range(from, end);

        if (target.isEmpty()) {
            // With DELETE * the first word or name after FROM is the target; opening parentheses
            // are passed over, so (A INNER JOIN B gives A.
            for (int k = from; k < end && target.isEmpty(); ++k)
                if (m_t[k].kind == Kind::Word || m_t[k].kind == Kind::Name)
                    target = m_t[k].text;
        }
        if (target.isEmpty())
            syntaxError(QStringLiteral("no table to delete from"));
        // The target table needs an ID column that tells its rows apart. DELETE A.* FROM A, B
        // WHERE A.x = B.x becomes DELETE FROM A WHERE ID IN (SELECT A.ID FROM A, B WHERE A.x =
        // B.x).
        return lead + QStringLiteral("DELETE FROM %1 WHERE ID IN (SELECT %1.ID FROM ").arg(target)
               + range(from, end).trimmed() + u')';
    }

    // Writes the tokens from begin up to end as SQLite text. A step that uses up further tokens
    // moves i to the last of them, and the loop goes on from there.
    QString range(int begin, int end)
    {
        QString out;
        for (int i = begin; i < end; ++i) {
            const Token& t = m_t[i];
            switch (t.kind) {
            case Kind::String:
                out += SqlQuote(t.text);
                break;
            case Kind::Date:
                out += SqlQuote(dateLiteral(t.text));
                break;
            case Kind::Word:
            case Kind::Name:
                // Comes first, so a mapped name is replaced before its parts could be read as LIKE
                // or True. On success the text is already in out and i has moved, hence the empty
                // branch.
                if (qualifiedName(i, end, out)) {
                } else if (t.kind == Kind::Name) {
                    out += t.text;
                } else if (isWord(t, "LIKE")) {
                    out += t.text;
                    const int p = next(i + 1, end);
                    // Only a string literal straight after LIKE is rewritten; when a column name
                    // stands there, it goes out as it is.
                    if (p < end && m_t[p].kind == Kind::String) {
                        out += range(i + 1, p); // the blanks between
                        bool escape = false;
                        out += SqlQuote(likePattern(m_t[p].text, escape));
                        if (escape)
                            out += QStringLiteral(" ESCAPE '\\'");
                        i = p;
                    }
                } else if ((isWord(t, "True") || isWord(t, "False")) && !qualified(i, begin, end)) {
                    out += isWord(t, "True") ? u'1' : u'0';
                } else {
                    out += t.text;
                }
                break;
            case Kind::Punct:
                // Jet's & joins texts; in SQLite it would be a bitwise AND.
                out += t.text == QLatin1String("&") ? QStringLiteral("||") : t.text;
                break;
            default:
                out += t.text;
                break;
            }
        }
        return out;
    }

    // True for a name that is part of a qualified name or a function call
    // (T.True, True.x, True(...)), which is no constant.
    bool qualified(int i, int begin, int end) const
    {
        const int before = previous(i, begin);
        const int after = next(i + 1, end);
        return (before >= begin && isPunct(m_t[before], "."))
               || (after < end && (isPunct(m_t[after], ".") || isPunct(m_t[after], "(")));
    }

    // A mapped qualified name starting at `i`: its replacement, and `i` on
    // its last token.
    bool qualifiedName(int& i, int end, QString& out) const
    {
        // Needs the dot and the field directly after the first name, without blanks.
        if (m_names.isEmpty() || i + 2 >= end || !isPunct(m_t[i + 1], "."))
            return false;
        const Token& field = m_t[i + 2];
        if (field.kind != Kind::Word && field.kind != Kind::Name)
            return false;
        const auto bare = [](const Token& t) {
            return t.kind == Kind::Name ? t.text.mid(1, t.text.size() - 2) : t.text;
        };
        // Keys are lower case without brackets: [Kestrel].[Type] and Kestrel.Type both look up
        // kestrel.type.
        const auto found = m_names.constFind((bare(m_t[i]) + u'.' + bare(field)).toLower());
        if (found == m_names.constEnd())
            return false;
        out += found.value();
        i += 2;
        return true;
    }

    std::vector<Token> m_t;
    // A reference, so the map must outlive the translator; in TranslateJetSql() the translator
    // lasts for one expression only.
    const QHash<QString, QString>& m_names;
};

} // namespace

QString JetDateToIso(const QString& inside) { return dateLiteral(inside); }

QString TranslateJetSql(const QString& jetSql)
{
    return TranslateJetSql(jetSql, {});
}

QString TranslateJetSql(const QString& jetSql, const QHash<QString, QString>& qualifiedNames)
{
    return Translator(tokenize(jetSql), qualifiedNames).run();
}

QString WithoutFinalSortClause(const QString& jetSql)
{
    const std::vector<Token> tokens = tokenize(jetSql);
    int depth = 0;
    // Start of the last ORDER BY outside parentheses, as later finds overwrite earlier ones. The
    // cut takes everything from there to the end.
    int cut = -1;
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        const Token& t = tokens[k];
        if (isPunct(t, "("))
            ++depth;
        else if (isPunct(t, ")"))
            --depth;
        else if (depth == 0 && isWord(t, "ORDER")) {
            std::size_t next = k + 1;
            while (next < tokens.size() && tokens[next].kind == Kind::Space)
                ++next;
            // The offset is needed because string and date tokens have lost their delimiters, so
            // text lengths do not add up to a position.
            if (next < tokens.size() && isWord(tokens[next], "BY"))
                cut = t.offset;
        }
    }
    if (cut < 0)
        return jetSql;
    // For SELECT * FROM T ORDER BY A the cut is 16; the blank before it goes too, which leaves 15
    // characters.
    QString kept = jetSql.left(cut);
    while (!kept.isEmpty() && kept.back().isSpace())
        kept.chop(1);
    return kept;
}

QString SqlQuote(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'\'';
    for (const QChar c : text) {
        // Each quote is written twice: it's becomes 'it''s', and an empty text becomes ''.
        if (c == u'\'')
            out += u'\'';
        out += c;
    }
    out += u'\'';
    return out;
}

} // namespace kestrel
