#pragma once

// The real main window over a real database file holding the sample log,
// for the widget tests of the listing.

#include "listing_fixture.h"
#include "support/test_env.h"

#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kestrel {
class FlexGrid;
class Main;
class ReportPanel;
} // namespace kestrel

namespace kestrel::test {

class BrowserWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    Main& main() { return *m_main; }
    FlexGrid& grid();
    ReportPanel& panel();
    SqliteDb& db();

    // Selects "All Entries" without running the listing, then runs it and
    // lets it fill to the end.
    void listAll();
    // Asks for the listing of all entries and returns with its first step
    // shown (a big listing is still filling).
    void startListingAll();
    // Lets the event loop run until the listing under way has filled.
    void waitForFill();
    QString cell(int row, int col);
    // Entries left in the log table.
    int entryCount();
    // The text of the last message box asked, empty when none was.
    QString lastMessage();

private:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<Main> m_main;
};

} // namespace kestrel::test
