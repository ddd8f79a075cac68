// Quoting by the rules with which CommandLineToArgvW and the start-up code of every
// Windows program split a command line.
#pragma once

#include <string>
#include <string_view>

// The text as exactly one command-line argument, always enclosed in double quotes.
std::wstring QuoteArgument(std::wstring_view text);
