#pragma once
// Effect text: parameter declarations, techniques, passes and what each pass assigns (device states,
// textures, vertex shader constants, assembly shaders).

#include <string>
#include <string_view>
#include <vector>

#include "platform/d3d9/types.h"
#include "platform/d3dx/shader_asm.h"

enum class EffectParamType { Texture, Matrix, Vector, Dword };

struct EffectParam {
    std::string name;
    EffectParamType type;
};

enum class StateTarget { Render, Stage, Sampler, Texture };

// One "State[index] = value;" of a pass. A value taken from a parameter has param >= 0.
struct StateAssignment {
    StateTarget target = StateTarget::Render;
    DWORD index = 0;  // stage or sampler
    DWORD state = 0;  // D3DRENDERSTATETYPE, D3DTEXTURESTAGESTATETYPE or D3DSAMPLERSTATETYPE
    DWORD value = 0;
    int param = -1;
};

// "VertexShaderConstantN[reg] = <param>;" or "= { values };".
struct ConstantAssignment {
    int reg = 0;
    int count = 1;
    int param = -1;
    std::vector<float> values;  // count * 4 floats when there is no parameter
};

struct EffectPass {
    std::string name;
    std::vector<StateAssignment> states;
    std::vector<ConstantAssignment> constants;
    bool hasVertexShader = false;
    bool hasPixelShader = false;
    AsmShader vertexShader;
    AsmShader pixelShader;
};

struct EffectTechnique {
    std::string name;
    std::vector<EffectPass> passes;
};

struct EffectDesc {
    std::vector<EffectParam> params;
    std::vector<EffectTechnique> techniques;

    int FindParam(std::string_view name) const;
};

// False with "line N: what is wrong" in error for a text it cannot read.
bool ParseEffect(std::string_view text, EffectDesc* effect, std::string* error);
