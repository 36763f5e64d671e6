// Rebuilding the shadows of the 32 pieces of a chess set on an 8 x 8 board for one light, as the board
// scene does when a piece has moved: each piece's shadow into its own geometry, without drawing. The
// pieces are tessellated spheres of the size of a chess piece's silhouette, on the board's two back
// ranks of each side. Reported: the time of one whole rebuild (an iteration), and the shadow triangles it
// makes.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/face_tree.h"
#include "engine/services.h"
#include "engine/mesh.h"
#include "platform/d3d9/backend.h"
#include "render_shared/render_geometry.h"
#include "render_shared/renderer.h"

namespace {

constexpr int kSquares = 8;
constexpr int kPieceSegments = 16;

// The board: one quad per square, squares of alternating texture, the faces looking towards -y.
void MakeBoard(MeshObject& board) {
    board.Allocate(kSquares * kSquares * 4, kSquares * kSquares * 2);
    for (int y = 0; y < kSquares; y++) {
        for (int x = 0; x < kSquares; x++) {
            const int square = y * kSquares + x;
            const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (int k = 0; k < 4; k++) {
                MeshVertex& v = board.vertices[4 * square + k];
                v.position.Set(x + corners[k][0] - 4.0f, 0, y + corners[k][1] - 4.0f);
                v.uv.Set(corners[k][0], corners[k][1]);
            }
            board.SetQuadFaces(2 * square, 4 * square, 4 * square + 1, 4 * square + 2, 4 * square + 3);
            for (int f = 0; f < 2; f++) board.faces[2 * square + f].texture = static_cast<int16_t>(1 + (x + y) % 2);
        }
    }
    board.LinkFaceVertices();
    board.ComputeVertexNormals(-1);
}

void BM_ShadowRebuild(benchmark::State& state) {
    SetD3D9Backend(nullptr);
    auto renderer = std::make_unique<Renderer>();
    if (renderer->InitDevice(800, 600, 1) != 1) {
        state.SkipWithError("no device");
        return;
    }
    *renderer->OptionValueRef("Shadows : draw") = 0;
    MeshObject board;
    MakeBoard(board);
    MeshInstance instance;
    instance.Init(&board, 0, 0, 6);
    const float up = board.faces[0].worldNormal.y > 0 ? 1.0f : -1.0f;
    renderer->SetPointLight(0, {1.5f, up * 12.0f, -2.0f}, 1, 1, 1, 0, 100);

    std::vector<std::unique_ptr<MeshObject>> pieces;
    std::vector<std::unique_ptr<RenderGeometry>> targets;
    for (int rank : {0, 1, 6, 7}) {
        for (int file = 0; file < kSquares; file++) {
            auto piece = std::make_unique<MeshObject>();
            piece->MakeSphere(0.35f, kPieceSegments);
            piece->position.Set(file - 3.5f, up * 0.5f, rank - 3.5f);
            pieces.push_back(std::move(piece));
            auto target = std::make_unique<RenderGeometry>();
            target->flags = 0x87;
            target->CreateSingle(5000, 6000);
            targets.push_back(std::move(target));
        }
    }
    long triangles = 0;
    for (auto _ : state) {
        triangles = 0;
        for (size_t i = 0; i < pieces.size(); i++) {
            renderer->shadowGeometry = targets[i].get();
            renderer->DrawShadows(0, pieces[i].get(), &instance);
            triangles += targets[i]->indexCount / 3;
        }
    }
    state.counters["triangles"] = static_cast<double>(triangles);
    for (auto& target : targets) target->Release();
    renderer->shadowGeometry = nullptr;
    instance.tree.Free();
    board.Release();
    for (auto& piece : pieces) piece->Release();
    renderer->Shutdown();
    // The next run opens a device of its own.
    g_device = nullptr;
}
BENCHMARK(BM_ShadowRebuild)->Unit(benchmark::kMillisecond);

}  // namespace
