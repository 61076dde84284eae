#pragma once

#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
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

// The one window of kind W the analyses keep open beside the main window:
// made on first use, else shown and brought forward.
template <typename W>
W* ShowSingleWindow(QWidget* owner)
{
    static QPointer<W> open;
    if (!open)
        open = new W(owner);
    open->show();
    open->raise();
    open->activateWindow();
    return open;
}

// Esc closes an analysis window, as it closes a dialog; true when the key
// was Esc.
inline bool CloseOnEscape(QWidget& window, const QKeyEvent* event)
{
    if (event->key() != Qt::Key_Escape)
        return false;
    window.close();
    return true;
}

// Shows or hides the note (made by SampleNoteLabel) after a run over the
// current log: ufw's counts are a sample.
void UpdateSampleNote(QLabel* label);

// The note an analysis window shows under its results when the log's
// counts are only a sample (ufw logs a few blocked packets a minute):
// hidden until a run says so.
inline QLabel* SampleNoteLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("lblSample"));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->hide();
    return label;
}

} // namespace kestrel
