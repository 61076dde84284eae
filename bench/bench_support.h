#pragma once

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace kestrel::bench {

// A line of /proc/self/status ("VmHWM", "VmRSS") in kB, or -1.
inline long StatusKb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t keyLength = std::strlen(key);
    while (std::getline(status, line))
        if (line.compare(0, keyLength, key) == 0 && line.size() > keyLength && line[keyLength] == ':')
            return std::atol(line.c_str() + keyLength + 1);
    return -1;
}

} // namespace kestrel::bench
