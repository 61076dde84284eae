#pragma once

#include <cstdio>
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

// Answers --help or -h, wherever it stands, with the program's usage
// (`usage`: what follows its name) on standard output. True when it did:
// the program then ends with 0 rather than run, or take the word for the
// name of a file to write.
inline bool AnswerHelp(int argc, char** argv, const char* usage)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") != 0 && std::strcmp(argv[i], "-h") != 0)
            continue;
        const char* slash = std::strrchr(argv[0], '/');
        std::printf("usage: %s %s\n", slash ? slash + 1 : argv[0], usage);
        return true;
    }
    return false;
}

} // namespace kestrel::bench
