#pragma once

#include <QDateEdit>

#include <algorithm>

namespace kestrel {

// The date picker: a date box in the system's short date form with a
// drop-down calendar.
class DatePicker : public QDateEdit {
    Q_OBJECT
public:
    explicit DatePicker(QWidget* parent = nullptr) : QDateEdit(QDate::currentDate(), parent)
    {
        setCalendarPopup(true);
        setDisplayFormat(QLocale::system().dateFormat(QLocale::ShortFormat));
        // Wide enough for the longest date of the format and the drop-down
        // button, so a crowded row never cuts the date.
        const QString widest = QDate(2000, 12, 28).toString(displayFormat());
        // The style's own hint counts its frame, padding and button, which
        // the sum below leaves to a guess; whichever is wider wins.
        setMinimumWidth(std::max(sizeHint().width(), fontMetrics().horizontalAdvance(widest) + 2 * fontMetrics().height() + 8));
    }
};

} // namespace kestrel
