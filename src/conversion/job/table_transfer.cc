/*
 * Builds the transfer statement and runs it on the target's own connection, between attaching and
 * detaching the side file; the steps run inside WithPosition, so that an error carries the entry's
 * label.
 */
#include "conversion/job/table_transfer.h"

#include <exception>

#include "conversion/job/copy_context.h"

namespace ktvcat {

std::string TransferStatement(const PlanEntry& entry) {
  const std::string table(entry.target_table);
  return "INSERT INTO main.\"" + table + "\" SELECT * FROM side.\"" + table + "\"";
}

void TransferTable(SqliteDatabase& target, const std::string& side_file, const PlanEntry& entry) {
  const CopyPosition position{entry.label};
  WithPosition(position, [&] {
    target.Execute(entry.create_statement);
    {
      SqliteStatement attach = target.Prepare("ATTACH DATABASE ? AS side");
      attach.BindText(1, side_file);  // bound without a copy
      attach.Run();
    }
    // A failed create or attach throws before this point, so the detach in the handler runs only
    // when there is a side database to detach.
    try {
      target.Execute(TransferStatement(entry));
    } catch (...) {
      try {
        target.Execute("DETACH DATABASE side");
      } catch (const std::exception&) {
        // The transfer's failure is the one to tell; the run is abandoned.
      }
      throw;
    }
    target.Execute("DETACH DATABASE side");
  });
}

}  // namespace ktvcat
