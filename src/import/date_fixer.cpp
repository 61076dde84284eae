/*
 * Shows the date and time of the newest entry in the current log beside the log's LastNew setting,
 * and can overwrite LastNew with that entry's date. load must succeed before the window is shown,
 * as it fills the two dates that the rest works from. cmdSync_Click writes the setting first and
 * changes the shown value only once the write has succeeded. The log's entries are only read here,
 * never changed.
 */
#include "import/date_fixer.h"

#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/helpers.h"
#include "database/data_access.h"
#include "import/db_settings.h"
#include "platform/modal.h"
#include "platform/recordset.h"
#include "platform/twips.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrel {

namespace {

// Accepts the forms a stored date can arrive in. A null value or text that is not an ISO date
// gives an invalid QDateTime, not an error.
QDateTime asDateTime(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime();
    // A date without a time counts as midnight, the start of that day.
    if (value.metaType().id() == QMetaType::QDate)
        return QDateTime(value.toDate(), QTime(0, 0));
    return QDateTime::fromString(value.toString(), Qt::ISODate);
}

// Uses the short format of the user's system locale; an invalid date gives an empty text, so a log
// without a reference shows an empty box.
QString dateTimeText(const QDateTime& value)
{
    return QLocale::system().toString(value, QLocale::ShortFormat);
}

} // namespace

// The header gives the widget pointers no initial value; all of them are set here, and the parent
// widget deletes them.
frmDateFix::frmDateFix(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmDateFix"));
    setWindowTitle(QStringLiteral("Date Fixer"));
    setModal(true);

    lblLogName = new QLabel(this);
    lblLogName->setObjectName(QStringLiteral("lblLogName"));
    txtLog = new QLineEdit(this);
    txtLog->setObjectName(QStringLiteral("txtLog"));
    txtStored = new QLineEdit(this);
    txtStored->setObjectName(QStringLiteral("txtStored"));
    // The boxes only display: cmdSync_Click stores m_lastEntry, not their text, so the rounding of
    // the short format never reaches the setting.
    for (QLineEdit* box : {txtLog, txtStored})
        box->setReadOnly(true);
    cmdInfoLog = new QPushButton(QStringLiteral("?"), this);
    cmdInfoLog->setObjectName(QStringLiteral("cmdInfoLog"));
    cmdInfoStored = new QPushButton(QStringLiteral("?"), this);
    cmdInfoStored->setObjectName(QStringLiteral("cmdInfoStored"));
    for (QPushButton* b : {cmdInfoLog, cmdInfoStored}) {
        b->setToolTip(QStringLiteral("Info"));
        b->setFixedWidth(TwipsToPixels(360, this));
        // With auto-default off here and on Cancel, Synchronise is the one button left that Enter
        // can press by default.
        b->setAutoDefault(false);
    }
    cmdSync = new QPushButton(QStringLiteral("Synchronise"), this);
    cmdSync->setObjectName(QStringLiteral("cmdSync"));
    cmdSync->setToolTip(QStringLiteral("Make the internal reference match the last entry in the log."));
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setAutoDefault(false);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Last entry in log:"), this), 0, 0);
    grid->addWidget(txtLog, 0, 1);
    grid->addWidget(cmdInfoLog, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Internal Last-Date reference:"), this), 1, 0);
    grid->addWidget(txtStored, 1, 1);
    grid->addWidget(cmdInfoStored, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdSync);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblLogName);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    // Escape closes through reject(), as Cancel does.
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdSync, &QPushButton::clicked, this, &frmDateFix::cmdSync_Click);
    connect(cmdInfoLog, &QPushButton::clicked, this, &frmDateFix::cmdInfoLog_Click);
    connect(cmdInfoStored, &QPushButton::clicked, this, &frmDateFix::cmdInfoStored_Click);
    // 5790 twips are 386 pixels at 96 dpi. Only the width has a minimum; the layout decides the
    // height.
    setMinimumWidth(TwipsToPixels(5790, this));
}

bool frmDateFix::load()
{
    const QString log = App().CurrentLog;
    // The first row is the newest entry: the date decides, and the time only between entries of
    // one day. An entry of 2 March 08:00 thus comes before one of 1 March 23:00.
    auto rs = Db().ExecuteQuery(QStringLiteral("SELECT * FROM ") + log + QStringLiteral(" ORDER BY Date DESC, Time DESC"));
    if (!HasRecords(rs.get())) {
        // An empty log has nothing to synchronise with: say so and close
        // the window, leaving the program running.
        Modal::message(this, QStringLiteral("No entries found in database."), MsgIcon::None);
        return false;
    }
    // The entry keeps date and time in two fields; they are joined here so that the result can be
    // shown and stored as one value.
    m_lastEntry = QDateTime(rs->field(QStringLiteral("Date")).toDate(), rs->field(QStringLiteral("Time")).toTime());
    // The null default makes a missing reference an invalid date, which shows as an empty box.
    m_stored = asDateTime(GetDBSetting(log, QStringLiteral("LastNew"), QVariant()));
    lblLogName->setText(QStringLiteral("Log Name:  ") + GetDBSetting(log, QStringLiteral("LogDesc"), QString()).toString());
    showDates();
    return true;
}

// Called after each change of the two members, by load and by cmdSync_Click, so that the boxes
// match them.
void frmDateFix::showDates()
{
    txtLog->setText(dateTimeText(m_lastEntry));
    txtStored->setText(dateTimeText(m_stored));
}

void frmDateFix::cmdInfoLog_Click()
{
    Modal::message(this,
                   QStringLiteral("This is the latest entry in your log.\r\n"
                                  "If this date is earlier than the 'Internal Last-Date reference' date\r\n"
                                  "then either a problem occured during the last successful import\r\n"
                                  "or you deleted any later entries that were previously imported."),
                   MsgIcon::None);
}

void frmDateFix::cmdInfoStored_Click()
{
    Modal::message(this,
                   QStringLiteral("This is the latest entry that was apparently imported.\r\n"
                                  "If this date is showing some time in the future then Kestrel\r\n"
                                  "will not be importing entries prior to this date.\r\n"
                                  "Click Synchronise to bring this date back in line with the latest\r\n"
                                  "entry in the log."),
                   MsgIcon::None);
}

void frmDateFix::cmdSync_Click()
{
    // Both dates go to the diagnostics before the write, because the old reference is overwritten
    // by it and could not be looked up afterwards.
    LogDiagnostic(QString(), QStringLiteral("Date re-sync"));
    LogDiagnostic(QStringLiteral("Last Log"), txtLog->text());
    LogDiagnostic(QStringLiteral("Internal Ref"), txtStored->text());
    try {
        SetDBSetting(App().CurrentLog, QStringLiteral("LastNew"), m_lastEntry);
    } catch (const std::exception& e) {
        // After a failed write the window stays open and still shows the old reference, so the
        // user can try again or cancel.
        ReportError(QStringLiteral("Date re-sync"), e);
        return;
    }
    // Follows the stored value without reading it back; from here both boxes show the same date.
    m_stored = m_lastEntry;
    showDates();
    YieldEvents(1);
    Modal::message(this, QStringLiteral("Synchronised"), MsgIcon::None);
    accept();
}

void ShowDateFixer(QWidget* parent)
{
    frmDateFix window(parent);
    // On false, load has already told the user why, so the window is dropped without being shown.
    if (window.load())
        window.exec();
}

} // namespace kestrel
