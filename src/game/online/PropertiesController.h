// A networked car's look in step across devices: the owner sends its paint, wheel set and ride height in the
// car's stream, the other device dresses its copy the same way; the same component calls the finish line.
#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Math.h"
#include "services/multiplayer/NetView.h"

namespace g22 {

class NetView;

class PropertiesController : public Component, public NetStreamObserver {
  G22_COMPONENT(PropertiesController)
  Ref<NetView> pView;
  float R = 0, G = 0, B = 0;
  int wheelOption = 0;
  int suspLevel = 0;

  void SetColor();
  void GetWheelOpt();
  void SetWheelOpt();
  Color GetColor() const { return Color{R, G, B, 1}; }
  int GetWheel() const { return wheelOption; }
  int GetSusp() const { return suspLevel; }
  bool IsMine() const;

  void OnNetSerializeView(NetStream& stream) override;

  void Awake() override;
  void OnEnable() override;
  void Start() override;
  void OnTriggerEnter(GameObject& other) override;

 private:
  void TakeDriverSeat();
  void Refuse(const std::string& what);
  std::string lastRefusal_;
  bool crossed_ = false;
};

// What the other device may send: a wheel option among the car's models, a suspension level 0-3 and paint
// channels that are finite and within 0-1. Each returns the reason for a refusal, or empty.
std::string CheckWheelOption(int option, int models);
std::string CheckSuspensionLevel(int level);
std::string CheckColorChannel(float value);

}  // namespace g22
