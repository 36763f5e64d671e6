#pragma once

// The debug trace that the front end, the chess records, the network code and the help viewer hand
// their progress texts to. It does nothing.
void Trace(const char* text);
