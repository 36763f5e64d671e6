#pragma once

#include <cstdint>

#include "chess/position.h"
#include "engine/face_tree.h"
#include "engine/maths.h"
#include "engine/mesh.h"
#include "engine/scene_file.h"
#include "renderer_interface.h"

// The one 3D chess scene: the board with its frame, the sky and the dome, two lights with flares,
// the 32 pieces of the theme's piece set with their shadows, reflections and mirror images. A theme
// is built into it by LoadTheme and released by FreeTheme; the screens draw it every frame.

inline constexpr int32_t kScenePieces = 32;
inline constexpr int32_t kPieceTypes = 7;

struct BoardScene {
    int32_t greyTexture = 0;
    int32_t redTexture = 0;
    int32_t environmentTexture = 0;
    ChessPosition displayedPosition;
    ChessPosition animationStart;
    ChessPosition animationEnd;
    Vector3 lightPositions[2];
    MeshObject* boardMesh = nullptr;
    RenderGeometry* boardBumpGeometry = nullptr;
    RenderGeometry* boardGeometry = nullptr;
    int32_t squareTextures[2] = {};
    int32_t squareNormalMaps[2] = {};
    int32_t backgroundTexture = 0;
    int32_t pieceTextures[2] = {};
    int32_t boardTexture = 0;
    int32_t boardNormalMap = 0;
    int32_t blackTexture = 0;
    int32_t lightmapSize = 0;
    Vector4 lightmapColor;
    RenderGeometry flareDisc;
    MeshObject glowRing;
    MeshObject boardOutline;
    RenderGeometry lightReflection;
    MeshObject domeMesh;
    MeshObject skyMesh;
    RenderGeometry domeGeometry;
    RenderGeometry skyGeometry;
    SceneFile detailSet;
    SceneFile lowSet;
    uint8_t neighboursInReflection = 0;
    int32_t glowSteps = 6;
    RenderGeometry light1Shadows[kScenePieces];
    RenderGeometry light0Shadows[kScenePieces];
    float glowStep = 0.0078125f;
    uint8_t shadowsBuilt = 0;  // 1 once the shadow volumes match displayedPosition
    MeshInstance boardInstance;
    float reflectionDim[2] = {0.35f, 0.35f};
    uint8_t reflectionRendered = 0;
    uint8_t fullReflections = 0;
    const char* pieceNodeNames[kPieceTypes] = {"NULL", "pion", "cavalier", "fou", "tour", "reine", "roi"};
    int32_t hoveredSide = -1;
    int32_t hoveredIndex = -1;
    int32_t selectedSide = -1;
    int32_t selectedIndex = -1;
    int32_t highlightKind = 0;  // 0 the hover look, 1 the selection look
    uint8_t themeReflection = 0;
    uint8_t drawShadows = 1;
    uint8_t drawBump = 1;
    uint8_t drawReflections = 1;
    uint8_t drawEnvironment = 1;

    // Also installs TakeRebuiltPosition as the records' hook, so that a program with a board scene
    // always shows the position the records rebuild.
    BoardScene();

    // Reads every picture and both piece sets of the theme before it creates anything: a theme with a
    // file missing or damaged returns false (with a Trace) and leaves the scene as it was. A scene
    // already built is freed first.
    bool Build(const char* themeFolder, int32_t lightmapSize, const char* lowSetPath,
               const char* detailSetPath);
    void Free();
    bool Built() const { return boardMesh != nullptr; }

    // The generated meshes and the baked board light.
    void BuildFlareMeshes();
    MeshObject* BuildBoardMesh(float squareSize, int32_t squares);
    void BakeBoardLightmap(MeshObject* mesh, float squareSize, int32_t squares);

    // The passes of a frame.
    void RenderMainPass(const Matrix4& view);
    void RenderMainPassAnimated(const Matrix4& view, float t);
    void DrawBackground(const Matrix4& view);
    void DrawBoard(const Matrix4& view);
    void DrawBoardInReflection(const Matrix4& view);
    void DrawLightFlares(const Vector3& eye, const Vector3& target);
    void DrawLightReflection(const Vector3& lightPosition);
    void RenderGlowPass(const Matrix4& view);
    void RenderGlowPassAnimated(const Matrix4& view, float t);

    // One piece: set 1 from detailSet (may render the environment image), set 2 from lowSet (drawn
    // inside another piece's environment image); x and y are its square.
    void DrawPiece(const Matrix4& view, const char* nodeName, const Vector3& position, int32_t side,
                   int32_t set, int32_t x, int32_t y);
    void DrawPieceReflection(const Matrix4& view, const char* nodeName, const Vector3& position,
                             int32_t side);
    void DrawGlowPiece(const Matrix4& view, const char* nodeName, const Vector3& position, int32_t side);

    // Drawing with the view matrix of the current camera. `mode` 2 draws a black piece without its
    // half turn (the promotion dialog's candidates).
    void DrawHighlightedPiece(const Matrix4& view, const char* nodeName, const Vector3& position,
                              int32_t side, int32_t mode);
};

extern BoardScene g_boardScene;
// 1 while the main loop draws a menu frame, 0 while the game screen runs: behind the menus the scene
// always glows and reflects no neighbouring pieces.
inline uint8_t g_inMenus = 0;

// The two square markers the game screen places on target squares, built with the theme.
extern RenderGeometry g_markerRed;
extern RenderGeometry g_markerBlue;

// Builds the scene for the theme option and fills the two square markers. A theme that cannot be
// loaded falls back to the theme loaded last, then to theme 0; false when none loads (the scene then
// stays unbuilt and draws nothing).
bool LoadTheme();
// Releases the markers and the scene; a second call releases nothing.
void FreeTheme();

// The still scene seen through the current camera (menus, game screen).
void DrawScene();
// The scene while the pieces move from animationStart to animationEnd; t runs from 0 to 1.
void DrawSceneAnimated(float t);
// The glow image of the scene as a backdrop (help and lobby screens).
void DrawSceneBackground();

// Copies the game position's board, pieces and statuses into the three position copies and marks
// the shadows for rebuilding.
void TakeRebuiltPosition();

// The node name of a piece type, null for a type outside 1..6 (a damaged saved game).
const char* PieceNodeName(int32_t type);

struct DistanceEntry {
    int32_t index;
    float distance;
};
// Orders the entries from the largest distance to the smallest; two equal distances are never swapped.
void SortFarthestFirst(DistanceEntry* entries, int32_t count);
