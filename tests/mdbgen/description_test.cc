// The JSON description of `mdbgen build`.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "mdbgen/mdb_writer.h"

namespace mdbgen {
namespace {

using nlohmann::json;

// Feeds JSON text to ParseDescription and checks the DatabaseSpec that comes out, without writing
// a database. The tests cover the values carried over, the defaults taken when a key is absent,
// the names of the column types and the wording of errors. ParseDescription signals bad input with
// std::runtime_error, whose message leads to the table, column, row or index at fault.
TEST(ParseDescriptionTest, ReadsTablesColumnsAndRows) {
  const json description = json::parse(R"({
    "sort_order": 2052,
    "tables": [
      {"name": "Songs",
       "columns": [{"name": "code", "type": "Text", "size": 20, "compressed": false},
                   {"name": "price", "type": "Decimal", "precision": 10, "scale": 2},
                   {"name": "flag", "type": "Yes/No"}],
       "rows": [["A1", "1.25", true], [null, 3, false]]},
      {"name": "Empty", "columns": [{"name": "x", "type": "Long Integer"}]}
    ]})");
  const DatabaseSpec database = ParseDescription(description);
  EXPECT_EQ(database.sort_order_lcid, 2052u);
  ASSERT_EQ(database.tables.size(), 2u);
  const TableSpec& songs = database.tables[0];
  EXPECT_EQ(songs.name, "Songs");
  ASSERT_EQ(songs.columns.size(), 3u);
  EXPECT_EQ(songs.columns[0].kind, ColumnKind::kText);
  // The size is kept as the number written in the description, 20, with no conversion to bytes.
  EXPECT_EQ(songs.columns[0].size, 20);
  EXPECT_FALSE(songs.columns[0].compressed_unicode);
  EXPECT_EQ(songs.columns[1].kind, ColumnKind::kDecimal);
  EXPECT_EQ(songs.columns[1].precision, 10);
  EXPECT_EQ(songs.columns[1].scale, 2);
  // The flag column does not mention compression, so this is the default, true; the code column
  // above turned it off.
  EXPECT_TRUE(songs.columns[2].compressed_unicode);
  ASSERT_EQ(songs.rows.size(), 2u);
  // Cell values pass through as the JSON they were: "1.25" stays a string, which keeps its digits
  // exact, and null stays null.
  EXPECT_EQ(songs.rows[0][1], "1.25");
  EXPECT_TRUE(songs.rows[1][0].is_null());
  // A table without a "rows" key is valid and simply has no rows.
  EXPECT_TRUE(database.tables[1].rows.empty());
  // An empty "tables" array is accepted, and a missing sort order becomes 1033.
  EXPECT_EQ(ParseDescription(json::parse(R"({"tables": []})")).sort_order_lcid, 1033u);
}

TEST(ParseDescriptionTest, KnowsEveryTypeName) {
  // Both "Large Number" and "BigInt" lead to kBigInt, so the mapping from names to kinds is not
  // one to one.
  const std::pair<const char*, ColumnKind> names[] = {
      {"Yes/No", ColumnKind::kBoolean},      {"Byte", ColumnKind::kByte},
      {"Integer", ColumnKind::kInteger},     {"Long Integer", ColumnKind::kLongInteger},
      {"Single", ColumnKind::kSingle},       {"Double", ColumnKind::kDouble},
      {"Currency", ColumnKind::kCurrency},   {"Decimal", ColumnKind::kDecimal},
      {"Date/Time", ColumnKind::kDateTime},  {"Text", ColumnKind::kText},
      {"Memo", ColumnKind::kMemo},           {"OLE Object", ColumnKind::kOle},
      {"Replication ID", ColumnKind::kGuid}, {"Large Number", ColumnKind::kBigInt},
      {"BigInt", ColumnKind::kBigInt},       {"Complex", ColumnKind::kComplex},
  };
  for (const auto& [name, kind] : names) {
    SCOPED_TRACE(name);
    // The brace depth matters: nlohmann::json reads a list of pairs that start with a string as an
    // object, and the extra pair of braces around it makes an array holding that one object, for
    // the tables and again for the columns.
    const json d = {{"tables", {{{"name", "T"}, {"columns", {{{"name", "c"}, {"type", name}}}}}}}};
    EXPECT_EQ(ParseDescription(d).tables[0].columns[0].kind, kind);
  }
}

TEST(ParseDescriptionTest, ReadsTheFormatVersionAndCalculatedFields) {
  // JSON has no hexadecimal numbers, so version 0x0103 is written as 259, which is 1 * 256 + 3.
  const json d = json::parse(R"({"format_version": 259, "tables": [{"name": "T", "columns": [
      {"name": "a", "type": "Long Integer", "calculated": true}, {"name": "b", "type": "Text"}]}]})");
  const DatabaseSpec spec = ParseDescription(d);
  EXPECT_EQ(spec.format_version, 0x0103u);
  EXPECT_TRUE(spec.tables[0].columns[0].calculated);
  EXPECT_FALSE(spec.tables[0].columns[1].calculated);
  // A description that gives no format version gets 1.
  EXPECT_EQ(ParseDescription(json::parse(R"({"tables": []})")).format_version, 1u);
}

// The columns are listed in one order and numbered in another (2, 0, 1), which shows that the
// parser stores the number given and leaves the list as written.
TEST(ParseDescriptionTest, ReadsIndexesAndTheShapesOfATable) {
  const json d = json::parse(R"({"tables": [{"name": "T",
      "recorded_rows": 8, "trailing_variable_count": true, "moved_rows": [2, 5],
      "moved_within_page_rows": [4], "deleted_rows": [3], "orphaned_moved_rows": [[1, null, 2]],
      "indexes": [{"name": "PrimaryKey", "columns": ["id"], "primary": true},
                  {"name": "ByKind", "columns": ["kind", "id"], "unique": true}],
      "columns": [{"name": "id", "type": "Long Integer", "number": 2},
                  {"name": "gone", "type": "Text", "deleted": true, "number": 0},
                  {"name": "kind", "type": "Byte", "added_after_row": 3, "number": 1}]}]})");
  // The table is copied out into a value because the DatabaseSpec is a temporary that ends with
  // this statement; a reference to its element would dangle.
  const TableSpec table = ParseDescription(d).tables[0];
  EXPECT_EQ(table.shape.recorded_rows, 8);
  EXPECT_TRUE(table.shape.trailing_variable_count);
  // Row numbers are stored as written, with no shift to counting from 0.
  EXPECT_EQ(table.shape.moved_rows, (std::vector<int64_t>{2, 5}));
  EXPECT_EQ(table.shape.moved_within_page_rows, (std::vector<int64_t>{4}));
  EXPECT_EQ(table.shape.deleted_rows, (std::vector<int64_t>{3}));
  ASSERT_EQ(table.shape.orphaned_moved_rows.size(), 1u);
  // The orphaned row is turned back into JSON so that it can be compared whole, including the null
  // in its middle.
  EXPECT_EQ(json(table.shape.orphaned_moved_rows[0]), json::parse("[1, null, 2]"));
  ASSERT_EQ(table.indexes.size(), 2u);
  EXPECT_EQ(table.indexes[0].name, "PrimaryKey");
  EXPECT_EQ(table.indexes[0].columns, std::vector<std::string>{"id"});
  EXPECT_TRUE(table.indexes[0].primary);
  // "primary" does not imply "unique" in the parsed index: the two flags mirror their own keys.
  EXPECT_FALSE(table.indexes[0].unique);
  // The order of the key columns is the order in the index, kind before id, although id comes
  // first in the table.
  EXPECT_EQ(table.indexes[1].columns, (std::vector<std::string>{"kind", "id"}));
  EXPECT_TRUE(table.indexes[1].unique);
  EXPECT_EQ(table.columns[0].number, 2);
  EXPECT_TRUE(table.columns[1].deleted);
  EXPECT_FALSE(table.columns[0].deleted);
  EXPECT_EQ(table.columns[2].added_after_row, 3);
  // A column without "added_after_row" gets 0.
  EXPECT_EQ(table.columns[0].added_after_row, 0);

  const TableSpec plain = ParseDescription(json::parse(R"({"tables": [{"name": "T", "columns": [
          {"name": "a", "type": "Text"}]}]})"))
                              .tables[0];
  // An absent "recorded_rows" is an empty optional, which keeps it distinct from a recorded count
  // of 0.
  EXPECT_FALSE(plain.shape.recorded_rows.has_value());
  EXPECT_FALSE(plain.shape.trailing_variable_count);
  EXPECT_TRUE(plain.shape.moved_rows.empty());
  EXPECT_TRUE(plain.shape.moved_within_page_rows.empty());
  EXPECT_TRUE(plain.shape.deleted_rows.empty());
  EXPECT_TRUE(plain.shape.orphaned_moved_rows.empty());
  EXPECT_TRUE(plain.indexes.empty());
  // A column with no "number" holds the marker kNumberedByPosition instead of a number worked out
  // by the parser.
  EXPECT_EQ(plain.columns[0].number, kNumberedByPosition);
}

TEST(ParseDescriptionTest, ErrorsNameTheTableAndColumn) {
  // Each pair is a description and a fragment its error must contain. Things without a name are
  // counted from 1, as in "table 1" or "index 1", and a known name replaces the count. Several
  // cases have an empty "columns" array and still expect a complaint about another key, so the
  // parser does not report the empty array, although BeginTable refuses a table without columns.
  const std::pair<const char*, const char*> cases[] = {
      {R"([])", "must be a JSON object"},
      {R"({})", "\"tables\" array"},
      {R"({"tables": [{"columns": []}]})", "table 1: no \"name\""},
      {R"({"tables": [{"name": "T"}]})", "table 'T': needs a \"columns\" array"},
      {R"({"tables": [{"name": "T", "columns": [{"name": "c", "type": "Money"}]}]})",
       "table 'T', column 'c': unknown type \"Money\""},
      {R"({"tables": [{"name": "T", "columns": [{"name": "c"}]}]})", "column 'c': no \"type\""},
      {R"({"tables": [{"name": "T", "columns": [{"name": "c", "type": "Text", "size": "x"}]}]})",
       "column 'c': \"size\" has the wrong type"},
      {R"({"tables": [{"name": "T", "columns": [{"name": "c", "type": "Text"}], "rows": [1]}]})",
       "table 'T', row 1: expected an array"},
      {R"({"tables": [{"name": "T", "columns": [], "recorded_rows": "many"}]})",
       "table 'T': \"recorded_rows\" has the wrong type"},
      {R"({"tables": [{"name": "T", "columns": [], "moved_rows": 3}]})",
       "table 'T': \"moved_rows\" has the wrong type"},
      {R"({"tables": [{"name": "T", "columns": [], "orphaned_moved_rows": [1]}]})",
       "table 'T', orphaned moved row 1: expected an array of values"},
      {R"({"tables": [{"name": "T", "columns": [], "orphaned_moved_rows": {}}]})",
       "table 'T': \"orphaned_moved_rows\" must be an array of rows"},
      {R"({"tables": [{"name": "T", "columns": [], "indexes": {}}]})",
       "table 'T': \"indexes\" must be an array"},
      {R"({"tables": [{"name": "T", "columns": [], "indexes": [{"name": "ix"}]}]})",
       "table 'T', index 'ix': needs a \"columns\" array"},
      {R"({"tables": [{"name": "T", "columns": [], "indexes": [{"columns": [1]}]}]})",
       "table 'T', index 1: \"columns\" has the wrong type"},
      {R"({"tables": [{"name": "T", "columns": [{"name": "c", "type": "Text", "number": -2}]}]})",
       "column 'c': \"number\" must be 0 or more"},
      {R"({"tables": [{"name": "T", "columns": [{"name": "c", "type": "Text",
          "added_after_row": -1}]}]})",
       "column 'c': \"added_after_row\" must be 0 or more"},
      {R"({"tables": [{"name": "T", "columns": [{"name": "c", "type": "Text", "deleted": 1}]}]})",
       "column 'c': \"deleted\" has the wrong type"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    try {
      // Text that fails to raise an error is recorded as a failure and the loop goes on. The
      // handler takes std::runtime_error, which the exceptions of nlohmann::json do not derive
      // from, so a raw library error would escape it and fail the test instead of passing for a
      // proper message.
      ParseDescription(json::parse(text));
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      // A substring is enough, so cases that start at "column 'c'" leave the table part of the
      // message unchecked.
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace mdbgen
