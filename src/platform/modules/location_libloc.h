#pragma once

// The face of the location module (libkestrel_location.so, built from
// location_libloc.cpp): libloc behind a table of plain functions, so that
// only a run that asks where an address is loads libloc and the crypto
// library under it. LocationDatabase (platform/location_db.cpp) is its one
// user. Plain C++ on both sides: the module links libloc alone.

#include <netinet/in.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace kestrel::location_module {

// What the database says of one address.
struct Found {
    std::string countryCode;   // two letters, empty when unknown
    std::string network;       // "81.2.64.0/18"
    std::uint32_t asn = 0;
    std::string asName;        // UTF-8
    bool anycast = false;
    bool satellite = false;
    bool anonymousProxy = false;
};

// Raised whenever the table changes shape, so that a module left from
// another build is refused instead of called wrongly.
inline constexpr int Version = 1;

struct Functions {
    int version = Version;
    // A database read from `file` (kept open by the caller until close),
    // null when the file is no location database.
    void* (*open)(std::FILE* file) = nullptr;
    void (*close)(void* db) = nullptr;
    // False when the database knows no network for the address.
    bool (*lookup)(void* db, const in6_addr& address, Found& found) = nullptr;
    // The UTF-8 name of a two-letter code, empty when unknown.
    std::string (*countryName)(void* db, const char* code) = nullptr;
};

// The name of the module's one exported function, which returns a
// `const Functions*`.
inline constexpr const char* EntryName = "kestrel_location_functions";

} // namespace kestrel::location_module
