#pragma once

#include <QString>

#include <optional>

namespace kestrel {

// What the details window says about one entry, worked out without a
// window: the captions and button states of each entry type, and the port
// notes of the reference data.

// How the window presents an entry type. The destination side's buttons
// start enabled for every entry; these are the states the type then sets.
struct EntryPresentation {
    QString destCaption;
    QString sourceCaption;
    QString sourceIPTitle;
    bool sourceLookupAndDetails = true;   // the source's "Lookup" and "Details"
    bool sourceWhois = true;
    bool emailReportAndTag = true;        // "Prepare email report" and "Tag"
    bool destButtons = true;              // the destination's three buttons
    QString infoTitle;                    // lblInfo1
    QString infoText;                     // lblInfo
};

// By type, compared in upper case; nullopt for a type the firewall does
// not write (the window then leaves its captions as they stand).
std::optional<EntryPresentation> PresentationOf(const QString& type);

// The port notes of the "Details" buttons.
struct PortNotes {
    QString notes;     // txtNotes
    QString warning;   // lblWarning
};

// The notes of a port from the Ports table: the port's own row (with the
// guide sentence when it has notes, and the warning of its attack class),
// else the notes of the range the port falls in (32770-32900,
// 33434-33600, 61000-65096), else "No details". nullopt when the query
// failed (the data layer has told the user); throws when a range's own row
// is missing or a field cannot be read.
std::optional<PortNotes> PortNotesOf(int port);

// What the kernel and Windows firewalls say of an entry beyond its fields:
// the rule or log prefix that decided, and where the packet was. Empty for
// a ZALog entry, a missing row, or a table without those fields.
struct EntryOrigin {
    QString rule;
    QString detail;
};
EntryOrigin EntryOriginOf(const QString& logTable, qint64 id);

// The warning line of a port row's Attack value, compared exactly.
QString AttackWarning(const QString& attack);

// A text for a label: control characters (line breaks, tabs, escapes a
// name server or a typist put in a name) become spaces, so one line shows
// one value.
QString SingleLine(const QString& text);

} // namespace kestrel
