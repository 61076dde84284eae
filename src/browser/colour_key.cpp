#include "browser/colour_key.h"

#include "browser/colour_select.h"
#include "browser/listing.h"
#include "platform/flex_grid.h"
#include "platform/twips.h"
#include "core/app_state.h"
#include "shell/main_window.h"
#include "core/settings.h"

#include <QEvent>
#include <QGroupBox>
#include <QLabel>

namespace kestrel {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Just under the colour key, a little to its left, where the user's eye
// already is.
QPoint pickerPosition(Main& m)
{
    const QPoint frame = m.fraColourKey->mapToGlobal(QPoint(0, 0));
    return QPoint(frame.x() - TwipsToPixels(140, &m), frame.y() + m.fraColourKey->height() + 2);
}

class KeyClicks : public QObject {
public:
    explicit KeyClicks(Main& m) : QObject(&m), m_main(m) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonPress)
            return false;
        if (watched == m_main.lblBG) {
            ColourKeyBackgroundClicked(m_main);
            return true;
        }
        for (int i = 0; i < 7; ++i) {
            // A disabled key (colouring off) takes no clicks.
            if (watched == m_main.lblColour[i] && m_main.lblColour[i]->isEnabled()) {
                ColourKeyLabelClicked(m_main, i);
                return true;
            }
        }
        return false;
    }

private:
    Main& m_main;
};

} // namespace

void ColourKeyLabelClicked(Main& m, int group)
{
    if (group < 0 || group > 6 || !m.lblColour[group]->isEnabled())
        return;
    const QString note = QStringLiteral("Select colour for ") + m.lblColour[group]->text() + kCrLf + QStringLiteral("or ESC to cancel.");
    const std::int32_t chosen = PickColour(&m, pickerPosition(m), note);
    if (chosen == -1)
        return;
    App().GroupColours[std::size_t(group)] = quint32(chosen);
    QPalette p = m.lblColour[group]->palette();
    p.setColor(QPalette::WindowText, WinColour(quint32(chosen)));
    m.lblColour[group]->setPalette(p);
    WriteSetting((QString::fromLatin1(keys::ColourN) + QString::number(group)).toLatin1().constData(), QString::number(chosen));
    ColourLog(true, 0);
}

void ColourKeyBackgroundClicked(Main& m)
{
    const QString note = QStringLiteral("Select background colour") + kCrLf + QStringLiteral("or ESC to cancel.");
    const std::int32_t chosen = PickColour(&m, pickerPosition(m), note);
    if (chosen == -1)
        return;
    const QColor colour = WinColour(quint32(chosen));
    m.flxLog->setBackColour(colour);
    QPalette p = m.shpBG->palette();
    p.setColor(QPalette::Window, colour);
    m.shpBG->setPalette(p);
    WriteSetting(keys::BGColour, QString::number(chosen));
}

void ConnectColourKey(Main& m)
{
    auto* clicks = new KeyClicks(m);
    m.lblBG->installEventFilter(clicks);
    for (QLabel* label : m.lblColour)
        label->installEventFilter(clicks);
}

} // namespace kestrel
