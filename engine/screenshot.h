// F11: the frame as a PNG in the shared files folder.
#pragma once

#include <string>

namespace fw {

void TakeScreenshot();
std::string CleanFileName(const std::string& text);
// The file name of a shot taken at that date ("09 Dec 2012") and time ("16:05:07").
std::string ScreenshotFileName(const std::string& date, const std::string& time);
// The name, or, when a file of that name exists, the first free one of "name 2.png", "name 3.png"...
std::string FreeFileName(const std::string& name);

}  // namespace fw
