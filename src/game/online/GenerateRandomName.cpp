/*
 * Draws a nickname from a fixed table, keeps it in nameGenerated and returns it. Each call draws
 * again, so names can repeat.
 */
#include "game/online/GenerateRandomName.h"

#include <array>

#include "engine/World.h"

namespace g22 {

G22_REFLECT(GenerateRandomName) {
  t.Op("GenerateName", &GenerateRandomName::GenerateName);
  t.Getter("Instance", [](const GenerateRandomName& g) {
    return Ref<GenerateRandomName>(g.GetWorld().GetInstance<GenerateRandomName>());
  });
  t.Field("nameGenerated", &GenerateRandomName::nameGenerated);
}

namespace {

// The size has to match the number of entries: a larger one would leave null pointers at the end,
// and a std::string must not be built from null.
constexpr std::array<const char*, 26> kNicknames = {
    "Tavo2003",   "LuzinaP",     "VBrandolim",  "TQRB",        "LiaV2008",      "BetinhoZZZ",   "ZeRuela",
    "OsvaldoBL",  "Tadeuzin",    "Tampao77",    "NoisGolfera", "ParcaNunes",    "DorianMattos", "OtisJV",
    "Mimimi1989", "Quadradao89", "ChevetteRey", "VemBuscar",   "VacilouPerdeu", "ComePoeira",   "SumiuDaVista",
    "PegaEu",     "FugaPilot",   "BREstrada",   "PoeiraNoZoi", "Perdeeeeeu"};

}  // namespace

void GenerateRandomName::Start() { GetWorld().SetInstance(*this); }

std::string GenerateRandomName::GenerateName() {
  // The upper bound is exclusive, so the draw gives 0 to 25.
  int draw = GetWorld().Rng().Range(0, static_cast<int>(kNicknames.size()));
  nameGenerated = kNicknames[static_cast<size_t>(draw)];
  return nameGenerated;
}

}  // namespace g22
