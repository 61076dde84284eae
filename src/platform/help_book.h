#pragma once

// The pages of the help: HTML files in one folder, their order (the links
// of index.html), their titles, the context numbers they answer (anchors
// id="context-N") and a search over their text. No window here, so the
// help's checks run without a display.

#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>

namespace kestrel {

class HelpBook {
public:
    struct Page {
        QString file;    // name inside the folder, "options.html"
        QString title;
        QString text;    // plain text, for the search
    };
    struct SearchHit {
        int page = 0;    // index into pages()
        int count = 0;   // how often the words occur
        QString excerpt; // a little text around the first one
    };

    // Reads the folder; empty when it has no index.html.
    static std::optional<HelpBook> load(const QString& folder);

    static QString indexFile() { return QStringLiteral("index.html"); }

    const QString& folder() const { return m_folder; }
    const QList<Page>& pages() const { return m_pages; }
    QUrl urlOf(int page, const QString& anchor = QString()) const;
    // The page holding the anchor of a context number, at the anchor; the
    // contents page when no page has it.
    QUrl contextUrl(int context) const;
    bool hasContext(int context) const { return m_contexts.contains(context); }
    // Pages holding every word of `words` (any case), most hits first.
    QList<SearchHit> search(const QString& words) const;

private:
    QString m_folder;
    QList<Page> m_pages;
    QMap<int, int> m_contexts;   // context number -> page index
};

} // namespace kestrel
