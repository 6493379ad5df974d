#include "engine/screenshot.h"

void TakeScreenshot() {}

std::string CleanFileName(const std::string& text) { return text; }
