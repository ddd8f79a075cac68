/*
 * Assembles the client's start line from BaseUrl, the client path and the Play link's place and
 * ticket, quoting each argument with QuoteArgument.
 */
#include "launcher/ClientCommandLine.h"

#include "common/CommandLineQuoting.h"
#include "common/Settings.h"

namespace {

constexpr wchar_t LoginPath[] = L"/Login/Negotiate.ashx";
constexpr wchar_t JoinPath[] = L"/game/PlaceLauncher.ashx?placeid=";
constexpr wchar_t JoinTicketPiece[] = L"&ticket=";
constexpr wchar_t LoginSwitch[] = L" -a ";
constexpr wchar_t JoinSwitch[] = L" -j ";
constexpr wchar_t TicketSwitch[] = L" -t ";

}  // namespace

std::wstring BuildClientCommandLine(const std::wstring& clientPath, const std::wstring& place,
                                    const std::wstring& ticket)
{
    const std::wstring loginUrl = std::wstring(BaseUrl) + LoginPath;
    // No URL encoding: the values reach the client exactly as the link carried them.
    const std::wstring joinUrl = std::wstring(BaseUrl) + JoinPath + place + JoinTicketPiece + ticket;
    // With place 1818 and ticket abc, the join URL is BaseUrl followed by
    // "/game/PlaceLauncher.ashx?placeid=1818&ticket=abc", and the ticket appears a second time
    // after " -t ".
    return QuoteArgument(clientPath) + LoginSwitch + QuoteArgument(loginUrl) + JoinSwitch + QuoteArgument(joinUrl) +
           TicketSwitch + QuoteArgument(ticket);
}
