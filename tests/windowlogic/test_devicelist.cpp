// The device list's logic without a display: the filters (the library's
// rule), the orders by column and the rows that show the records.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "devicefields.h"
#include "listrecords.h"
#include "logic/devicefilter.h"
#include "logic/devicerows.h"
#include "logic/devicesort.h"
#include "textforms.h"

namespace {

using listtest::ColumnTexts;
using listtest::Fill;
using listtest::Found;
using listtest::kAll;

// ---- Filters ---------------------------------------------------------------------------

TEST(ListFilters, FollowTheLibrarysRule)
{
    // Every case asks about this one record, so a result can differ only through the filters. Its
    // serial is in upper case and its MAC in lower case with colons; the cases type both in other
    // forms.
    const FoundDevice kx2 =
        Found("KX2", "0E000318", "02:00:5e:10:00:05", 0, "198.18.0.50", "255.255.255.0");
    struct Case {
        const char *name;
        const char *product, *serial, *mac;
        bool passes;
        // True when at least one filter has something left to compare once blanks are set aside.
        // It says nothing about this record: "another serial" narrows the list and still refuses
        // the device.
        bool narrows;
    };
    // A plain text search would fail several of these. "0005" is nowhere in "02:00:5e:10:00:05" as
    // written, but it is in 02005e100005, so separators must not count. "ZELMOR KX2" is longer
    // than the record's product "KX2" and must still match it. The last two cases differ only in
    // the MAC filter, "0005" against "0006", which shows that all three filters have to pass.
    const Case kCases[] = {
        {"no filter", "", "", "", true, false},
        {"blanks only", "", "  ", "\t", true, false},
        {"part of the serial, lower case", "", "e000318", "", true, true},
        {"another serial", "", "0E000319", "", false, true},
        {"MAC with hyphens, upper case", "", "", "02-00-5E-10-00-05", true, true},
        {"part of the MAC", "", "", "10:00:05", true, true},
        {"another MAC", "", "", "02-00-5E-10-00-06", false, true},
        {"the combo's entry with the maker", "ZELMOR KX2", "", "", true, true},
        {"another product", "ONSET", "", "", false, true},
        {"blanks around a filter", "", " 0E000318 ", "", true, true},
        {"every filter passes", "KX2", "0318", "0005", true, true},
        {"one of three refuses", "KX2", "0318", "0006", false, true},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        const DeviceFilters filters(c.product, c.serial, c.mac);
        // The filter object and the library function get the same three texts and must give the
        // same answer. A change to one rule without the other fails here.
        EXPECT_EQ(c.passes, filters.Passes(kx2.device));
        EXPECT_EQ(c.passes, DeviceMatchesFilters(kx2.device, c.product, c.serial, c.mac));
        EXPECT_EQ(c.narrows, filters.Narrows());
    }
}

// ---- Columns ---------------------------------------------------------------------------

// The list's columns are the fields of the record that the window shows,
// in the table's order, then the adapter; each cell is the field as the
// table shows it, printable ASCII.
TEST(ListColumns, FollowTheFieldTable)
{
    // The record carries a tab, a byte above ASCII and an escape character, so a cell that skipped
    // the clean-up would show in the comparisons below. DHCP is 1 to make its cell read "Yes".
    const FoundDevice odd = Found("FAR\tCHANT4\xff", "0E000318", "02:00:5e:10:00:05", 1,
                                  "198.18.0.50", "255.255.255.0", "zm\x1b");
    std::vector<std::string> headings;
    int column = 0;
    for (const zmtools::DeviceField &field : zmtools::kDeviceFields) {
        // A field of width 0 has no column. It is skipped without advancing the column number,
        // which therefore counts shown fields only and not places in the field table.
        if (field.window_width == 0)
            continue;
        SCOPED_TRACE(field.name);
        // Stops the test before the lines below index past the end of the column array.
        ASSERT_LT(column, s_listColumnCount);
        // Compares addresses, not contents: a column has to point at the table's own entry, and a
        // copy with equal values would fail.
        EXPECT_EQ(&field, s_listColumns[column].field);
        headings.push_back(s_listColumns[column].heading);
        EXPECT_EQ(zmtools::SafeText(zmtools::FieldShown(odd.device, field, "Yes", "No")),
                  DeviceColumnText(odd, column));
        column++;
    }
    // The loop leaves the column number on the one after the last field. One more column must
    // remain, the adapter's, and it has no field of the table behind it.
    ASSERT_EQ(column + 1, s_listColumnCount);
    EXPECT_EQ(nullptr, s_listColumns[column].field);
    headings.push_back(s_listColumns[column].heading);
    EXPECT_EQ((std::vector<std::string>{"Product", "Serial", "MAC", "DHCP", "IPv4", "Mask",
                                        "Adapter"}),
              headings);
    EXPECT_EQ("FAR?CHANT4?", DeviceColumnText(odd, 0));
    EXPECT_EQ("Yes", DeviceColumnText(odd, 3));
    EXPECT_EQ("zm?", DeviceColumnText(odd, column));
    // One past the last column and one before the first both give an empty text, so a caller may
    // ask for a column that does not exist.
    EXPECT_EQ("", DeviceColumnText(odd, column + 1));
    EXPECT_EQ("", DeviceColumnText(odd, -1));
}

// ---- Orders ----------------------------------------------------------------------------

const std::vector<FoundDevice> kSortable = {
    Found("ONSET", "0000000A", "02:00:5e:10:00:0a", 0, "198.18.0.100", "255.255.255.0", "zmeth1"),
    Found("tempo", "00000009", "02:00:5e:10:00:09", 1, "198.18.0.9", "255.255.0.0"),
    Found("KX2", "000000FF", "02:00:5e:10:01:00", 0, "198.18.0.10", "255.255.255.128"),
    Found("ONSET", "00000100", "02:00:5e:0f:ff:ff", 0, "10.0.0.1", "255.0.0.0"),
};

TEST(ListOrders, ColumnsSortByTheirMeaning)
{
    struct Case {
        const char *name;
        int column;
        bool ascending;
        std::vector<std::string> texts; // of that column, top to bottom
    };
    // In the adapter case three records share zmeth0, so only the place of zmeth1 is decided by
    // the sort. The DHCP case likewise has one "Yes" among three equal "No" cells. Neither case
    // shows how ties are settled; the check after the loop does that for products.
    const Case kCases[] = {
        {"products as text, without case; equal ones newest first",
         0,
         true,
         {"KX2", "ONSET", "ONSET", "tempo"}},
        {"serials as hexadecimal numbers",
         1,
         true,
         {"00000009", "0000000A", "000000FF", "00000100"}},
        {"serials falling", 1, false, {"00000100", "000000FF", "0000000A", "00000009"}},
        {"MACs as numbers",
         2,
         true,
         {"02:00:5e:0f:ff:ff", "02:00:5e:10:00:09", "02:00:5e:10:00:0a", "02:00:5e:10:01:00"}},
        {"DHCP: No before Yes", 3, true, {"No", "No", "No", "Yes"}},
        {"addresses by their numbers",
         4,
         true,
         {"10.0.0.1", "198.18.0.9", "198.18.0.10", "198.18.0.100"}},
        {"addresses falling", 4, false, {"198.18.0.100", "198.18.0.10", "198.18.0.9", "10.0.0.1"}},
        {"masks by their numbers",
         5,
         true,
         {"255.0.0.0", "255.255.0.0", "255.255.255.0", "255.255.255.128"}},
        {"adapters", 6, false, {"zmeth1", "zmeth0", "zmeth0", "zmeth0"}},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        DeviceRows rows;
        RowOrder order;
        order.column = c.column;
        order.ascending = c.ascending;
        // The order is set before any record arrives, so the rows have to be sorted as they are
        // filled in, not by a later relisting.
        rows.SetOrder(order);
        Fill(rows, kSortable);
        EXPECT_EQ(c.texts, ColumnTexts(rows, c.column));
    }
    // Equal products: the newer record (ONSET 00000100, the last) first.
    DeviceRows rows;
    // Only the column is set. The direction stays at its default, which the expected rows show to
    // be rising.
    RowOrder byProduct;
    byProduct.column = 0;
    rows.SetOrder(byProduct);
    Fill(rows, kSortable);
    // The product column cannot tell the two ONSET records apart, so the serials are read instead.
    // KX2 is 000000FF, then come ONSET 00000100 (added last) and ONSET 0000000A (added first),
    // then tempo 00000009.
    EXPECT_EQ((std::vector<std::string>{"000000FF", "00000100", "0000000A", "00000009"}),
              ColumnTexts(rows, 1));
}

TEST(ListOrders, AClickSortsRisingThenFalling)
{
    // A default order sorts by no column, which stands for the order of arrival.
    const RowOrder arrival;
    EXPECT_FALSE(arrival.ByColumn());
    // The click returns a new order and leaves the one passed in alone, so each step below can
    // start from an earlier result.
    const RowOrder first = OrderAfterClick(arrival, 4);
    EXPECT_EQ(4, first.column);
    EXPECT_TRUE(first.ascending);
    const RowOrder again = OrderAfterClick(first, 4);
    EXPECT_EQ(4, again.column);
    EXPECT_FALSE(again.ascending);
    // A third click on the same column rises again; it does not lead back to the order of arrival.
    EXPECT_TRUE(OrderAfterClick(again, 4).ascending);
    // Another column starts rising even though the column before it was falling: the direction is
    // not carried over.
    const RowOrder other = OrderAfterClick(again, 1);
    EXPECT_EQ(1, other.column);
    EXPECT_TRUE(other.ascending);
}

// Under an order, new answers go among the others, and the arrival order
// (newest first) is the default.
TEST(ListOrders, NewRowsJoinTheOrder)
{
    DeviceRows rows;
    RowOrder byAddress;
    byAddress.column = 4;
    rows.SetOrder(byAddress);
    rows.Add(kSortable[0], false); // .100
    rows.Add(kSortable[1], false); // .9
    DeviceRows::NewRows added = rows.ShowNew(kAll);
    EXPECT_TRUE(added.reordered);
    // The numbers are records in the order they were added, not rows. Record 1 (.9) stands on row
    // 0 and record 0 (.100) on row 1, and the list still reads 0, 1.
    EXPECT_EQ((std::vector<int>{0, 1}), added.sorted);
    // Under a column order a late answer gets no place of its own at the bottom: .10 goes between
    // .9 and .100.
    rows.Add(kSortable[2], true); // .10, a late answer
    added = rows.ShowNew(kAll);
    EXPECT_TRUE(added.reordered);
    // Only the record added since the last call is named. It is record 2, although it stands on
    // row 1, which again shows that these are not row numbers.
    EXPECT_EQ(std::vector<int>{2}, added.sorted);
    EXPECT_EQ((std::vector<std::string>{"198.18.0.9", "198.18.0.10", "198.18.0.100"}),
              ColumnTexts(rows, 4));
    EXPECT_FALSE(rows.ShowNew(kAll).reordered) << "nothing new: nothing moves";

    // Going back to the default order brings back the difference between search and late answers.
    // The search's answers stand newest first, .9 then .100, and the late .10 goes below them.
    // ShowAll then lists every record again.
    rows.SetOrder(RowOrder());
    rows.ShowAll(kAll);
    EXPECT_EQ((std::vector<std::string>{"198.18.0.9", "198.18.0.100", "198.18.0.10"}),
              ColumnTexts(rows, 4));
}

// An ONSET of that serial.
FoundDevice FoundSerial(const char *serial)
{
    FoundDevice found;
    // Fields the tests do not set stay zero, so their texts are empty and the filter sees nothing
    // but the product and serial given here.
    memset(&found, 0, sizeof found);
    snprintf(found.device.product, sizeof found.device.product, "ONSET");
    snprintf(found.device.serial, sizeof found.device.serial, "%s", serial);
    return found;
}

// ---- DeviceRows ---------------------------------------------------------------------

// Records arrive as a search's answers ("s") or late answers ("l"), a
// filter passes some, and ShowNew turns them into rows: each case gives
// the arrivals of each call and the rows' serials after the last.
struct RowsCase {
    const char *name;
    // Each inner list is what arrives before one ShowNew. An empty inner list is a call with
    // nothing new.
    std::vector<std::vector<std::string>> calls; // per ShowNew: "s:SERIAL" or "l:SERIAL"
    std::string hidden;                          // a serial the filter refuses
    std::vector<std::string> rows;
    // Rows made by the last call only, above and below those already there. In "search and late
    // answers in one call" the second call brings B, C and D: D and B go on top (2), C goes to the
    // bottom (1), and A from the first call is not counted.
    long lastTop, lastBottom; // what the last ShowNew made
};

// In the case with a hidden record the last call brings C and D. C is refused and adds no row, so
// the top count is 0 and D alone makes the bottom count 1.
const RowsCase kRowsCases[] = {
    {"newest first", {{"s:A", "s:B", "s:C"}}, "", {"C", "B", "A"}, 3, 0},
    {"a second batch above the first",
     {{"s:A", "s:B"}, {"s:C", "s:D"}},
     "",
     {"D", "C", "B", "A"},
     2,
     0},
    {"late answers below, in their order",
     {{"s:A", "s:B"}, {"l:C", "l:D"}},
     "",
     {"B", "A", "C", "D"},
     0,
     2},
    {"search and late answers in one call",
     {{"s:A"}, {"s:B", "l:C", "s:D"}},
     "",
     {"D", "B", "A", "C"},
     2,
     1},
    {"the filter hides a record", {{"s:A", "s:B"}, {"s:C", "l:D"}}, "C", {"B", "A", "D"}, 0, 1},
    {"nothing new", {{"s:A"}, {}}, "", {"A"}, 0, 0},
};

TEST(DeviceRows, RowsComeInTheListsOrder)
{
    for (const RowsCase &c : kRowsCases) {
        SCOPED_TRACE(c.name);
        DeviceRows rows;
        // With an empty hidden serial the filter passes every record here, because no arrival has
        // an empty serial.
        const DeviceRows::Filter passes = [&](const device_info &d) {
            return c.hidden != d.serial;
        };
        DeviceRows::NewRows last;
        for (const std::vector<std::string> &call : c.calls) {
            for (const std::string &arrival : call)
                rows.Add(FoundSerial(arrival.substr(2).c_str()), arrival[0] == 'l');
            // New records are reported before the filter has seen them, so only an empty call may
            // have none waiting.
            EXPECT_TRUE(rows.HasNew() || call.empty());
            last = rows.ShowNew(passes);
            // ShowNew uses up the waiting records, including those the filter refuses. A refused
            // record does not stay behind as new.
            EXPECT_FALSE(rows.HasNew());
        }
        std::vector<std::string> shown;
        for (long row = 0; row < rows.RowCount(); row++) {
            const int record = rows.RecordOfRow(row);
            // Stops the test before a missing record's -1 is used as an index below.
            ASSERT_GE(record, 0);
            // The two look-ups must be inverses of each other: row to record and back gives the
            // same row.
            EXPECT_EQ(row, rows.RowOfRecord(record)) << "row " << row;
            shown.push_back(rows.Records()[record].device.serial);
        }
        EXPECT_EQ(c.rows, shown);
        EXPECT_EQ(c.lastTop, last.top);
        EXPECT_EQ(c.lastBottom, last.bottom);

        // Listed afresh, the same order.
        const DeviceRows::NewRows all = rows.ShowAll(passes);
        std::vector<std::string> again;
        for (long row = 0; row < rows.RowCount(); row++)
            again.push_back(rows.Records()[rows.RecordOfRow(row)].device.serial);
        EXPECT_EQ(c.rows, again);
        // When everything is listed afresh, each row counts as made, either at the top or at the
        // bottom, so the two counts add up to the number of rows.
        EXPECT_EQ(rows.RowCount(), all.top + all.bottom);
    }
}

TEST(DeviceRows, NoRowNoRecord)
{
    DeviceRows rows;
    rows.Add(FoundSerial("A"), false);
    // Adding stores the record but makes no row. Until ShowNew runs, neither look-up finds
    // anything, even though record 0 exists.
    EXPECT_EQ(-1, rows.RecordOfRow(0)) << "no row before ShowNew";
    EXPECT_EQ(-1, rows.RowOfRecord(0));
    rows.ShowNew([](const device_info &) { return true; });
    EXPECT_EQ(0, rows.RecordOfRow(0));
    // With one row, row 1 is just past the end and row -1 just before the start; both give -1
    // instead of a record.
    EXPECT_EQ(-1, rows.RecordOfRow(1));
    EXPECT_EQ(-1, rows.RecordOfRow(-1));
    // Clear drops the records along with the rows, so no earlier record can come back as a row
    // afterwards.
    rows.Clear();
    EXPECT_EQ(0, rows.RowCount());
    EXPECT_EQ(0, rows.RecordCount());
    EXPECT_EQ(-1, rows.RecordOfRow(0));
}

} // namespace
