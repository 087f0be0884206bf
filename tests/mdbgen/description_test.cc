// The JSON description of `mdbgen build`.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "mdbgen/mdb_writer.h"

namespace mdbgen {
namespace {

using nlohmann::json;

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
  EXPECT_EQ(songs.columns[0].size, 20);
  EXPECT_FALSE(songs.columns[0].compressed_unicode);
  EXPECT_EQ(songs.columns[1].kind, ColumnKind::kDecimal);
  EXPECT_EQ(songs.columns[1].precision, 10);
  EXPECT_EQ(songs.columns[1].scale, 2);
  EXPECT_TRUE(songs.columns[2].compressed_unicode);
  ASSERT_EQ(songs.rows.size(), 2u);
  EXPECT_EQ(songs.rows[0][1], "1.25");
  EXPECT_TRUE(songs.rows[1][0].is_null());
  EXPECT_TRUE(database.tables[1].rows.empty());
  EXPECT_EQ(ParseDescription(json::parse(R"({"tables": []})")).sort_order_lcid, 1033u);
}

TEST(ParseDescriptionTest, KnowsEveryTypeName) {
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
    const json d = {{"tables", {{{"name", "T"}, {"columns", {{{"name", "c"}, {"type", name}}}}}}}};
    EXPECT_EQ(ParseDescription(d).tables[0].columns[0].kind, kind);
  }
}

TEST(ParseDescriptionTest, ReadsTheFormatVersionAndCalculatedFields) {
  const json d = json::parse(R"({"format_version": 259, "tables": [{"name": "T", "columns": [
      {"name": "a", "type": "Long Integer", "calculated": true}, {"name": "b", "type": "Text"}]}]})");
  const DatabaseSpec spec = ParseDescription(d);
  EXPECT_EQ(spec.format_version, 0x0103u);
  EXPECT_TRUE(spec.tables[0].columns[0].calculated);
  EXPECT_FALSE(spec.tables[0].columns[1].calculated);
  EXPECT_EQ(ParseDescription(json::parse(R"({"tables": []})")).format_version, 1u);
}

TEST(ParseDescriptionTest, ErrorsNameTheTableAndColumn) {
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
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    try {
      ParseDescription(json::parse(text));
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace mdbgen
