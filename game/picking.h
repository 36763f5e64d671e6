#pragma once

#include <cstdint>

#include "chess/position.h"
#include "engine/maths.h"

// The mouse on the board: which of a side's pieces, and which legal move's target square, lies under
// the picking ray; and the translucent markers laid on target and hinted squares.

// The side's piece whose solid (a vertical cylinder of radius 0.5 from the board to its type's
// height, with its top cap) the ray from `eye` through `through` meets; of several, the one whose
// foot is nearest the eye. -1 when none.
int32_t PickPieceOnRay(const ChessPosition& position, uint32_t side, const Vector3& eye,
                       const Vector3& through);
// The index of the move in the list whose target square holds the point where the ray crosses the
// plane just above the board; the last of several to one square. -1 when none.
int32_t PickTargetMoveOnRay(const MoveList& list, const Vector3& eye, const Vector3& through);

// The same with the ray under the mouse, the game position and the camera's eye.
int32_t PickPiece(uint32_t side);
int32_t PickTargetMove(const MoveList& list);

// Red markers on the targets of the list, blue ones on the hinted piece and its target.
void DrawTargetSquares(const MoveList& list);
void DrawHintSquares();
