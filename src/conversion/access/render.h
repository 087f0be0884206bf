// Rendering of a decoded Access value as the text that the copiers bind.
//
// Integers and Yes/No as signed decimal; Single, Double and Decimal with scale
// 5 or more in the general format with 15 significant digits; Currency and
// Decimal with scale 1 to 4 with 4, 2 or no decimals; dates as
// "YYYY-MM-DD", "Thh:mm:ss" or "YYYY-MM-DDThh:mm:ss"; text as UTF-8; GUIDs as
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; binary as EF 82 BF and Base64.
// NULL renders as empty text.

#ifndef KTVCAT_CONVERSION_ACCESS_RENDER_H_
#define KTVCAT_CONVERSION_ACCESS_RENDER_H_

#include <string>

#include "conversion/access/value.h"

namespace ktvcat {

// Appends the rendering of `value` to `*out`.
void AppendRenderedValue(const Value& value, std::string* out);

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_ACCESS_RENDER_H_
