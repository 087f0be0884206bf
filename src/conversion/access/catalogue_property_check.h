// The catalogue's property blocks checked on the very bytes libmdb parses.
//
// libmdb's mdb_read_catalog reads every row of MSysObjects, and for each
// object of the type asked for whose LvProp is set, reads the long value with
// mdb_ole_read_full and parses it with mdb_kkd_to_props. Both trust the file:
// mdb_ole_read_full follows a chain of long-value rows to its end (a chain
// that loops never ends and grows its buffer until memory runs out) and
// returns whole rows, however long the value's header says it is; an unknown
// flag in the header makes it follow the chain of the row read before; and
// mdb_kkd_to_props loops forever on a chunk or record of length 0.
//
// CheckCataloguePropertiesAsLibmdbReads replays that reading with libmdb's own
// functions (the same rows, bindings and long-value reads, so the same bytes),
// walks each chain first with libmdb's row lookup under a bound, and checks
// each block with CheckPropertyBlock before mdb_read_catalog is called.

#ifndef KTVCAT_CONVERSION_ACCESS_CATALOGUE_PROPERTY_CHECK_H_
#define KTVCAT_CONVERSION_ACCESS_CATALOGUE_PROPERTY_CHECK_H_

// clang-format off
// A standard header before mdbtools.h: its extern "C" block includes GLib,
// whose C++ parts then find <type_traits> already included.
#include <string>
#include <mdbtools.h>
// clang-format on

namespace ktvcat {

// Throws ConversionError (kSourceDamaged; the message names the file at
// `path` and the catalogue entry) unless mdb_read_catalog(mdb, object_type)
// can parse every property block it will meet in bounded time and memory:
// the catalogue's columns that it binds have the kinds it converts safely,
// every long-value chain it follows ends within a bounded size, and every
// block passes CheckPropertyBlock. Reads the file through `mdb`; libmdb's
// messages go wherever stderr points meanwhile.
void CheckCataloguePropertiesAsLibmdbReads(MdbHandle* mdb, int object_type,
                                           const std::string& path);

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_ACCESS_CATALOGUE_PROPERTY_CHECK_H_
