// The test download server's control port, as seen from a test under Wine: choose what
// each download location serves and read which requests it served.
#pragma once

#include <string>

namespace test {

// Modes (each location on its own): "exact" (the test client archive), "plus1", "minus1",
// "swapped" (same size, other bytes), "notfound" (404), "refuse" (connections refused),
// "nolength" (no Content-Length), "trickle" (slowly, in pieces), "size:N" (N bytes),
// "slow" (pieces five seconds apart, forty seconds in all), "stall" (headers and a tenth of
// the archive, then silence with the connection open), "noanswer" (the request is read and
// never answered), "cut" (half of the announced archive, then the connection is closed).
// "stall" and "noanswer" hold the connection until the client closes it or a reset.
// An empty text leaves that location as it is. False when the server did not say "ok".
bool SetDownloadModes(const std::wstring& cdn, const std::wstring& server);
// Both locations back to "exact", request log emptied.
bool ResetDownloadServer();
// One line per HTTPS request since the last reset:
// "<location> <method> <path> <mode> <bytes sent>\n"; empty when the server does not answer.
std::string DownloadServerRequests();

}  // namespace test
