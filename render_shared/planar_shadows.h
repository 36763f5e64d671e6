#pragma once

// The real roots of a x^2 + b x + c = 0: the discriminant b^2 - 4ac is always written, the roots only
// when it is 0 or above and a is not 0.
void SolveQuadratic(float a, float b, float c, float* root1, float* root2, float* discriminant);
