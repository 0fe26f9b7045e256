// Convolution kernel files (".cnv") from arbitrary bytes: what a read fills in goes into the
// kernel as the editor would put it there, and the file written from it reads back.
#include "FuzzFile.h"
#include "NoDecoderProcess.h"
#include "core/ImaBW.h"
#include "dialogs/filters/ConvolutionKernel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TKernelGrid grid = IdentityGrid();
    if (!ReadCnvFile(WriteFuzzFile(data, size, ".cnv"), grid)) return 0;
    TKernelStore store;
    TBWImage scratch;
    ReadKernelGrid(grid, store, scratch);
    const std::string text = CnvFileText(grid);
    const std::string back = FuzzFolder() + "back.cnv";
    WriteFuzzBytes(back, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    TKernelGrid again = IdentityGrid();
    if (!ReadCnvFile(back, again)) __builtin_trap();
    return 0;
}
