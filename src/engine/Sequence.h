// Timed sequences as C++20 coroutines: `co_await Wait(0.02f)`, `co_await NextFrame()`, counted in game time.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <utility>

namespace g22 {

class World;

class Sequence {
 public:
  struct promise_type {  // NOLINT(readability-identifier-naming): the name the language requires
    World* world = nullptr;
    uint64_t id = 0;
    Sequence get_return_object() { return Sequence(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Sequence() = default;
  explicit Sequence(Handle h) : handle_(h) {}
  Sequence(Sequence&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Sequence& operator=(Sequence&& o) noexcept {
    if (this != &o) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  Sequence(const Sequence&) = delete;
  Sequence& operator=(const Sequence&) = delete;
  ~Sequence() {
    if (handle_) handle_.destroy();
  }
  Handle Release() { return std::exchange(handle_, {}); }

 private:
  Handle handle_;
};

// Suspends the sequence for a span of game time.
struct Wait {
  explicit Wait(float s) : seconds(s) {}
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle h) const;
  void await_resume() const noexcept {}
};

// Suspends the sequence until the next frame's timed-call phase.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle h) const;
  void await_resume() const noexcept {}
};

}  // namespace g22
