// What a driver reads on the street: speed, gear and nitrous; in a street race the lap time, who is ahead and,
// at the result, the time of each lap; a small map of the city with the race zone and the garage entrance.
#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Math.h"

namespace g22 {

class GameObject;
class Image;
class Text;
class UiRect;

class DrivingHud : public Component {
  G22_COMPONENT(DrivingHud)

  // Scene settings.
  Ref<Text> speedText, gearText, nitroText;
  Ref<UiRect> nitroBar;  // its width follows the nitrous left
  float nitroBarWidth = 200.0f;
  ObjectRef racePanel;  // lap time and who is ahead, while racing
  Ref<Text> lapTimeText, aheadText;
  ObjectRef lapTimesPanel;  // shown with the result
  std::vector<Ref<Text>> lapTimeLines;
  Ref<Image> lapBox;  // the lap counter's box: not drawn while its text is empty
  Color lapBoxColor{0, 0, 0, 0.55f};
  Ref<UiRect> resultText;  // the countdown's text, raised above the car while it shows a result
  Vec3 countdownPlace, resultPlace;
  // The map: the world rectangle it shows, and the marker that follows the player's car on it.
  Vec3 mapWorldMin, mapWorldMax;  // x and z
  Ref<UiRect> mapPanel, mapPlayer;
  // The circuit's centre line from the start line on, in driving order, for who is ahead.
  std::vector<Vec3> circuit;

  // Live state.
  std::vector<float> lapTimes;  // the player's finished laps, in seconds
  float lapClock = 0;           // the lap being driven
  bool playerAhead = true;

  void Update() override;

  // Where a point lies along the circuit from the start line, in metres (0 up to its length).
  static float CircuitDistance(const std::vector<Vec3>& circuit, Vec3 p);
  static float CircuitLength(const std::vector<Vec3>& circuit);
  // "m:ss.d"
  static std::string LapTimeText(float seconds);

 private:
  void ShowCar(GameObject* car);
  void FollowRace(GameObject* car);
  void MoveMapMarker(GameObject* car);
  float Progress(float& tracked, float& lastDistance, Vec3 p);

  bool racing_ = false;  // after "Já !" until the race clears
  int passesSeen_ = 0;   // counted passes of the player at the last frame
  bool finishSeen_ = false;
  float playerProgress_ = 0, playerLast_ = 0;
  float opponentProgress_ = 0, opponentLast_ = 0;
  float aheadFor_ = 0;  // how long the other car has been ahead of what is shown
};

}  // namespace g22
