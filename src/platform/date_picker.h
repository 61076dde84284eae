#pragma once

#include <QDateEdit>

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
    }
};

} // namespace kestrel
