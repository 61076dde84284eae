// The main of every test program: a headless Qt application, the modal
// layer scripted so no dialog can block, and any unanswered question a test
// failure.
#include "core/progress_window.h"
#include "platform/modal.h"
#include "platform/modal_dialogs.h"
#include "platform/printer.h"
#include "support/dns_servers.h"
#include "support/rdap_server.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // No test asks the system's DNS servers: look-ups go to 127.0.0.1 only,
    // to a server the test starts, else to a port where nothing answers.
    qputenv("KESTREL_DNS_SERVERS", kestrel::test::ClosedLocalDnsServer().toUtf8());
    // Nor the registries: RDAP goes to a server the test starts, else to a
    // local port where nothing listens.
    qputenv("KESTREL_RDAP_URL", kestrel::test::kClosedRdapUrl);
    // Nor the machine's own logs: the usual places are looked for under a
    // folder a test makes, else under one that is not there.
    qputenv("KESTREL_SYSTEM_ROOT", "/nonexistent/kestrel-test-system-root");
    QApplication app(argc, argv);
    // The windows that show the engine's questions and progress, as in the
    // window program; the real dialogs stand behind the script for the
    // tests that switch it off.
    kestrel::InstallModalDialogs();
    kestrel::InstallProgressWindow();
    kestrel::InstallSystemPdfPage();
    kestrel::Modal::setScripted(true);
    kestrel::Modal::setUnansweredHandler([](const kestrel::ModalRecord& record) {
        ADD_FAILURE() << "unanswered modal question: "
                      << (record.kind == kestrel::ModalRecord::Message ? record.message.text : record.title).toStdString();
    });
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
