#pragma once

// The intro played at start-up: InitIntro builds it, RunIntroFrame plays one frame and returns true
// when the intro is over, FreeIntro releases what InitIntro built.
void InitIntro();
bool RunIntroFrame();
void FreeIntro();
