// What a Node.js user would write instead of ktvcat: read the five catalogue
// tables with mdb-reader and write them with better-sqlite3 into tables of
// the same names and columns, in one transaction. No filter, no order, no
// new-song flag. Rows are read 10 000 at a time so that memory stays bounded.
// Usage: node convert.mjs SOURCE.mdb TARGET.db
// Prints the number of rows written per table to standard error.
import { readFileSync, rmSync } from "node:fs";
import MDBReader from "mdb-reader";
import Database from "better-sqlite3";

const TABLES = ["OK_Language", "OK_Songer", "ok_songertype", "ok_songtype", "ok_song"];
const CHUNK = 10000;

const SQL_TYPES = {
  boolean: "integer", byte: "integer", integer: "integer", long: "integer", bigint: "integer",
  currency: "numeric", numeric: "numeric", float: "real", double: "real",
  datetime: "datetime", datetimextended: "datetime", text: "varchar", memo: "text",
  repid: "varchar", binary: "blob", ole: "blob",
};

function sqlValue(value) {
  if (value === undefined) return null;
  if (value instanceof Date) return value.toISOString().slice(0, 19);
  if (typeof value === "boolean") return value ? 1 : 0;
  return value;
}

const [source, target] = process.argv.slice(2);
if (!source || !target) {
  console.error("usage: node convert.mjs SOURCE.mdb TARGET.db");
  process.exit(2);
}
rmSync(target, { force: true });
const reader = new MDBReader(readFileSync(source));
const db = new Database(target);

const copyAll = db.transaction(() => {
  for (const name of TABLES) {
    const table = reader.getTable(name);
    const columns = table.getColumns();
    const quoted = columns.map((c) => `"${c.name}"`);
    db.exec(`CREATE TABLE "${name}" (` +
            columns.map((c, i) => `${quoted[i]} ${SQL_TYPES[c.type] ?? "text"}`).join(", ") + ")");
    const insert = db.prepare(`INSERT INTO "${name}" (${quoted.join(",")}) VALUES (` +
                              columns.map(() => "?").join(",") + ")");
    let rows = 0;
    for (let offset = 0; offset < table.rowCount; offset += CHUNK) {
      for (const row of table.getData({ rowOffset: offset, rowLimit: CHUNK })) {
        insert.run(columns.map((c) => sqlValue(row[c.name])));
        ++rows;
      }
    }
    console.error(`${name}: ${rows} rows`);
  }
});
copyAll();
db.close();
