// Writes kestrel-cli's manual page; the build runs it, the page is installed.
#include "cli/cli_man_page.h"

#include <QCoreApplication>
#include <QFile>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    QFile out(QString::fromLocal8Bit(argv[1]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    return out.write(kestrel::CliManPage().toUtf8()) < 0 ? 1 : 0;
}
