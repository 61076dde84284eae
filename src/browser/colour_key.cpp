/*
 * Turns clicks on the colour key into colour choices for the listing. An event filter on the
 * labels passes a press to one of two handlers, which open the picker, show the chosen colour in
 * the key and the listing, and store it in the settings. A cancelled picker changes nothing.
 */
#include "browser/colour_key.h"

#include "browser/colour_select.h"
#include "browser/listing.h"
#include "browser/listing_host.h"
#include "core/app_state.h"
#include "core/settings.h"
#include "core/text.h"
#include "platform/flex_grid.h"
#include "platform/twips.h"

#include <QEvent>
#include <QGroupBox>
#include <QLabel>

namespace kestrel {

namespace {

// Just under the colour key, a little to its left, where the user's eye
// already is.
QPoint pickerPosition(const ColourKeyControls& key)
{
    // The picker is placed in screen coordinates, so the frame's corner has to be mapped first. At
    // 96 dpi, 140 twips are about 9 pixels.
    const QPoint frame = key.frame->mapToGlobal(QPoint(0, 0));
    return QPoint(frame.x() - TwipsToPixels(140, key.frame), frame.y() + key.frame->height() + 2);
}

// The frame owns this object and deletes it. The controls are held as a copy but the host as a
// reference, so the host must live at least as long as the frame.
class KeyClicks : public QObject {
public:
    KeyClicks(ListingHost& host, const ColourKeyControls& key)
        : QObject(key.frame), m_host(host), m_key(key)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returning false lets the event go on to its label; true, after a handled press, stops it
        // here.
        if (event->type() != QEvent::MouseButtonPress)
            return false;
        if (watched == m_key.backgroundLabel) {
            ColourKeyBackgroundClicked(m_host, m_key);
            return true;
        }
        for (int i = 0; i < kColourGroupCount; ++i) {
            // A disabled key (colouring off) takes no clicks.
            if (watched == m_key.groupLabels[i] && m_key.groupLabels[i]->isEnabled()) {
                ColourKeyLabelClicked(m_host, m_key, i);
                return true;
            }
        }
        return false;
    }

private:
    ListingHost& m_host;
    ColourKeyControls m_key;
};

} // namespace

void ColourKeyLabelClicked(ListingHost& host, const ColourKeyControls& key, int group)
{
    // Repeats the filter's test for callers that come here directly. The range is checked first,
    // so the label array is never read outside its bounds.
    if (group < 0 || group >= kColourGroupCount || !key.groupLabels[group]->isEnabled())
        return;
    QLabel* label = key.groupLabels[group];
    const QString note = QStringLiteral("Select colour for ") + label->text() + kCrLf + QStringLiteral("or ESC to cancel.");
    const std::int32_t chosen = PickColour(host.listingOwner(), pickerPosition(key), note);
    if (chosen == -1)
        return;
    // The listing's palette sees the new version and repaints every row.
    App().GroupColours.set(std::size_t(group), quint32(chosen));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, WinColour(quint32(chosen)));
    label->setPalette(p);
    // The setting's name ends in the group number, so renumbering the groups would give saved
    // colours to the wrong ones.
    WriteSetting((QString::fromLatin1(keys::ColourN) + QString::number(group)).toLatin1().constData(), QString::number(chosen));
    ColourLog();
}

// Unlike a group colour, this is set directly on the grid and on the key's background, so
// ColourLog is not needed.
void ColourKeyBackgroundClicked(ListingHost& host, const ColourKeyControls& key)
{
    const QString note = QStringLiteral("Select background colour") + kCrLf + QStringLiteral("or ESC to cancel.");
    const std::int32_t chosen = PickColour(host.listingOwner(), pickerPosition(key), note);
    if (chosen == -1)
        return;
    const QColor colour = WinColour(quint32(chosen));
    host.listingGrid().setBackColour(colour);
    QPalette p = key.background->palette();
    p.setColor(QPalette::Window, colour);
    key.background->setPalette(p);
    WriteSetting(keys::BGColour, QString::number(chosen));
}

// One filter serves all the labels and tells them apart by the watched object.
void ConnectColourKey(ListingHost& host, const ColourKeyControls& key)
{
    auto* clicks = new KeyClicks(host, key);
    key.backgroundLabel->installEventFilter(clicks);
    for (QLabel* label : key.groupLabels)
        label->installEventFilter(clicks);
}

} // namespace kestrel
