/*
 * Registers the readable fields of the drawing components and picks the camera to show; a renderer
 * without materials reports a null material.
 */
#include "engine/Render.h"

#include "engine/World.h"

namespace g22 {

G22_REFLECT(Camera) { t.Field("fieldOfView", &Camera::fieldOfView); }
G22_REFLECT(Light) { t.Field("intensity", &Light::intensity); }
G22_REFLECT(MeshRenderer) {
  t.Field("mesh", &MeshRenderer::mesh);
  t.Field("visible", &MeshRenderer::visible);
  t.Getter("material", [](const MeshRenderer& r) { return r.materials.empty() ? nullptr : r.materials[0]; });
}

Camera* MainCamera(World& world) {
  Camera* best = nullptr;
  for (GameObject* o : world.AllObjects()) {
    if (!o->ActiveInHierarchy()) continue;
    // The strict comparison keeps the first camera found when depths are equal.
    if (auto* c = o->GetComponent<Camera>(); c != nullptr && (best == nullptr || c->depth > best->depth)) best = c;
  }
  return best;
}

}  // namespace g22
