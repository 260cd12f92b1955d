#include "app/Headless.h"
#include "app/WindowModule.h"

#ifdef VINDORA_WINDOW_MODULE
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <string>
#include <vector>
#endif

namespace {

#ifdef VINDORA_WINDOW_MODULE
// The window's module, beside the program; nullptr (with the reason on standard error) when it
// cannot be loaded.
#ifdef _WIN32
// vindora_window.dll beside vindora.exe; the Qt DLLs it needs are searched for beside it first.
HMODULE windowModule() {
    std::vector<wchar_t> self(32768);
    const DWORD n = ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    std::wstring path(self.data(), n);
    path = path.substr(0, path.find_last_of(L"\\/") + 1) + L"vindora_window.dll";
    HMODULE module = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
        const DWORD error = ::GetLastError();
        char* text = nullptr;
        ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                             FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
        std::fprintf(stderr,
                     "Vindora: okno a reporty sa nedajú načítať: vindora_window.dll: %s (%lu)\n",
                     text ? text : "", static_cast<unsigned long>(error));
        ::LocalFree(text);
    }
    return module;
}

template <typename Function> Function moduleFunction(const char* name) {
    HMODULE module = windowModule();
    return module ? reinterpret_cast<Function>(
                        reinterpret_cast<void*>(::GetProcAddress(module, name)))
                  : nullptr;
}
#else
void* windowModule() {
    std::vector<char> self(4096);
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    std::string path = n > 0 ? std::string(self.data(), static_cast<std::size_t>(n)) : "";
    path = path.substr(0, path.find_last_of('/') + 1) + "vindora_window.so";
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = ::dlerror();
        std::fprintf(stderr, "Vindora: okno a reporty sa nedajú načítať: %s\n",
                     why ? why : path.c_str());
    }
    return module;
}

template <typename Function> Function moduleFunction(const char* name) {
    void* module = windowModule();
    return module ? reinterpret_cast<Function>(::dlsym(module, name)) : nullptr;
}
#endif

int reportJob(const vindora::app::ReportRequest& request, int argc, char** argv) {
    const auto job = moduleFunction<vindora::app::ReportJob>("vindoraReportJob");
    return job ? job(request, argc, argv) : 1;
}
#else
int reportJob(const vindora::app::ReportRequest& request, int argc, char** argv) {
    return vindoraReportJob(request, argc, argv);
}
#endif

} // namespace

int main(int argc, char** argv) {
    // The run without a window starts no Qt of its own for --export: only --report does.
    if (argc > 1) {
        return vindora::app::runHeadless(argc, argv, &reportJob);
    }
#ifdef VINDORA_WINDOW_MODULE
#ifdef _WIN32
    // Started from the Start menu, the console was made for this program alone: the window
    // needs none. From a command prompt the console is the prompt's and stays.
    DWORD processes[2];
    if (::GetConsoleProcessList(processes, 2) == 1) {
        ::FreeConsole();
    }
#endif
    using WindowMain = int (*)(int, char**);
    const auto window = moduleFunction<WindowMain>("vindoraWindowMain");
    return window ? window(argc, argv) : 1;
#else
    return vindoraWindowMain(argc, argv);
#endif
}
