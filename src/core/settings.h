#pragma once

#include <QString>

#include <vector>

class QFont;

namespace kestrel {

// The keys of the per-user settings store, each with the default a reader
// substitutes when it is missing or empty. Every reader goes through these
// names, so a key is spelt in one place; SettingsCatalogue() below lists
// every key of every section with that default.
namespace keys {
// Sections of the store.
inline constexpr const char* Section = "Settings";
inline constexpr const char* TrackingSection = "Tracking";
inline constexpr const char* WhoisSection = "Whois";
inline constexpr const char* EmailSection = "Email";

// --- section Settings ---
inline constexpr const char* MainWinTop = "MainWinTop";
inline constexpr const char* MainWinLeft = "MainWinLeft";
inline constexpr const char* MainWinHeight = "MainWinHeight";
inline constexpr const char* MainWinWidth = "MainWinWidth";
inline constexpr const char* Descend = "Descend";
inline constexpr const char* Sort = "Sort";
inline constexpr const char* Range = "Range";
inline constexpr const char* Start = "Start";
inline constexpr const char* End = "End";
inline constexpr const char* Days = "Days";
inline constexpr const char* ColWidths = "ColWidths";
inline constexpr const char* LogName = "LogName";
inline constexpr const char* LogFont = "LogFont";
inline constexpr const char* Colour = "Colour";          // "1" = colouring disabled
inline constexpr const char* ColourN = "Colour";         // + group index 0-6
inline constexpr const char* BGColour = "BGColour";
inline constexpr const char* Severity = "Severity";
// "1" = show the listing's Country / Network column (of the far side).
inline constexpr const char* CountryColumn = "CountryColumn";
inline constexpr const char* NetworkColumn = "NetworkColumn";
inline constexpr const char* GMT = "GMT";
inline constexpr const char* ExternalWhois = "ExternalWhois";
inline constexpr const char* ExternalApp = "ExternalApp"; // "-1" = external program
inline constexpr const char* Whois = "Whois";             // single URL of an older version
inline constexpr const char* AlternateLog = "AlternateLog";
// The logs (table names, comma-separated) whose new entries are imported
// as they are logged.
inline constexpr const char* FollowLogs = "FollowLogs";
inline constexpr const char* TrackingWinTop = "TrackingWinTop";
inline constexpr const char* TrackingWinLeft = "TrackingWinLeft";
inline constexpr const char* TaggedWinTop = "TaggedWinTop";
inline constexpr const char* TaggedWinLeft = "TaggedWinLeft";
inline constexpr const char* StatsWinTop = "StatsWinTop";
inline constexpr const char* StatsWinLeft = "StatsWinLeft";
inline constexpr const char* StatsWinWidth = "StatsWinWidth";
inline constexpr const char* StatsWinHeight = "StatsWinHeight";
inline constexpr const char* StatColWidths = "StatColWidths";
inline constexpr const char* AOneHit = "AOneHit";
inline constexpr const char* ActAnTop = "ActAnTop";
inline constexpr const char* ActAnLeft = "ActAnLeft";
inline constexpr const char* ActAnWidth = "ActAnWidth";
inline constexpr const char* ActAnHeight = "ActAnHeight";
inline constexpr const char* ActAnColWidths = "ActAnColWidths";
inline constexpr const char* ActAnScope = "ActAnScope";
inline constexpr const char* ActAnFrom = "ActAnFrom";
inline constexpr const char* ActAnTo = "ActAnTo";
inline constexpr const char* ActAnExc = "ActAnExc";
inline constexpr const char* ActAnFriendly = "ActAnFriendly";
inline constexpr const char* ActAnHits = "ActAnHits";
inline constexpr const char* ActAnTF = "ActAnTF";
// The scan finder: its window, period and the five numbers of its rule.
inline constexpr const char* ScanTop = "ScanTop";
inline constexpr const char* ScanLeft = "ScanLeft";
inline constexpr const char* ScanWidth = "ScanWidth";
inline constexpr const char* ScanHeight = "ScanHeight";
inline constexpr const char* ScanColWidths = "ScanColWidths";
inline constexpr const char* ScanScope = "ScanScope";
inline constexpr const char* ScanFrom = "ScanFrom";
inline constexpr const char* ScanTo = "ScanTo";
inline constexpr const char* ScanGap = "ScanGap";
inline constexpr const char* ScanPorts = "ScanPorts";
inline constexpr const char* ScanHosts = "ScanHosts";
inline constexpr const char* ScanSlowGap = "ScanSlowGap";
inline constexpr const char* ScanSlowPorts = "ScanSlowPorts";
inline constexpr const char* ScanFriendly = "ScanFriendly";
// The maker's addresses: the web site (About box, the abuse report's last
// line) and the support mailbox (About box).
inline constexpr const char* HomePage = "HomePage";
inline constexpr const char* SupportMail = "SupportMail";
// Where an address's country and network are read: libloc's database file.
inline constexpr const char* LocationDatabase = "LocationDatabase";
// The RDAP service asked first for an address's abuse contact; it sends
// each address on to its registry.
inline constexpr const char* RdapService = "RdapService";
// Until when (UTC, ISO 8601) no registry is asked, after one answered "429
// Too Many Requests": kept here so that the next run waits too.
inline constexpr const char* RdapWaitUntil = "RdapWaitUntil";

// --- section Tracking ---
inline constexpr const char* WarnOn = "WarnOn";           // "True" = tracking alert on

// --- section Whois: Count, Selected and the entries "1" ... Count ---
inline constexpr const char* WhoisCount = "Count";
inline constexpr const char* WhoisSelected = "Selected";
// Hosts of the three built-in WHOIS services and of the fallback URL.
inline constexpr const char* HexillionHost = "HexillionHost";
inline constexpr const char* GeekToolsHost = "GeekToolsHost";
inline constexpr const char* SamSpadeHost = "SamSpadeHost";

// --- section Email ---
inline constexpr const char* PresetN = "Preset";          // + row 0-3
inline constexpr const char* EmailLast = "Last";
// The example provider mailbox the composer's explanation names.
inline constexpr const char* AbuseMailboxExample = "AbuseExample";

// --- keys of older versions: read once by the upgrade, then deleted ---
namespace legacy {
inline constexpr const char* LogLoc = "LogLoc";
inline constexpr const char* AutoImport = "AutoImport";
inline constexpr const char* AutoUpdate = "AutoUpdate";
inline constexpr const char* UpdateInterval = "UpdateInterval";
inline constexpr const char* EmptyLog = "EmptyLog";
inline constexpr const char* Client = "Client";
inline constexpr const char* WinVer = "WinVer";
inline constexpr const char* DNSTimeout = "DNSTimeout";
inline constexpr const char* FirstNew = "FirstNew";       // section Tracking
inline constexpr const char* LastNew = "LastNew";         // section Tracking
} // namespace legacy
} // namespace keys

// Defaults of the keys above where the reader substitutes one.
namespace defaults {
inline constexpr int MainWinHeight = 7680;
inline constexpr int MainWinWidth = 9240;
inline constexpr int Sort = 3;
inline constexpr const char* Descend = "False";
inline constexpr const char* Days = "2";
inline constexpr const char* LogName = "Kestrel";
inline constexpr const char* Colour = "0";
inline constexpr const char* Severity = "0";
inline constexpr const char* CountryColumn = "0";
inline constexpr const char* NetworkColumn = "0";
inline constexpr const char* ExternalApp = "0";
inline constexpr const char* ActAnScope = "0";
inline constexpr const char* ActAnExc = "000000";
inline constexpr const char* ActAnFriendly = "0";
inline constexpr const char* ActAnHits = "3";
inline constexpr const char* ActAnTF = "5";
// The scan finder's rule (ScanRules in analysis/port_scans.h holds the same).
inline constexpr const char* ScanScope = "2";
inline constexpr const char* ScanGap = "5";
inline constexpr const char* ScanPorts = "15";
inline constexpr const char* ScanHosts = "10";
inline constexpr const char* ScanSlowGap = "3600";
inline constexpr const char* ScanSlowPorts = "8";
inline constexpr const char* ScanFriendly = "0";
inline constexpr const char* WarnOn = "False";
inline constexpr const char* WhoisSelected = "0";
inline constexpr const char* HexillionHost = "www.hexillion.com";
inline constexpr const char* GeekToolsHost = "www.geektools.com";
inline constexpr const char* SamSpadeHost = "www.samspade.org";
inline constexpr int EmailPresets = 4;
inline constexpr const char* HomePage = "https://kestrel-analyser.example.org/";
inline constexpr const char* SupportMail = "support@kestrel-analyser.example.org";
inline constexpr const char* LocationDatabase = "/usr/share/libloc-location/location.db";
inline constexpr const char* RdapService = "https://rdap.org/";
inline constexpr const char* AbuseMailboxExample = "abuse@example.net";
inline constexpr int ColourGroups = 7;
} // namespace defaults

// One key of the store as the catalogue lists it.
struct SettingInfo {
    const char* section;
    QString key;
    // What a reader substitutes when the key is missing or empty; empty when
    // the reader has no default. Defaults that depend on the day or the
    // desktop (today's date, the system background colour) are worked out
    // when the catalogue is built.
    QString fallback;
    bool legacy = false;   // an older version's key: read once, never written
};

// Every key of every section, numbered families (Colour0-6, Preset0-3)
// spelt out. Not listed: the WHOIS entries "1" ... Count, whose number the
// store itself holds.
std::vector<SettingInfo> SettingsCatalogue();
// The catalogue's default for a key (empty for keys it does not list).
QString SettingDefault(const char* section, const QString& key);

// Section "Settings" of the store.
QString ReadSetting(const char* key, const QString& defaultValue = QString());
void WriteSetting(const char* key, const QString& value);
// Any section.
QString ReadSettingIn(const char* section, const QString& key, const QString& defaultValue = QString());
void WriteSettingIn(const char* section, const QString& key, const QString& value);
// The stored text, or the catalogue's default when it is missing or empty.
QString ReadSettingOrDefault(const char* section, const QString& key);

// The numeric reading of a stored text: its leading number ("12abc" is 12,
// " 3.5" is 3.5), 0 when there is none.
double Val(const QString& text);

// A font kept as "name|size|bold|italic|strikeout|underline", flags "1"/"0",
// the size with a decimal point and no trailing zeros ("8.25", "10").
void SaveFont(const QFont& font, const char* key);
// Applies each stored field to `font` on its own; a missing key changes
// nothing; a flag counts as set only when it is exactly "1", so a missing
// flag field clears the flag.
void LoadFont(QFont& font, const char* key);

} // namespace kestrel
