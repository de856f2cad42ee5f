#include "game/garage/CarCustomParts.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/World.h"

namespace g22 {

namespace {
// What is switched on within a wheel holder, judged inside the holder: on the garage mock-up while the room is
// off (or a car not shown) the whole holder is out of the hierarchy, and the model on show must still be
// switched off when another is chosen, or two rims would appear together when the room comes back.
void CollectActive(GameObject& o, std::vector<GameObject*>& out) {
  if (!o.ActiveSelf()) return;
  out.push_back(&o);
  for (GameObject* c : o.Children()) CollectActive(*c, out);
}
}  // namespace

void ShowWheelOption(World& world, const std::array<ObjectRef, 4>& holders, int optWheel) {
  for (const ObjectRef& ref : holders) {
    GameObject* holder = ref.Get();
    if (!holder) continue;
    std::vector<GameObject*> active;
    CollectActive(*holder, active);
    for (GameObject* o : active)
      if (!o->CompareTag("DoNotDisable")) o->SetActive(false);
  }
  for (const ObjectRef& ref : holders)
    if (GameObject* holder = ref.Get()) holder->SetActive(true);
  bool reported = false;
  for (const ObjectRef& ref : holders) {
    GameObject* holder = ref.Get();
    if (!holder || holder->ChildCount() == 0) continue;
    // A damaged save can hold an option the car does not have; showing no wheels at all would be worse
    // than showing the nearest model that exists.
    const int last = static_cast<int>(holder->ChildCount()) - 1;
    const int shown = std::clamp(optWheel, 0, last);
    if (shown != optWheel && !reported) {
      world.LogLine("wheel option " + std::to_string(optWheel) + " does not exist on " + holder->Root().Name() +
                    ", showing option " + std::to_string(shown));
      reported = true;
    }
    holder->Child(static_cast<size_t>(shown))->SetActive(true);
  }
}

void CarCustomParts::Awake() { GetWorld().SetInstance(*this); }

void CarCustomParts::Start() {
  if (GameObject* body = Object().Child(0)) ChassiTransform = body->Ref();
  if (GameObject* wheels = Object().Child(1)) WheelTransforms = wheels->Ref();
}

void CarCustomParts::SetWheelOptions(int optWheel) {
  ShowWheelOption(GetWorld(), {WheelFL, WheelFR, WheelRL, WheelRR}, optWheel);
}

G22_REFLECT(CarCustomParts) {
  t.Getter("Instance",
           [](const CarCustomParts& c) { return Ref<CarCustomParts>(c.GetWorld().GetInstance<CarCustomParts>()); });
  t.Field("WheelTransforms", &CarCustomParts::WheelTransforms);
  t.Field("ChassiTransform", &CarCustomParts::ChassiTransform);
  t.Field("WheelFL", &CarCustomParts::WheelFL);
  t.Field("WheelFR", &CarCustomParts::WheelFR);
  t.Field("WheelRL", &CarCustomParts::WheelRL);
  t.Field("WheelRR", &CarCustomParts::WheelRR);
  t.Op("SetWheelOptions", &CarCustomParts::SetWheelOptions);
}

}  // namespace g22
