// The window's convertSheet() and previewSheet(): the workbook module, loaded when a workbook is
// first opened, does the work (see pricelist/WorkbookModule.h).  Linked into the window in place
// of the workbook code itself.
#include "pricelist/WorkbookModule.h"

#include <dlfcn.h>
#include <filesystem>
#include <system_error>

namespace kv::prices {

namespace {

// Where the package puts the module: its place relative to the program's folder.
std::string installedModule()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return (program.parent_path() / KV_WORKBOOK_MODULE_INSTALLED).lexically_normal().string();
}

const WorkbookFunctions& workbookFunctions()
{
    static const WorkbookFunctions* const functions = [] {
        // Installed, else where the build left it.
        for (const std::string& path : {installedModule(), std::string(KV_WORKBOOK_MODULE_BUILT)}) {
            void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!module)
                continue;
            using Entry = const WorkbookFunctions* (*)();
            if (const auto entry = reinterpret_cast<Entry>(::dlsym(module, kWorkbookEntry)))
                return entry();
        }
        return static_cast<const WorkbookFunctions*>(nullptr);
    }();
    if (!functions)
        throw Error("Arbeitsmappen lassen sich nicht lesen: ihr Programmteil " + inQuotes(installedModule()) +
                    " fehlt. Bitte kvSolvarin neu installieren.");
    return *functions;
}

} // namespace

Report convertSheet(const std::string& input, const std::string& output, const Options& options, const Hooks& hooks)
{
    return workbookFunctions().convert(input, output, options, hooks);
}

SheetPreview previewSheet(const std::string& path, const Options& options, std::size_t rows, const std::vector<std::string>& sheets)
{
    return workbookFunctions().preview(path, options, rows, sheets);
}

} // namespace kv::prices
