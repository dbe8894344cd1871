// The per-user driver settings store: section [Driver] of an INI file in the user's
// configuration folder for "Quillmaren8". Values are decimal texts.
#pragma once

#include <string>

namespace qx::DriverSettings {

// $XDG_CONFIG_HOME/Quillmaren8 (or ~/.config/Quillmaren8), unless a folder was set.
std::string folder();
// Uses another folder (tests); an empty text goes back to the user's folder.
void setFolder(const std::string& folder);
// The settings file in the folder.
std::string path();

// The stored text of a key of [Driver], or fallback when it is missing.
std::string read(const std::string& key, const std::string& fallback);
// The stored text read as a decimal number (a text that is no number reads as 0).
double readNumber(const std::string& key, const std::string& fallback);
// Stores a key of [Driver]; a store that cannot be written throws qx::Error naming method.
void write(const char* method, const std::string& key, const std::string& value);

} // namespace qx::DriverSettings
