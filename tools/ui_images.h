#pragma once

#include <string>

// Writes the interface pictures into the runtime folder out: cursors, arrows, panel, clock, avatars,
// the start-up page (its title drawn with the font at ttf) and the intro pictures. False, with a
// message on stderr, when one cannot be written.
bool WriteUiImages(const std::string& out, const std::string& ttf);
