#pragma once

// The interface pictures in their fixed texture slots: the font pages from 0, the cursors, arrows,
// panel and clock, the six avatars from 500 and the white picture at 50. A picture that is missing,
// not square or not of its slot's size is left out, with a Trace.
void LoadUiGraphics();
void FreeUiGraphics();

// One picture into one slot: loaded by name, grey made RGBA, uploaded at its own size when it is
// square and (size > 0) of that size. False when it was left out.
bool UploadUiPicture(int slot, const char* name, int alphaMode, int size, int flags);
