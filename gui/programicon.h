// The program's icon, packaging/tolkara-48.png (48 x 48), as the PNG
// file's bytes, built into the program (made by gui/CMakeLists.txt): the
// window's icon from its first frame (WINDOW_IconPNG).
#pragma once

extern const unsigned char kProgramIconPng[];
extern const unsigned long kProgramIconPngSize;
