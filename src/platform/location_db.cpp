/*
 * Answers which country, network and autonomous system an address belongs to, out of a database
 * file on disk. The libloc calls sit behind a table of function pointers taken from a module that
 * is loaded on the first open and then shared by every database. open() builds an Impl holding the
 * file, the table and the library's handle; lookup() turns the text into an IPv6 address, asks the
 * table, and copies the answer into Qt strings. A failed open returns null, so lookup() and
 * countryName() can use the table and the handle without checking them.
 */
#include "platform/location_db.h"

#include "platform/modules/location_libloc.h"
#include "platform/program_module.h"

#include <QFile>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kestrel {

namespace {

// The module, loaded once at the first open: a run that asks no address's
// place does not load libloc, nor the crypto library it pulls in.
struct LoadedLocationModule {
    // Null when loading failed; error then says why.
    const location_module::Functions* functions = nullptr;
    QString error;
};

const LoadedLocationModule& locationModule()
{
    // A function static runs its initialiser once, so a failed load is remembered too: later opens
    // get the same error without a new try.
    static const LoadedLocationModule loaded = [] {
        LoadedLocationModule m;
        const ProgramModule module = LoadProgramModule(QStringLiteral("libkestrel_location.so"), location_module::EntryName);
        m.error = module.error;
        if (module.entry) {
            const auto* functions = static_cast<const location_module::Functions*>(module.entry());
            // The version is compared before any function pointer in the table is used, since a
            // table of another version could be laid out differently.
            if (functions && functions->version == location_module::Version)
                m.functions = functions;
            else
                m.error = QStringLiteral("the program's part libkestrel_location.so is from another version of the program");
        }
        return m;
    }();
    return loaded;
}

} // namespace

struct LocationDatabase::Impl {
    FILE* file = nullptr;   // open for as long as the library reads it
    const location_module::Functions* functions = nullptr;
    void* db = nullptr;
    ~Impl()
    {
        // The handle goes before the file, because the library reads through that file until the
        // handle is closed.
        if (db)
            functions->close(db);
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

std::unique_ptr<LocationDatabase> LocationDatabase::open(const QString& path, QString* error, bool* programPartMissing)
{
    if (programPartMissing)
        *programPartMissing = false;
    const QByteArray name = QFile::encodeName(path);
    FILE* file = std::fopen(name.constData(), "re");
    if (!file) {
        if (error)
            *error = QStringLiteral("The location database %1 cannot be read: %2.").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    // From here Impl owns the file, so each early return below closes it.
    impl->file = file;
    const LoadedLocationModule& module = locationModule();
    if (!module.functions) {
        if (programPartMissing)
            *programPartMissing = true;
        if (error)
            *error = QStringLiteral("The location database %1 cannot be read: %2.").arg(path, module.error);
        return nullptr;
    }
    impl->functions = module.functions;
    impl->db = module.functions->open(file);
    if (!impl->db) {
        if (error)
            *error = QStringLiteral("%1 is not a location database this program can read.").arg(path);
        return nullptr;
    }
    // The constructor is private, so make_unique cannot call it.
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
    location_module::Found found;
    if (!m_impl->functions->lookup(m_impl->db, in6, found))
        return std::nullopt;
    AddressLocation where;
    where.countryCode = QString::fromLatin1(found.countryCode);
    where.network = QString::fromLatin1(found.network);
    where.asn = found.asn;
    where.asName = QString::fromStdString(found.asName);
    where.anycast = found.anycast;
    where.satellite = found.satellite;
    where.anonymousProxy = found.anonymousProxy;
    if (!where.countryCode.isEmpty())
        where.countryName = countryName(where.countryCode);
    return where;
}

QString LocationDatabase::countryName(const QString& code) const
{
    const QByteArray text = code.toLatin1();
    if (text.size() != 2)
        return QString();
    return QString::fromStdString(m_impl->functions->countryName(m_impl->db, text.constData()));
}

} // namespace kestrel
