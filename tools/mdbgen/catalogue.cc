// WriteCatalogue: a synthetic karaoke catalogue that looks like a real one,
// generated row by row from a seed (the same options give the same bytes).

#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "conversion/base/ole_date.h"
#include "mdbgen/database_writer.h"
#include "mdbgen/mdb_writer.h"

namespace mdbgen {
namespace {

// splitmix64: small, fast and the same on every platform (the standard
// library's distributions are not).
class Random {
 public:
  // XOR with a constant is one-to-one, so different seeds start from different states.
  explicit Random(uint64_t seed) : state_(seed ^ 0x6a09e667f3bcc909ULL) {}
  // Each call moves the state by a fixed odd step, with unsigned wrap-around, and scrambles a copy
  // of it. The output depends on the number of earlier calls, so adding, removing or reordering a
  // draw anywhere changes all the data generated after it.
  uint64_t Next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Uniform in [0, n).
  uint64_t Below(uint64_t n) { return n == 0 ? 0 : Next() % n; }
  // Both ends are included: Between(1, 3) is 1 + Below(3). `low` must not exceed `high`, as a
  // negative count would turn into a huge unsigned one.
  int Between(int low, int high) { return low + static_cast<int>(Below(high - low + 1)); }
  // True with probability percent / 100.
  bool Percent(double percent) {
    // The top 53 bits fit a double exactly and are scaled to [0, 1), so Percent(0) is never true
    // and Percent(100) always is. Either way one draw is used up.
    return static_cast<double>(Next() >> 11) * 0x1p-53 * 100 < percent;
  }

 private:
  uint64_t state_;
};

struct Syllable {
  const char* text;  // one character (or one word for English)
  char initial;      // the pinyin (or romanised) initial used in input codes
};

// Simplified Chinese.
constexpr Syllable kSimplified[] = {
    {"爱", 'A'}, {"你", 'N'}, {"我", 'W'}, {"的", 'D'}, {"心", 'X'}, {"月", 'Y'}, {"亮", 'L'},
    {"风", 'F'}, {"雨", 'Y'}, {"花", 'H'}, {"天", 'T'}, {"海", 'H'}, {"梦", 'M'}, {"情", 'Q'},
    {"歌", 'G'}, {"光", 'G'}, {"春", 'C'}, {"夜", 'Y'}, {"星", 'X'}, {"人", 'R'}, {"生", 'S'},
    {"想", 'X'}, {"知", 'Z'}, {"道", 'D'}, {"美", 'M'}, {"丽", 'L'}, {"朋", 'P'}, {"友", 'Y'},
    {"家", 'J'}, {"回", 'H'}, {"忘", 'W'}, {"记", 'J'}, {"等", 'D'}, {"待", 'D'}, {"故", 'G'},
    {"乡", 'X'}, {"青", 'Q'}, {"山", 'S'}, {"小", 'X'}, {"城", 'C'}, {"一", 'Y'}, {"生", 'S'},
};
// Traditional Chinese.
constexpr Syllable kTraditional[] = {
    {"愛", 'A'}, {"夢", 'M'}, {"憶", 'Y'}, {"戀", 'L'}, {"風", 'F'}, {"樂", 'L'}, {"雲", 'Y'},
    {"國", 'G'}, {"淚", 'L'}, {"聽", 'T'}, {"說", 'S'}, {"歲", 'S'}, {"無", 'W'}, {"盡", 'J'},
    {"東", 'D'}, {"變", 'B'}, {"舊", 'J'}, {"時", 'S'}, {"難", 'N'}, {"紅", 'H'}, {"塵", 'C'},
    {"海", 'H'}, {"闊", 'K'}, {"天", 'T'}, {"空", 'K'}, {"月", 'Y'}, {"光", 'G'}, {"友", 'Y'},
};
// The initials follow the Japanese reading, so 夢 gives 'Y' here but 'M' in kTraditional.
constexpr Syllable kJapaneseWords[] = {
    {"さくら", 'S'}, {"桜", 'S'},     {"夢", 'Y'}, {"ありがとう", 'A'}, {"君", 'K'}, {"恋", 'K'},
    {"空", 'S'},     {"花火", 'H'},   {"涙", 'N'}, {"東京", 'T'},       {"星", 'H'}, {"の", 'N'},
    {"ラブ", 'R'},   {"ソング", 'S'}, {"雪", 'Y'}, {"未来", 'M'},
};
// Each entry is one word, so 사랑 adds one to the word count and one letter to the code, though it
// has two characters.
constexpr Syllable kKoreanWords[] = {
    {"사랑", 'S'}, {"너", 'N'},   {"나", 'N'},   {"하늘", 'H'}, {"별", 'B'}, {"눈물", 'N'},
    {"안녕", 'A'}, {"그대", 'G'}, {"봄날", 'B'}, {"우리", 'U'}, {"꿈", 'K'}, {"노래", 'N'},
};
// "Rock 'n' Roll" is a single entry: it counts as one word with the code letter R despite its
// blanks.
constexpr Syllable kEnglishWords[] = {
    {"Love", 'L'},      {"Story", 'S'},         {"Don't", 'D'}, {"Stop", 'S'},
    {"Believin'", 'B'}, {"Rock-a-Bye", 'R'},    {"Baby", 'B'},  {"I'm", 'I'},
    {"Yesterday", 'Y'}, {"Forever", 'F'},       {"Young", 'Y'}, {"Heart", 'H'},
    {"Ob-La-Di", 'O'},  {"Rock 'n' Roll", 'R'}, {"My", 'M'},    {"Way", 'W'},
    {"Hotel", 'H'},     {"California", 'C'},    {"Let", 'L'},   {"It", 'I'},
    {"Be", 'B'},        {"Night", 'N'},         {"Fever", 'F'}, {"Dancing", 'D'},
    {"Queen", 'Q'},
};

template <size_t N>
const Syllable& Pick(Random& random, const Syllable (&pool)[N]) {
  // N comes from the array type, so the index stays in range. An entry listed twice, such as 生 in
  // kSimplified, is drawn twice as often.
  return pool[random.Below(N)];
}

// Each part picked adds one letter to input_code, so its length equals word_count.
struct Name {
  std::string text;
  std::string input_code;
  int word_count = 0;
};

// The values are the l_code numbers written to OK_Language, so their order must match kLanguages
// in WriteCatalogue. Code 7 there has no counterpart here and is not given to a song.
enum Language { kMandarin = 1, kCantonese, kHokkien, kEnglish, kJapanese, kKorean };

// Parts are joined without blanks: 你 and 心 give the text "你心", the code "NX" and a count of 2.
template <size_t N>
Name ComposeCharacters(Random& random, const Syllable (&pool)[N], int min_parts, int max_parts) {
  Name name;
  const int parts = random.Between(min_parts, max_parts);
  for (int i = 0; i < parts; ++i) {
    const Syllable& s = Pick(random, pool);
    name.text += s.text;
    name.input_code += s.initial;
  }
  name.word_count = parts;
  return name;
}

// Changes ASCII letters only, without regard to the locale, so the bytes of multi-byte UTF-8
// characters stay intact.
std::string ChangeCase(std::string text, bool upper) {
  for (char& c : text) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

Name ComposeEnglish(Random& random, int min_words, int max_words) {
  Name name;
  const int words = random.Between(min_words, max_words);
  for (int i = 0; i < words; ++i) {
    const Syllable& s = Pick(random, kEnglishWords);
    if (i > 0) name.text += ' ';
    name.text += s.text;
    name.input_code += s.initial;
  }
  // Some titles differ from others only in case.
  const uint64_t style = random.Below(10);
  // Two styles in ten alter the title, one to capitals and one to small letters; the input code
  // keeps its capitals in both.
  if (style == 0) name.text = ChangeCase(name.text, true);
  if (style == 1) name.text = ChangeCase(name.text, false);
  name.word_count = words;
  return name;
}

// `song` selects the length range: a Mandarin title has 2 to 7 characters, a singer's name 2 or 3.
// Korean is the default branch, which also takes any value outside the enum.
Name ComposeName(Random& random, int language, bool song) {
  switch (language) {
    case kMandarin:
      return ComposeCharacters(random, kSimplified, song ? 2 : 2, song ? 7 : 3);
    case kCantonese:
    case kHokkien:
      return ComposeCharacters(random, kTraditional, song ? 2 : 2, song ? 6 : 3);
    case kEnglish:
      return ComposeEnglish(random, song ? 1 : 2, song ? 4 : 2);
    case kJapanese:
      return ComposeCharacters(random, kJapaneseWords, 1, song ? 4 : 2);
    default:
      return ComposeCharacters(random, kKoreanWords, 1, song ? 3 : 2);
  }
}

int PickLanguage(Random& random) {
  // The limits are cumulative, so the shares are 55, 15, 5, 12, 7 and 6 percent; a draw of 72
  // passes the first two limits and gives Hokkien.
  const uint64_t r = random.Below(100);
  if (r < 55) return kMandarin;
  if (r < 70) return kCantonese;
  if (r < 75) return kHokkien;
  if (r < 87) return kEnglish;
  if (r < 94) return kJapanese;
  return kKorean;
}

ColumnSpec Column(const char* name, ColumnKind kind, int size = 50) {
  ColumnSpec c;
  c.name = name;
  c.kind = kind;
  c.size = size;
  return c;
}

// Gives the same YYYY-MM-DDThh:mm:ss form that --now takes. An OLE date counts days, with the time
// of day as the fraction.
std::string FormatDate(double ole_date) {
  const ktvcat::CivilDateTime c = ktvcat::CivilFromOleDate(ole_date);
  char text[32];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02dT%02d:%02d:%02d", c.year, c.month, c.day, c.hour,
                c.minute, c.second);
  return text;
}

// An empty text, NULL or the value, for optional columns.
nlohmann::json Optional(Random& random, const std::string& value, double missing_percent) {
  // With 20 percent missing, about 80 rows in 100 keep the value, 10 get "" and 10 get NULL. A
  // missing value costs a second draw.
  if (!random.Percent(missing_percent)) return value;
  return random.Percent(50) ? nlohmann::json("") : nlohmann::json(nullptr);
}

// Kept in memory after the singer table is written, so that a song can repeat the number and name
// of an existing singer.
struct Singer {
  std::string number;
  std::string name;
};

}  // namespace

// Writes the lookup tables, then the singers, then the songs, which refer to both. The values in a
// row follow the column order of the latest BeginTable. Bad options throw before the writer is
// created.
void WriteCatalogue(const CatalogueOptions& options, const std::string& path) {
  if (options.songs < 0) throw std::runtime_error("--songs must not be negative");
  const auto now = ktvcat::ParseIsoDateTime(options.now);
  if (!now) throw std::runtime_error("--now \"" + options.now + "\" is not YYYY-MM-DDThh:mm:ss");
  // Song dates are counted from this value and not from the clock, which keeps the output
  // repeatable.
  const double now_date = ktvcat::OleDateFromCivil(*now);
  Random random(options.seed);
  DatabaseWriter writer(path, 2052);
  using nlohmann::json;

  writer.BeginTable("OK_Language", {Column("l_code", ColumnKind::kInteger),
                                    Column("l_name", ColumnKind::kText, 50)});
  const char* kLanguages[] = {"国语", "粤语", "闽南语", "英语", "日语", "韩语", "其他"};
  for (int i = 0; i < 7; ++i) writer.AddRow(std::vector<json>{i + 1, kLanguages[i]});

  writer.BeginTable("ok_songertype", {Column("srt_code", ColumnKind::kInteger),
                                      Column("srt_name", ColumnKind::kText, 50)});
  const char* kSingerTypes[] = {"男歌手", "女歌手", "乐队组合", "外国男歌手", "外国女歌手", "其他"};
  for (int i = 0; i < 6; ++i) writer.AddRow(std::vector<json>{i + 1, kSingerTypes[i]});

  writer.BeginTable("ok_songtype", {Column("st_code", ColumnKind::kInteger),
                                    Column("st_name", ColumnKind::kText, 50)});
  const char* kSongTypes[] = {"流行", "经典老歌", "影视金曲", "儿歌",
                              "戏曲", "合唱",     "舞曲",     "民歌"};
  // The codes 1 to 8 match the range drawn for st_code in the songs; a longer list needs a wider
  // range there.
  for (int i = 0; i < 8; ++i) writer.AddRow(std::vector<json>{i + 1, kSongTypes[i]});

  writer.BeginTable(
      "OK_Songer",
      {Column("SR_NUM", ColumnKind::kText, 20), Column("SR_NAME", ColumnKind::kText, 100),
       Column("SR_PHOTONO", ColumnKind::kText, 50), Column("SR_WORDCOUNT", ColumnKind::kInteger),
       Column("SR_INPUTCODE", ColumnKind::kText, 50), Column("SR_IFSHOW", ColumnKind::kInteger),
       Column("SR_SEX", ColumnKind::kInteger), Column("SR_SEXNAME", ColumnKind::kText, 10),
       Column("SR_ORDER", ColumnKind::kInteger), Column("SRT_CODE", ColumnKind::kInteger)});
  // One singer per eight songs within limits: 8000 songs give 1000 singers, 80 give 20 instead of
  // 10. The lower limit also keeps `singers` from being empty when songs pick from it.
  const int64_t singer_count = std::clamp<int64_t>(options.songs / 8, 20, 50000);
  std::vector<Singer> singers;
  singers.reserve(static_cast<size_t>(singer_count));
  const char* kSexNames[] = {"男", "女", "组合"};
  for (int64_t i = 0; i < singer_count; ++i) {
    const int language = PickLanguage(random);
    Name name = ComposeName(random, language, false);
    const int sex = random.Between(1, 3);
    const bool foreign = language == kEnglish;
    // A group is type 3 in any language. Otherwise singers with English names get 4 or 5 and the
    // others 1 or 2 by sex, so a Japanese or Korean name does not count as foreign here. These are
    // the codes of ok_songertype.
    const int type = sex == 3 ? 3 : (foreign ? (sex == 1 ? 4 : 5) : sex);
    char number[32];
    std::snprintf(number, sizeof(number), "SR%06lld", static_cast<long long>(i + 1));
    char photo[32];
    std::snprintf(photo, sizeof(photo), "P%06lld.jpg", static_cast<long long>(i + 1));
    // The braces matter: elements of a braced list are evaluated from left to right, so the draws
    // happen in a fixed order. As ordinary function arguments they could run in another order with
    // another compiler and change the output.
    writer.AddRow(std::vector<json>{number, name.text, Optional(random, photo, 20), name.word_count,
                                    name.input_code, random.Percent(90) ? 1 : 0, sex,
                                    kSexNames[sex - 1], random.Between(0, 20), type});
    // The name may be moved only now, after the row has copied it.
    singers.push_back({number, std::move(name.text)});
  }

  writer.BeginTable(
      "ok_song",
      {Column("S_Code", ColumnKind::kText, 20), Column("S_NAME", ColumnKind::kText, 100),
       Column("sr_num", ColumnKind::kText, 20), Column("sr_num2", ColumnKind::kText, 20),
       Column("s_singer1", ColumnKind::kText, 100), Column("s_singer2", ColumnKind::kText, 100),
       Column("L_code", ColumnKind::kInteger), Column("st_code", ColumnKind::kInteger),
       Column("s_wordcount", ColumnKind::kInteger), Column("s_inputcode", ColumnKind::kText, 50),
       Column("s_copydest", ColumnKind::kText, 255), Column("s_count", ColumnKind::kLongInteger),
       Column("s_inputdate", ColumnKind::kDateTime), Column("s_ifnew", ColumnKind::kText, 10),
       Column("s_ifused", ColumnKind::kInteger)});
  // Song codes: i -> (i * step + offset) mod modulus is one-to-one when step
  // shares no factor with the power of ten `modulus`, so codes are unique but
  // not in insertion order.
  uint64_t modulus = 10000000;
  while (modulus < static_cast<uint64_t>(options.songs) * 3) modulus *= 10;
  // 7919 is divisible by neither 2 nor 5, so it shares no factor with a power of ten. With offset
  // 100 the first codes are 00000100, 00008019 and 00015938. `modulus` is at least three times the
  // number of songs, so no index wraps round to an earlier code.
  const uint64_t step = 7919;
  const uint64_t offset = random.Below(modulus);
  // One row is reused for all songs, so each of its 15 cells must be set on every pass, or the
  // previous song's value would remain.
  std::vector<json> row(15);
  for (int64_t i = 0; i < options.songs; ++i) {
    const int language = PickLanguage(random);
    const Name name = ComposeName(random, language, true);
    const Singer& first = singers[random.Below(singers.size())];
    // About 15 songs in 100 get a second singer, who can turn out to be the same as the first.
    const Singer* second = random.Percent(15) ? &singers[random.Below(singers.size())] : nullptr;
    char code[24];
    std::snprintf(
        code, sizeof(code), "%08llu",
        static_cast<unsigned long long>((static_cast<uint64_t>(i) * step + offset) % modulus));
    row[0] = code;
    row[1] = name.text;
    row[2] = first.number;
    // At 100 percent missing the "x" is never written; the cell is "" or NULL. The name in row[5]
    // is drawn separately, so one can be NULL while the other is empty.
    row[3] = second ? json(second->number) : Optional(random, "x", 100);
    row[4] = first.name;
    row[5] = second ? json(second->name) : Optional(random, "x", 100);
    row[6] = language;
    row[7] = random.Between(1, 8);
    row[8] = name.word_count;
    row[9] = name.input_code;
    char dest[64];
    // The path is built from the unique code, so no two songs share a file.
    std::snprintf(dest, sizeof(dest), "D:\\KTV\\SONGS\\%s.mpg", code);
    row[10] = Optional(random, dest, 5);
    // Play counts: a third never played, the rest spread thinly, so many tie.
    const uint64_t r = random.Below(100);
    // The shares are 33, 47 and 20 percent. The middle range, 0 to 19, includes zero, so slightly
    // more than a third of the songs end up with no plays.
    row[11] = r < 33 ? 0
                     : (r < 80 ? static_cast<int64_t>(random.Below(20))
                               : static_cast<int64_t>(random.Below(5000)));
    // Out of 1000 songs about 10 have no date, 10 lie 1 to 61 days after now, 60 fall in the last
    // 30 days and the rest within the last 3652 days. Offsets are drawn in whole seconds and
    // divided by 86400 to give days: 43200 becomes 0.5, or twelve hours.
    const uint64_t when = random.Below(1000);
    if (when < 10) {
      row[12] = nullptr;
    } else if (when < 20) {
      row[12] = FormatDate(now_date + 1 + static_cast<double>(random.Below(60 * 86400)) / 86400);
    } else if (when < 80) {
      row[12] = FormatDate(now_date - static_cast<double>(random.Below(30 * 86400)) / 86400);
    } else {
      row[12] = FormatDate(now_date - static_cast<double>(random.Below(3652 * 86400)) / 86400);
    }
    // The inner draw picks "1" or "0" before Optional makes its own. The flag does not depend on
    // the date above, so an old song can be marked new.
    row[13] = Optional(random, random.Percent(10) ? "1" : "0", 10);
    row[14] = random.Percent(95) ? 1 : 0;
    writer.AddRow(row);
  }
  // Comes after the last row of the last table; an exception from an earlier step skips it.
  writer.Commit();
}

}  // namespace mdbgen
