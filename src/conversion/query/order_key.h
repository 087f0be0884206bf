// Sort keys of ORDER BY values: byte strings whose memcmp order is the order
// that Jet gives the values.
//
// One key per row is the concatenation of one field per ORDER BY entry. Every
// field is prefix-free (its first bytes give its length, or it is a text key,
// prefix-free itself), so comparing whole keys compares field after field.
// NULL sorts first ascending and last descending; numbers and dates by value; text by the
// collation (Memo by its first 255 characters); a GUID by its bytes. A
// descending field is the bitwise complement of the ascending one.

#ifndef KTVCAT_CONVERSION_QUERY_ORDER_KEY_H_
#define KTVCAT_CONVERSION_QUERY_ORDER_KEY_H_

#include <string>

#include "conversion/access/value.h"
#include "conversion/query/collation.h"

namespace ktvcat {

// False for the types Jet cannot sort on (OLE Object, binary, complex, unsupported).
bool IsSortable(ColumnType type);

// Appends the sort-key field of `value` (of a sortable type) to `*key`.
void AppendOrderKey(const Value& value, bool descending, const Collation& collation,
                    std::string* key);

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_QUERY_ORDER_KEY_H_
