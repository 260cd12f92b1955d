#include "app/Headless.h"
#include "app/WindowModule.h"

#ifdef VINDORA_WINDOW_MODULE
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>
#endif

namespace {

#ifdef VINDORA_WINDOW_MODULE
// The window's module, beside the program; nullptr (with the reason on standard error) when it
// cannot be loaded.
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
    using WindowMain = int (*)(int, char**);
    const auto window = moduleFunction<WindowMain>("vindoraWindowMain");
    return window ? window(argc, argv) : 1;
#else
    return vindoraWindowMain(argc, argv);
#endif
}
