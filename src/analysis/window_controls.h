#pragma once

#include <QPushButton>
#include <QString>

namespace kestrel {

// A button of an analysis window: named for tests and scripts, and never the
// dialog's default, so Enter in a field does not press it.
inline QPushButton* AnalysisButton(QWidget* parent, const char* objectName, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(objectName));
    button->setAutoDefault(false);
    return button;
}

} // namespace kestrel
