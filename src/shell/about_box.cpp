/*
 * Builds and runs the modal About box: a logo strip, the version, four figures and two links. The
 * constructor makes the widgets and then has loadFigures() fill the figure labels from a single
 * ReadAboutStatistics() call. Showing the box starts the logo's wipe, in which a timer moves a
 * column along and paintEvent() draws as far as that column. The link handlers read their targets
 * from the settings at the click, not from the labels.
 */
#include "shell/about_box.h"

#include "address/web_launcher.h"
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/dialog_script.h"
#include "core/settings.h"
#include "core/window_position.h"
#include "database/about_stats.h"
#include "database/data_access.h"
#include "platform/desktop.h"
#include "platform/modal.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kestrel {

// The strip across the top of the box. The logo wipes in from the left:
// every pixel of the column reached so far is drawn on to the right edge,
// so the picture seems to be pulled across the strip.
class LogoStrip : public QWidget {
public:
    explicit LogoStrip(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("picLogo"));
        setFixedHeight(64);
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // Eight pixels a tick, stopped at the edge: a strip 400 wide takes 50 ticks of 10 ms,
            // about half a second.
            m_column = std::min(m_column + 8, width());
            update();
            if (m_column >= width())
                m_timer.stop();
        });
    }
    void startWipe()
    {
        m_column = 0;
        m_timer.start();
    }
    bool wiped() const { return m_column >= width(); }
    int column() const { return m_column; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The picture is drawn at the first paint and again only when the strip's size changes;
        // the wipe's many repaints reuse it.
        if (m_logo.size() != size())
            m_logo = makeLogo(size());
        QPainter painter(this);
        const int shown = std::min(m_column, width());
        painter.drawImage(QRect(0, 0, shown, height()), m_logo, QRect(0, 0, shown, height()));
        // At 0 there is no column to stretch, and at full width no gap to fill. With 100 of 400
        // shown, column 99 is stretched over 100 to 399.
        if (shown > 0 && shown < width()) {
            // The last column reached, drawn on to the right edge.
            painter.drawImage(QRect(shown, 0, width() - shown, height()), m_logo, QRect(shown - 1, 0, 1, height()));
        }
    }

private:
    static QImage makeLogo(const QSize& size)
    {
        QImage image(size, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient sky(0, 0, size.width(), 0);
        sky.setColorAt(0, QColor(0x1E, 0x3A, 0x6E));
        sky.setColorAt(1, QColor(0xC8, 0x6E, 0x1E));
        // A new QImage holds uninitialised pixels, so the gradient has to cover the whole of it
        // before the text is drawn.
        p.fillRect(image.rect(), sky);
        QFont font = p.font();
        font.setBold(true);
        font.setPixelSize(size.height() / 2);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(image.rect().adjusted(12, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Kestrel Analyser"));
        return image;
    }

    QImage m_logo;
    QTimer m_timer;
    int m_column = 0;
};

namespace {

QLabel* linkLabel(const QString& text, const char* name, QWidget* parent)
{
    // The label shows rich text, so the setting is escaped to keep a "<" or "&" in it from being
    // read as markup. The href is only a placeholder that makes linkActivated fire.
    auto* label = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(text.toHtmlEscaped()), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    return label;
}

QString setting(const char* key)
{
    return ReadSettingOrDefault(keys::Section, QString::fromLatin1(key));
}

} // namespace

frmAbout::frmAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Kestrel"));
    setModal(true);

    picLogo = new LogoStrip(this);
    auto* tagline = new QLabel(QStringLiteral("The Zone Alarm firewall log analyser"), this);
    tagline->setObjectName(QStringLiteral("lblTagline"));
    lblVersion = new QLabel(QStringLiteral("V") + AppVersionText(), this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("fraProperties"));
    panel->setFrameShape(QFrame::StyledPanel);
    // A child widget paints its Window colour only when it fills its own background; without this
    // the grey set below would not show.
    panel->setAutoFillBackground(true);
    QPalette grey = panel->palette();
    grey.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    // Set along with the grey so that the captions and figures, which inherit this palette, stay
    // readable when the desktop theme uses light text.
    grey.setColor(QPalette::WindowText, Qt::black);
    panel->setPalette(grey);
    auto* grid = new QGridLayout(panel);
    // Rows in the box's order; the label numbers are the program's own.
    const struct {
        const char* caption;
        int label;
    } rows[] = {{"No. of Log Entries:", 0}, {"No. of DNS Entries:", 2}, {"No. of known Ports:", 1}, {"Port Data Version:", 3}};
    int r = 0;
    for (const auto& row : rows) {
        grid->addWidget(new QLabel(QString::fromLatin1(row.caption), panel), r, 0);
        auto* value = new QLabel(panel);
        value->setObjectName(QStringLiteral("lblProperties_%1").arg(row.label));
        // Indexed by label number, not by row: the DNS count stands in the second row but is
        // lblProperties[2]. loadFigures() relies on these numbers, so moving a row must not change
        // its number.
        lblProperties[std::size_t(row.label)] = value;
        grid->addWidget(value, r, 1, Qt::AlignRight);
        ++r;
    }

    lblMail = linkLabel(setting(keys::SupportMail), "lblMail", this);
    lblWeb = linkLabel(setting(keys::HomePage), "lblWeb", this);
    cmdClose = new QPushButton(QStringLiteral("OK"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setDefault(true);

    auto* top = new QHBoxLayout;
    top->addWidget(tagline, 1);
    top->addWidget(lblVersion);
    auto* links = new QVBoxLayout;
    links->addWidget(lblMail);
    links->addWidget(lblWeb);
    auto* bottom = new QHBoxLayout;
    bottom->addLayout(links, 1);
    bottom->addWidget(cmdClose, 0, Qt::AlignBottom);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picLogo);
    layout->addLayout(top);
    layout->addWidget(panel);
    layout->addLayout(bottom);
    setFixedWidth(420);

    connect(lblMail, &QLabel::linkActivated, this, [this] { lblMail_Click(); });
    connect(lblWeb, &QLabel::linkActivated, this, [this] { lblWeb_Click(); });
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::accept);
    // Comes last because it writes into the labels made above.
    loadFigures();
}

void frmAbout::loadFigures()
{
    const AboutStatistics stats = ReadAboutStatistics(Db().connection(), App().CurrentLog, App().ProgramFolder);
    // A figure without a value leaves its label blank, so it can't be mistaken for a count of 0.
    const auto show = [](QLabel* label, const std::optional<qint64>& value) {
        label->setText(value ? QString::number(*value) : QString());
    };
    show(lblProperties[0], stats.logEntries);
    show(lblProperties[1], stats.knownPorts);
    show(lblProperties[2], stats.dnsEntries);
    lblProperties[3]->setText(stats.portDataVersion);
}

void frmAbout::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Each show event starts the wipe again from column 0.
    picLogo->startWipe();
}

void frmAbout::lblMail_Click()
{
    OpenDocument(QStringLiteral("mailto:") + setting(keys::SupportMail));
}

void frmAbout::lblWeb_Click()
{
    // A true result ends the handler; otherwise the same text goes to the diagnostics log and to
    // the user.
    if (StartNewBrowser(setting(keys::HomePage)))
        return;
    const QString text = QStringLiteral("Couldn't open default browser");
    LogDiagnostic(QStringLiteral("WWW"), text);
    Modal::message(this, text, MsgIcon::Exclamation, MsgButtons::Ok, QStringLiteral("An error has occured"));
}

void ShowAboutBox(QWidget* parent)
{
    // The box lives on the stack, so it and its child widgets are destroyed when this function
    // returns.
    frmAbout box(parent);
    CentreOverMainWindow(&box);
    DialogScript<frmAbout>::run(box);
}

} // namespace kestrel
