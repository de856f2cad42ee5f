/*
 * Accepts or refuses text sent by a client. Ids are checked byte by byte; a display name is
 * decoded, screened for refused code points, trimmed and then cut out of the original bytes.
 * Nothing is repaired: one bad sequence or character refuses the whole text.
 */
#include "Validate.h"

#include <vector>

namespace g22::server {
namespace {

// Decodes one UTF-8 sequence at s[i]; false on overlong forms, surrogates and anything past U+10FFFF.
bool DecodeUtf8(std::string_view s, size_t& i, char32_t& cp) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  int extra = 0;
  if (c < 0x80) {
    cp = c;
  } else if ((c & 0xE0) == 0xC0) {
    cp = c & 0x1F;
    extra = 1;
  } else if ((c & 0xF0) == 0xE0) {
    cp = c & 0x0F;
    extra = 2;
  } else if ((c & 0xF8) == 0xF0) {
    cp = c & 0x07;
    extra = 3;
  } else {
    return false;
  }
  if (i + static_cast<size_t>(extra) >= s.size()) return false;
  for (int k = 1; k <= extra; ++k) {
    unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (cc & 0x3F);
  }
  // Smallest code point each length may carry, indexed by extra: C0 80 decodes to 0, below 0x80,
  // and is refused as overlong.
  static constexpr char32_t kMinForLength[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMinForLength[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  i += static_cast<size_t>(extra) + 1;
  return true;
}

bool IsSpace(char32_t cp) {
  return cp == ' ' || cp == '\t' || cp == 0xA0 || cp == 0x3000 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x202F ||
         cp == 0x205F || cp == 0xFEFF;
}

bool IsRefused(char32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;                 // C0, DEL, C1 controls
  if (cp == 0x061C || cp == 0x200E || cp == 0x200F) return true;            // directional marks
  if ((cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069)) return true;  // embeddings, isolates
  if (cp == 0x2028 || cp == 0x2029) return true;                            // line and paragraph separators
  return false;
}

}  // namespace

bool IsValidId(std::string_view id, size_t maxBytes) {
  if (id.empty() || id.size() > maxBytes) return false;
  for (char c : id) {
    // Bytes from 0x80 up fail whether char is signed (negative, below 0x21) or unsigned (above
    // 0x7E).
    if (c < 0x21 || c > 0x7E) return false;
  }
  return true;
}

std::optional<std::string> CleanDisplayName(std::string_view name) {
  // At most 164 bytes: 25 code points of 4 bytes take 100, and 64 are left for white space to
  // trim.
  if (name.size() > kMaxDisplayNameCodePoints * 4 + 64) return std::nullopt;
  struct Cp {
    char32_t cp;
    size_t begin, end;
  };
  std::vector<Cp> cps;
  for (size_t i = 0; i < name.size();) {
    size_t begin = i;
    char32_t cp = 0;
    if (!DecodeUtf8(name, i, cp)) return std::nullopt;
    // Screened before trimming, so a control character at either end refuses the name too.
    if (IsRefused(cp)) return std::nullopt;
    cps.push_back({cp, begin, i});
  }
  size_t first = 0, last = cps.size();
  while (first < last && IsSpace(cps[first].cp)) ++first;
  while (last > first && IsSpace(cps[last - 1].cp)) --last;
  if (last == first || last - first > kMaxDisplayNameCodePoints) return std::nullopt;
  // Code point indexes become byte offsets here, so a multi-byte character is never split.
  return std::string(name.substr(cps[first].begin, cps[last - 1].end - cps[first].begin));
}

}  // namespace g22::server
