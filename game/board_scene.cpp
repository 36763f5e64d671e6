#include "game/board_scene.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>

#include "chess/engine.h"
#include "chess/record.h"

BoardScene g_boardScene;
RenderGeometry g_markerRed;
RenderGeometry g_markerBlue;

BoardScene::BoardScene() {
    for (ChessPosition* p : {&displayedPosition, &animationStart, &animationEnd}) {
        *p = ChessPosition{};
        p->enPassantPawn = -1;
        p->enPassantSide = -1;
    }
    g_positionRebuiltHook = TakeRebuiltPosition;
}

void TakeRebuiltPosition() {
    const ChessPosition& p = g_chessEngine.gamePosition;
    for (ChessPosition* copy :
         {&g_boardScene.displayedPosition, &g_boardScene.animationStart, &g_boardScene.animationEnd}) {
        std::copy(std::begin(p.board), std::end(p.board), copy->board);
        std::copy(&p.pieces[0][0], &p.pieces[0][0] + 32, &copy->pieces[0][0]);
        copy->status[0] = p.status[0];
        copy->status[1] = p.status[1];
    }
    g_boardScene.shadowsBuilt = 0;
}

// Until the scene is built and drawn, a theme loads nothing and the screens draw no board.
void BoardScene::Build(const char*, int32_t, const char*, const char*) {}
void BoardScene::Free() {}
void BoardScene::DrawHighlightedPiece(const Matrix4&, const char*, const Vector3&, int32_t, int32_t) {}
void LoadTheme() {}
void FreeTheme() {}
void DrawScene() {}
void DrawSceneAnimated(float) {}
void DrawSceneBackground() {}
