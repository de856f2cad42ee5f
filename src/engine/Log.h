// The game's diagnostic log: plain text lines, no levels, to stderr and to a file beside the save.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace g22 {

class Log {
 public:
  Log();
  // Appends to filePath, creating its directories; when the file cannot be opened the log says so and keeps
  // going on stderr and in memory.
  explicit Log(const std::string& filePath);
  ~Log();
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  // Thread-safe. Line breaks inside the text become spaces, so every entry stays one line in the file.
  void Write(std::string_view line);
  void SetEcho(bool toStderr);

  size_t Count() const;
  std::string Line(size_t i) const;  // "" past the end
  std::vector<std::string> LinesSince(size_t first) const;

 private:
  void Emit(const std::string& line);

  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  bool echo_ = true;
  int fd_ = -1;
};

// Bytes as they can go in a log line: printable ASCII kept, everything else as \xNN, cut after maxBytes.
std::string PrintableBytes(std::string_view bytes, size_t maxBytes = 64);

}  // namespace g22
