/*
 * Fills a world with a fixed display scene: camera, light, ground, one car per key from CarKeys()
 * in a grid, and a canvas with a title, two buttons and a bar. Objects only name their meshes,
 * "car:" or "wheel:" plus a suffix, which BuildMesh resolves to vertices. Nothing here runs again
 * after the single call.
 */
#include "app/Gallery.h"

#include "app/Meshes.h"
#include "engine/GameObject.h"
#include "engine/Render.h"
#include "engine/Ui.h"
#include "engine/World.h"

namespace g22::app {

void BuildGallery(World& world) {
  GameObject& cam = world.CreateObject("Main Camera");
  cam.AddComponent<Camera>();
  cam.SetWorldPosition({0, 11, -26});
  cam.LookAt({0, 0, -1});
  GameObject& sun = world.CreateObject("Sun");
  sun.AddComponent<Light>();
  sun.SetWorldRotation(Quat::Euler(50, -30, 0));
  GameObject& ground = world.CreateObject("Ground");
  ground.AddComponent<MeshRenderer>().tint = {0.42f, 0.43f, 0.45f, 1};
  // Centred at y = -0.05 and 0.1 thick, so the top lies at y = 0, where the cars' origins stand.
  ground.SetLocalScale({60, 0.1f, 40});
  ground.SetWorldPosition({0, -0.05f, 0});

  const Color paints[] = {{0.8f, 0.1f, 0.1f, 1},  {0.1f, 0.3f, 0.8f, 1}, {0.95f, 0.8f, 0.1f, 1},
                          {0.1f, 0.6f, 0.25f, 1}, {0.9f, 0.9f, 0.9f, 1}, {0.15f, 0.15f, 0.15f, 1},
                          {0.9f, 0.45f, 0.1f, 1}};
  const auto& keys = CarKeys();
  for (size_t i = 0; i < keys.size(); ++i) {
    // Six cars to a row: index 8 gives column 2, row 1, hence x = -3 and z = 3.5. The offsets
    // centre six columns and four rows on the origin.
    int col = static_cast<int>(i % 6), row = static_cast<int>(i / 6);
    GameObject& car = world.CreateObject(keys[i]);
    auto& mr = car.AddComponent<MeshRenderer>();
    mr.mesh = "car:" + keys[i];
    // A material per key, so painting one car leaves the others alone.
    Material& paint = world.GetMaterial("paint_" + keys[i]);
    paint.color = paints[i % 7];
    mr.materials.push_back(&paint);
    car.SetWorldPosition({(col - 2.5f) * 6.0f, 0, (1.5f - row) * 7.0f});
    car.SetWorldRotation(Quat::Euler(0, 200, 0));
    for (int w = 0; w < 4; ++w) {
      GameObject& wheel = world.CreateObject("wheel" + std::to_string(w), &car);
      wheel.AddComponent<MeshRenderer>().mesh = "wheel:" + std::to_string(i % 4);
      // Wheels 0 and 1 sit at the front (+z), even ones at +x. The height 0.32 below is the tyre
      // radius, so they touch the ground.
      float sx = (w % 2 == 0) ? 1.0f : -1.0f, sz = w < 2 ? 1.0f : -1.0f;
      wheel.SetLocalPosition({sx * 0.72f, 0.32f, sz * 1.25f});
      if (sx < 0) wheel.SetLocalRotation(Quat::Euler(0, 180, 0));
    }
  }

  GameObject& canvas = world.CreateObject("Canvas");
  canvas.AddComponent<Canvas>();
  GameObject& title = world.CreateObject("Title", &canvas);
  auto& tr = title.AddComponent<UiRect>();
  tr.anchorMin = {0, 1, 0};
  tr.anchorMax = {1, 1, 0};
  tr.sizeDelta = {0, 90, 0};
  tr.anchoredPosition = {0, -60, 0};
  title.AddComponent<Image>().color = {0, 0, 0, 0.45f};
  auto& tt = title.AddComponent<Text>();
  tt.text = "Concessionária — Já ! Você: INVÁLIDO ã é ç";
  tt.fontSize = 44;
  tt.bold = true;
  for (int b = 0; b < 2; ++b) {
    GameObject& btn = world.CreateObject(b == 0 ? "BuyButton" : "LockedButton", &canvas);
    auto& r = btn.AddComponent<UiRect>();
    r.anchorMin = r.anchorMax = {0.5f, 0, 0};
    r.sizeDelta = {360, 90, 0};
    r.anchoredPosition = {b == 0 ? -220.0f : 220.0f, 80, 0};
    btn.AddComponent<Image>().color = {0.1f, 0.55f, 0.2f, 1};
    btn.AddComponent<Button>().interactable = b == 0;
    GameObject& label = world.CreateObject("Text", &btn);
    auto& lr = label.AddComponent<UiRect>();
    lr.anchorMin = {0, 0, 0};
    lr.anchorMax = {1, 1, 0};
    lr.sizeDelta = {0, 0, 0};
    label.AddComponent<Text>().text = b == 0 ? "COMPRAR" : "BLOQUEADO";
  }
  GameObject& bar = world.CreateObject("StatBar", &canvas);
  auto& br = bar.AddComponent<UiRect>();
  br.anchorMin = br.anchorMax = {0, 0, 0};
  // With the pivot on the left edge, the 0.6 scale below shortens the bar from the right: 240 of
  // 400 units.
  br.pivot = {0, 0.5f, 0};
  br.sizeDelta = {400, 24, 0};
  br.anchoredPosition = {40, 200, 0};
  bar.AddComponent<Image>().color = {1, 0.8f, 0.1f, 1};
  bar.SetLocalScale({0.6f, 1, 1});
}

}  // namespace g22::app
