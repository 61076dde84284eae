// libloc behind the location module's table of functions
// (location_libloc.h). Linked with libloc alone, no Qt: what is loaded at
// the first look-up is libloc and what it needs.
#include "platform/modules/location_libloc.h"

#include <cstring>

extern "C" {
#include <libloc/as.h>
#include <libloc/country.h>
#include <libloc/database.h>
#include <libloc/libloc.h>
#include <libloc/network.h>
}

namespace {

using kestrel::location_module::Found;
using kestrel::location_module::Functions;

// What the void* handle in the table points to; it owns one reference to each object.
struct Database {
    loc_ctx* ctx = nullptr;
    loc_database* db = nullptr;
};

void closeDatabase(void* handle)
{
    auto* d = static_cast<Database*>(handle);
    if (!d)
        return;
    // Either pointer may be null when openDatabase() failed halfway. The database was made from
    // the context, so it is released first.
    if (d->db)
        loc_database_unref(d->db);
    if (d->ctx)
        loc_unref(d->ctx);
    delete d;
}

void* openDatabase(std::FILE* file)
{
    auto* d = new Database;
    // The file is not closed here on failure; the caller closes it.
    if (loc_new(&d->ctx) != 0 || loc_database_new(d->ctx, &d->db, file) != 0) {
        closeDatabase(d);
        return nullptr;
    }
    return d;
}

std::string countryName(void* handle, const char* code)
{
    auto* d = static_cast<Database*>(handle);
    loc_country* country = nullptr;
    if (!code || std::strlen(code) != 2 || loc_database_get_country(d->db, &country, code) != 0 || !country)
        return {};
    std::string name;
    // The name is copied before the unref, as the text belongs to the country object.
    if (const char* n = loc_country_get_name(country))
        name = n;
    loc_country_unref(country);
    return name;
}

bool lookup(void* handle, const in6_addr& address, Found& found)
{
    auto* d = static_cast<Database*>(handle);
    loc_network* network = nullptr;
    if (loc_database_lookup(d->db, &address, &network) != 0 || !network)
        return false;
    // A failed look-up leaves found untouched; a hit clears it first, so nothing of an earlier
    // result remains.
    found = Found{};
    if (const char* code = loc_network_get_country_code(network); code && *code)
        found.countryCode.assign(code, strnlen(code, 2));
    if (const char* text = loc_network_str(network))
        found.network = text;
    found.asn = loc_network_get_asn(network);
    found.anycast = loc_network_has_flag(network, LOC_NETWORK_FLAG_ANYCAST);
    found.satellite = loc_network_has_flag(network, LOC_NETWORK_FLAG_SATELLITE_PROVIDER);
    found.anonymousProxy = loc_network_has_flag(network, LOC_NETWORK_FLAG_ANONYMOUS_PROXY);
    // Everything needed from the network is copied by now; the AS number is read from found below.
    loc_network_unref(network);
    // 0 means no AS is known. An AS without an entry leaves asName empty, and the look-up still
    // succeeds.
    if (found.asn != 0) {
        loc_as* as = nullptr;
        if (loc_database_get_as(d->db, &as, found.asn) == 0 && as) {
            if (const char* name = loc_as_get_name(as))
                found.asName = name;
            loc_as_unref(as);
        }
    }
    return true;
}

const Functions functions{kestrel::location_module::Version, &openDatabase, &closeDatabase, &lookup, &countryName};

} // namespace

// The one entry point, looked up by name (platform/location_db.cpp).
extern "C" __attribute__((visibility("default"))) void* kestrel_location_functions()
{
    // The cast only fits the void* return; the caller turns it back into a pointer to const.
    return const_cast<Functions*>(&functions);
}
