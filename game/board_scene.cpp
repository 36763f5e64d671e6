#include "game/board_scene.h"

#include <initializer_list>

BoardScene g_boardScene;

BoardScene::BoardScene() {
    for (ChessPosition* p : {&displayedPosition, &animationStart, &animationEnd}) {
        *p = ChessPosition{};
        p->enPassantPawn = -1;
        p->enPassantSide = -1;
    }
}
