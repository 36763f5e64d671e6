#pragma once

#include <cstdint>

// The choice of the piece a local player's pawn becomes: four strips across the screen (queen, rook,
// bishop, knight) with the candidates drawn in 3D. A click on one completes the pending move.
void PromotionDialog();
// The choice under the mouse, 0..3 in screen order, or -1 (exactly on a strip border: none).
int32_t PromotionChoiceUnderMouse();
// The piece type of each choice.
inline constexpr uint32_t kPromotionChoices[4] = {5, 4, 3, 2};
