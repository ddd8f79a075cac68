#include "installer/PlayLinkRegistration.h"

bool RegisterPlayLinkHandler(const std::wstring&)
{
    return false;
}
