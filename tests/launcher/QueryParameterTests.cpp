// GetQueryParameter: a plain text search for "name=", first occurrence, up to the next "&".
#include <gtest/gtest.h>

#include "launcher/PlayLink.h"

namespace {

struct QueryCase {
    const wchar_t* link;
    const wchar_t* place;
    const wchar_t* ticket;
};

TEST(GetQueryParameter, FindsFirstOccurrenceByPlainTextSearch)
{
    const QueryCase cases[] = {
        // usual query form, no "?", ticket before place
        {L"plyclient:?place=1818&ticket=Ab12", L"1818", L"Ab12"},
        {L"plyclient:place=1818&ticket=Ab12", L"1818", L"Ab12"},
        {L"plyclient://join/?ticket=Ab12&place=1818", L"1818", L"Ab12"},
        // a longer name ending in the name matches its tail, before the real one or alone
        {L"plyclient:?homeplace=7&place=1818&ticket=Ab12", L"7", L"Ab12"},
        {L"plyclient:?homeplace=7&oldticket=x1&ticket=Ab12", L"7", L"x1"},
        // "place=" inside another parameter's value comes first
        {L"plyclient:?next=place=9&place=1818&ticket=Ab12", L"9", L"Ab12"},
        // duplicates: the first wins
        {L"plyclient:?place=1&place=2&ticket=a&ticket=b", L"1", L"a"},
        // other letter case is another name
        {L"plyclient:?Place=1818&TICKET=Ab12", L"", L""},
        // empty values: before "&" or at the end
        {L"plyclient:?place=&ticket=", L"", L""},
        {L"plyclient:?ticket=Ab12&place=", L"", L"Ab12"},
        // absent altogether
        {L"plyclient:", L"", L""},
        // the value runs to the next "&" or the end: "/" and "#" parts belong to it
        {L"plyclient:?place=1818/&ticket=Ab12#frag", L"1818/", L"Ab12#frag"},
        // nothing is decoded or trimmed
        {L"plyclient:?place=1%20 2+3&ticket=\"a\\b\" ", L"1%20 2+3", L"\"a\\b\" "},
    };
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.link)));
        EXPECT_EQ(GetQueryParameter(c.link, L"place"), c.place);
        EXPECT_EQ(GetQueryParameter(c.link, L"ticket"), c.ticket);
    }
}

}  // namespace
