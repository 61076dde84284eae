#pragma once

// The WHOIS sites as the settings store holds them.

#include "platform/settings_store.h"
#include "support/qt_text.h"

#include <QString>

// The stored value of `key` ("Count", "Default", "1", ...) in the Whois section.
inline QString whois(const char* key) { return kestrel::GetSetting(s("Whois"), s(key)); }
