// The game client's command line: its path, the login URL, the join URL and the ticket.
#pragma once

#include <string>

// Seven pieces: the quoted client path, " -a ", the quoted login URL, " -j ", the quoted
// join URL, " -t ", the quoted ticket. Place and ticket go in as they stand: quoting alone
// keeps each inside its own argument, so the client always sees exactly six arguments.
std::wstring BuildClientCommandLine(const std::wstring& clientPath, const std::wstring& place,
                                    const std::wstring& ticket);
