// Checks of the property blocks ("KKD"/"MR2") that the catalogue keeps in
// MSysObjects.LvProp.
//
// libmdb 1.0.0 parses every table's property block while it reads the
// catalogue, trusting the lengths inside: a record length of 0 makes it loop
// forever, allocating until the process dies, and short records make it read
// past the block. CheckPropertyBlock walks a block the way libmdb does, with
// bounds, so that such a block is refused before libmdb sees it.

#ifndef KTVCAT_CONVERSION_ACCESS_PROPERTY_BLOCK_CHECK_H_
#define KTVCAT_CONVERSION_ACCESS_PROPERTY_BLOCK_CHECK_H_

#include <cstdint>
#include <span>
#include <string>

namespace ktvcat {

// Returns "" when libmdb can parse `block` safely (also when it is not a
// property block at all, which libmdb skips), else what is wrong with it.
std::string CheckPropertyBlock(std::span<const uint8_t> block);

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_ACCESS_PROPERTY_BLOCK_CHECK_H_
