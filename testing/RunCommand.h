#pragma once
// Runs a shell command (a curl call, for example) and collects its standard output.

#include <string>

// The command's exit status, or -1 when it could not be started; output gets its standard output.
int RunCommand(const std::string& command, std::string& output);
// Quotes a text for the shell.
std::string ShellQuote(const std::string& text);
