#pragma once
// The Direct3D declarations are written in the Windows base types that every facade shares.

#include "platform/win32/base_types.h"
