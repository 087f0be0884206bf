// LanguageOrder with Windows' own collation (LCMapStringEx): the Windows
// build, which has no ICU. The keys are the ones Windows sorts the
// language's text by: case, width and kana type ignored, accents not.

#include <windows.h>

#include <vector>

#include "conversion/query/language_order.h"

namespace ktvcat {
namespace {

class WindowsLanguageOrder : public LanguageOrder {
 public:
  WindowsLanguageOrder(std::wstring name, std::string locale)
      : name_(std::move(name)), locale_(std::move(locale)) {}

  const std::string& locale() const override { return locale_; }

  void AppendSortKey(std::u16string_view units, std::string* key) override {
    prepared_.clear();
    for (const char16_t unit : units) {
      if (unit != u'-' && unit != u'\'') prepared_.push_back(static_cast<wchar_t>(unit));
    }
    if (prepared_.empty()) {
      key->push_back('\0');  // before every other key
      return;
    }
    constexpr DWORD kFlags =
        LCMAP_SORTKEY | NORM_IGNORECASE | NORM_IGNOREWIDTH | NORM_IGNOREKANATYPE;
    const int length = static_cast<int>(prepared_.size());
    int needed = ::LCMapStringEx(name_.c_str(), kFlags, prepared_.data(), length, nullptr, 0,
                                 nullptr, nullptr, 0);
    if (needed <= 0) {
      key->push_back('\0');
      return;
    }
    key_buffer_.resize(static_cast<size_t>(needed));
    needed = ::LCMapStringEx(name_.c_str(), kFlags, prepared_.data(), length,
                             reinterpret_cast<wchar_t*>(key_buffer_.data()), needed, nullptr,
                             nullptr, 0);
    if (needed <= 0) {
      key->push_back('\0');
      return;
    }
    // The key is bytes ending with a 0 byte, which Windows counts in.
    key->append(reinterpret_cast<const char*>(key_buffer_.data()), static_cast<size_t>(needed));
    if (key->back() != '\0') key->push_back('\0');
  }

 private:
  std::wstring name_;
  std::string locale_;
  std::wstring prepared_;
  std::vector<uint8_t> key_buffer_;
};

}  // namespace

std::unique_ptr<LanguageOrder> LanguageOrder::ForLcid(uint32_t lcid) {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  const int length = ::LCIDToLocaleName(lcid, name, LOCALE_NAME_MAX_LENGTH, 0);
  if (length <= 1) return nullptr;
  std::string locale;
  for (int i = 0; i + 1 < length; ++i) locale.push_back(static_cast<char>(name[i]));  // ASCII
  return std::make_unique<WindowsLanguageOrder>(std::wstring(name, length - 1), locale);
}

}  // namespace ktvcat
