#pragma once

#include <cstdint>

#include "engine/mesh.h"

// The board scene's generated geometry and textures that stand on their own.

// A cube of the given sizes rounded into a sphere by the object script; owned by the caller. Its
// faces carry group 0 and flag 0.
MeshObject* BuildEnvironmentSphere(float sizeX, float sizeY, float sizeZ, int32_t firstGroup);

// A normal-map texture from one height byte a pixel, width x height, row-major; the caller keeps the
// bytes. The texture is square of side width.
int32_t CreateNormalMapTexture(const uint8_t* heights, int32_t width, int32_t height);
