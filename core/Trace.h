// Diagnostics on request (VARNOLITH_TRACE names the file): one line per
// scene change ("scene N"), handled request ("request N"), phase change
// ("phase N") and class made for the first time since the last scene change
// ("made TName"), each flushed as it is written, so that a test driving the
// real program can follow where it is. Off, it costs one test per call.
#pragma once

#include <string>
#include <string_view>

// Starts writing to Path (replacing it); false when it cannot be opened.
bool OpenTrace(const std::string& Path);
void CloseTrace();
bool TraceOn();
void TraceLine(std::string_view Line);
// "made Name", once per class between two scene changes.
void TraceMade(std::string_view ClassName);
// "scene N"; classes count as new again afterwards.
void TraceScene(int Scene);
