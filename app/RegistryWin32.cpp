/*
 * Serves the registry accessor from the Windows registry. Each operation opens the key with the
 * rights it needs, and the Key object closes it on return, so no handle lives between calls. Names
 * and text are UTF-8 outside and UTF-16 in the API calls; widen and narrow convert at that border.
 * Failures become false or an empty result, except in writeString, which throws with the system's
 * message.
 */
#include "app/RegistryStore.h"

#include <windows.h>

#include <vector>

namespace vindora::app {

namespace {

std::wstring widen(const std::string& utf8) {
    // The conversion call fails for a length of 0, so empty text is answered before it. The first
    // call only measures, the second fills; with the length given, no terminating zero is counted.
    if (utf8.empty())
        return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string narrow(const std::wstring& wide) {
    if (wide.empty())
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

HKEY rootHandle(RootKey root) {
    return root == RootKey::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

// Owns one handle. out() is meant for a single open call, since a second would overwrite a handle
// that still has to be closed; openKey uses two objects for that reason.
class Key {
public:
    Key() = default;
    ~Key() {
        if (m_h)
            RegCloseKey(m_h);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY* out() { return &m_h; }
    HKEY get() const { return m_h; }

private:
    HKEY m_h = nullptr;
};

std::string systemMessage(LSTATUS code) {
    wchar_t* buf = nullptr;
    // With ALLOCATE_BUFFER the function stores a new buffer's address in buf, hence the cast and
    // the LocalFree below. Inserts are ignored because no arguments are passed for them.
    FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::string text = buf ? narrow(buf) : "error " + std::to_string(code);
    if (buf)
        LocalFree(buf);
    // System messages end in a full stop and a line break, which would break up the sentence they
    // are put into.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.'))
        text.pop_back();
    return text;
}

class Win32RegistryStore : public Registry::Store {
public:
    bool keyExists(RootKey root, const std::string& key) override {
        Key k;
        return RegOpenKeyExW(rootHandle(root), widen(key).c_str(), 0, KEY_READ, k.out()) ==
               ERROR_SUCCESS;
    }

    bool openKey(RootKey root, const std::string& key, bool canCreate) override {
        Key k;
        // The handle only proves that the key opens with full access; it is closed again on
        // return.
        if (RegOpenKeyExW(rootHandle(root), widen(key).c_str(), 0, KEY_ALL_ACCESS, k.out()) ==
            ERROR_SUCCESS)
            return true;
        if (!canCreate)
            return false;
        Key created;
        return RegCreateKeyExW(rootHandle(root), widen(key).c_str(), 0, nullptr,
                               REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, created.out(),
                               nullptr) == ERROR_SUCCESS;
    }

    ReadResult read(RootKey root, const std::string& key, const std::string& name) override {
        Key k;
        if (RegOpenKeyExW(rootHandle(root), widen(key).c_str(), 0, KEY_READ, k.out()) !=
            ERROR_SUCCESS)
            return {};
        const std::wstring wname = widen(name);
        DWORD type = 0;
        DWORD size = 0;
        if (RegQueryValueExW(k.get(), wname.c_str(), nullptr, &type, nullptr, &size) !=
            ERROR_SUCCESS)
            return {};
        // Other types are reported as existing but not text, which readString turns into an error.
        // A REG_EXPAND_SZ text comes back as stored, with its %variables% not replaced.
        if (type != REG_SZ && type != REG_EXPAND_SZ)
            return {true, false, {}};
        // The size is in bytes. "AB" with its zero takes 6, so the buffer gets 6 / 2 + 1 = 4
        // characters; the second call returns 6 bytes again, and the zero is cut off below.
        std::vector<wchar_t> buf(size / sizeof(wchar_t) + 1, L'\0');
        DWORD bytes = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
        if (RegQueryValueExW(k.get(), wname.c_str(), nullptr, &type,
                             reinterpret_cast<BYTE*>(buf.data()), &bytes) != ERROR_SUCCESS)
            return {};
        std::wstring text(buf.data(), bytes / sizeof(wchar_t));
        while (!text.empty() && text.back() == L'\0')
            text.pop_back();
        return {true, true, narrow(text)};
    }

    void writeString(RootKey root, const std::string& key, const std::string& name,
                     const std::string& value) override {
        Key k;
        // Opens without creating, so a key that has gone since openKey is an error here. rc
        // carries the failure of either step to the one throw below.
        LSTATUS rc = RegOpenKeyExW(rootHandle(root), widen(key).c_str(), 0, KEY_SET_VALUE, k.out());
        if (rc == ERROR_SUCCESS) {
            const std::wstring data = widen(value);
            // The size of a REG_SZ value includes its terminating zero: "AB" is written as (2 + 1)
            // * 2 = 6 bytes.
            rc = RegSetValueExW(k.get(), widen(name).c_str(), 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(data.c_str()),
                                static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
        }
        if (rc != ERROR_SUCCESS)
            throw RegistryError("Hodnotu registra \"" + name + "\" kľúča " + rootKeyName(root) +
                                "\\" + key + " sa nepodarilo zapísať: " + systemMessage(rc));
    }
};

} // namespace

std::unique_ptr<Registry::Store> makeWin32RegistryStore() {
    return std::make_unique<Win32RegistryStore>();
}

} // namespace vindora::app
