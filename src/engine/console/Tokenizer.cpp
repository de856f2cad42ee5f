/*
 * Turns one console line into tokens, then turns the text of a token into numbers that a command
 * can use. TokenizeLine does the splitting; ParseDouble and ParseInt accept a text only when the
 * whole of it is consumed. Seconds, FrameCount and FiniteFloat build on those two and add range
 * checks, reporting failure through an error pointer that may be null.
 */
#include "engine/console/Tokenizer.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>

namespace g22 {

bool TokenizeLine(std::string_view line, std::vector<Token>& out, std::string* error) {
  out.clear();
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    if (c == '#') break;
    Token t;
    if (c == '"') {
      t.quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char d = line[i];
        if (d == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
          t.text += line[i + 1];
          i += 2;
          continue;
        }
        if (d == '"') {
          closed = true;
          ++i;
          break;
        }
        t.text += d;
        ++i;
      }
      if (!closed) {
        if (error) *error = "unterminated string";
        return false;
      }
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '\n') {
        if (line[i] == '"') {
          // A quoted part inside a word, as in tag:"AI Car"; keep it as one token.
          size_t close = line.find('"', i + 1);
          if (close == std::string_view::npos) {
            if (error) *error = "unterminated string";
            return false;
          }
          // The inner quotes are dropped and no backslash escapes apply here. The token's quoted
          // flag stays false, since only a leading quote sets it.
          t.text += line.substr(i + 1, close - i - 1);
          i = close + 1;
          continue;
        }
        t.text += line[i++];
      }
    }
    out.push_back(std::move(t));
  }
  return true;
}

namespace console {

bool ParseDouble(std::string_view s, double& out) {
  std::string tmp(s);
  char* end = nullptr;
  out = std::strtod(tmp.c_str(), &end);
  return !tmp.empty() && end == tmp.c_str() + tmp.size();
}

bool ParseInt(std::string_view s, int64_t& out) {
  std::string tmp(s);
  char* end = nullptr;
  // strtoll reports overflow through errno but never clears it, so an earlier ERANGE would make a
  // good number fail.
  errno = 0;
  out = std::strtoll(tmp.c_str(), &end, 10);
  return !tmp.empty() && end == tmp.c_str() + tmp.size() && errno != ERANGE;
}

bool ParseFloats(std::string_view s, std::vector<float>& out) {
  std::istringstream in{std::string(s)};
  std::string part;
  out.clear();
  while (in >> part) {
    double d;
    // A bad part stops the loop with the earlier numbers still in out: "1 x" returns false and
    // leaves {1}.
    if (!ParseDouble(part, d)) return false;
    out.push_back(static_cast<float>(d));
  }
  return !out.empty();
}

namespace {
std::string Quoted(std::string_view s) { return "'" + std::string(s) + "'"; }
}  // namespace

bool Seconds(std::string_view text, double& s, std::string* error) {
  if (!ParseDouble(text, s)) {
    if (error) *error = Quoted(text) + " is not a number";
    return false;
  }
  // strtod accepts "nan" and "inf". NaN would pass both comparisons, so isfinite has to be tested.
  if (!std::isfinite(s) || s < 0 || s > kMaxSeconds) {
    if (error) *error = Quoted(text) + " seconds is out of range [0, 86400]";
    return false;
  }
  return true;
}

bool FrameCount(std::string_view text, int64_t& frames, std::string* error) {
  if (!ParseInt(text, frames) || frames < 0 || frames > kMaxFrames) {
    if (error) *error = Quoted(text) + " is not a frame count (a whole number from 0 to " + std::to_string(kMaxFrames) + ")";
    return false;
  }
  return true;
}

bool FiniteFloat(std::string_view text, float& out, std::string* error) {
  double d = 0;
  if (!ParseDouble(text, d)) {
    if (error) *error = Quoted(text) + " is not a number";
    return false;
  }
  // The range is checked on the double, because converting one beyond float's range is undefined.
  // On failure out is left untouched.
  if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) {
    if (error) *error = Quoted(text) + " is not a finite number";
    return false;
  }
  out = static_cast<float>(d);
  return true;
}

}  // namespace console
}  // namespace g22
