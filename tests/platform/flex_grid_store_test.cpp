#include "platform/flex_grid_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrel {
namespace {

using Kind = FlexGridStore::SortKind;

// Joins one column over all rows with commas, so a row order can be compared as one string. Empty
// cells stay visible: "0,3,," means four rows, the last two blank.
std::string col(const FlexGridStore& store, int c)
{
    std::string out;
    for (std::size_t r = 0; r < store.size(); ++r) {
        if (r)
            out += ',';
        out += store.cell(r, c);
    }
    return out;
}

TEST(FlexGridStore, FieldsOfATabJoinedRow)
{
    struct Case {
        const char* text;
        int col;
        const char* expected;
    };
    // A column past the end, a negative one and an empty field all give empty text, so a caller
    // cannot tell a missing field from a blank one.
    const Case cases[] = {
        {"a\tb\tc", 0, "a"}, {"a\tb\tc", 2, "c"}, {"a\tb\tc", 3, ""}, {"a\t\tc", 1, ""},
        {"", 0, ""},         {"\t", 1, ""},       {"only", 0, "only"}, {"a\tb", -1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FlexGridStore::field(c.text, c.col), c.expected) << c.text << " col " << c.col;
}

TEST(FlexGridStore, SetCellPadsShortRowsAndKeepsOtherFields)
{
    FlexGridStore store;
    store.append("a\tb\tc");
    store.append("");
    store.setCell(0, 1, "longer text");
    store.setCell(0, 0, "");
    // Row 1 has no text, so three TABs are put in front to make "x" the field of column 3.
    store.setCell(1, 3, "x");
    EXPECT_EQ(store.text(0), "\tlonger text\tc");
    EXPECT_EQ(store.text(1), "\t\t\tx");
    // Only the cell is checked afterwards, not whether the padding TABs remain in the row.
    store.setCell(1, 3, "");
    EXPECT_EQ(store.cell(1, 3), "");
    EXPECT_EQ(store.cell(0, 2), "c");
}

TEST(FlexGridStore, ManyEditsCompactWithoutLosingText)
{
    FlexGridStore store;
    for (int i = 0; i < 2000; ++i)
        store.append("id\tgroup\tFWIN");
    // Growing every row many times leaves old text behind until the store
    // compacts; every row must still read right afterwards.
    for (int round = 0; round < 40; ++round) {
        // The row number ends each cell, so text that lands in the wrong row while being moved
        // shows up. In round 0 row 7 gets "x7"; by round 39 it has 118 x's before the 7.
        for (std::size_t r = 0; r < store.size(); ++r)
            store.setCell(r, 1, std::string(static_cast<std::size_t>(round) * 3 + 1, 'x') + std::to_string(r));
    }
    for (std::size_t r = 0; r < store.size(); ++r) {
        ASSERT_EQ(store.cell(r, 0), "id");
        ASSERT_EQ(store.cell(r, 1), std::string(39 * 3 + 1, 'x') + std::to_string(r));
        ASSERT_EQ(store.cell(r, 2), "FWIN");
    }
    EXPECT_LT(store.memoryBytes(), 4 * store.textBytes() + (8u << 20));
}

TEST(FlexGridStore, ABigListingKeepsEveryRowAcrossItsChunks)
{
    // A big listing's text goes on in larger chunks than a small grid's,
    // and a row longer than a chunk gets one of its own.
    FlexGridStore store;
    // 3 MiB in a single row.
    const std::string longRow(3u << 20, 'L');
    for (int i = 0; i < 200000; ++i) {
        // Lengths run from 0 to 96 extra characters, so rows meet the chunk ends at varying
        // places.
        store.append(std::to_string(i) + "\tFWIN\t" + std::string(static_cast<std::size_t>(i % 97), 'x'));
        if (i == 150000)
            store.append(longRow);
    }
    ASSERT_EQ(store.size(), 200001u);
    for (std::size_t r = 0; r < store.size(); ++r) {
        // The long row was added after entry 150000, which has index 150000, so it sits at 150001.
        // Rows behind it are one ahead of their number: index 150002 holds entry 150001.
        if (r == 150001) {
            ASSERT_EQ(store.text(r), longRow);
            continue;
        }
        const int i = static_cast<int>(r > 150001 ? r - 1 : r);
        ASSERT_EQ(store.text(r), std::to_string(i) + "\tFWIN\t" + std::string(static_cast<std::size_t>(i % 97), 'x')) << r;
    }
    // The allowance is 8 MiB of unused room plus 64 bytes of bookkeeping a row, about 12.8 million
    // bytes for these rows.
    EXPECT_LT(store.memoryBytes(), store.textBytes() + (8u << 20) + 64 * store.size());
}

TEST(FlexGridStore, EraseResizeAndClear)
{
    FlexGridStore store;
    for (const char* t : {"0", "1", "2", "3", "4"})
        store.append(t);
    // The arguments are the first row and a count, so rows 1 and 2 go.
    store.erase(1, 2);
    EXPECT_EQ(col(store, 0), "0,3,4");
    store.erase(2, 10);   // clipped at the end
    EXPECT_EQ(col(store, 0), "0,3");
    store.resize(4);
    EXPECT_EQ(col(store, 0), "0,3,,");
    store.resize(1);
    EXPECT_EQ(col(store, 0), "0");
    store.clear();
    EXPECT_EQ(store.size(), 0u);
    EXPECT_EQ(store.textBytes(), 0u);
}

TEST(FlexGridStore, RowColourCoversItsRangeAndCellExceptionsWin)
{
    FlexGridStore store;
    store.append("a\tb\tc\td");
    store.append("e\tf\tg\th");
    // Colours are 32-bit values with the alpha in the top byte. 0 stands for no colour, so opaque
    // black, 0xFF000000, remains usable.
    const std::uint32_t red = 0xFFFF0000, blue = 0xFF0000FF, green = 0xFF00FF00;

    // Both column bounds are included: 2 and 3 are coloured, 1 is not.
    store.setForeColour(0, 2, 3, red);
    EXPECT_EQ(store.foreColour(0, 1), 0u);
    EXPECT_EQ(store.foreColour(0, 2), red);
    EXPECT_EQ(store.foreColour(0, 3), red);
    EXPECT_EQ(store.foreColour(1, 2), 0u);

    // A narrower write becomes a cell exception; the rest keeps the row colour.
    store.setForeColour(0, 3, 3, blue);
    EXPECT_EQ(store.foreColour(0, 2), red);
    EXPECT_EQ(store.foreColour(0, 3), blue);

    // A write covering the row's range replaces it and the exceptions in it.
    store.setForeColour(0, 0, 3, green);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(store.foreColour(0, c), green) << c;

    // Colours stay with their row when rows above go.
    store.setForeColour(1, 1, 1, blue);
    // Neither of these two writes covers the other's column, so both colours must survive in the
    // row.
    store.setForeColour(1, 2, 2, red);
    store.erase(0, 1);
    EXPECT_EQ(store.foreColour(0, 1), blue);
    EXPECT_EQ(store.foreColour(0, 2), red);
    EXPECT_EQ(store.foreColour(0, 3), 0u);

    store.clearForeColours();
    EXPECT_EQ(store.foreColour(0, 1), 0u);
    EXPECT_EQ(store.foreColour(0, 2), 0u);
}

TEST(FlexGridStore, BackColoursPerCell)
{
    FlexGridStore store;
    store.resize(3);
    // The row is blank, and column 5 lies beyond its text: a background needs no field under it.
    store.setBackColour(2, 5, 0xFF102030);
    EXPECT_EQ(store.backColour(2, 5), 0xFF102030u);
    EXPECT_EQ(store.backColour(2, 4), 0u);
    // Writing 0 takes the colour away again.
    store.setBackColour(2, 5, 0);
    EXPECT_EQ(store.backColour(2, 5), 0u);
}

TEST(FlexGridStore, SortsAreStableInEveryKind)
{
    // Column 0 is the original position, so stability is visible.
    const char* rows[] = {"0\t10\tb",  "1\t9\tB",   "2\t10\ta", "3\t-2.5\tC", "4\tx\tb",
                          "5\t1e2\ta", "6\t\tc",    "7\t9\tA",  "8\t007\tab", "9\t9 \tnan"};
    struct Case {
        int col;
        Kind kind;
        const char* order;
    };
    // Text compares without regard to case: "a", "a" and "A" tie and keep the order 2, 5, 7.
    // Descending reverses the keys but not the ties, so the same three end that list still as 2,
    // 5, 7. As numbers, "007" is 7, "1e2" is 100 and "9 " with its blank is 9.
    const Case cases[] = {
        {2, Kind::TextAscending, "2,5,7,8,0,1,4,3,6,9"},
        {2, Kind::TextDescending, "9,3,6,0,1,4,8,2,5,7"},
        // Text and empty cells count as 0.
        {1, Kind::NumericAscending, "3,4,6,8,1,7,9,0,2,5"},
        {1, Kind::NumericDescending, "5,0,2,1,7,9,8,4,6,3"},
        // Numbers first, in numeric order; then text (empty first).
        {1, Kind::GenericAscending, "3,8,1,7,9,0,2,5,6,4"},
        {1, Kind::GenericDescending, "4,6,5,0,2,1,7,9,8,3"},
    };
    for (const Case& c : cases) {
        FlexGridStore store;
        for (const char* r : rows)
            store.append(r);
        // order[i] is the former index of the row now at i. Column 0 holds that same index as
        // text, so the two must agree.
        const std::vector<std::uint32_t> order = store.sort(c.col, c.kind);
        EXPECT_EQ(col(store, 0), c.order) << "column " << c.col << " kind " << static_cast<int>(c.kind);
        for (std::size_t i = 0; i < order.size(); ++i)
            EXPECT_EQ(std::to_string(order[i]), std::string(store.cell(i, 0)));
    }
}

TEST(FlexGridStore, ColoursMoveWithSortedRows)
{
    FlexGridStore store;
    store.append("b");
    store.append("a");
    store.setForeColour(0, 0, 0, 0xFF112233);
    store.setBackColour(0, 0, 0xFF445566);
    store.sort(0, Kind::TextAscending);
    EXPECT_EQ(store.cell(1, 0), "b");
    EXPECT_EQ(store.foreColour(1, 0), 0xFF112233u);
    EXPECT_EQ(store.backColour(1, 0), 0xFF445566u);
    // The row that moved up had no colour and must not inherit the one that was at index 0.
    EXPECT_EQ(store.foreColour(0, 0), 0u);
}

TEST(FlexGridStore, TextsOfEveryLengthAndAlphabetReadBackAsStored)
{
    // The length before each text takes one byte below 128 and more above:
    // texts either side of those steps, edits that shrink a text across a
    // step (it cannot stay in place) and wide UTF-8 must all read back.
    const std::string cyrillic = "\xd0\x9c\xd0\xbe\xd1\x81\xd0\xba\xd0\xb2\xd0\xb0";   // Moskva
    const std::string han = "\xe5\x8c\x97\xe4\xba\xac\xf0\x9f\x94\xa5";                 // Beijing, a fire emoji
    const std::vector<std::string> texts = {
        "", "a", std::string(127, 'x'), std::string(128, 'y'), std::string(16383, 'z'), std::string(16384, 'w'),
        cyrillic + "\t" + han + "\t\t", "\t\t", "1\t\xc3\xa9t\xc3\xa9\tZ\xc3\xbcrich",
    };
    FlexGridStore store;
    for (const std::string& t : texts)
        store.append(t);
    for (std::size_t r = 0; r < texts.size(); ++r)
        EXPECT_EQ(store.text(r), texts[r]) << r;
    EXPECT_EQ(store.cell(6, 1), han);
    EXPECT_EQ(store.cell(6, 2), "");

    struct Edit {
        std::size_t row;
        const char* newText;   // the whole row becomes this (one cell)
    };
    const Edit edits[] = {{3, "short"}, {5, "s"}, {2, ""}, {1, "grown past one byte of length........................................"
                                                                   "................................................................"},
                          {0, "was empty"}, {4, "z"}};
    for (const Edit& e : edits)
        store.setCell(e.row, 0, e.newText);
    for (const Edit& e : edits)
        EXPECT_EQ(store.text(e.row), e.newText) << e.row;
    EXPECT_EQ(store.text(6), texts[6]);
    EXPECT_EQ(store.text(8), texts[8]);
    std::size_t live = 0;
    for (std::size_t r = 0; r < store.size(); ++r)
        live += store.text(r).size();
    EXPECT_EQ(store.textBytes(), live);
}

TEST(FlexGridStore, ManyDistinctRowColoursStayRight)
{
    // Row colours share a small table of (colour, columns) pairs; a grid
    // that uses more pairs than it holds keeps the rest cell by cell, and
    // every row still shows its own colour after sorts and compaction.
    FlexGridStore store;
    const int rows = 700;
    for (int i = 0; i < rows; ++i)
        store.append(std::to_string(rows - i) + "\tx\ty");
    const auto colourOf = [](int i) { return 0xFF000000u | std::uint32_t(i * 977); };
    for (int i = 0; i < rows; ++i)
        store.setForeColour(std::size_t(i), 1, 1 + i % 2, colourOf(i));
    store.sort(0, Kind::NumericAscending);
    // Grow every row a few times so the store compacts under the colours.
    for (int round = 0; round < 3; ++round)
        for (std::size_t r = 0; r < store.size(); ++r)
            store.setCell(r, 2, std::string(std::size_t(round) * 4000 + 1, 'q'));
    for (std::size_t r = 0; r < store.size(); ++r) {
        const int i = rows - std::stoi(std::string(store.cell(r, 0)));
        ASSERT_EQ(store.foreColour(r, 0), 0u) << r;
        ASSERT_EQ(store.foreColour(r, 1), colourOf(i)) << r;
        ASSERT_EQ(store.foreColour(r, 2), i % 2 ? colourOf(i) : 0u) << r;
    }
    store.clearForeColours();
    store.setForeColour(0, 1, 1, 0xFF123456);
    EXPECT_EQ(store.foreColour(0, 1), 0xFF123456u);
    EXPECT_EQ(store.foreColour(1, 1), 0u);
}

TEST(FlexGridStore, ErasedRowsTakeTheirColoursAlong)
{
    FlexGridStore store;
    for (const char* t : {"a", "b", "c"})
        store.append(t);
    store.setRowClass(1, 0, 3, 4);
    store.setForeColour(2, 0, 0, 0xFF00FF00);
    store.setForeColour(2, 1, 1, 0xFF0000FF);   // a cell exception
    const std::uint32_t erasedId = store.id(1);
    store.erase(1, 2);
    store.append("d");
    store.append("e");
    EXPECT_GT(store.id(1), erasedId);
    for (std::size_t r = 0; r < store.size(); ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(store.foreColour(r, c), 0u) << r << "," << c;
    EXPECT_EQ(col(store, 0), "a,d,e");
}

} // namespace
} // namespace kestrel
