// Tells the player, on screen, when the game cannot keep their progress: a save that cannot be written at all
// (said at start) or writes that fail now, such as on a full disk (said once, the first time).
#pragma once

#include "engine/Component.h"

namespace g22 {

class SaveNotice : public Component {
  G22_COMPONENT(SaveNotice)

  static constexpr const char* kReadOnlyText =
      "Não é possível gravar o jogo salvo: o progresso desta sessão não será mantido.";
  static constexpr const char* kFailingText = "Não foi possível salvar o progresso. O jogo tentará de novo.";

  void Start() override;
  void OnDestroy() override;

 private:
  bool listening_ = false;
};

}  // namespace g22
