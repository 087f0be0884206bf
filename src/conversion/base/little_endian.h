// Decoding of little-endian numbers from raw bytes, as Access stores them in
// its pages. Each function reads exactly the bytes its name says from `p`,
// which must have that many bytes, in any alignment, on any host.

#ifndef KTVCAT_CONVERSION_BASE_LITTLE_ENDIAN_H_
#define KTVCAT_CONVERSION_BASE_LITTLE_ENDIAN_H_

#include <bit>
#include <cstdint>

namespace ktvcat {

inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

inline uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline uint64_t Le64(const uint8_t* p) {
  return static_cast<uint64_t>(Le32(p)) | static_cast<uint64_t>(Le32(p + 4)) << 32;
}

// IEEE 754 single and double precision.
inline float LeFloat(const uint8_t* p) { return std::bit_cast<float>(Le32(p)); }
inline double LeDouble(const uint8_t* p) { return std::bit_cast<double>(Le64(p)); }

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_BASE_LITTLE_ENDIAN_H_
