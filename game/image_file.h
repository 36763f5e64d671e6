#pragma once

#include <cstdint>

#include "engine/image.h"

// Loads a picture by its name without extension: the name's extension, if any, is ignored and
// "%s.png", "%s.jp2", "%s.j2k" are tried in turn. The record is emptied first (its pixels freed), so
// a record without pixels afterwards means that nothing was found or decoded. Grey pictures stay one
// byte a pixel (isGrey set).
void LoadImageFile(const char* name, Image* out, uint8_t alphaMode);

// The base name LoadImageFile tries the extensions on: the name cut at the last "." of its last path
// component, unless that dot starts the component.
bool ImageBaseName(const char* name, char (&base)[512]);

// The interface pictures are RGBA: a grey picture gets its grey as colour and an opaque alpha (the
// record's pixels are replaced; a picture that cannot be converted is emptied).
void ConvertGreyToRgba(Image* image);
