// Writes a realistic firewall log for benchmarks and manual tests:
//   gen_zalog OUTPUT [--lines N] [--seed N] [--tab] [--switch] [--problems PER_MILLE]
//             [--header none|client|columns|repeated|tab7] [--lf|--cr]
// and prints how many entries and problem lines a correct reader finds in it.
#include "bench_support.h"
#include "zalog_generator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using kestrel::bench::GeneratorOptions;
using kestrel::bench::ZaLogGenerator;

// Returns 0 for help or a complete log, 2 for a bad command line, 1 when the file cannot be opened
// or fully written.
int main(int argc, char** argv)
{
    if (kestrel::bench::AnswerHelp(argc, argv,
            "OUTPUT [--lines N] [--seed N] [--tab] [--switch] [--problems PER_MILLE] [--header none|client|columns|repeated|tab7] [--lf|--cr]\n"
            "  writes a realistic ZALog.txt to OUTPUT"))
        return 0;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT [--lines N] [--seed N] [--tab] [--switch] [--problems PER_MILLE]"
                             " [--header none|client|columns|repeated|tab7] [--lf|--cr]\n", argv[0]);
        return 2;
    }
    GeneratorOptions options;
    for (int i = 2; i < argc; ++i) {
        const char* arg = argv[i];
        // An option at the very end gets an empty string, which the number functions can read: a
        // final `--lines` becomes 0 and is refused after the loop, and a final `--header` matches
        // no name.
        const char* value = i + 1 < argc ? argv[i + 1] : "";
        if (!std::strcmp(arg, "--lines")) {
            options.lines = std::atoll(value), ++i;
        } else if (!std::strcmp(arg, "--seed")) {
            options.seed = std::strtoull(value, nullptr, 10), ++i;
        } else if (!std::strcmp(arg, "--problems")) {
            options.problemPerMille = std::atoi(value), ++i;
        } else if (!std::strcmp(arg, "--tab")) {
            options.tab = true;
        } else if (!std::strcmp(arg, "--switch")) {
            options.switchDelimiter = true;
        } else if (!std::strcmp(arg, "--lf")) {
            // --lf and --cr set the same field, so the later one wins; with neither, the default
            // of GeneratorOptions stays.
            options.lineEnd = "\n";
        } else if (!std::strcmp(arg, "--cr")) {
            options.lineEnd = "\r";
        } else if (!std::strcmp(arg, "--header")) {
            using H = GeneratorOptions::Header;
            // A new variant needs a row here and its word in both usage texts above.
            const struct { const char* name; H header; } headers[] = {
                {"none", H::None}, {"client", H::ClientAndColumns}, {"columns", H::Columns},
                {"repeated", H::RepeatedTagged}, {"tab7", H::TabSevenColumns}};
            // Kept apart from options.header, because None is a valid choice too and cannot stand
            // for "not found".
            bool known = false;
            for (const auto& h : headers)
                if (!std::strcmp(value, h.name))
                    options.header = h.header, known = true;
            if (!known) {
                std::fprintf(stderr, "unknown header variant: %s\n", value);
                return 2;
            }
            // Without this step the next round would take the variant's name for an unknown
            // option.
            ++i;
        } else {
            std::fprintf(stderr, "unknown option: %s\n", arg);
            return 2;
        }
    }
    if (options.lines < 1) {
        std::fprintf(stderr, "--lines must be at least 1\n");
        return 2;
    }

    // Opening empties an existing file, so it waits until the options have passed. Binary mode
    // keeps the chosen line ends from being translated.
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    ZaLogGenerator generator(options);
    const bool written = generator.write(out);
    // Closing comes first so that it happens whatever `written` says; the last buffered bytes may
    // fail only at this point.
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "%s: could not write the whole log\n", argv[1]);
        return 1;
    }
    const auto& counts = generator.counts();
    std::printf("%s: %lld bytes, %lld entries, %lld problem lines, %lld empty lines\n", argv[1], counts.bytes,
                counts.entries, counts.problems, counts.emptyLines);
    return 0;
}
