// The object kinds that draw nothing and need nothing above the interpreter: `math` (integer
// mathematics), `list` (text-line lists), `misc` (utilities), `ext` and `tcp`. The kinds that
// reach saves, settings or the clipboard live in the system layer (system/ZuvSystemObjects.h).
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace zuv {

class TZuvObjectKindTable;

void RegisterMathObjectKind(TZuvObjectKindTable& table);
void RegisterListObjectKind(TZuvObjectKindTable& table);
void RegisterMiscObjectKind(TZuvObjectKindTable& table);
// `ext` and `tcp`.
void RegisterExtObjectKinds(TZuvObjectKindTable& table);

// The system-information library `misc \info` asks (its answer to a key, empty when it has
// none). Until one is installed every key has no answer.
using TSystemInformation = std::string (*)(const std::string& key);
void SetSystemInformation(TSystemInformation query);

// The identifier of `misc \id` made from the 16 bytes of a GUID, and the mixing of its words.
std::string IdentifierText(const std::array<uint8_t, 16>& guid);
uint32_t MixIdentifierWord(uint32_t word);

}  // namespace zuv
