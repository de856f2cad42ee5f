// Holds the current car: shows its drivable car and garage mock-up, hides the other 42, remembers the choice,
// and switches between the street camera and the garage camera and room.
#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/GameObject.h"

namespace g22 {

class CarChoose : public Component {
  G22_COMPONENT(CarChoose)

  // For each car, the drivable car then its garage mock-up.
  ObjectRef Saveiro;
  ObjectRef SaveiroMockup;
  ObjectRef GolGT;
  ObjectRef GolGTMockup;
  ObjectRef Opala;
  ObjectRef OpalaMockup;
  ObjectRef Golf;
  ObjectRef GolfMockup;
  ObjectRef Brasilia;
  ObjectRef BrasiliaMockup;
  ObjectRef Fusca;
  ObjectRef FuscaMockup;
  ObjectRef Chevette;
  ObjectRef ChevetteMockup;
  ObjectRef Voyage;
  ObjectRef VoyageMockup;
  ObjectRef Santana;
  ObjectRef SantanaMockup;
  ObjectRef Escort;
  ObjectRef EscortMockup;
  ObjectRef GolG5;
  ObjectRef GolG5Mockup;
  ObjectRef Fiesta;
  ObjectRef FiestaMockup;
  ObjectRef Uno;
  ObjectRef UnoMockup;
  ObjectRef Punto;
  ObjectRef PuntoMockup;
  ObjectRef UnoEscada;
  ObjectRef UnoEscadaMockup;
  ObjectRef Astra;
  ObjectRef AstraMockup;
  ObjectRef Celta;
  ObjectRef CeltaMockup;
  ObjectRef Kombi;
  ObjectRef KombiMockup;
  ObjectRef Civic;
  ObjectRef CivicMockup;
  ObjectRef Camaro;
  ObjectRef CamaroMockup;
  ObjectRef Maverick;
  ObjectRef MaverickMockup;
  ObjectRef Passat;
  ObjectRef PassatMockup;

  std::string carChoosed;
  ObjectRef garageRoom;
  ObjectRef cameraStore;
  ObjectRef cameraCar;
  ObjectRef pointZero;

  void Awake() override;
  void Start() override;

  void SetCar(const std::string& carName);
  void SetGaragePosition();
  void SetInitialPosition();
  std::string GetCarChoose() const { return carChoosed; }
  // Switches the street camera off once the first frames have rendered through it.
  void setCamCarDisable();

  // The drivable car / mock-up field of a car key (a catalog key), or null.
  ObjectRef* DrivableFor(std::string_view carKey);
  ObjectRef* MockupFor(std::string_view carKey);
};

// The active scene object named by the current car key: the drivable car of the moment, or null.
GameObject* FindCurrentCar(World& world);

}  // namespace g22
