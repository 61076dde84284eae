// Output written while a read of the database is open: a pipe nobody reads
// takes what it can, the rest waits in memory and then in a file, and the
// reader gets every byte in order once it reads.
#include "platform/console.h"

#include <QByteArray>

#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace kestrel;

TEST(OutputBesideARead, AReaderThatWaitsHoldsUpNoWriteAndGetsEveryByteInOrder)
{
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ::fcntl(fds[1], F_SETPIPE_SZ, 4096);
    std::FILE* out = ::fdopen(fds[1], "w");
    ASSERT_NE(out, nullptr);

    QByteArray expected;
    {
        // 64 KB in memory, then the file: two megabytes written while
        // nobody reads, and not one write waits.
        OutputBesideARead output(out, 64 * 1024);
        for (int i = 0; i < 200000; ++i) {
            const QByteArray line = QByteArray::number(i) + ",row\n";
            expected += line;
            output.write(std::string_view(line.constData(), std::size_t(line.size())));
        }
        QByteArray got;
        std::thread reader([&] {
            char buffer[65536];
            ssize_t n = 0;
            while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
                got.append(buffer, qsizetype(n));
        });
        EXPECT_TRUE(output.drain());
        std::fclose(out);
        reader.join();
        EXPECT_EQ(got.size(), expected.size());
        EXPECT_TRUE(got == expected);
    }
    ::close(fds[0]);
}
