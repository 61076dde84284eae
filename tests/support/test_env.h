#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace kestrel::test {

// A fresh program folder (KESTREL_HOME) and settings location
// (XDG_CONFIG_HOME) for one test, with DefPorts.dat copied in unless told
// otherwise. Resets the program-wide state and the modal layer on entry and
// on exit, so tests do not see each other.
class TestHome {
public:
    explicit TestHome(bool withDefPorts = true);
    ~TestHome();
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    QString folder() const;                  // with a trailing separator
    QString file(const QString& name) const; // a path inside the folder
    // Writes a text file (bytes as given) into the folder, returns its path.
    QString writeFile(const QString& name, const QByteArray& bytes) const;

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_config;
};

// The seed of a test's random choices (the moments a crash test kills its
// child): KESTREL_TEST_SEED when set, else a fresh one. Printed with `what`
// so a failure can be run again with the same choices.
quint32 ReplayableSeed(const char* what);

// The DefPorts.dat that the build generated.
QString BuiltDefPorts();
// A file of tests/data.
QString TestDataFile(const QString& name);

} // namespace kestrel::test
