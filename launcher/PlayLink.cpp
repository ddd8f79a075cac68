#include "launcher/PlayLink.h"

std::wstring GetQueryParameter(const std::wstring&, const std::wstring&)
{
    return {};
}

bool LaunchPlayLink(const std::wstring&)
{
    return false;
}
