// F11: the frame as a PNG in the shared files folder.
#pragma once

#include <string>

void TakeScreenshot();
std::string CleanFileName(const std::string& text);
