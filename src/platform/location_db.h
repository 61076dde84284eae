#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace kestrel {

// What the location database (libloc's, as Debian's libloc-database ships
// it) says of one address: offline, no account, no network.
struct AddressLocation {
    QString countryCode;   // ISO 3166 two letters; empty when unknown
    QString countryName;
    QString network;       // the network holding the address, "81.2.64.0/18"
    quint32 asn = 0;       // 0 when unknown
    QString asName;
    bool anycast = false;
    bool satellite = false;
    bool anonymousProxy = false;
};


// One open location database. Not for use from two threads at once.
class LocationDatabase {
public:
    // Opens `path`; null with `error` set ("... cannot be read: ...",
    // "... is not a location database") when it cannot be used.
    // `programPartMissing` is set when the file is there but the program's
    // own module that reads it is not (an incomplete installation: other
    // advice than for a missing database).
    static std::unique_ptr<LocationDatabase> open(const QString& path, QString* error,
                                                  bool* programPartMissing = nullptr);
    ~LocationDatabase();
    LocationDatabase(const LocationDatabase&) = delete;
    LocationDatabase& operator=(const LocationDatabase&) = delete;

    // The entry for an IPv4 or IPv6 address in any spelling; nullopt when
    // the text is no address or the database knows no network for it.
    std::optional<AddressLocation> lookup(const QString& address) const;
    // The name of a country code, empty when unknown.
    QString countryName(const QString& code) const;
    QString path() const { return m_path; }

private:
    struct Impl;
    explicit LocationDatabase(std::unique_ptr<Impl> impl, QString path);
    std::unique_ptr<Impl> m_impl;
    QString m_path;
};

} // namespace kestrel
