// Owners for Windows handles: each closes its handle when it goes out of scope.
#pragma once

#include <windows.h>

#include <utility>

// Traits name the handle type, its "none" value and its close function.
template <typename Traits>
class UniqueAny {
    using T = typename Traits::Type;
    static T None() { return Traits::None(); }

public:
    UniqueAny() = default;
    explicit UniqueAny(T value) : value_(value) {}
    UniqueAny(const UniqueAny&) = delete;
    UniqueAny& operator=(const UniqueAny&) = delete;
    UniqueAny(UniqueAny&& other) noexcept : value_(other.release()) {}
    UniqueAny& operator=(UniqueAny&& other) noexcept
    {
        reset(other.release());
        return *this;
    }
    ~UniqueAny() { reset(); }

    T get() const { return value_; }
    // For out-parameters: the caller's handle lands in the owner.
    T* put()
    {
        reset();
        return &value_;
    }
    explicit operator bool() const { return value_ != None(); }
    T release() { return std::exchange(value_, None()); }
    // Closing does not disturb the caller's GetLastError.
    void reset(T value = None())
    {
        if (value_ != None()) {
            const DWORD lastError = GetLastError();
            Traits::Close(value_);
            SetLastError(lastError);
        }
        value_ = value;
    }

private:
    T value_ = Traits::None();
};

template <typename H, H (*NoneValue)(), auto CloseFunction>
struct HandleTraits {
    using Type = H;
    static H None() { return NoneValue(); }
    static void Close(H h) { CloseFunction(h); }
};

inline HANDLE NullHandle() { return nullptr; }
inline HANDLE InvalidHandle() { return INVALID_HANDLE_VALUE; }
inline HKEY NullKey() { return nullptr; }
inline PSID NullSid() { return nullptr; }

using UniqueHandle = UniqueAny<HandleTraits<HANDLE, NullHandle, ::CloseHandle>>;
using UniqueFile = UniqueAny<HandleTraits<HANDLE, InvalidHandle, ::CloseHandle>>;
using UniqueFind = UniqueAny<HandleTraits<HANDLE, InvalidHandle, ::FindClose>>;
using UniqueKey = UniqueAny<HandleTraits<HKEY, NullKey, ::RegCloseKey>>;
using UniqueSid = UniqueAny<HandleTraits<PSID, NullSid, ::FreeSid>>;

// Both handles of a started process. Members are destroyed in reverse order, so the
// thread handle is closed before the process handle.
struct ProcessHandles {
    explicit ProcessHandles(const PROCESS_INFORMATION& info) : process(info.hProcess), thread(info.hThread) {}
    UniqueHandle process;
    UniqueHandle thread;
};
