/*
 * Hands out one static table of the two sheet functions, valid while the module stays loaded.
 */
#include "pricelist/WorkbookModule.h"

extern "C" __attribute__((visibility("default"))) const kv::prices::WorkbookFunctions* kvWorkbookFunctions()
{
    static constexpr kv::prices::WorkbookFunctions functions{&kv::prices::convertSheet, &kv::prices::previewSheet};
    return &functions;
}
