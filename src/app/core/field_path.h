// A path field of the window and the bytes behind it.
//
// A name given on the command line is bytes, which need not be UTF-8 (a
// GBK-named file from a Windows archive); the toolkit's text cannot hold
// such bytes. The field shows a readable form of the name, and a run uses
// the bytes themselves as long as the field still shows that form; once the
// user changes the text, the text is the path.

#ifndef KTVCAT_APP_CORE_FIELD_PATH_H_
#define KTVCAT_APP_CORE_FIELD_PATH_H_

#include <optional>
#include <string>
#include <string_view>

namespace ktvcat::app::core {

class FieldPath {
 public:
  // No path given: the field's text is the path.
  FieldPath() = default;
  // The path `bytes`, exactly as the file system names it.
  explicit FieldPath(std::string bytes);

  // The text to show (valid UTF-8): the bytes, each byte that is not part of
  // a well-formed UTF-8 sequence written as "\xHH". Empty when none was given.
  const std::string& shown() const { return shown_; }

  // The bytes for a run while the field shows `field_text` (UTF-8): the
  // bytes given when the text is still shown(), nothing otherwise (then the
  // text is the path).
  std::optional<std::string> BytesFor(std::string_view field_text) const;

 private:
  std::optional<std::string> bytes_;
  std::string shown_;
};

}  // namespace ktvcat::app::core

#endif  // KTVCAT_APP_CORE_FIELD_PATH_H_
