#include "platform/pdf_page.h"

#include <QPageSize>

#include <utility>

namespace kestrel {

namespace {

std::function<QPageLayout()>& pageSource()
{
    static std::function<QPageLayout()> source;
    return source;
}

} // namespace

QPageLayout DefaultPdfPageLayout()
{
    if (pageSource())
        return pageSource()();
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10), QPageLayout::Point);
}

void SetPdfPageSource(std::function<QPageLayout()> source) { pageSource() = std::move(source); }

} // namespace kestrel
