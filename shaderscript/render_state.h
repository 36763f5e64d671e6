#pragma once
// The vocabulary of [RENDER_STATE] sections: state keywords with their slots and effect-state names, value
// keywords with their codes and effect values, and the block that one section fills.
#include <cstdint>

constexpr int kRenderStateSlotCount = 55;
constexpr int kRenderTextureSlotCount = 16;
constexpr uint32_t kRenderValueUnset = 500;
constexpr int kRenderTargetSlot = 53;
constexpr int kStencilSlot = 54;

struct RenderStateBlock {
    uint32_t slots[kRenderStateSlotCount];          // value codes, 500 when not set
    const char* textures[kRenderTextureSlotCount];  // texture parameter names owned by the compiler state
};

extern RenderStateBlock g_renderStateBlock;
extern char g_renderStateError[1024];

int FindRenderStateSlot(const char* keyword);  // -1 when unknown
const char* RenderStateEffectName(const char* keyword);
const char* RenderStateKeywordOfSlot(int slot);
int ParseRenderValue(const char* word);  // -1 when unknown
const char* RenderValueKeyword(int code);
const char* RenderValueEffectName(const char* keyword);
int HexDigitValue(char c);
char HexDigitChar(int value);
int ResetRenderStateBlock(RenderStateBlock& block);
