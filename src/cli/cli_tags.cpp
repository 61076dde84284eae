// kestrel-cli tag and tagged: tag an address friendly or unfriendly (or
// remove its tag), and list the tagged addresses as the window's list
// shows them.
#include "address/address_tags.h"
#include "cli/cli_command.h"
#include "cli/cli_output.h"
#include "cli/delimited.h"
#include "core/diagnostics.h"
#include "core/helpers.h"

namespace kestrel {

namespace {

// These words are both what checkTag accepts and what runTag compares with. The comparison is
// case-sensitive, so "Friendly" is refused.
const QString kFriendly = QStringLiteral("friendly");
const QString kUnfriendly = QStringLiteral("unfriendly");
const QString kRemove = QStringLiteral("remove");

// Checks the tag word alone. The address is left to runTag, which answers a bad one with a
// different exit code.
QString checkTag(const CliInvocation& invocation)
{
    const QString what = invocation.operands.value(1);
    if (what != kFriendly && what != kUnfriendly && what != kRemove)
        return QStringLiteral("tag needs friendly, unfriendly or remove after the address, not \"%1\".").arg(what);
    return {};
}

// Tags or untags one address. Confirmations go to out, and refusals to err or through ReportError,
// so a script reading out sees changes that were made.
int runTag(const CliInvocation& invocation, std::FILE* out, std::FILE* err)
{
    const QString address = invocation.operands.value(0).trimmed();
    const QString what = invocation.operands.value(1);
    // Checked here rather than as a usage mistake: the text is data (often
    // a cell of a listing), and a script wants to tell it from a typo in
    // the command.
    if (!IsIPAddress(address)) {
        Say(err, QStringLiteral("\"%1\" is not an IP address; only addresses can be tagged.").arg(address.left(60)));
        return kExitFailed;
    }
    // An exception from the tag functions ends here: it is reported under the label TagAddress and
    // becomes an exit code instead of leaving the command.
    try {
        if (what == kRemove) {
            // Removing a tag that is not there gets a message on err but still counts as success,
            // since the address ends up untagged either way. A script can repeat the command
            // without handling that case.
            if (!RemoveAddressTag(address))
                Say(err, QStringLiteral("%1 was not tagged.").arg(address));
            else
                Say(out, QStringLiteral("%1 untagged").arg(address));
            return kExitOk;
        }
        // With remove handled above and checkTag admitting three words, what is left here is
        // friendly or unfriendly. A fourth word added to checkTag would be saved as Unfriendly
        // unless it gets its own case here.
        const TagKind kind = what == kFriendly ? TagKind::Friendly : TagKind::Unfriendly;
        if (!SaveAddressTag(address, kind))
            return kExitFailed;   // the data layer has told why
        Say(out, QStringLiteral("%1 tagged %2").arg(address, what));
        return kExitOk;
    } catch (const std::exception& e) {
        ReportError(QStringLiteral("TagAddress"), e);
        return kExitFailed;
    }
}

int runTagged(const CliInvocation&, std::FILE* out, std::FILE*)
{
    // A missing result means the list could not be read and fails the command without output. An
    // empty list is a valid answer and prints the title line alone.
    const auto tagged = TaggedAddresses();
    if (!tagged)
        return kExitFailed;
    std::string text = DelimitedRecord({"address", "host", "F/U"}, ListFormat::Csv);
    for (const TaggedAddress& t : *tagged) {
        // The three byte arrays own the text that the views below point into, so they must live
        // until DelimitedRecord has returned. Making a view straight from toUtf8() would leave it
        // pointing into a destroyed temporary.
        const QByteArray address = t.address.toUtf8();
        const QByteArray host = t.host.toUtf8();
        const QByteArray letter = TagLetter(t.friendly).toUtf8();
        text += DelimitedRecord({std::string_view(address.constData(), size_t(address.size())),
                                 std::string_view(host.constData(), size_t(host.size())),
                                 std::string_view(letter.constData(), size_t(letter.size()))},
                                ListFormat::Csv);
    }
    // The whole list is built before anything is written, so an exception part way leaves no half
    // list on out.
    WriteBytes(out, QByteArray::fromStdString(text));
    return kExitOk;
}

} // namespace

const CliCommandEntry& TagCommand()
{
    static const CliCommandEntry entry = [] {
        CliCommandEntry s;
        s.name = QStringLiteral("tag");
        s.operandsUsage = QStringLiteral("ADDRESS TAG");
        s.minOperands = 2;
        s.maxOperands = 2;
        s.tooManyOperands = QStringLiteral("tag takes one address and one of friendly, unfriendly, remove.");
        s.summary = QStringLiteral("Tags an address friendly or unfriendly, or removes its tag.");
        s.description = s.summary
            + QStringLiteral("\nTAG is friendly, unfriendly or remove. The tag is kept with the address's host "
                             "name; removing it keeps the name. A text that is not an IPv4 or IPv6 address is refused "
                             "(exit code 1). Unfriendly addresses raise the tracking alert in the window when they "
                             "show up in an import.");
        s.check = checkTag;
        // Set because this command changes stored tags; TaggedCommand, which just lists them,
        // leaves the field as it is.
        s.writesData = true;
        s.run = runTag;
        return s;
    }();
    return entry;
}

const CliCommandEntry& TaggedCommand()
{
    static const CliCommandEntry entry = [] {
        CliCommandEntry s;
        s.name = QStringLiteral("tagged");
        s.summary = QStringLiteral("Lists the tagged addresses as CSV: address,host,F/U.");
        s.description = s.summary
            + QStringLiteral("\nIn numeric address order, after a title line; F is friendly, U unfriendly, the host empty "
                             "when the address was never resolved.");
        s.run = runTagged;
        return s;
    }();
    return entry;
}

} // namespace kestrel
