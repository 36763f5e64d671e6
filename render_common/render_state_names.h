#pragma once

#include <type_traits>

// The vocabulary of the renderers' SetState command and their named options, the same in both programs.

// The commands of Renderer::SetState: a command selects a group of states, a value one preset of it.
// Each family of commands has a type of its own and takes only its own values (Renderer::SetState has one
// overload per family); the numbers are the commands' and values' own, as logs and tables show them.
enum DepthBufferCommand : int { kStateDepthBuffer = 1 };
enum CullingCommand : int { kStateCulling = 4 };
enum TextureStageCommand : int { kStateTextureStage0 = 5, kStateTextureStage1 = 14 };
enum BlendingCommand : int { kStateBlending = 6 };
enum TextureCreationCommand : int { kStateTextureCreation = 7 };
enum RenderTargetsCommand : int { kStateRenderTargets = 8 };
enum DrawTargetCommand : int { kStateDrawTarget = 9 };
enum StencilCommand : int { kStateStencil = 12 };
enum SpecularCommand : int { kStateSpecular = 15 };
enum EnvMappingCommand : int { kStateEnvMapping = 16 };
enum ShadowDrawingCommand : int { kStateShadowDrawing = 17 };
enum BatchBlendCommand : int { kStateBatchBlend = 18 };
enum EnvExternCommand : int { kStateEnvExtern = 19 };
enum AlphaTestCommand : int { kStateAlphaTest = 21 };
enum BumpCommand : int { kStateBump = 23 };
enum StencilShadowsCommand : int { kStateStencilShadows = 24 };
enum PresentIntervalCommand : int { kStatePresentInterval = 28 };
enum LightmapBackupCommand : int { kStateLightmapBackup = 29 };
// The commands that are only turned off or on (StateSwitch).
enum SwitchCommand : int {
    kStateLighting = 10,
    kStateDithering = 13,
    kStateVertexProcessing = 22,
    kStateBatch2D = 27,
    kStateStencilAtEnd = 30,
    kStateClipping = 31,
};
// The commands that take a plain number (StateNumber).
enum NumberCommand : int {
    kStateDepthBias = 11,
    kStateTextureOffset1 = 20,
    kStateTextureOffset2 = 25,
    kStateTextureOffset3 = 26,
};
constexpr int kFirstStateCommand = kStateDepthBuffer;
constexpr int kLastStateCommand = kStateClipping;

// Off and on: the switch commands, and the depth buffer, the render targets and the specular.
enum StateSwitch : int { kStateOff = 0, kStateOn = 1 };

// A plain number: a depth bias, a texture offset, an alpha reference. A named value of a command does
// not pass for one.
struct StateNumber {
    int value;
    constexpr StateNumber(int number) : value(number) {}
    template <class Named>
        requires std::is_enum_v<Named>
    StateNumber(Named) = delete;
};

// The comparison presets of the depth buffer and the alpha test.
enum Comparison : int {
    kCompareLess = 256,
    kCompareGreater = 257,
    kCompareAlways = 258,
    kCompareLessEqual = 259,
    kCompareGreaterEqual = 260,
    kCompareEqual = 261,
    kCompareNotEqual = 262,
    kCompareNever = 263,
};

// The depth buffer's and the alpha test's test on and off.
enum TestSwitch : int { kTestOn = 264, kTestOff = 265 };

// kStateDepthBuffer: a StateSwitch, a TestSwitch, a Comparison, or:
enum DepthBufferValue : int {
    kDepthWriteOff = 17,
    kCompareLessEqualToo = 266,  // a second name for kCompareLessEqual
};

// kStateCulling.
enum CullingValue : int {
    kCullNone = 0,
    kCullKeep = 1,  // sets nothing (the pending 2D quads are still drawn first)
    kCullClockwise = 4,
    kCullCounterClockwise = 5,
};

// kStateTextureStage0 and kStateTextureStage1.
enum TextureStageValue : int {
    kStageNoTextures = 0,
    kStageArguments = 1,
    kStageModulate = 6,
    kStageAdd = 46,
    kWrapOn = 47,  // stage 0 only
    kWrapOff = 48,
};

// kStateBlending.
enum BlendingValue : int {
    kBlendOff = 0,
    kBlendAlpha = 1,
    kBlendAdditive = 18,
    kBlendMultiply = 49,
    kBlendInverseAlpha = 58,
};

// kStateTextureCreation.
enum TextureCreationValue : int {
    kClampOn = 8,
    kClampOff = 9,
    kMipmapOn = 15,
    kMipmapOff = 16,
    kTexture32BitsOff = 66,
    kTexture32BitsOn = 67,
};

// kStateRenderTargets: a StateSwitch (on: one target), the aspect, or a count of targets.
enum RenderTargetsValue : int {
    kTargetsKeepAspect = 36,
    kTargetsSquare = 37,
    kTargetCount1 = 38,  // up to kTargetCount8: count = value - kTargetCount1 + 1
    kTargetCount8 = 45,
};

// The render-targets value for a count of 1 to 8 targets.
constexpr RenderTargetsValue TargetCount(int count) {
    return static_cast<RenderTargetsValue>(kTargetCount1 - 1 + count);
}

// kStateDrawTarget: where drawing goes, then the pass preset of the same value.
enum DrawTargetValue : int {
    kDrawBackBuffer = 13,
    kDrawFirstTarget = 14,
    kDrawTarget0 = 38,  // up to kDrawTarget7: render target value - kDrawTarget0
    kDrawTarget7 = 45,
    kPassShadowVolume = 19,
    kPassShadowVolumeZFail = 34,
    kPassNormal = 20,
    kPassStencilTest = 21,
    kPassStencilTestDepthWrite = 57,
    kPassDepthOnly = 35,
};

// The draw-target value of render target 0 to 7.
constexpr DrawTargetValue DrawTargetIndex(int index) {
    return static_cast<DrawTargetValue>(kDrawTarget0 + index);
}

// kStateStencil: the presets below 1,000, and two ranges that carry a reference.
enum StencilValue : int {
    kStencilIncrement = 22,
    kStencilDecrement = 23,
    kStencilReplaceOne = 24,
    kStencilReplaceZero = 65,
    kStencilIncrementSaturate = 32,
    kStencilDecrementSaturate = 33,
    kStencilEqualZero = 25,
    kStencilEqualOne = 26,
    kStencilNotEqualOne = 28,
    kStencilNotEqualZero = 29,
    kStencilLessEqualOne = 30,
    kStencilGreaterEqualOne = 31,
    kStencilAlwaysOne = kCompareAlways,
    kStencilCountOutside = 74,
    kStencilReplaceWhereNotZero = 75,
    kStencilReplaceWhereZero = 76,
    kStencilWriteReference = 1000,  // + reference, up to 2,000: write it everywhere
    kStencilTestReference = 2000,   // + reference: replace where the stencil equals it
};

// kStateSpecular: a StateSwitch, or:
enum SpecularValue : int { kSpecularOnly = 54 };

// The commands that set their option from a value.
enum EnvMappingValue : int { kEnvMappingOff = 50, kEnvMappingOn = 51 };
enum ShadowDrawingValue : int { kShadowsDrawOn = 52, kShadowsDrawOff = 53 };
enum BatchBlendValue : int { kBatchBlendBoth = 52, kBatchBlendOpaque = 53, kBatchBlendBlended = 54 };
// Any value but kEnvExternOn turns it off.
enum EnvExternValue : int { kEnvExternOff = 0, kEnvExternOn = 55 };
enum StencilShadowsValue : int { kStencilShadowsOne = 63, kStencilShadowsTwo = 64, kStencilShadowsOff = 73 };
enum PresentIntervalValue : int { kIntervalOne = 68, kIntervalImmediate = 69, kIntervalTwo = 73, kIntervalThree = 74 };
enum LightmapBackupValue : int { kLightmapBackupOn = 71, kLightmapBackupOff = 72 };

// kStateBump: a mode in the low ten bits, or a high part that picks the enhanced value.
enum BumpValue : int {
    kBumpModeMask = 0x3FF,
    kBumpAnimatedOn = 59,
    kBumpAnimatedOff = 62,
    kBumpFastDrawOn = 60,
    kBumpFastDrawOff = 61,
    kBumpFastDrawTwo = 70,
    kBumpPlain = 0x3C00,
    kBumpPlainToo = 0x1C00,
    kBumpEnhancedTwo = 0xC00,
    kBumpEnhancedThree = 0x400,
    kBumpEnhancedThreeBit = 0x4000,  // in any high part
};

// A texture stage's addressing and filtering, which one program keeps in sampler states and the other
// in texture stage states.
enum class StageSampler : int { AddressU, AddressV, MagFilter, MinFilter, MipFilter };

// The renderer's named options (RendererOptions), read and written under these names.
constexpr const char kOptionRenderTarget[] = "Render Target";
constexpr const char kOptionEnvMapping[] = "Env Mapping";
constexpr const char kOptionSynchroVbl[] = "Synchro VBL";
constexpr const char kOptionScreen[] = "Screen";
constexpr const char kOptionHardwareVp[] = "Hardware VP : enabling";
constexpr const char kOptionZBufferFail[] = "ZBuffer : fail";
constexpr const char kOptionTexture32Bits[] = "Texture : 32bits";
constexpr const char kOptionTextureMipmap[] = "Texture : mipmap";
constexpr const char kOptionTextureClamp[] = "Texture : clamp";
constexpr const char kOptionTextureMaxWidth[] = "Texture : max width";
constexpr const char kOptionBumpFastDraw[] = "Bump : fast draw";
constexpr const char kOptionBumpEnhanced[] = "Bump : enhanced value";
constexpr const char kOptionBumpAnimated[] = "Bump : animated";
constexpr const char kOptionShadowsDraw[] = "Shadows : draw";
constexpr const char kOptionShadowsStencil[] = "Shadows : stencil";
constexpr const char kOptionBatchBlend[] = "MGA : draw";
constexpr const char kOptionEnvExtern[] = "MGA : env extern";
constexpr const char kOptionLightmapBackup[] = "Lightmaps : Backup";
constexpr const char kOptionStencilAtEnd[] = "Stencil : Replace at End";
