/*
 * Keeps a path's raw bytes beside their escaped text, and returns the bytes only while the field's
 * text equals it.
 */
#include "app/core/field_path.h"

#include <utility>

#include "conversion/base/printable.h"

namespace ktvcat::app::core {

FieldPath::FieldPath(std::string bytes)
    : bytes_(std::move(bytes)), shown_(Utf8WithBadBytesEscaped(*bytes_)) {}

std::optional<std::string> FieldPath::BytesFor(std::string_view field_text) const {
  if (!bytes_ || field_text != shown_) return std::nullopt;
  return bytes_;
}

}  // namespace ktvcat::app::core
