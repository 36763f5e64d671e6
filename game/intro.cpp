#include "game/intro.h"

// Until the intro is built it ends at once.
void InitIntro() {}
bool RunIntroFrame() { return true; }
void FreeIntro() {}
