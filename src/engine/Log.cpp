/*
 * Sends one-line text entries to stderr, to an append-only file and to a list in memory that can
 * be read back by index. Write cleans the text, then takes the mutex and holds it across both Emit
 * and the push, so the outputs agree on the order of entries. A missing file only leaves fd_
 * negative, which Emit skips.
 */
#include "engine/Log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace g22 {

namespace {

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    // write() may accept fewer bytes than asked, so the loop moves on by what was taken until
    // nothing is left.
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere left to report a failing log
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

}  // namespace

std::string PrintableBytes(std::string_view bytes, size_t maxBytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size() && i < maxBytes; ++i) {
    auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      // Five chars hold the backslash, the x, two hex digits and the terminating zero. The
      // backslash itself is escaped too, as \x5c, so an escape can't be confused with literal
      // text.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  if (bytes.size() > maxBytes) out += "...(" + std::to_string(bytes.size()) + " bytes)";
  return out;
}

Log::Log() = default;

Log::Log(const std::string& filePath) {
  std::string problem;
  std::filesystem::path parent = std::filesystem::path(filePath).parent_path();
  std::error_code ec;
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  // O_APPEND makes each line's single write() land whole at the end, even with another process appending.
  fd_ = ::open(filePath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    // errno is copied first because building the message can change it.
    int err = errno;
    Write("log: cannot open " + filePath + ": " + std::strerror(err) + (ec ? " (" + ec.message() + ")" : "") +
          "; logging to stderr only");
  }
}

Log::~Log() {
  if (fd_ >= 0) ::close(fd_);
}

void Log::Write(std::string_view line) {
  std::string text(line);
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::lock_guard lock(mutex_);
  Emit(text);
  lines_.push_back(std::move(text));
}

// Expects the caller to hold mutex_, as Write does; it must not lock again, since std::mutex is
// not recursive.
void Log::Emit(const std::string& line) {
  std::string out = line + '\n';
  if (echo_) {
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
  }
  if (fd_ >= 0) WriteAll(fd_, out.data(), out.size());
}

void Log::SetEcho(bool toStderr) {
  std::lock_guard lock(mutex_);
  echo_ = toStderr;
}

size_t Log::Count() const {
  std::lock_guard lock(mutex_);
  return lines_.size();
}

std::string Log::Line(size_t i) const {
  std::lock_guard lock(mutex_);
  return i < lines_.size() ? lines_[i] : std::string();
}

std::vector<std::string> Log::LinesSince(size_t first) const {
  std::lock_guard lock(mutex_);
  // Without this check a start past the end would form an invalid iterator range.
  if (first >= lines_.size()) return {};
  return {lines_.begin() + static_cast<std::ptrdiff_t>(first), lines_.end()};
}

}  // namespace g22
