/*
 * Defines Trace to ignore its text and return.
 */
#include "engine/trace.h"

void Trace(const char*) {}
