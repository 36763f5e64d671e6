/*
 * Declares the expected compiled texts from builtin_effects.cpp.
 */
#pragma once

extern const char* const kPieceEffectText;
extern const char* const kIntroGlowEffectText;
extern const char* const kIntroLogoEffectText;
extern const char* const kIntroLogoArbText;
