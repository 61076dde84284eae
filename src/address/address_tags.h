#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace kestrel {

// Tags of addresses, kept in the address's IPLookup row (Tagged, Friendly).
// Tagging never touches DomainName or IPLookup2: a row made by tagging has
// no host name until a look-up or a hand edit gives it one. Every function
// works on the open database; a query the data layer refuses has already
// been reported by its failure handler, a failed write throws DbError.

enum class TagKind { Friendly, Unfriendly };

struct AddressTag {
    bool tagged = false;
    bool friendly = false;
};

// The tag fields of the address's IPLookup row; nullopt when it has none
// (or the query failed).
std::optional<AddressTag> ReadAddressTag(const QString& address);

// Tags the address, adding its IPLookup row (IPAddress, IPDouble) when it
// has none; an IPv6 address is kept in its short form, as the log holds
// it. False, and nothing written, when the text is not an IPv4 or IPv6
// address or the row could not be read.
bool SaveAddressTag(const QString& address, TagKind kind);

// Clears Tagged in the address's row; Friendly and the host name stay.
// False when the address has no row or was not tagged.
bool RemoveAddressTag(const QString& address);

struct TaggedAddress {
    QString address;
    QString host;          // empty when never resolved
    bool friendly = false;
};

// Every tagged address in numeric address order (9.0.0.1 before 10.0.0.1);
// nullopt when the query failed.
std::optional<std::vector<TaggedAddress>> TaggedAddresses();

// The tagged row of one address, as the list shows it; nullopt when the
// address has no row.
std::optional<TaggedAddress> TaggedAddressRow(const QString& address);

// "F" or "U", as the list and kestrel-cli write the tag.
QString TagLetter(bool friendly);

} // namespace kestrel
