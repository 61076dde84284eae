#include "database/log_schema.h"

namespace kestrel {

namespace {

// Zero-length is a property of text only; number, date and Yes/No fields
// never hold an empty string, so they are built with it off.
FieldDef idField()
{
    FieldDef f;
    f.name = QStringLiteral("ID");
    f.type = FieldType::Long;
    f.autoIncrement = true;
    f.required = true;
    f.allowZeroLength = false;
    return f;
}

FieldDef textField(const QString& name, int size, bool zeroLength = true)
{
    FieldDef f;
    f.name = name;
    f.type = FieldType::Text;
    f.size = size;
    f.allowZeroLength = zeroLength;
    return f;
}

FieldDef memoField(const QString& name)
{
    FieldDef f;
    f.name = name;
    f.type = FieldType::Memo;
    f.allowZeroLength = true;
    return f;
}

FieldDef valueField(const QString& name, FieldType type, const QString& defaultValue = QString())
{
    FieldDef f;
    f.name = name;
    f.type = type;
    f.allowZeroLength = false;
    f.defaultValue = defaultValue;
    return f;
}

IndexDef primaryKey()
{
    IndexDef i;
    i.name = QStringLiteral("PK");
    i.fields = {QStringLiteral("ID")};
    i.primary = true;
    i.unique = true;
    i.required = true;
    return i;
}

// The secondary indexes are what keeps a Null date, colour or address out:
// the listing's date ranges, the colour join and the address-cache joins
// would silently drop such rows otherwise.
IndexDef noNullIndex(const QString& name, const QString& field)
{
    IndexDef i;
    i.name = name;
    i.fields = {field};
    i.required = true;
    return i;
}

} // namespace

TableDef LogTableDef(const QString& name)
{
    TableDef t;
    t.name = name;
    t.fields = {
        idField(),
        textField(QStringLiteral("Type"), 255),
        valueField(QStringLiteral("Date"), FieldType::DateTime),
        valueField(QStringLiteral("Time"), FieldType::DateTime),
        textField(QStringLiteral("Source"), 255),
        textField(QStringLiteral("Destination"), 255),
        textField(QStringLiteral("Transport"), 255),
        valueField(QStringLiteral("SourcePort"), FieldType::Long),
        valueField(QStringLiteral("DestPort"), FieldType::Long),
        textField(QStringLiteral("GMT"), 50),
        valueField(QStringLiteral("SourceDouble"), FieldType::Double, QStringLiteral("0")),
        valueField(QStringLiteral("DestDouble"), FieldType::Double, QStringLiteral("0")),
        // What the kernel and Windows firewalls say beyond the fields above:
        // the rule or log prefix that decided, and where the packet was
        // (interfaces; Windows' path and process id). Empty for a ZALog.
        // Files of earlier versions get them at start (AddReaderFields).
        textField(QStringLiteral("Rule"), 255),
        textField(QStringLiteral("Detail"), 255),
    };
    t.indexes = {primaryKey(), noNullIndex(QStringLiteral("DateIdx"), QStringLiteral("Date"))};
    return t;
}

TableDef SettingsTableDef()
{
    TableDef t;
    t.name = QStringLiteral("Settings");
    t.fields = {
        idField(),
        textField(QStringLiteral("LogName"), 255),
        textField(QStringLiteral("LogLoc"), 255),
        textField(QStringLiteral("DBVersion"), 10, false),
        textField(QStringLiteral("LogDesc"), 255),
        valueField(QStringLiteral("FirstNew"), FieldType::DateTime, QStringLiteral("1/1/1980")),
        valueField(QStringLiteral("LastNew"), FieldType::DateTime, QStringLiteral("1/1/1980")),
        valueField(QStringLiteral("AutoImport"), FieldType::Integer, QStringLiteral("0")),
        valueField(QStringLiteral("AutoUpdate"), FieldType::Integer, QStringLiteral("0")),
        valueField(QStringLiteral("UpdateInterval"), FieldType::Integer, QStringLiteral("5")),
        textField(QStringLiteral("Client"), 255),
        textField(QStringLiteral("WinVer"), 255),
        valueField(QStringLiteral("EmptyLog"), FieldType::Integer, QStringLiteral("0")),
        // The format the log is read in: empty or "auto" for the one its
        // content shows, else "zalog", "netfilter" or "pfirewall".
        textField(QStringLiteral("LogFormat"), 20),
    };
    t.indexes = {primaryKey()};
    return t;
}

TableDef PortsTableDef()
{
    TableDef t;
    t.name = QStringLiteral("Ports");
    t.fields = {
        idField(),
        valueField(QStringLiteral("Port"), FieldType::Long),
        textField(QStringLiteral("Type"), 255),
        memoField(QStringLiteral("Notes")),
        textField(QStringLiteral("Attack"), 255),
        textField(QStringLiteral("IO"), 255),
        valueField(QStringLiteral("Colour"), FieldType::Integer),
        textField(QStringLiteral("F6"), 255),
    };
    // No index on Port: the port data load and the listing's join search by
    // it, but the table is a few thousand rows.
    t.indexes = {primaryKey(), noNullIndex(QStringLiteral("ColourIdx"), QStringLiteral("Colour"))};
    return t;
}

// Tagged, Friendly, Flags and IPDouble are also the fields that files of
// earlier versions lack; AddTrackingFields and AddIPDouble append them from
// this same definition so old and new files end up alike.
TableDef IPLookupTableDef()
{
    TableDef t;
    t.name = QStringLiteral("IPLookup");
    t.fields = {
        idField(),
        textField(QStringLiteral("IPAddress"), 255),
        textField(QStringLiteral("DomainName"), 255),
        valueField(QStringLiteral("Tagged"), FieldType::YesNo, QStringLiteral("No")),
        valueField(QStringLiteral("Friendly"), FieldType::YesNo, QStringLiteral("No")),
        textField(QStringLiteral("Flags"), 10),
        valueField(QStringLiteral("IPDouble"), FieldType::Double, QStringLiteral("0")),
    };
    t.indexes = {primaryKey(), noNullIndex(QStringLiteral("IPIdx"), QStringLiteral("IPAddress"))};
    return t;
}

TableDef IPLookup2TableDef()
{
    TableDef t;
    t.name = QStringLiteral("IPLookup2");
    t.fields = {
        idField(),
        textField(QStringLiteral("IPAddress"), 255),
        textField(QStringLiteral("DomainName"), 255),
    };
    t.indexes = {primaryKey(), noNullIndex(QStringLiteral("IPIdx"), QStringLiteral("IPAddress"))};
    return t;
}

} // namespace kestrel
