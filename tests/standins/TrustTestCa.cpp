// Makes the test CA a trusted root of the Wine prefix it runs in, so that the test download
// server's certificate for localhost is accepted. Usage: trust_test_ca.exe <CA certificate, DER>
// Exit code 0 when the certificate stands in the machine's Root store afterwards.
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <string>

#include "common/Handles.h"

namespace {

bool ReadWholeFile(const wchar_t* path, std::string& bytes)
{
    UniqueFile file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file || !GetFileSizeEx(file.get(), &size) || size.QuadPart <= 0 || size.QuadPart > 1 << 20) {
        return false;
    }
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    return ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) &&
           read == bytes.size();
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::fputs("usage: trust_test_ca.exe <CA certificate, DER>\n", stderr);
        return 2;
    }
    std::string der;
    if (!ReadWholeFile(argv[1], der)) {
        std::fputs("trust_test_ca: cannot read the certificate file\n", stderr);
        return 1;
    }
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
    if (!store) {
        std::fprintf(stderr, "trust_test_ca: CertOpenStore failed (%lu)\n", GetLastError());
        return 1;
    }
    const BOOL added = CertAddEncodedCertificateToStore(
        store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), static_cast<DWORD>(der.size()),
        CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    const DWORD error = GetLastError();
    CertCloseStore(store, 0);
    if (!added) {
        std::fprintf(stderr, "trust_test_ca: CertAddEncodedCertificateToStore failed (0x%08lx)\n", error);
        return 1;
    }
    return 0;
}
