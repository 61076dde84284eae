#pragma once

#include <QString>

#include <array>
#include <cstdint>

namespace kestrel {

// What an entry is, for its colour: the class of its destination port
// (Ports.Colour, 0-5) for a blocked incoming entry (FWIN), Allowed for a
// packet the firewall let through (ALLOWIN, ALLOWOUT, ALLOWFWD), Outgoing
// for every other type. The numbers are stored in the port data and the
// settings ("Colour0".."Colour7"), so they never change. The colour table
// keeps 16 slots: a port class of 8-15 (edited port data) is drawn in the
// colour of its slot, as it always was; class 7 now shares Allowed's.
enum class ColourGroup : std::uint8_t {
    Unknown = 0, Harmless = 1, Attack = 2, DoS = 3, Scan = 4, Trojan = 5, Outgoing = 6, Allowed = 7
};
inline constexpr int kColourGroupCount = 8;     // the groups the user names and recolours
inline constexpr int kColourSlotCount = 16;     // the slots a stored class may use

constexpr quint32 BgrOf(int red, int green, int blue)
{
    return quint32(red) | (quint32(green) << 8) | (quint32(blue) << 16);
}

// The colours the program starts with on a light background, as Windows
// colour values: Unknown black, Harmless green, Attack dark red, DoS
// purple, Scan orange, Trojan red, Outgoing (and slot 8) dark blue, Allowed
// teal; the rest black.
inline constexpr quint32 kDefaultGroupColours[kColourSlotCount]
    = {0, 25600, 150, 9830600, 25850, 250, 6553600, BgrOf(0, 128, 128), 6553600, 0, 0, 0, 0, 0, 0, 0};
// The same groups on a dark background (the desktop's dark palette): the
// same hues, light enough to read on it. Black or dark blue text on a dark
// grid would be unreadable.
inline constexpr quint32 kDarkGroupColours[kColourSlotCount]
    = {BgrOf(220, 220, 220), BgrOf(110, 210, 110), BgrOf(255, 120, 120), BgrOf(225, 130, 255),
       BgrOf(255, 170, 70),  BgrOf(255, 85, 85),   BgrOf(130, 170, 255), BgrOf(80, 210, 210),
       BgrOf(130, 170, 255), BgrOf(220, 220, 220), BgrOf(220, 220, 220), BgrOf(220, 220, 220),
       BgrOf(220, 220, 220), BgrOf(220, 220, 220), BgrOf(220, 220, 220), BgrOf(220, 220, 220)};

// Which defaults suit a background: the dark set under a dark one.
enum class ColourDefaults { Light, Dark };

// A stored class number as a group; a number with no colour slot is Unknown.
constexpr ColourGroup ColourGroupFromNumber(long long n)
{
    return n >= 0 && n < kColourSlotCount ? static_cast<ColourGroup>(n) : ColourGroup::Unknown;
}
constexpr int ColourGroupNumber(ColourGroup g) { return static_cast<int>(g); }

// The text colours of the groups (entries 0-8 used, 16 kept) as Windows
// colour values, red in the low byte. Every change counts up `version()`,
// so whoever draws with them (the listing, a printout) knows to repaint.
class GroupColourTable {
public:
    static constexpr std::size_t Size = kColourSlotCount;

    quint32 operator[](std::size_t i) const { return i < Size ? m_colours[i] : 0; }
    void set(std::size_t i, quint32 bgr)
    {
        if (i < Size && m_colours[i] != bgr) {
            m_colours[i] = bgr;
            m_version = nextVersion();
        }
    }
    void fill(quint32 bgr)
    {
        m_colours.fill(bgr);
        m_version = nextVersion();
    }
    void resetToDefaults(ColourDefaults which = ColourDefaults::Light)
    {
        for (std::size_t i = 0; i < Size; ++i)
            m_colours[i] = which == ColourDefaults::Dark ? kDarkGroupColours[i] : kDefaultGroupColours[i];
        m_version = nextVersion();
    }
    std::size_t size() const { return Size; }
    std::uint64_t version() const { return m_version; }

private:
    // Versions are never reused, not even by a table made afresh (tests
    // reset the program state), so a cache keyed by one is never fooled.
    static std::uint64_t nextVersion()
    {
        static std::uint64_t counter = 0;
        return ++counter;
    }

    std::array<quint32, Size> m_colours{};
    std::uint64_t m_version = nextVersion();
};

} // namespace kestrel
