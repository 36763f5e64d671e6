#pragma once
// The three shader scripts held in the program: the pieces' reflection shader and the intro logo's glow
// and tint shaders.

extern const char* const PieceShaderScript;
extern const char* const IntroGlowShaderScript;
extern const char* const IntroLogoShaderScript;
