#include "conversion/job/copy_plan.h"

#include <array>

namespace ktvcat {
namespace {

constexpr std::string_view kLanguageColumns[] = {"l_code", "l_name"};
constexpr std::string_view kSingerColumns[] = {"SR_NUM",       "SR_NAME",   "SR_WORDCOUNT",
                                               "SR_INPUTCOdE", "SR_IFSHOW", "SR_SEX",
                                               "SR_SEXNAME",   "SR_ORDER",  "SRT_CODE"};
constexpr std::string_view kSingerOrder[] = {"SR_ORDER,SR_NAME"};
constexpr std::string_view kSingerTypeColumns[] = {"srt_code", "srt_name"};
constexpr std::string_view kSongTypeColumns[] = {"st_code", "st_name"};

constexpr std::array<LookupTableEntry, 4> kLookupTables = {{
    {"CREATE TABLE OK_LANGUAGE (L_CODE smallint,L_NAME varchar ,Primary Key (L_CODE) ,Unique "
     "(L_CODE))",
     "OK_Language",
     kLanguageColumns,
     {},
     "",
     "OK_LANGUAGE"},
    {"CREATE TABLE OK_SONGER ( SR_NUM varchar, SR_NAME varchar, SR_PHOTONO varchar, SR_WORDCOUNT "
     "smallint, SR_INPUTCODE varchar, SR_IFSHOW varchar, SR_SEX smallint, SR_SEXNAME varchar, "
     "SR_ORDER smallint, SRT_CODE smallint )",
     "OK_Songer", kSingerColumns, kSingerOrder, " SR_IfShow=1", "OK_SONGER"},
    {"CREATE TABLE [OK_SONGERTYPE] ([SRT_CODE] smallint,[SRT_NAME] varchar ,Primary Key "
     "(SRT_CODE) ,Unique (SRT_CODE))",
     "ok_songertype",
     kSingerTypeColumns,
     {},
     "",
     "OK_SONGERTYPE"},
    {"CREATE TABLE [OK_SONGTYPE] (\r\n"
     "[ST_CODE] smallint,\r\n"
     "[ST_NAME] varchar ,\r\n"
     "Primary Key (ST_CODE) ,\r\n"
     "Unique (ST_CODE))",
     "ok_songtype",
     kSongTypeColumns,
     {},
     "",
     "OK_SONGTYPE"},
}};

constexpr std::array<SongTableEntry, 2> kSongTables = {{
    {"CREATE TABLE Ok_Song (S_Code varchar,S_NAME varchar,SR_Num varchar,SR_Num2 "
     "varchar,S_Singer1 varchar,S_Singer2 varchar,L_CODE smallint,ST_Code smallint,S_WORDCOUNT "
     "smallint,S_INPUTCODE varchar,S_CopyDest varchar,S_COUNT int,S_INPUTDATE datetime,S_IFNEW "
     "varchar,UNIQUE(S_Code))",
     "select * from ok_song", "insert into ok_song (",
     "select  "
     "S_Code,S_NAME,sr_num,sr_num2,s_singer1,s_singer2,L_code,st_code,s_wordcount,s_inputcode,s_"
     "copydest,s_count,s_inputdate,s_ifnew from ok_song where s_ifused=1 order by "
     "S_WordCount,S_Name,S_Singer1 ,s_inputcode",
     "ok_song", "Ok_Song"},
    {"CREATE TABLE Ok_Song_Hot(S_Code varchar,S_NAME varchar,SR_Num varchar,SR_Num2 "
     "varchar,S_Singer1 varchar,S_Singer2 varchar,L_CODE smallint,ST_Code smallint,S_WORDCOUNT "
     "smallint,S_INPUTCODE varchar,S_CopyDest varchar,S_COUNT int,S_INPUTDATE datetime,S_IFNEW "
     "varchar,UNIQUE(S_Code))",
     "select * from Ok_Song_Hot", "insert into Ok_Song_Hot (",
     "select  "
     "S_Code,S_NAME,sr_num,sr_num2,s_singer1,s_singer2,L_code,st_code,s_wordcount,s_inputcode,s_"
     "copydest,s_count,s_inputdate,s_ifnew from ok_song where s_ifused=1 order by S_COUNT desc",
     "Ok_Song_Hot", "Ok_Song_Hot"},
}};

static_assert(kLookupTables.size() + kSongTables.size() == kCopyPlanSize);

}  // namespace

std::span<const LookupTableEntry> LookupTables() { return kLookupTables; }

std::span<const SongTableEntry> SongTables() { return kSongTables; }

}  // namespace ktvcat
