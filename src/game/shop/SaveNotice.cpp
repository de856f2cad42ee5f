#include "game/shop/SaveNotice.h"

#include "engine/PrefStore.h"
#include "engine/World.h"
#include "game/shop/SimpleToast.h"

namespace g22 {

void SaveNotice::Start() {
  World& w = GetWorld();
  PrefStore& store = w.Store();
  if (store.Trouble() == SaveTrouble::ReadOnly) SimpleToast::MakeToast(w, kReadOnlyText, SimpleToast::LENGTH_LONG);
  store.SetTroubleListener([&w](SaveTrouble trouble) {
    if (trouble == SaveTrouble::Failing) SimpleToast::MakeToast(w, kFailingText, SimpleToast::LENGTH_LONG);
  });
  listening_ = true;
}

void SaveNotice::OnDestroy() {
  // The store outlives every world; it must not call into this one once it is gone.
  if (listening_) GetWorld().Store().SetTroubleListener(nullptr);
}

G22_REFLECT(SaveNotice) {}

}  // namespace g22
