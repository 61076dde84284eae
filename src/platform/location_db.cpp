#include "platform/location_db.h"

#include <QFile>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libloc/as.h>
#include <libloc/country.h>
#include <libloc/database.h>
#include <libloc/libloc.h>
#include <libloc/network.h>
}

namespace kestrel {

struct LocationDatabase::Impl {
    FILE* file = nullptr;   // open for as long as the library reads it
    loc_ctx* ctx = nullptr;
    loc_database* db = nullptr;
    ~Impl()
    {
        if (db)
            loc_database_unref(db);
        if (ctx)
            loc_unref(ctx);
        if (file)
            std::fclose(file);
    }
};

LocationDatabase::LocationDatabase(std::unique_ptr<Impl> impl, QString path)
    : m_impl(std::move(impl))
    , m_path(std::move(path))
{
}

LocationDatabase::~LocationDatabase() = default;

std::unique_ptr<LocationDatabase> LocationDatabase::open(const QString& path, QString* error)
{
    const QByteArray name = QFile::encodeName(path);
    FILE* file = std::fopen(name.constData(), "re");
    if (!file) {
        if (error)
            *error = QStringLiteral("The location database %1 cannot be read: %2.").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->file = file;
    const bool made = loc_new(&impl->ctx) == 0 && loc_database_new(impl->ctx, &impl->db, file) == 0;
    if (!made) {
        if (error)
            *error = QStringLiteral("%1 is not a location database this program can read.").arg(path);
        return nullptr;
    }
    return std::unique_ptr<LocationDatabase>(new LocationDatabase(std::move(impl), path));
}

namespace {

// An address as the library takes it: IPv6, or IPv4 mapped into it.
bool toIn6(const QString& address, in6_addr& out)
{
    const QByteArray text = address.trimmed().toLatin1();
    in_addr v4{};
    if (inet_pton(AF_INET, text.constData(), &v4) == 1) {
        std::memset(&out, 0, sizeof out);
        out.s6_addr[10] = 0xff;
        out.s6_addr[11] = 0xff;
        std::memcpy(&out.s6_addr[12], &v4, 4);
        return true;
    }
    return inet_pton(AF_INET6, text.constData(), &out) == 1;
}

} // namespace

std::optional<AddressLocation> LocationDatabase::lookup(const QString& address) const
{
    in6_addr in6{};
    if (!toIn6(address, in6))
        return std::nullopt;
    loc_network* network = nullptr;
    if (loc_database_lookup(m_impl->db, &in6, &network) != 0 || !network)
        return std::nullopt;
    AddressLocation where;
    if (const char* code = loc_network_get_country_code(network); code && *code)
        where.countryCode = QString::fromLatin1(code, qsizetype(strnlen(code, 2)));
    if (const char* text = loc_network_str(network))
        where.network = QString::fromLatin1(text);
    where.asn = loc_network_get_asn(network);
    where.anycast = loc_network_has_flag(network, LOC_NETWORK_FLAG_ANYCAST);
    where.satellite = loc_network_has_flag(network, LOC_NETWORK_FLAG_SATELLITE_PROVIDER);
    where.anonymousProxy = loc_network_has_flag(network, LOC_NETWORK_FLAG_ANONYMOUS_PROXY);
    loc_network_unref(network);
    if (!where.countryCode.isEmpty())
        where.countryName = countryName(where.countryCode);
    if (where.asn != 0) {
        loc_as* as = nullptr;
        if (loc_database_get_as(m_impl->db, &as, where.asn) == 0 && as) {
            if (const char* name = loc_as_get_name(as))
                where.asName = QString::fromUtf8(name);
            loc_as_unref(as);
        }
    }
    return where;
}

QString LocationDatabase::countryName(const QString& code) const
{
    const QByteArray text = code.toLatin1();
    loc_country* country = nullptr;
    if (text.size() != 2 || loc_database_get_country(m_impl->db, &country, text.constData()) != 0 || !country)
        return QString();
    QString name;
    if (const char* n = loc_country_get_name(country))
        name = QString::fromUtf8(n);
    loc_country_unref(country);
    return name;
}

} // namespace kestrel
