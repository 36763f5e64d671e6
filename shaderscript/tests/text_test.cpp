#include <gtest/gtest.h>

#include "shaderscript/text.h"
