// A minimal HTTP/1.0 client for the control port on 127.0.0.1 (port from the bench's
// VORLEN_TEST_CONTROL_PORT): plain sockets, so no proxy or cache setting gets in the way.
#include "tests/support/DownloadServer.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdlib>

#include "tests/support/TestSupport.h"

namespace test {
namespace {

constexpr char OkBody[] = "ok";

struct Reply {
    bool answered = false;
    int status = 0;
    std::string body;
};

struct SocketCloser {
    SOCKET s;
    ~SocketCloser() { closesocket(s); }
};

Reply ControlRequest(const std::string& pathAndQuery)
{
    Reply reply;
    const int port = _wtoi(EnvironmentValue(L"VORLEN_TEST_CONTROL_PORT").c_str());
    WSADATA wsa{};
    if (port <= 0 || WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
        return reply;
    }
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s != INVALID_SOCKET) {
        SocketCloser closer{s};
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<u_short>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const std::string request = "GET " + pathAndQuery + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
            send(s, request.data(), static_cast<int>(request.size()), 0) == static_cast<int>(request.size())) {
            std::string response;
            char buffer[4096];
            for (int got; (got = recv(s, buffer, sizeof(buffer), 0)) > 0;) {
                response.append(buffer, got);
            }
            const size_t headerEnd = response.find("\r\n\r\n");
            if (response.rfind("HTTP/", 0) == 0 && headerEnd != std::string::npos) {
                reply.answered = true;
                reply.status = std::atoi(response.c_str() + response.find(' ') + 1);
                reply.body = response.substr(headerEnd + 4);
            }
        }
    }
    WSACleanup();
    return reply;
}

bool IsOk(const Reply& reply) { return reply.answered && reply.status == 200 && reply.body == OkBody; }

}  // namespace

bool SetDownloadModes(const std::wstring& cdn, const std::wstring& server)
{
    std::string query;
    if (!cdn.empty()) {
        query += "cdn=" + ToUtf8(cdn);
    }
    if (!server.empty()) {
        query += (query.empty() ? "" : "&") + ("server=" + ToUtf8(server));
    }
    return IsOk(ControlRequest("/modes?" + query));
}

bool ResetDownloadServer() { return IsOk(ControlRequest("/reset")); }

std::string DownloadServerRequests()
{
    const Reply reply = ControlRequest("/requests");
    return reply.status == 200 ? reply.body : std::string();
}

}  // namespace test
