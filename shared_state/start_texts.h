#pragma once

// Texts the front end takes at start-up.
extern char g_windowTitle[512];  // the first line of the title file
extern char g_timestamp[512];    // the local time at start-up as ctime prints it, without its line break
