/*
 * Gives a test its own folders by way of environment variables, then resets the program's global
 * state to match. That state belongs to the whole process, so two of these objects must not be
 * alive at once.
 */
#include "support/test_env.h"

#include "browser/listing_state.h"
#include "core/app_state.h"
#include "database/data_access.h"
#include "platform/modal.h"
#include "platform/settings_store.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

namespace kestrel::test {

TestHome::TestHome(bool withDefPorts)
{
    if (!m_dir.isValid() || !m_config.isValid())
        throw std::runtime_error("cannot make a temporary folder");
    // Set before the resets and the folder look-up, so that these already run with the new
    // locations.
    qputenv("KESTREL_HOME", m_dir.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
    qputenv("KESTREL_SYSTEM_REGISTRY", (m_config.path() + "/system-registry.conf").toUtf8());
    ResetDb();
    ResetListingState();
    App().ProgramFolder = ResolveProgramFolder();
    App().DatabasePath = ProgramFile("Kestrel.kdb");
    Modal::setScripted(true);
    Modal::clear();
    if (withDefPorts)
        QFile::copy(BuiltDefPorts(), file("DefPorts.dat"));
}

TestHome::~TestHome()
{
    // The temporary folders are deleted only after this body, so pending settings still have a
    // place to go.
    FlushSettings();
    ResetDb();
    ResetListingState();
    Modal::clear();
}

QString TestHome::folder() const { return QDir(m_dir.path()).absolutePath() + QDir::separator(); }
QString TestHome::file(const QString& name) const { return folder() + name; }

QString TestHome::writeFile(const QString& name, const QByteArray& bytes) const
{
    const QString path = file(name);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write test file");
    out.write(bytes);
    return path;
}

QString BuiltDefPorts() { return QStringLiteral(KESTREL_RUNTIME_DIR "/DefPorts.dat"); }
QString TestDataFile(const QString& name) { return QStringLiteral(KESTREL_TEST_DATA_DIR "/") + name; }

quint32 ReplayableSeed(const char* what)
{
    bool given = false;
    // An unset or non-numeric variable leaves `given` false; a seed of 0 is accepted.
    quint32 seed = qEnvironmentVariable("KESTREL_TEST_SEED").toUInt(&given);
    if (!given)
        seed = std::random_device{}();
    std::printf("%s: seed %u (KESTREL_TEST_SEED=%u repeats it)\n", what, seed, seed);
    // Gets the seed out even if the test then crashes.
    std::fflush(stdout);
    return seed;
}

} // namespace kestrel::test
