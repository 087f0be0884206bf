// Prints every user table of an Access file as read by mdb-reader, an
// independent reader, as JSON: {"tables": {NAME: {"columns": [{name, type,
// size, precision, scale}], "rows": [[...], ...]}}}. Values are typed for
// comparison: null; numbers and booleans as JSON; dates as
// {"date": "YYYY-MM-DDThh:mm:ss.sss"} (the stored local time, read as UTC);
// binary as {"base64": "..."}; big or decimal numbers as strings. The file's
// own facts follow under "database": {"password": null or text, "creationDate"}.
// Usage: node dump.mjs FILE.mdb [TABLE]
import { readFileSync } from "node:fs";
import MDBReader from "mdb-reader";

function typed(value) {
  if (value === null || value === undefined) return null;
  if (value instanceof Date) return { date: value.toISOString().replace("Z", "") };
  if (Buffer.isBuffer(value) || value instanceof Uint8Array) {
    return { base64: Buffer.from(value).toString("base64") };
  }
  if (typeof value === "bigint") return value.toString();
  return value;
}

const [file, only] = process.argv.slice(2);
const reader = new MDBReader(readFileSync(file));
const out = { tables: {} };
for (const name of reader.getTableNames()) {
  if (only && name !== only) continue;
  const table = reader.getTable(name);
  const columns = table.getColumns().map((c) => ({
    name: c.name, type: c.type, size: c.size, precision: c.precision ?? null, scale: c.scale ?? null,
  }));
  const rows = table.getData().map((row) => columns.map((c) => typed(row[c.name])));
  out.tables[name] = { columns, rows };
}
out.database = { password: reader.getPassword(), creationDate: typed(reader.getCreationDate()) };
process.stdout.write(JSON.stringify(out));
