#pragma once
// Reading one value of an INI file.

#include "platform/win32/base_types.h"

// Copies the value of key in [section] of the file (both names matched without regard to case, the value
// without the blanks around it) or, when the file, the section or the key is missing, the default (null
// reads as ""), cut to size - 1 characters and ended by a NUL. Lines starting with ";" are comments.
// Returns the number of characters copied. A null section or key lists nothing here: the result is "".
DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue, char* buffer,
                               DWORD size, const char* fileName);
