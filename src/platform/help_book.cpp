/*
 * Loads a folder of HTML help pages and answers context lookups and word searches from memory.
 * load() fixes the page order and then, page by page, collects title, plain text and context
 * anchors; page numbers are positions in that order, with the index page at 0. The HTML itself is
 * not kept, so URLs lead back to the files in m_folder.
 */
#include "platform/help_book.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextDocument>

#include <algorithm>

namespace kestrel {

namespace {

QString readText(const QString& path)
{
    QFile file(path);
    // A page that cannot be opened counts as empty; load() still lists it, under its file name.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QString titleOf(const QString& html, const QString& fallback)
{
    // The lazy match stops at the first closing tag. The dot must match line breaks for a title
    // spread over lines, which simplified() then joins.
    static const QRegularExpression title(QStringLiteral("<title>(.*?)</title>"),
                                          QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const auto m = title.match(html);
    return m.hasMatch() ? m.captured(1).simplified() : fallback;
}

QString plainText(const QString& html)
{
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

} // namespace

std::optional<HelpBook> HelpBook::load(const QString& folder)
{
    const QDir dir(folder);
    if (!QFileInfo(dir.filePath(indexFile())).isFile())
        return std::nullopt;
    HelpBook book;
    book.m_folder = dir.absolutePath();

    // The contents' order is the order index.html links the pages in;
    // pages it does not link come after, by name.
    QStringList order{indexFile()};
    // The name may hold no slash or colon, so links to other folders or sites do not match. A
    // fragment is allowed but not captured: "print.html#setup" gives print.html.
    static const QRegularExpression link(QStringLiteral("href=\"([A-Za-z0-9_-]+\\.html)(#[^\"]*)?\""));
    auto links = link.globalMatch(readText(dir.filePath(indexFile())));
    while (links.hasNext()) {
        const QString file = links.next().captured(1);
        if (!order.contains(file) && QFileInfo(dir.filePath(file)).isFile())
            order << file;
    }
    const QStringList all = dir.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
    for (const QString& file : all)
        if (!order.contains(file))
            order << file;

    static const QRegularExpression anchor(QStringLiteral("id=\"context-(\\d+)\""));
    for (const QString& file : order) {
        const QString html = readText(dir.filePath(file));
        const int index = int(book.m_pages.size());
        book.m_pages.push_back({file, titleOf(html, file), plainText(html)});
        auto anchors = anchor.globalMatch(html);
        while (anchors.hasNext()) {
            const int context = anchors.next().captured(1).toInt();
            // If two pages claim the same number, the earlier one in the contents keeps it.
            if (!book.m_contexts.contains(context))
                book.m_contexts.insert(context, index);
        }
    }
    return book;
}

QUrl HelpBook::urlOf(int page, const QString& anchor) const
{
    QUrl url = QUrl::fromLocalFile(QDir(m_folder).filePath(m_pages.value(page).file));
    if (!anchor.isEmpty())
        url.setFragment(anchor);
    return url;
}

QUrl HelpBook::contextUrl(int context) const
{
    const auto it = m_contexts.constFind(context);
    // An unknown context leads to the index page.
    if (it == m_contexts.cend())
        return urlOf(0);
    return urlOf(*it, QStringLiteral("context-%1").arg(context));
}

QList<HelpBook::SearchHit> HelpBook::search(const QString& words) const
{
    const QStringList wanted = words.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QList<SearchHit> hits;
    if (wanted.isEmpty())
        return hits;
    for (int p = 0; p < m_pages.size(); ++p) {
        const QString& text = m_pages[p].text;
        SearchHit hit;
        hit.page = p;
        qsizetype first = -1;
        bool every = true;
        for (const QString& word : wanted) {
            // Parts of words match too, so "port" finds "report". One missing word rules the page
            // out.
            qsizetype at = text.indexOf(word, 0, Qt::CaseInsensitive);
            if (at < 0) {
                every = false;
                break;
            }
            if (first < 0 || at < first)
                first = at;
            // The search resumes after each match, so "aa" counts twice in "aaaa", not three
            // times.
            for (; at >= 0; at = text.indexOf(word, at + word.size(), Qt::CaseInsensitive))
                ++hit.count;
        }
        if (!every)
            continue;
        // A match at 100 starts the excerpt at 60; one at 25 starts it at 0.
        const qsizetype from = std::max<qsizetype>(0, first - 40);
        hit.excerpt = text.mid(from, 120).simplified();
        hits.push_back(hit);
    }
    // Pages with equal counts stay in contents order, as the sort is stable.
    std::stable_sort(hits.begin(), hits.end(), [](const SearchHit& a, const SearchHit& b) { return a.count > b.count; });
    return hits;
}

} // namespace kestrel
