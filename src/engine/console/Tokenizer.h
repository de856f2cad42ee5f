// The console's words: one line split into tokens, and the numbers a command takes, checked before use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace g22 {

struct Token {
  std::string text;
  bool quoted = false;
};

struct ScriptLine {
  int number = 0;
  std::vector<Token> tokens;
};

// Splits one line into tokens: whitespace separated, strings in double quotes, '#' starts a comment.
// Returns false with a message for an unterminated string.
bool TokenizeLine(std::string_view line, std::vector<Token>& out, std::string* error);

namespace console {

// The whole text as a number; false for anything else (trailing words, an empty text).
bool ParseDouble(std::string_view s, double& out);
bool ParseInt(std::string_view s, int64_t& out);
// Numbers separated by spaces ("1 0 0 1"); false unless there is at least one and all parse.
bool ParseFloats(std::string_view s, std::vector<float>& out);

// The longest stretch one command may run: a day of game frames. Beyond it a number is a typo, and turning it
// into a frame count would overflow.
constexpr double kMaxSeconds = 86400.0;
constexpr int64_t kMaxFrames = 86400 * 60;

// A duration in seconds: finite, 0 or more, at most kMaxSeconds.
bool Seconds(std::string_view text, double& seconds, std::string* error);
// A frame count: a whole number from 0 to kMaxFrames.
bool FrameCount(std::string_view text, int64_t& frames, std::string* error);
// A finite number that fits in a float (an axis, a pointer position).
bool FiniteFloat(std::string_view text, float& out, std::string* error);

}  // namespace console
}  // namespace g22
