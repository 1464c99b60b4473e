#include "platform/posix/terminal_charset.h"

#include <iconv.h>
#include <strings.h>

#include <cerrno>

#include "platform/posix/cp437.h"

namespace kelvn::posix {
namespace {

// The names by which the C library reports UTF-8.
bool names_utf8(const char* codeset) {
  return codeset == nullptr || ::strcasecmp(codeset, "UTF-8") == 0 ||
         ::strcasecmp(codeset, "UTF8") == 0;
}

iconv_t no_conversion() { return reinterpret_cast<iconv_t>(-1); }

// U+FFFD in UTF-8.
constexpr std::array<std::uint8_t, 3> replacement = {0xEF, 0xBF, 0xBD};

// Converts all of `in` with `cd`; false when the set has no form for it.
bool convert(iconv_t cd, const char* in, std::size_t in_size, char* out, std::size_t& out_size) {
  ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* from = const_cast<char*>(in);
  char* to = out;
  std::size_t to_left = out_size;
  if (::iconv(cd, &from, &in_size, &to, &to_left) == static_cast<std::size_t>(-1)) return false;
  // A stateful set ends in its initial state.
  if (::iconv(cd, nullptr, nullptr, &to, &to_left) == static_cast<std::size_t>(-1)) return false;
  out_size -= to_left;
  return in_size == 0;
}

}  // namespace

TerminalCharset::TerminalCharset(const char* codeset) : utf8_(names_utf8(codeset)) {
  if (utf8_) return;
  build_glyphs(codeset);
  const iconv_t cd = ::iconv_open("UTF-8", codeset);
  // Without a conversion only ASCII is read.
  if (cd != no_conversion()) from_set_ = cd;
}

TerminalCharset::~TerminalCharset() {
  if (from_set_) ::iconv_close(static_cast<iconv_t>(from_set_));
}

void TerminalCharset::build_glyphs(const char* codeset) {
  const iconv_t cd = ::iconv_open(codeset, "UTF-8");
  for (int b = 0; b < 256; ++b) {
    Form& f = glyphs_[b];
    std::string utf8;
    append_glyph_utf8(utf8, static_cast<std::uint8_t>(b));
    std::size_t size = f.bytes.size();
    // ASCII glyphs are themselves in every set a terminal speaks.
    const bool ascii = utf8.size() == 1;
    if (!ascii && cd != no_conversion() &&
        convert(cd, utf8.data(), utf8.size(), f.bytes.data(), size)) {
      f.length = static_cast<std::uint8_t>(size);
      continue;
    }
    f.bytes[0] = ascii ? utf8[0] : cp437_ascii_stand_in(static_cast<std::uint8_t>(b));
    f.length = 1;
  }
  if (cd != no_conversion()) ::iconv_close(cd);
}

void TerminalCharset::append_glyph(std::string& out, std::uint8_t byte) const {
  if (utf8_) {
    append_glyph_utf8(out, byte);
    return;
  }
  out.append(glyphs_[byte].bytes.data(), glyphs_[byte].length);
}

void TerminalCharset::read(std::span<const std::uint8_t> typed, std::vector<std::uint8_t>& out) {
  if (utf8_) {
    out.insert(out.end(), typed.begin(), typed.end());
    return;
  }
  held_.insert(held_.end(), typed.begin(), typed.end());
  std::size_t at = 0;
  while (at < held_.size()) {
    // ASCII, and the escape sequences among it, goes through as it is.
    if (held_[at] < 0x80) {
      out.push_back(held_[at++]);
      continue;
    }
    char utf8[8];
    std::size_t size = sizeof utf8;
    const int length = next_character(std::span(held_).subspan(at), utf8, size);
    if (length == 0) break;  // the rest comes with the next read
    if (length > 0) {
      out.insert(out.end(), utf8, utf8 + size);
      at += static_cast<std::size_t>(length);
      continue;
    }
    // A byte that begins no character of the set is the replacement character: a key with no
    // PC form, which the editor passes over and "Hit any key" takes.
    out.insert(out.end(), replacement.begin(), replacement.end());
    ++at;
  }
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(at));
}

int TerminalCharset::next_character(std::span<const std::uint8_t> bytes, char* utf8,
                                    std::size_t& size) const {
  if (!from_set_) return -1;
  const iconv_t cd = static_cast<iconv_t>(from_set_);
  const std::size_t capacity = size;
  // No set takes more than four bytes for a character.
  for (std::size_t length = 1; length <= 4 && length <= bytes.size(); ++length) {
    size = capacity;
    if (convert(cd, reinterpret_cast<const char*>(bytes.data()), length, utf8, size))
      return static_cast<int>(length);
    if (errno != EINVAL) return -1;  // not a character of the set
  }
  return bytes.size() < 4 ? 0 : -1;
}

}  // namespace kelvn::posix
