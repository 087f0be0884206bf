#!/usr/bin/env bash
# The six tables of ktvcat's catalogue built with mdbtools and the sqlite3
# shell alone: what a user without ktvcat would script. The five source
# tables are imported into temporary staging tables (mdb-schema +
# mdb-export -I sqlite), then each target table is filled by one
# INSERT ... SELECT with the same filter, SQLite's own ORDER BY (binary text
# order, not the catalogue's) and the new-song flag computed in SQL. One
# transaction, no journal, like ktvcat's private file.
#
# Usage: peer-six.sh SOURCE.mdb TARGET.db NOW   (NOW as YYYY-MM-DDTHH:MM:SS)
set -euo pipefail
source=$1 target=$2 now=$3
rm -f "$target"
{
  echo "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA temp_store=MEMORY; BEGIN;"
  for table in OK_Language OK_Songer ok_songertype ok_songtype ok_song; do
    mdb-schema --no-indexes --no-relations -T "$table" "$source" sqlite |
      sed 's/^CREATE TABLE /CREATE TEMP TABLE /'
    mdb-export -I sqlite -D '%Y-%m-%d %H:%M:%S' "$source" "$table"
  done
  cat <<SQL
CREATE TABLE OK_LANGUAGE (L_CODE smallint, L_NAME varchar, PRIMARY KEY (L_CODE));
INSERT INTO main.OK_LANGUAGE SELECT l_code, l_name FROM temp.OK_Language;
CREATE TABLE OK_SONGER (SR_NUM varchar, SR_NAME varchar, SR_PHOTONO varchar,
  SR_WORDCOUNT smallint, SR_INPUTCODE varchar, SR_IFSHOW varchar, SR_SEX smallint,
  SR_SEXNAME varchar, SR_ORDER smallint, SRT_CODE smallint);
INSERT INTO main.OK_SONGER (SR_NUM, SR_NAME, SR_WORDCOUNT, SR_INPUTCODE, SR_IFSHOW, SR_SEX,
  SR_SEXNAME, SR_ORDER, SRT_CODE)
  SELECT SR_NUM, SR_NAME, SR_WORDCOUNT, SR_INPUTCODE, SR_IFSHOW, SR_SEX, SR_SEXNAME, SR_ORDER,
    SRT_CODE FROM temp.OK_Songer WHERE SR_IFSHOW = 1 ORDER BY SR_ORDER, SR_NAME;
CREATE TABLE OK_SONGERTYPE (SRT_CODE smallint, SRT_NAME varchar, PRIMARY KEY (SRT_CODE));
INSERT INTO main.OK_SONGERTYPE SELECT srt_code, srt_name FROM temp.ok_songertype;
CREATE TABLE OK_SONGTYPE (ST_CODE smallint, ST_NAME varchar, PRIMARY KEY (ST_CODE));
INSERT INTO main.OK_SONGTYPE SELECT st_code, st_name FROM temp.ok_songtype;
SQL
  for song_table in "Ok_Song:S_WordCount, S_Name, S_Singer1, s_inputcode" "Ok_Song_Hot:S_COUNT DESC"; do
    cat <<SQL
CREATE TABLE ${song_table%%:*} (S_Code varchar, S_NAME varchar, SR_Num varchar, SR_Num2 varchar,
  S_Singer1 varchar, S_Singer2 varchar, L_CODE smallint, ST_Code smallint, S_WORDCOUNT smallint,
  S_INPUTCODE varchar, S_CopyDest varchar, S_COUNT int, S_INPUTDATE datetime, S_IFNEW varchar,
  UNIQUE (S_Code));
INSERT INTO main.${song_table%%:*}
  SELECT S_Code, S_NAME, sr_num, sr_num2, s_singer1, s_singer2, L_code, st_code, s_wordcount,
    s_inputcode, s_copydest, s_count, s_inputdate,
    CASE WHEN julianday('${now}') - julianday(coalesce(s_inputdate, '1899-12-30')) < 30
      THEN 1 ELSE 0 END
  FROM temp.ok_song WHERE s_ifused = 1 ORDER BY ${song_table#*:};
SQL
  done
  echo "COMMIT;"
} | sqlite3 -bail "$target"
