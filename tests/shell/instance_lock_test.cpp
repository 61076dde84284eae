// The single-instance lock as a second window meets it: through a symbolic
// link to the folder, with another temporary folder, and where no lock file
// can be made at all.
#include "core/app_state.h"
#include "core/dialog_script.h"
#include "core/instance_lock.h"
#include "platform/modal.h"
#include "shell/options_dialog.h"
#include "shell/startup.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestrel;

namespace {

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
public:
    // The old state is read in the initialiser list, before the body overwrites the variable. The
    // name is kept as a bare pointer, so it must outlive the object, as the string literals used
    // here do.
    ScopedEnv(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        // A variable that was not set before is removed again, since an empty value and no
        // variable are different states to a program that asks whether it is set.
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// Start-up of a first window says that the listing is empty and that no
// firewall log is known (opening Options, left with Cancel); those are not
// what these tests are about.
class InstanceLockTest : public ::testing::Test {
protected:
    test::TestHome home;
    // The empty script answers each Options dialog that start-up opens, and stays in force for the
    // whole test because it is a member of the fixture.
    DialogScript<frmOptions>::Scope optionsCancelled{[](frmOptions&) {}};

    void SetUp() override
    {
        // Plain messages without the word "lock" are dropped; lock messages and other kinds of
        // request go on to the handler that was there before, so an unexpected one is still
        // noticed.
        m_previous = Modal::setUnansweredHandler([this](const ModalRecord& r) {
            if (r.kind == ModalRecord::Message && !r.message.text.contains(QLatin1String("lock")))
                return;
            if (m_previous)
                m_previous(r);
        });
    }
    // The handler captures this fixture, so the earlier one is put back before the fixture is
    // destroyed.
    void TearDown() override { Modal::setUnansweredHandler(m_previous); }

    // The caller holds on to the returned session, so the first window is still running when the
    // second start-up is tried. The modal record is cleared here, which leaves lockMessages() with
    // what the second one says.
    std::unique_ptr<Session> startFirst()
    {
        auto first = StartUp({});
        EXPECT_FALSE(first->ended);
        Modal::clear();
        return first;
    }

    static std::vector<QString> lockMessages()
    {
        std::vector<QString> out;
        for (const ModalRecord& r : Modal::asked())
            if (r.kind == ModalRecord::Message && r.message.text.contains(QLatin1String("lock")))
                out.push_back(r.message.text);
        return out;
    }

    std::function<void(const ModalRecord&)> m_previous;
};

TEST_F(InstanceLockTest, SecondWindowThroughASymbolicLinkEndsSilently)
{
    auto first = startFirst();
    QTemporaryDir elsewhere;
    const QString link = elsewhere.filePath(QStringLiteral("home-link"));
    // The target is made absolute because a relative one would be looked up from the folder that
    // holds the link.
    ASSERT_TRUE(QFile::link(QDir(home.folder()).absolutePath(), link));

    // Set after the first start-up, so the two sessions reach one folder under two different
    // names.
    const ScopedEnv viaLink("KESTREL_HOME", link.toUtf8());
    auto second = StartUp({});
    EXPECT_TRUE(second->ended);
    // Ending with 0 and no message is the mark of a second window; a lock that cannot be made ends
    // with another code.
    EXPECT_EQ(second->exitCode, 0);
    EXPECT_FALSE(second->window);
    EXPECT_TRUE(lockMessages().empty());
}

TEST_F(InstanceLockTest, SecondWindowWithAnotherTemporaryFolderEndsSilently)
{
    auto first = startFirst();
    QTemporaryDir otherTemp;
    // Qt takes its temporary folder from TMPDIR on Unix, so a lock kept there would be missed by
    // the second start-up and both windows would run.
    const ScopedEnv tmp("TMPDIR", otherTemp.path().toUtf8());
    auto second = StartUp({});
    EXPECT_TRUE(second->ended);
    EXPECT_EQ(second->exitCode, 0);
    EXPECT_FALSE(second->window);
}

TEST_F(InstanceLockTest, LockThatCannotBeMadeIsToldAndEndsWithAFailure)
{
    // A "folder" below a plain file: nobody, not even the superuser, can
    // make a file there.
    const QString file = home.writeFile(QStringLiteral("plain-file"), "x");
    const ScopedEnv nowhere("KESTREL_HOME", (file + QStringLiteral("/sub")).toUtf8());
    Modal::queueButton(MsgResult::Ok);
    auto session = StartUp({});
    EXPECT_TRUE(session->ended);
    EXPECT_NE(session->exitCode, 0);
    EXPECT_FALSE(session->window);
    const std::vector<QString> told = lockMessages();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].contains(QLatin1String("plain-file"))) << told[0].toStdString();
}

TEST_F(InstanceLockTest, ReadOnlyFolderIsToldAndEndsWithAFailure)
{
    QTemporaryDir readOnly;
    // Read and execute without write: the folder can be entered and listed, but no file can be
    // made in it.
    QFile::setPermissions(readOnly.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    {
        // Permission bits do not bind the superuser, so a trial file shows whether the folder
        // really refuses writing; if it does not, the test has nothing to check and is skipped.
        QFile probe(readOnly.filePath(QStringLiteral("probe")));
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            QFile::setPermissions(readOnly.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            GTEST_SKIP() << "this user writes into read-only folders (superuser)";
        }
    }
    const ScopedEnv there("KESTREL_HOME", readOnly.path().toUtf8());
    Modal::queueButton(MsgResult::Ok);
    auto session = StartUp({});
    // Write permission comes back before the checks, so that a failed ASSERT does not leave a
    // folder that is hard to clear away.
    QFile::setPermissions(readOnly.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(session->ended);
    EXPECT_NE(session->exitCode, 0);
    const std::vector<QString> told = lockMessages();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].contains(QLatin1String("not writable"))) << told[0].toStdString();
}

TEST(InstanceLockPath, OneFileForEveryNameOfTheFolder)
{
    QTemporaryDir dir;
    const QString real = QDir(dir.path()).filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(real));
    const QString link = QDir(dir.path()).filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(real, link));
    EXPECT_EQ(InstanceLockPath(link), InstanceLockPath(real));
    EXPECT_EQ(InstanceLockPath(real + QStringLiteral("/./")), InstanceLockPath(real));
    // The comparison uses the canonical path because the temporary folder may itself be reached
    // through a link.
    EXPECT_TRUE(InstanceLockPath(link).startsWith(QFileInfo(real).canonicalFilePath()));

    LockAttempt first = TakeInstanceLock(real);
    ASSERT_TRUE(first.taken());
    // The lock is refused even to the process that already holds it, which lets one test play both
    // windows.
    LockAttempt second = TakeInstanceLock(link);
    EXPECT_EQ(second.outcome, LockAttempt::Outcome::HeldByAnother);
    // Giving up the first lock must free it for the other name too; the last attempt shows that
    // the refusal came from the lock held and not from the link.
    first.lock.reset();
    EXPECT_TRUE(TakeInstanceLock(link).taken());
}

} // namespace
