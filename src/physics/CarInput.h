// What a car is asked to do for one physics step, written by whoever drives it: the player's input, the AI
// driver or, for a remote car, the network. The vehicle reads only this.
#pragma once

namespace g22 {

class Input;

struct CarInput {
  float throttle = 0;  // -1 (reverse, or brake while rolling forward) .. 1
  float brake = 0;     // 0..1 service brake
  float steer = 0;     // -1 left .. 1 right
  bool handbrake = false;
  bool nitrous = false;
  bool operator==(const CarInput&) const = default;
};

// The player's car input from the keys and axes the front end and the console set.
CarInput ReadPlayerCarInput(const Input& input);

}  // namespace g22
