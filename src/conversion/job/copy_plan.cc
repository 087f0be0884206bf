/*
 * Holds as constant data what a conversion copies: for each target table its source, filter,
 * order, columns and finished SQL statements. The arrays come first and the entries of kPlan refer
 * to them, both song tables to the same column array. The columns stand in the arrays and again
 * inside the SQL text, so a changed column has to be changed in the array, the CREATE TABLE, both
 * selects and the insert. Callers walk the entries with CopyPlan() or fetch one by its table with
 * PlanEntryFor().
 */
#include "conversion/job/copy_plan.h"

#include <array>

namespace ktvcat {
namespace {

using R = ColumnRole;

// The three spellings are those of the CREATE TABLE, the select and the insert, in that order: the
// singers' SR_INPUTCODE, for one, is read and inserted as SR_INPUTCOdE. The lines follow the order
// of the select list and of the insert's placeholders, so moving one means moving it in the
// statements too.
constexpr PlanColumn kLanguageColumns[] = {
    {"L_CODE", "l_code", "l_code", R::kCode},
    {"L_NAME", "l_name", "l_name", R::kName},
};
constexpr std::string_view kLanguageProgress[] = {"l_name"};

// Ten columns, but nine in the select and nine placeholders in the insert: SR_PHOTONO has no
// source or insert name and stands in the CREATE TABLE alone. Positions after it shift by one, so
// SR_WORDCOUNT is the table's fourth column but the third value read and inserted.
constexpr PlanColumn kSingerColumns[] = {
    {"SR_NUM", "SR_NUM", "SR_NUM", R::kCode},
    {"SR_NAME", "SR_NAME", "SR_NAME", R::kName},
    {"SR_PHOTONO", "", "", R::kPlain},  // left NULL
    {"SR_WORDCOUNT", "SR_WORDCOUNT", "SR_WORDCOUNT", R::kPlain},
    {"SR_INPUTCODE", "SR_INPUTCOdE", "SR_INPUTCOdE", R::kPlain},
    {"SR_IFSHOW", "SR_IFSHOW", "SR_IFSHOW", R::kPlain},
    {"SR_SEX", "SR_SEX", "SR_SEX", R::kPlain},
    {"SR_SEXNAME", "SR_SEXNAME", "SR_SEXNAME", R::kPlain},
    {"SR_ORDER", "SR_ORDER", "SR_ORDER", R::kPlain},
    {"SRT_CODE", "SRT_CODE", "SRT_CODE", R::kPlain},
};
constexpr std::string_view kSingerProgress[] = {"SR_NAME"};
constexpr std::string_view kSingerFilterColumns[] = {"SR_IfShow"};
constexpr PlanOrder kSingerOrder[] = {{"SR_ORDER"}, {"SR_NAME"}};

constexpr PlanColumn kSingerTypeColumns[] = {
    {"SRT_CODE", "srt_code", "srt_code", R::kCode},
    {"SRT_NAME", "srt_name", "srt_name", R::kName},
};
constexpr std::string_view kSingerTypeProgress[] = {"srt_name"};

constexpr PlanColumn kSongTypeColumns[] = {
    {"ST_CODE", "st_code", "st_code", R::kCode},
    {"ST_NAME", "st_name", "st_name", R::kName},
};
constexpr std::string_view kSongTypeProgress[] = {"st_name"};

// Both song tables: the same columns, filled from the songs in use.
constexpr PlanColumn kSongColumns[] = {
    {"S_Code", "S_Code", "S_Code", R::kCode},
    {"S_NAME", "S_NAME", "S_NAME", R::kName},
    {"SR_Num", "sr_num", "SR_Num", R::kSinger},
    {"SR_Num2", "sr_num2", "SR_Num2", R::kSinger},
    {"S_Singer1", "s_singer1", "S_Singer1", R::kPlain},
    {"S_Singer2", "s_singer2", "S_Singer2", R::kPlain},
    {"L_CODE", "L_code", "L_CODE", R::kLanguage},
    {"ST_Code", "st_code", "ST_Code", R::kSongType},
    {"S_WORDCOUNT", "s_wordcount", "S_WORDCOUNT", R::kPlain},
    {"S_INPUTCODE", "s_inputcode", "S_INPUTCODE", R::kPlain},
    {"S_CopyDest", "s_copydest", "S_CopyDest", R::kPlain},
    {"S_COUNT", "s_count", "S_COUNT", R::kPlain},
    {"S_INPUTDATE", "s_inputdate", "S_INPUTDATE", R::kInputDate},
    {"S_IFNEW", "s_ifnew", "S_IFNEW", R::kNewSongFlag},
};
constexpr std::string_view kSongProgress[] = {"s_code", "s_name"};
// The filter tests s_ifused, but the column is neither selected nor copied, so it is not among
// kSongColumns and has to be named here.
constexpr std::string_view kSongFilterColumns[] = {"s_ifused"};
// Matches the select's ORDER BY column by column; s_inputcode orders songs that agree in word
// count, name and first singer.
constexpr PlanOrder kSongOrder[] = {{"S_WordCount"}, {"S_Name"}, {"S_Singer1"}, {"s_inputcode"}};
// Here true stands for descending, as in "order by S_COUNT desc": the most played songs become the
// first rows of Ok_Song_Hot, where a comparison looks for its top 100.
constexpr PlanOrder kHotSongOrder[] = {{"S_COUNT", true}};

// An entry's two selects differ only in the ORDER BY, which the second leaves out; for the three
// unsorted lookup tables both are the same text. The leading blank in the singers' filter matches
// the two blanks after "where" in their selects. The song entries alone end with a UNIQUE clause,
// spelled exactly as in their CREATE TABLE; keep the two the same.
constexpr std::array<PlanEntry, kCopyPlanSize> kPlan = {{
    {PlanTable::kLanguages,
     TableKind::kLookup,
     "OK_Language",
     "languages",
     "OK_Language",
     "OK_LANGUAGE",
     "",
     {},
     {},
     kLanguageColumns,
     kLanguageProgress,
     "CREATE TABLE OK_LANGUAGE (L_CODE smallint,L_NAME varchar ,Primary Key (L_CODE) ,Unique "
     "(L_CODE))",
     "select l_code,l_name  from OK_Language",
     "select l_code,l_name  from OK_Language",
     "insert into OK_Language (l_code,l_name ) values (?,? )"},
    {PlanTable::kSingers, TableKind::kLookup, "OK_Songer", "singers", "OK_Songer", "OK_SONGER",
     " SR_IfShow=1", kSingerFilterColumns, kSingerOrder, kSingerColumns, kSingerProgress,
     "CREATE TABLE OK_SONGER ( SR_NUM varchar, SR_NAME varchar, SR_PHOTONO varchar, SR_WORDCOUNT "
     "smallint, SR_INPUTCODE varchar, SR_IFSHOW varchar, SR_SEX smallint, SR_SEXNAME varchar, "
     "SR_ORDER smallint, SRT_CODE smallint )",
     "select "
     "SR_NUM,SR_NAME,SR_WORDCOUNT,SR_INPUTCOdE,SR_IFSHOW,SR_SEX,SR_SEXNAME,SR_ORDER,SRT_CODE "
     " from OK_Songer where  SR_IfShow=1 order by SR_ORDER,SR_NAME ",
     "select "
     "SR_NUM,SR_NAME,SR_WORDCOUNT,SR_INPUTCOdE,SR_IFSHOW,SR_SEX,SR_SEXNAME,SR_ORDER,SRT_CODE "
     " from OK_Songer where  SR_IfShow=1",
     "insert into OK_Songer "
     "(SR_NUM,SR_NAME,SR_WORDCOUNT,SR_INPUTCOdE,SR_IFSHOW,SR_SEX,SR_SEXNAME,SR_ORDER,SRT_CODE ) "
     "values (?,?,?,?,?,?,?,?,? )"},
    {PlanTable::kSingerTypes,
     TableKind::kLookup,
     "ok_songertype",
     "singer types",
     "ok_songertype",
     "OK_SONGERTYPE",
     "",
     {},
     {},
     kSingerTypeColumns,
     kSingerTypeProgress,
     "CREATE TABLE [OK_SONGERTYPE] ([SRT_CODE] smallint,[SRT_NAME] varchar ,Primary Key "
     "(SRT_CODE) ,Unique (SRT_CODE))",
     "select srt_code,srt_name  from ok_songertype",
     "select srt_code,srt_name  from ok_songertype",
     "insert into ok_songertype (srt_code,srt_name ) values (?,? )"},
    {PlanTable::kSongTypes,
     TableKind::kLookup,
     "ok_songtype",
     "song types",
     "ok_songtype",
     "OK_SONGTYPE",
     "",
     {},
     {},
     kSongTypeColumns,
     kSongTypeProgress,
     "CREATE TABLE [OK_SONGTYPE] (\r\n"
     "[ST_CODE] smallint,\r\n"
     "[ST_NAME] varchar ,\r\n"
     "Primary Key (ST_CODE) ,\r\n"
     "Unique (ST_CODE))",
     "select st_code,st_name  from ok_songtype",
     "select st_code,st_name  from ok_songtype",
     "insert into ok_songtype (st_code,st_name ) values (?,? )"},
    {PlanTable::kSongs, TableKind::kSong, "ok_song", "songs", "ok_song", "Ok_Song", "s_ifused=1",
     kSongFilterColumns, kSongOrder, kSongColumns, kSongProgress,
     "CREATE TABLE Ok_Song (S_Code varchar,S_NAME varchar,SR_Num varchar,SR_Num2 "
     "varchar,S_Singer1 varchar,S_Singer2 varchar,L_CODE smallint,ST_Code smallint,S_WORDCOUNT "
     "smallint,S_INPUTCODE varchar,S_CopyDest varchar,S_COUNT int,S_INPUTDATE datetime,S_IFNEW "
     "varchar,UNIQUE(S_Code))",
     "select  "
     "S_Code,S_NAME,sr_num,sr_num2,s_singer1,s_singer2,L_code,st_code,s_wordcount,s_inputcode,s_"
     "copydest,s_count,s_inputdate,s_ifnew from ok_song where s_ifused=1 order by "
     "S_WordCount,S_Name,S_Singer1 ,s_inputcode",
     "select  "
     "S_Code,S_NAME,sr_num,sr_num2,s_singer1,s_singer2,L_code,st_code,s_wordcount,s_inputcode,s_"
     "copydest,s_count,s_inputdate,s_ifnew from ok_song where s_ifused=1",
     "insert into ok_song (S_Code,S_NAME,SR_Num,SR_Num2,S_Singer1,S_Singer2,L_CODE,ST_Code,"
     "S_WORDCOUNT,S_INPUTCODE,S_CopyDest,S_COUNT,S_INPUTDATE,S_IFNEW ) values "
     "(?,?,?,?,?,?,?,?,?,?,?,?,?,? )",
     "UNIQUE(S_Code)"},
    {PlanTable::kHotSongs, TableKind::kSong, "Ok_Song_Hot", "hot songs", "ok_song", "Ok_Song_Hot",
     "s_ifused=1", kSongFilterColumns, kHotSongOrder, kSongColumns, kSongProgress,
     "CREATE TABLE Ok_Song_Hot(S_Code varchar,S_NAME varchar,SR_Num varchar,SR_Num2 "
     "varchar,S_Singer1 varchar,S_Singer2 varchar,L_CODE smallint,ST_Code smallint,S_WORDCOUNT "
     "smallint,S_INPUTCODE varchar,S_CopyDest varchar,S_COUNT int,S_INPUTDATE datetime,S_IFNEW "
     "varchar,UNIQUE(S_Code))",
     "select  "
     "S_Code,S_NAME,sr_num,sr_num2,s_singer1,s_singer2,L_code,st_code,s_wordcount,s_inputcode,s_"
     "copydest,s_count,s_inputdate,s_ifnew from ok_song where s_ifused=1 order by S_COUNT desc",
     "select  "
     "S_Code,S_NAME,sr_num,sr_num2,s_singer1,s_singer2,L_code,st_code,s_wordcount,s_inputcode,s_"
     "copydest,s_count,s_inputdate,s_ifnew from ok_song where s_ifused=1",
     "insert into Ok_Song_Hot (S_Code,S_NAME,SR_Num,SR_Num2,S_Singer1,S_Singer2,L_CODE,ST_Code,"
     "S_WORDCOUNT,S_INPUTCODE,S_CopyDest,S_COUNT,S_INPUTDATE,S_IFNEW ) values "
     "(?,?,?,?,?,?,?,?,?,?,?,?,?,? )",
     "UNIQUE(S_Code)"},
}};

// PlanEntryFor finds an entry at the index of its table.
constexpr bool TablesInEnumOrder() {
  // Evaluated while compiling: were the singers' entry put before the languages', kPlan[0].table
  // would be 1 instead of 0 and the assertion below would stop the build.
  for (int i = 0; i < kCopyPlanSize; ++i) {
    if (static_cast<int>(kPlan[i].table) != i) return false;
  }
  return true;
}
static_assert(TablesInEnumOrder());

}  // namespace

// Gives the first column with the role: kSinger on a song table finds SR_Num, not SR_Num2, and on
// the languages it finds nothing and returns null, which callers must allow for.
const PlanColumn* PlanEntry::ColumnOf(ColumnRole role) const {
  for (const PlanColumn& column : columns) {
    if (column.role == role) return &column;
  }
  return nullptr;
}

std::span<const PlanEntry> CopyPlan() { return kPlan; }

// The table's number is the index itself, so `table` must be one of the plan's six.
const PlanEntry& PlanEntryFor(PlanTable table) { return kPlan[static_cast<int>(table)]; }

}  // namespace ktvcat
