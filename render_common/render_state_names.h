#pragma once

// The vocabulary of the renderers' SetState command and their named options, the same in both programs.

// The commands of Renderer::SetState: a command selects a group of states, a value one preset of it.
enum RenderStateCommand : int {
    kStateDepthBuffer = 1,
    kStateCulling = 4,
    kStateTextureStage0 = 5,
    kStateBlending = 6,
    kStateTextureCreation = 7,
    kStateRenderTargets = 8,
    kStateDrawTarget = 9,
    kStateLighting = 10,
    kStateDepthBias = 11,
    kStateStencil = 12,
    kStateDithering = 13,
    kStateTextureStage1 = 14,
    kStateSpecular = 15,
    kStateEnvMapping = 16,
    kStateShadowDrawing = 17,
    kStateBatchBlend = 18,
    kStateEnvExtern = 19,
    kStateTextureOffset1 = 20,
    kStateAlphaTest = 21,
    kStateVertexProcessing = 22,
    kStateBump = 23,
    kStateStencilShadows = 24,
    kStateTextureOffset2 = 25,
    kStateTextureOffset3 = 26,
    kStateBatch2D = 27,
    kStatePresentInterval = 28,
    kStateLightmapBackup = 29,
    kStateStencilAtEnd = 30,
    kStateClipping = 31,
};

// Values shared by several commands: off and on, and the comparison presets of the depth buffer,
// the alpha test and the stencil.
enum RenderStateValue : int {
    kStateOff = 0,
    kStateOn = 1,
    kCompareLess = 256,
    kCompareGreater = 257,
    kCompareAlways = 258,
    kCompareLessEqual = 259,
    kCompareGreaterEqual = 260,
    kCompareEqual = 261,
    kCompareNotEqual = 262,
    kCompareNever = 263,
    kTestOn = 264,
    kTestOff = 265,
    kCompareLessEqualToo = 266,  // the depth buffer's second name for kCompareLessEqual
};

// kStateDepthBuffer: kStateOff/kTestOff, kStateOn/kTestOn, the comparisons, and:
enum DepthBufferValue : int { kDepthWriteOff = 17 };

// kStateCulling (kStateOn is a culling value that sets nothing).
enum CullingValue : int { kCullNone = 0, kCullClockwise = 4, kCullCounterClockwise = 5 };

// kStateTextureStage0 and kStateTextureStage1.
enum TextureStageValue : int {
    kStageNoTextures = 0,
    kStageArguments = 1,
    kStageModulate = 6,
    kStageAdd = 46,
    kWrapOn = 47,  // stage 0 only
    kWrapOff = 48,
};

// kStateBlending (kStateOff turns blending off).
enum BlendingValue : int {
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

// kStateRenderTargets: kStateOff, kStateOn (one target), the aspect, or a count of targets.
enum RenderTargetsValue : int {
    kTargetsKeepAspect = 36,
    kTargetsSquare = 37,
    kTargetCount1 = 38,  // up to kTargetCount8: count = value - kTargetCount1 + 1
    kTargetCount8 = 45,
};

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

// kStateSpecular: kStateOn, any other value off, or:
enum SpecularValue : int { kSpecularOnly = 54 };

// kStateEnvMapping, kStateShadowDrawing, kStateBatchBlend, kStateEnvExtern, kStateStencilShadows,
// kStatePresentInterval and kStateLightmapBackup set their option from these.
enum OptionPresetValue : int {
    kEnvMappingOff = 50,
    kEnvMappingOn = 51,
    kShadowsDrawOn = 52,
    kShadowsDrawOff = 53,
    kBatchBlendBoth = 52,
    kBatchBlendOpaque = 53,
    kBatchBlendBlended = 54,
    kEnvExternOn = 55,
    kStencilShadowsOne = 63,
    kStencilShadowsTwo = 64,
    kStencilShadowsOff = 73,
    kIntervalOne = 68,
    kIntervalImmediate = 69,
    kIntervalTwo = 73,
    kIntervalThree = 74,
    kLightmapBackupOn = 71,
    kLightmapBackupOff = 72,
};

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
