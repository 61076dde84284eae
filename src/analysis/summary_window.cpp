/*
 * Draws hits per day for a date range and fills in that range's statistics. Create, Reset, a
 * double click on the graph and the opening function all end in DoStats, which builds a request,
 * computes a summary and hands it to the graph, the labels and the date pickers. The range it last
 * drew stays in m_rangeStart and m_rangeEnd, and the mouse handlers use it to turn a day index
 * into a date. The label laid over the graph is also a state flag: while it shows, those handlers
 * neither report a day nor zoom.
 */
#include "analysis/summary_window.h"

#include "analysis/window_controls.h"
#include "core/window_position.h"

#include "analysis/graph_view.h"
#include "analysis/window_geometry.h"
#include "core/app_state.h"
#include "database/data_access.h"
#include "platform/date_picker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace kestrel {

namespace {

// Smallest upper end of the Y axis, enforced when the box is left and again when its value is
// read.
constexpr qint64 kLowestYLimit = 10;

// The text can be selected with the mouse, so a figure can be copied out of the window.
QLabel* valueLabel(QWidget* parent, const QString& name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

frmSummary::frmSummary(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmSummary"));
    setWindowTitle(QStringLiteral("Activity Summary"));
    // Closing destroys the window, which clears the QPointer in ShowActivitySummary, so the next
    // call builds a new one.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* frame = new QGroupBox(QStringLiteral("Activity Graph"), this);
    frame->setObjectName(QStringLiteral("fraGraph"));
    dtFrom = new DatePicker(frame);
    dtFrom->setObjectName(QStringLiteral("dtFrom"));
    dtTo = new DatePicker(frame);
    dtTo->setObjectName(QStringLiteral("dtTo"));
    cmdCreate = new QPushButton(QStringLiteral("Create"), frame);
    cmdCreate->setObjectName(QStringLiteral("cmdCreate"));
    cmdCreate->setToolTip(QStringLiteral("Create graph."));
    cmdFull = new QPushButton(QStringLiteral("Reset"), frame);
    cmdFull->setObjectName(QStringLiteral("cmdFull"));
    cmdFull->setToolTip(QStringLiteral("Show all data from database."));
    chkExclOut = new QCheckBox(QStringLiteral("Exclude outgoing attempts"), frame);
    chkExclOut->setObjectName(QStringLiteral("chkExclOut"));
    chkExclOut->setChecked(true);
    cmbScale = new QComboBox(frame);
    cmbScale->setObjectName(QStringLiteral("cmbScale"));
    cmbScale->addItems({QStringLiteral("AutoScale"), QStringLiteral("Manual")});
    txtYAxis = new QLineEdit(frame);
    txtYAxis->setObjectName(QStringLiteral("txtYAxis"));
    // The pattern also accepts an empty box, so the handlers that read the number have to cope
    // with one.
    txtYAxis->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), txtYAxis));
    // Ten digits still fit the counts; more would overflow them.
    txtYAxis->setMaxLength(10);
    txtYAxis->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("99999999999")));
    // Matches the initial AutoScale entry. The handler that switches the box is connected later
    // and runs only on a change of index, so the starting state has to be set here.
    txtYAxis->setEnabled(false);
    picGraph = new ActivityGraphView(frame);
    picGraph->setObjectName(QStringLiteral("picGraph"));
    lblCreating = new QLabel(picGraph);
    lblCreating->setObjectName(QStringLiteral("lblCreating"));
    lblCreating->setAlignment(Qt::AlignCenter);
    // Mouse events pass through to the graph underneath, which is why pointerAt and zoomAt test
    // the label's visibility themselves.
    lblCreating->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont big = lblCreating->font();
    big.setPointSizeF(big.pointSizeF() * 1.8);
    big.setBold(true);
    lblCreating->setFont(big);
    lblCreating->hide();
    lblGraph = new QLabel(frame);
    lblGraph->setObjectName(QStringLiteral("lblGraph"));
    lblGraph->setFrameShape(QFrame::Panel);
    lblGraph->setFrameShadow(QFrame::Sunken);
    lblGraph->setAlignment(Qt::AlignCenter);
    lblGraph->setMinimumHeight(fontMetrics().height() + 6);
    for (size_t i = 0; i < lblStats.size(); ++i)
        lblStats[i] = valueLabel(frame, QStringLiteral("lblStats_%1").arg(i));
    for (size_t i = 0; i < lblStatsExtra.size(); ++i)
        lblStatsExtra[i] = valueLabel(frame, QStringLiteral("lblStatsExtra_%1").arg(i));
    cmdClose = new QPushButton(QStringLiteral("Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));

    auto* rangeRow = new QHBoxLayout;
    rangeRow->addWidget(new QLabel(QStringLiteral("Date Range:"), frame));
    rangeRow->addWidget(dtFrom);
    rangeRow->addWidget(new QLabel(QStringLiteral("to"), frame));
    rangeRow->addWidget(dtTo);
    rangeRow->addWidget(cmdCreate);
    rangeRow->addWidget(cmdFull);
    rangeRow->addStretch();
    auto* optionRow = new QHBoxLayout;
    optionRow->addWidget(chkExclOut);
    optionRow->addStretch();
    optionRow->addWidget(new QLabel(QStringLiteral("Y-Axis Limit:"), frame));
    optionRow->addWidget(cmbScale);
    optionRow->addWidget(new QLabel(QStringLiteral("0 to"), frame));
    optionRow->addWidget(txtYAxis);
    auto* stats = new QGridLayout;
    const char* captions[] = {"Total hits:", "Average hits per Week / Day:", "Most active day:", "Most active source:",
                              "Most popular port:"};
    for (int i = 0; i < 5; ++i) {
        stats->addWidget(new QLabel(QLatin1String(captions[i]), frame), i, 0);
        stats->addWidget(lblStats[size_t(i)], i, 1);
    }
    // The extra labels start at row 2, so index 0 sits beside the most active day, 1 beside the
    // source and 2 beside the port.
    for (int i = 0; i < 3; ++i)
        stats->addWidget(lblStatsExtra[size_t(i)], i + 2, 2);
    stats->setColumnStretch(2, 1);
    stats->setHorizontalSpacing(12);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->addLayout(rangeRow);
    frameLayout->addLayout(optionRow);
    frameLayout->addWidget(picGraph, 1);
    frameLayout->addWidget(lblGraph);
    lblSample = SampleNoteLabel(frame);
    frameLayout->addWidget(lblSample);
    frameLayout->addLayout(stats);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame, 1);
    layout->addLayout(bottom);
    resize(QSize(640, 560).expandedTo(minimumSizeHint()));

    connect(cmdCreate, &QPushButton::clicked, this, [this] { DoStats(dtFrom->date(), dtTo->date()); });
    // The scale goes back to AutoScale before DoStats runs, because DoStats reads it to choose the
    // axis limit. The two invalid dates ask for all data.
    connect(cmdFull, &QPushButton::clicked, this, [this] {
        cmbScale->setCurrentIndex(0);
        DoStats(QDate(), QDate());
        picGraph->setFocus();
    });
    connect(cmbScale, &QComboBox::currentIndexChanged, this, [this](int index) { txtYAxis->setEnabled(index == 1); });
    // Puts the lowest limit in place of an empty or too small entry: 7 becomes 10, while 25 stays.
    connect(txtYAxis, &QLineEdit::editingFinished, this, [this] {
        bool ok = false;
        const qint64 value = txtYAxis->text().toLongLong(&ok);
        if (!ok || value < kLowestYLimit)
            txtYAxis->setText(QString::number(kLowestYLimit));
    });
    // Moves only the end date, up to the start date, whichever picker changed. The setDate call
    // can emit dateChanged again, but by then the dates are equal and the second pass does
    // nothing.
    const auto keepOrder = [this] {
        if (dtTo->date() < dtFrom->date())
            dtTo->setDate(dtFrom->date());
    };
    connect(dtFrom, &QDateEdit::dateChanged, this, keepOrder);
    connect(dtTo, &QDateEdit::dateChanged, this, keepOrder);
    connect(picGraph, &ActivityGraphView::pointerMoved, this, &frmSummary::pointerAt);
    connect(picGraph, &ActivityGraphView::doubleClicked, this, &frmSummary::zoomAt);
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
}

// Repeats the check made when editing ends, since DoStats can read the box before that handler has
// corrected it.
qint64 frmSummary::manualYLimit() const
{
    bool ok = false;
    const qint64 value = txtYAxis->text().toLongLong(&ok);
    // A limit below 10 (0, or a box left empty) would leave no room for a
    // grid step: the box's own lowest value stands in.
    return ok && value >= kLowestYLimit ? value : kLowestYLimit;
}

// No layout manages this label, so its size must be set by hand. It is a child of picGraph, so the
// graph's own rect is already in the right coordinates.
void frmSummary::placeCreatingLabel()
{
    lblCreating->setGeometry(picGraph->rect());
}

void frmSummary::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeCreatingLabel();
}

// Runs on the calling thread from start to finish. Override cursors stack, so each way out must
// restore the one set here.
void frmSummary::DoStats(const QDate& from, const QDate& to)
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    picGraph->clearGraph();
    placeCreatingLabel();
    lblCreating->setText(QStringLiteral("Creating Graph"));
    lblCreating->show();
    // Paints at once. The computation below keeps the event loop from running, so show() alone
    // would not bring the message up in time.
    repaint();

    SummaryRequest request;
    request.table = App().CurrentLog;
    // A range is requested only when both dates are valid. An end before the start is raised to
    // it: 10 May to 3 May becomes the single day 10 May.
    if (from.isValid() && to.isValid()) {
        request.from = from;
        request.to = std::max(from, to);
    }
    request.types = chkExclOut->isChecked() ? SummaryTypes::IncomingOnly : SummaryTypes::AllTypes;
    ActivitySummary summary;
    if (Db().LogLoaded())
        summary = ComputeActivitySummary(Db().connection(), request);
    // The label stays visible with its new text, which keeps the mouse handlers from using a range
    // that has no graph.
    if (!summary.hasData) {
        lblCreating->setText(QStringLiteral("No data in selected range"));
        QGuiApplication::restoreOverrideCursor();
        return;
    }
    lblStats[2]->setText(MediumDate(summary.busiestDay));
    lblStatsExtra[0]->setText(QStringLiteral("with ") + QString::number(summary.busiestHits) + QStringLiteral(" hits."));

    // With AutoScale the computed limit is also written to the box, so a later switch to Manual
    // starts from the value last drawn. With Manual the box decides, and the graph gets that limit
    // whatever the busiest day holds.
    qint64 yLimit = YAxisLimit(summary.busiestHits);
    if (cmbScale->currentIndex() == 0)
        txtYAxis->setText(QString::number(yLimit));
    else
        yLimit = manualYLimit();

    // The range comes from the summary, not from the arguments, so the pickers show real dates
    // even when all data was asked for.
    m_rangeStart = summary.rangeStart;
    m_rangeEnd = summary.rangeEnd;
    // The start must be set first. With the pickers at 10 to 20 March and a new range of 1 to 5
    // March, setting the end first would let keepOrder push it from 5 back to 10, where it would
    // stay.
    dtFrom->setDate(m_rangeStart);
    dtTo->setDate(m_rangeEnd);
    picGraph->setGraph(summary, yLimit);

    lblStats[0]->setText(QString::number(summary.total));
    lblStats[1]->setText(QString::number(summary.averageWeek) + QStringLiteral(" / ") + QString::number(summary.averageDay));
    if (summary.hasTopSource) {
        lblStats[3]->setText(summary.topSource);
        lblStatsExtra[1]->setText(summary.topSourceHost);
    }
    if (summary.hasTopPort) {
        lblStats[4]->setText(QString::number(summary.topPort));
        lblStatsExtra[2]->setText(summary.topPortType);
    }
    // Hidden only now that the stored range and the graph agree, as this lets the mouse handlers
    // work again.
    lblCreating->hide();
    UpdateSampleNote(lblSample);
    QGuiApplication::restoreOverrideCursor();
}

// Stores the index even when there is no graph to report on; the text changes only when there is.
void frmSummary::pointerAt(double scaleX)
{
    m_dayUnderPointer = DayIndexAt(scaleX);
    if (lblCreating->isVisible() || !m_rangeStart.isValid())
        return;
    // Index 0 is the first day of the range: with a start of 1 March, index 4 gives 5 March.
    const QDate day = m_rangeStart.addDays(m_dayUnderPointer);
    lblGraph->setText(MediumDate(day) + QStringLiteral(" : ") + QString::number(picGraph->summary().hitsOn(m_dayUnderPointer))
                      + QStringLiteral(" hits"));
}

// Works from the range last drawn, and DoStats then replaces that range, so a further double click
// narrows the view already zoomed. When ZoomRange yields nothing, the graph stays as it is.
void frmSummary::zoomAt(double scaleX)
{
    if (lblCreating->isVisible())
        return;
    m_dayUnderPointer = DayIndexAt(scaleX);
    const std::optional<ZoomDates> zoom = ZoomRange(m_rangeStart, m_rangeEnd, m_dayUnderPointer);
    if (!zoom)
        return;
    DoStats(zoom->from, zoom->to);
    cmdFull->setEnabled(true);
}

void frmSummary::keyPressEvent(QKeyEvent* event)
{
    if (!CloseOnEscape(*this, event))
        QWidget::keyPressEvent(event);
}

// A window that is already open is only brought forward: its range, scale and figures are left
// alone and nothing is computed again.
frmSummary* ShowActivitySummary(QWidget* owner)
{
    static QPointer<frmSummary> open;
    if (open) {
        open->show();
        open->raise();
        open->activateWindow();
        return open;
    }
    open = new frmSummary(owner);
    PlaceBesideMainWindow(open);
    open->cmbScale->setCurrentIndex(0);
    open->show();
    // Lets the new window take its layout and first paint before the computation holds up the
    // event loop.
    QCoreApplication::processEvents();
    open->DoStats(QDate(), QDate());
    return open;
}

} // namespace kestrel
