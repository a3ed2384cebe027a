// The window's convertSheet() and previewSheet(): the workbook module, loaded when a workbook is
// first opened, does the work (see pricelist/WorkbookModule.h).  Linked into the window in place
// of the workbook code itself.
#include "pricelist/WorkbookModule.h"

#include <dlfcn.h>

namespace kv::prices {

namespace {

const WorkbookFunctions& workbookFunctions()
{
    static const WorkbookFunctions* const functions = [] {
        // Where the package puts it, else where the build left it.
        for (const char* path : {KV_WORKBOOK_MODULE_INSTALLED, KV_WORKBOOK_MODULE_BUILT}) {
            void* module = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
            if (!module)
                continue;
            using Entry = const WorkbookFunctions* (*)();
            if (const auto entry = reinterpret_cast<Entry>(::dlsym(module, kWorkbookEntry)))
                return entry();
        }
        return static_cast<const WorkbookFunctions*>(nullptr);
    }();
    if (!functions)
        throw Error("Arbeitsmappen lassen sich nicht lesen: ihr Programmteil " + inQuotes(KV_WORKBOOK_MODULE_INSTALLED) +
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
