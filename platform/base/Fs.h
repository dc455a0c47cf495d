// File-system helpers of the platform layer.
//
// The game runs with its program folder as the current directory and names
// every file relative to it, the way the data was authored: without regard to
// case ("./Data/map.BIN" and "./Data/map.bin" are one file). FindPath resolves
// such a name segment by segment against what is really on disk.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace plat::fs {

// Folder that holds the running executable (no trailing slash).
std::string ProgramFolder();

// Changes the current directory to ProgramFolder(). False on failure.
bool EnterProgramFolder();
// Makes ProgramFolder() answer the given folder (tests run the start-up in a
// temporary program folder); an empty path returns to the executable's.
void SetProgramFolderForTesting(const std::string& path);

// Resolves a path (relative to the current directory, or absolute) whose
// segments may differ in case from the names on disk. An exact match wins
// over a case-insensitive one; among several case-insensitive matches the
// first in byte order wins. Returns the real path, or nothing when a segment
// does not exist.
std::optional<std::string> FindPath(const std::string& path);

// True when FindPath finds a regular file.
bool FileExists(const std::string& path);
// True when FindPath finds a directory.
bool DirectoryExists(const std::string& path);

// Reads a whole file (name matched without regard to case).
// On failure returns false and, when err is given, a readable reason.
bool ReadFile(const std::string& path, std::vector<uint8_t>& out, std::string* err = nullptr);

// Writes data to "<path>.tmp", fsyncs it, renames it over path and fsyncs the
// folder, so that a crash or a full disk leaves either the old or the new file
// whole. An existing file of another case ("config.bin" for "Config.BIN") is
// replaced under its existing name.
bool AtomicReplace(const std::string& path, const void* data, size_t size, std::string* err = nullptr);

// Tests watch which files the program opens for reading: the observer is
// told the name asked for and whether it was there, at every open by the
// readers of this layer and the game's own (archives, settings, scores,
// replays, music and sounds). None (the default) costs one test per open.
using OpenObserver = std::function<void(const std::string& path, bool found)>;
void SetOpenObserverForTesting(OpenObserver observer);
// Tells the observer (when there is one) of an open.
void NoteOpen(const std::string& path, bool found);

// Names of the entries of a folder (not "." or ".."), sorted by byte value.
std::vector<std::string> ListDirectory(const std::string& path);

// Creates a folder (one level) unless it exists. True when it exists afterwards.
bool MakeDirectory(const std::string& path);

// Lower-cases ASCII letters only (data names are ASCII; Shift-JIS bytes stay).
std::string AsciiLower(std::string s);

}  // namespace plat::fs
